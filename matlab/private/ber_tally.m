function tally = ber_tally(tally, p, b, row, errors)
%BER_TALLY The block counts of a sweep: an empty one, or one with a block's counts added.
%   TALLY = BER_TALLY(P) is the tally of a sweep of P points with nothing
%   counted: fields rows and errors, 1 x P cells of 0 x 6 matrices and of
%   empty cells (see BER_MERGE).
%   TALLY = BER_TALLY(TALLY, P, B, ROW, ERRORS) stores the counts ROW and
%   frame errors ERRORS of block B of point P, as BER_BLOCK returns them.
%   When the block holds counts already and ROW continues them (BER_BLOCK
%   called with FROM equal to the words counted), the two are joined: the
%   counts add up and the frame errors follow on, their iterations counted
%   on from the block's start.

if nargin == 1
  tally = struct('rows', {repmat({zeros(0, 6)}, 1, tally)}, 'errors', {repmat({cell(1, 0)}, 1, tally)});
  return;
end
rows = tally.rows{p};
if b >= size(rows, 1)
  rows(end + 1:b + 1, :) = NaN;
  tally.errors{p}(end + 1:b + 1) = {zeros(0, 4)};
end
if ~isnan(rows(b + 1, 1))
  errors(:, 4) = errors(:, 4) + rows(b + 1, 5);
  errors = [tally.errors{p}{b + 1}; errors];
  row = rows(b + 1, :) + row;
end
rows(b + 1, :) = row;
tally.rows{p} = rows;
tally.errors{p}{b + 1} = errors;
end
