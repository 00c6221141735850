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
[n_checks, n_bits] = size(H);
[edge_check, edge_bit] = find(H);
edge_check = edge_check(:);
bit_start = cumsum([1; full(sum(H, 1))']);
bit_checks = edge_check;
[~, by_check] = sort(edge_check);
check_start = cumsum([1; full(sum(H, 2))]);
check_bits = edge_bit(by_check);
bit_weight = diff(bit_start);
n_open = diff(check_start);
known = false(n_bits, 1);
used = false(n_checks, 1);
pivot_bit = zeros(n_checks, 1);
pivot_check = zeros(n_checks, 1);
n_pivots = 0;
is_free = false(n_bits, 1);
queue = zeros(numel(edge_check) + n_checks, 1);
ready = find(n_open == 1);
queue(1:numel(ready)) = ready;
tail = numel(ready);
head = 1;
n_known = 0;
while n_known < n_bits
  if head <= tail
    c = queue(head);
    head = head + 1;
    if used(c) || n_open(c) ~= 1
      continue;
    end
    members = check_bits(check_start(c):check_start(c + 1) - 1);
    b = members(~known(members));
    used(c) = true;
    n_pivots = n_pivots + 1;
    pivot_bit(n_pivots) = b;
    pivot_check(n_pivots) = c;
  else
    candidates = n_open;
    candidates(used | n_open < 2) = Inf;
    [fewest, c] = min(candidates);
    if isempty(fewest) || isinf(fewest)
      rest = find(~known);
      is_free(rest) = true;
      known(rest) = true;
      break;
    end
    members = check_bits(check_start(c):check_start(c + 1) - 1);
    members = members(~known(members));
    % Fewest checks first, then the last position: parity bits go late.
    [~, least] = min(bit_weight(members) * (n_bits + 1) - members);
    b = members([1:least-1, least+1:end]);
    is_free(b) = true;
  end
  known(b) = true;
  n_known = n_known + numel(b);
  for x = b(:)'
    touched = bit_checks(bit_start(x):bit_start(x + 1) - 1);
    n_open(touched) = n_open(touched) - 1;
    ready = touched(n_open(touched) == 1 & ~used(touched));
    queue(tail + (1:numel(ready))) = ready;
    tail = tail + numel(ready);
  end
end
pivot_bit = pivot_bit(1:n_pivots);
pivot_check = pivot_check(1:n_pivots);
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
dep_cols = pivot_columns(W(:, late_first));
parity = sort([pivot_bit', late_first(dep_cols)]);
end

function pivots = pivot_columns(A)
% Pivot columns of a row echelon form of the logical matrix A over GF(2).
pivots = zeros(1, 0);
r = 0;
for col = 1:columns(A)
  if r == rows(A)
    break;
  end
  p = find(A(r + 1:end, col), 1);
  if isempty(p)
    continue;
  end
  r = r + 1;
  p = p + r - 1;
  A([r p], col:end) = A([p r], col:end);
  hit = r + find(A(r + 1:end, col));
  A(hit, col:end) = xor(A(hit, col:end), repmat(A(r, col:end), numel(hit), 1));
  pivots(end + 1) = col; %#ok<AGROW>
end
end
