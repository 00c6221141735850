function pivots = gf2_pivot_columns(A)
%GF2_PIVOT_COLUMNS Pivot columns of a row echelon form over GF(2).
%   PIVOTS = GF2_PIVOT_COLUMNS(A) returns, ascending, the columns in which
%   elimination of the logical matrix A from the left finds a pivot: the
%   first columns that are independent of the columns before them.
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
