function [pivot_row, pivot_col, guessed, used, row_cols, row_start] = gf2_peel(P, preset, score)
%GF2_PEEL Peeling elimination of a sparse binary matrix over GF(2).
%   [PIVOT_ROW, PIVOT_COL, GUESSED, USED] = GF2_PEEL(P, PRESET, SCORE) walks
%   the M x R matrix P: a row with one unknown column decides that column (a
%   pivot, in the order found); when no such row is left, of a row with the
%   fewest unknowns (at least 2) every unknown but the one of least SCORE is
%   guessed (the first of equal scores in the row's order), and that row then
%   decides the one left; when no row has an unknown, the unknowns left are
%   guessed. PRESET (R x 1 logical) marks columns guessed from the start,
%   SCORE (R x 1) ranks the columns. GUESSED (R x 1 logical) includes PRESET;
%   USED (M x 1 logical) marks the pivot rows. [..., ROW_COLS, ROW_START]
%   also give the columns of each row: ROW_COLS(ROW_START(i):ROW_START(i+1)-1).
%   Cost: linear in the nonzeros, plus a scan of the rows for each guess.
[n_rows, n_cols] = size(P);
[edge_row, edge_col] = find(P);
edge_row = edge_row(:);
edge_col = edge_col(:);
col_start = cumsum([1; full(sum(P, 1))']);
col_rows = edge_row;
[~, by_row] = sort(edge_row);
row_start = cumsum([1; full(sum(P, 2))]);
row_cols = edge_col(by_row);

% n_open(row) counts the unknown columns of a row.
n_open = full(sum(P(:, ~preset), 2));
known = preset;
used = false(n_rows, 1);
pivot_row = zeros(n_cols, 1);
pivot_col = zeros(n_cols, 1);
n_pivots = 0;
guessed = preset;
queue = zeros(numel(edge_row) + n_rows, 1);
ready = find(n_open == 1);
queue(1:numel(ready)) = ready;
tail = numel(ready);
head = 1;
n_known = nnz(preset);
while n_known < n_cols
  if head <= tail
    row = queue(head);
    head = head + 1;
    if used(row) || n_open(row) ~= 1
      continue;
    end
    members = row_cols(row_start(row):row_start(row + 1) - 1);
    b = members(~known(members));
    used(row) = true;
    n_pivots = n_pivots + 1;
    pivot_row(n_pivots) = row;
    pivot_col(n_pivots) = b;
  else
    candidates = n_open;
    candidates(used | n_open < 2) = Inf;
    [fewest, row] = min(candidates);
    if isempty(fewest) || isinf(fewest)
      % The unknowns lie in no unused row: nothing can decide them.
      b = find(~known);
      guessed(b) = true;
      known(b) = true;
      break;
    end
    members = row_cols(row_start(row):row_start(row + 1) - 1);
    members = members(~known(members));
    [~, least] = min(score(members));
    b = members([1:least-1, least+1:end]);
    guessed(b) = true;
  end
  known(b) = true;
  n_known = n_known + numel(b);
  for x = b(:)'
    touched = col_rows(col_start(x):col_start(x + 1) - 1);
    n_open(touched) = n_open(touched) - 1;
    ready = touched(n_open(touched) == 1 & ~used(touched));
    queue(tail + (1:numel(ready))) = ready;
    tail = tail + numel(ready);
  end
end
pivot_row = pivot_row(1:n_pivots);
pivot_col = pivot_col(1:n_pivots);
end
