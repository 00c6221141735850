function m = ber_merge(plan, counts, intervals)
%BER_MERGE Results of a sweep from its block counts, in block order with the stopping rule.
%   M = BER_MERGE(PLAN, COUNTS), COUNTS a 1 x P cell: COUNTS{p}(b+1, :) holds
%   the counts of block b of point p as BER_BLOCK returns them, or NaN in
%   its first column (or no row) where the block has not been counted.
%   Each point takes its blocks 0, 1, ... and stops after the first block at
%   which its frame errors reach frame_errors or its words reach max_words;
%   blocks counted past that stop are ignored. Once a point that stopped has
%   a FER below min_fer, the later points are skipped. M has fields
%     results   1 x P struct, the counts of the blocks taken so far
%     complete  1 x P, the point has stopped
%     skipped   1 x P, the point is skipped (min_fer)
%     gap       1 x P, the first block the point still needs (NaN if none)
%     done      every point complete or skipped
%     next      [point block] of the first block the sweep needs, [] if done
%   M = BER_MERGE(PLAN, COUNTS, false) leaves the intervals of the results
%   NaN, which saves their cost where only the counts are needed.
%   Since the merge reads counts only, the results depend on the plan alone,
%   not on which process, thread count or run counted a block.

if nargin < 3
  intervals = true;
end
n_points = numel(plan.ebno_db);
m = struct('results', [], 'complete', false(1, n_points), 'skipped', false(1, n_points), ...
           'gap', nan(1, n_points), 'done', false, 'next', []);
results = cell(1, n_points);
skip_rest = false;
for p = 1:n_points
  total = zeros(1, 6);
  if skip_rest
    m.skipped(p) = true;
  else
    rows = counts{p};
    % The blocks before the first one not counted, summed block by block.
    present = find(isnan(rows(:, 1)), 1) - 1;
    if isempty(present)
      present = size(rows, 1);
    end
    sums = cumsum(rows(1:present, :), 1);
    stop = find(sums(:, 3) >= plan.frame_errors | sums(:, 1) >= plan.max_words, 1);
    if isempty(stop)
      m.gap(p) = present;
      stop = present;
    else
      m.complete(p) = true;
    end
    if stop > 0
      total = sums(stop, :);
    end
    skip_rest = m.complete(p) && total(3) / total(1) < plan.min_fer;
  end
  results{p} = point_result(plan, p, total, intervals);
end
m.results = [results{:}];
[m.results.counted] = deal(plan.count);
m.done = all(m.complete | m.skipped);
first = find(~m.complete & ~m.skipped, 1);
if ~isempty(first)
  m.next = [first, m.gap(first)];
end
end

function r = point_result(plan, p, total, intervals)
% One element of the results from a point's summed counts.
words = total(1);
bits = words * plan.n_counted;
ber_ci = [NaN NaN];
fer_ci = [NaN NaN];
if intervals
  ber_ci = ber_interval(total(2), bits);
  fer_ci = ber_interval(total(3), words);
end
r = struct('ebno_db', plan.ebno_db(p), 'words', words, 'bit_errors', total(2), 'frame_errors', total(3), ...
           'ber', total(2) / bits, 'fer', total(3) / words, 'ber_interval', ber_ci, ...
           'fer_interval', fer_ci, 'undetected_errors', total(4), ...
           'mean_iterations', total(5) / words, 'words_per_s', words / total(6), 'seconds', total(6));
if words == 0
  r.ber = NaN;
  r.fer = NaN;
  r.mean_iterations = NaN;
  r.words_per_s = NaN;
end
end
