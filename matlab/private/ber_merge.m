function [m, scan] = ber_merge(plan, tally, intervals, scan)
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
%   [M, SCAN] = BER_MERGE(PLAN, TALLY, INTERVALS, SCAN) goes on from the
%   blocks an earlier call (which returned SCAN; [] for none) had summed
%   instead of summing every block again, so that a sweep's merge after
%   each block costs the same however many blocks it has done. The caller
%   guarantees that TALLY only grew since: no summed block changed (a block
%   after the first one not fully counted may). M is the same either way.
%   Since the merge reads counts only, the results depend on the plan alone,
%   not on which process, thread count or run counted a block.

if nargin < 3
  intervals = true;
end
n_points = numel(plan.ebno_db);
if nargin < 4 || isempty(scan)
  scan = struct('present', num2cell(zeros(1, n_points)), 'sum', {zeros(1, 6)}, 'stop', 0, 'total', [], 'why', '', ...
                'result', [], 'shown', []);
end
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
    if scan(p).stop == 0
      scan(p) = advance(plan, scan(p), tally.rows{p}, tally.errors{p});
    end
    if scan(p).stop == 0
      m.gap(p) = scan(p).present;
      total = scan(p).sum;
    else
      m.complete(p) = true;
      total = scan(p).total;
      why = scan(p).why;
    end
    skip_rest = m.complete(p) && total(3) / total(1) < plan.min_fer;
  end
  % A point's result follows from what it is keyed by here; the points a
  % block did not change keep theirs.
  key = [m.skipped(p), scan(p).present, scan(p).stop, intervals];
  if numel(scan(p).shown) ~= numel(key) || any(scan(p).shown ~= key)
    scan(p).result = point_result(plan, p, total, intervals, why);
    scan(p).shown = key;
  end
  results{p} = scan(p).result;
end
m.results = [results{:}];
m.done = all(m.complete | m.skipped);
first = find(~m.complete & ~m.skipped, 1);
if ~isempty(first)
  m.next = [first, m.gap(first)];
end
end

function s = advance(plan, s, rows, errors)
% A point's scan S carried on over the blocks after the s.present it has
% summed (s.sum): the blocks before the first one not (fully) counted,
% summed block by block in order, until the one where the point stops
% (s.stop, 1-based, with its total and why), if any.
from = s.present;
if size(rows, 1) == from
  return;   % no block since
end
expected = min(plan.block_size, plan.max_words - (from:size(rows, 1) - 1)' * plan.block_size);
fresh = rows(from + 1:end, :);
present = find(isnan(fresh(:, 1)) | fresh(:, 1) ~= expected, 1) - 1;
if isempty(present)
  present = size(fresh, 1);
end
% Row 1 is the sum so far: each later row adds one block, in block order.
sums = cumsum([s.sum; fresh(1:present, :)], 1);
stop = find(sums(2:end, 3) >= plan.frame_errors | sums(2:end, 1) >= plan.max_words, 1);
if isempty(stop)
  s.present = from + present;
  s.sum = sums(end, :);
  return;
end
before = sums(stop, :);
s.stop = from + stop;
if sums(stop + 1, 3) >= plan.frame_errors
  s.why = 'frame_errors';
  s.total = before + prefix(rows(s.stop, :), errors{s.stop}, plan.frame_errors - before(3));
else
  s.why = 'max_words';
  s.total = sums(stop + 1, :);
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
r.counted = plan.count;
if words == 0
  r.ber = NaN;
  r.fer = NaN;
  r.mean_iterations = NaN;
  r.words_per_s = NaN;
end
end
