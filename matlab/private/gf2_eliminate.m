function parity = gf2_eliminate(H)
%GF2_ELIMINATE Independent columns of a sparse binary matrix by structured elimination over GF(2).
%   PARITY = GF2_ELIMINATE(H) returns, ascending, R = rank(H) columns of H
%   that are independent over GF(2); the other columns can carry a message
%   (each word of the code is fixed by its bits there). Method: a check with
%   one undetermined bit makes that bit a pivot; when none is left, all but
%   one of the undetermined bits of a check with the fewest are declared
%   free. The unused checks, rewritten over the free bits, form a small
%   dense system whose pivot columns are the free bits that are not free
%   after all. Cost: the edges, plus the square of the free bits times the
%   unused checks.
n_bits = columns(H);
% Fewest checks first, then the last position: parity bits go late.
score = full(sum(H, 1))' * (n_bits + 1) - (1:n_bits)';
[pivot_check, pivot_bit, is_free, used, check_bits, check_start] = gf2_peel(H, false(n_bits, 1), score);
n_pivots = numel(pivot_bit);
% The unused checks as sums of free bits: substitute every pivot bit by the
% other bits of its check, latest pivot first.
W = full(H(~used, :)) ~= 0;
for t = n_pivots:-1:1
  rows_with = find(W(:, pivot_bit(t)));
  if ~isempty(rows_with)
    members = check_bits(check_start(pivot_check(t)):check_start(pivot_check(t) + 1) - 1);
    W(rows_with, members) = ~W(rows_with, members);
  end
end
free_bits = find(is_free)';
% Free bits from the last: the dependent ones are the latest possible.
late_first = free_bits(end:-1:1);
dep_cols = gf2_pivot_columns(W(:, late_first));
parity = sort([pivot_bit', late_first(dep_cols)]);
end
