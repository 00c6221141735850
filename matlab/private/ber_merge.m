function m = ber_merge(plan, tally, intervals)
%BER_MERGE Results of a sweep from its block counts, word by word in order with the stopping rule.
%   M = BER_MERGE(PLAN, TALLY), TALLY a struct with fields rows and errors,
%   1 x P cells: TALLY.rows{p}(b+1, :) holds the counts of block b of point
%   p and TALLY.errors{p}{b+1} its frame errors, as BER_BLOCK returns them;
%   a block is not counted where its row is missing, NaN in its first
%   column, or holds fewer words than the plan gives the block (the rest of
%   a block an earlier run ended at a smaller max_words).
%   Each point takes its words in order and stops at the word that makes
%   its frame_errors-th frame error, or at max_words: the words of that
%   block after the stopping word are not counted, so the counts do not
%   depend on the block size and equal those of a word-by-word run. Once a
%   point that stopped has a FER below min_fer, the later points are
%   skipped. M has fields
%     results   1 x P struct, the counts of the words taken so far, with
%               stopped_by: 'frame_errors', 'max_words', 'min_fer' (skipped)
%               or 'interrupted' (not finished)
%     complete  1 x P, the point has stopped
%     skipped   1 x P, the point is skipped (min_fer)
%     gap       1 x P, the first block the point still needs (NaN if none)
%     done      every point complete or skipped
%     next      [point block] of the first block the sweep needs, [] if done
%   M = BER_MERGE(PLAN, TALLY, false) leaves the intervals of the results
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
  why = 'interrupted';
  if skip_rest
    m.skipped(p) = true;
    why = 'min_fer';
  else
    rows = tally.rows{p};
    expected = min(plan.block_size, plan.max_words - (0:size(rows, 1) - 1)' * plan.block_size);
    % The blocks before the first one not (fully) counted, summed block by block.
    present = find(isnan(rows(:, 1)) | rows(:, 1) ~= expected, 1) - 1;
    if isempty(present)
      present = size(rows, 1);
    end
    sums = cumsum(rows(1:present, :), 1);
    stop = find(sums(:, 3) >= plan.frame_errors | sums(:, 1) >= plan.max_words, 1);
    if isempty(stop)
      m.gap(p) = present;
      if present > 0
        total = sums(present, :);
      end
    else
      m.complete(p) = true;
      before = zeros(1, 6);
      if stop > 1
        before = sums(stop - 1, :);
      end
      if sums(stop, 3) >= plan.frame_errors
        why = 'frame_errors';
        total = before + prefix(rows(stop, :), tally.errors{p}{stop}, plan.frame_errors - before(3));
      else
        why = 'max_words';
        total = sums(stop, :);
      end
    end
    skip_rest = m.complete(p) && total(3) / total(1) < plan.min_fer;
  end
  results{p} = point_result(plan, p, total, intervals, why);
end
m.results = [results{:}];
[m.results.counted] = deal(plan.count);
m.done = all(m.complete | m.skipped);
first = find(~m.complete & ~m.skipped, 1);
if ~isempty(first)
  m.next = [first, m.gap(first)];
end
end

function piece = prefix(row, errors, k)
% The counts of a block's words up to and including its K-th frame error;
% the block's time is shared out by words.
last = errors(k, :);
words = last(1) + 1;
piece = [words, sum(errors(1:k, 2)), k, sum(errors(1:k, 3)), last(4), row(6) * words / row(1)];
end

function r = point_result(plan, p, total, intervals, why)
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
           'mean_iterations', total(5) / words, 'words_per_s', words / total(6), 'seconds', total(6), ...
           'stopped_by', why);
r.decoder = ber_decoder_of(plan);
if words == 0
  r.ber = NaN;
  r.fer = NaN;
  r.mean_iterations = NaN;
  r.words_per_s = NaN;
end
end
