function r = gf2_rank(H)
%GF2_RANK Rank of a binary matrix over GF(2).
%   R = GF2_RANK(H) returns the rank over GF(2) of H (full, logical or sparse,
%   entries 0 and 1), the number of independent parity checks of the code
%   whose parity-check matrix is H; the code has 2^(N - R) codewords and the
%   rate (N - R) / N.
%
%   Method: peeling, then structured elimination of what is left. A column
%   with a single 1 makes its row independent of all others, and a row with
%   a single 1 can clear its column from every other row; either way the
%   rank is one more than that of H without the row and the column. Peeling
%   repeats this while such a row or column exists, in time linear in the
%   edges, and takes the staircase and dual-diagonal parity parts of the
%   standard codes to the end. What remains is eliminated as GF2_ENCODER
%   does when it picks parity positions: checks with one undetermined bit
%   give pivots, a few bits are declared free when none is left, and only
%   the unused checks over the free bits go through dense elimination.
%
%   Example:
%      H = ldpc_regular(1000, 3, 6, 1);
%      r = gf2_rank(H);           % 500, or a little less: rows may depend
%      rate = (columns(H) - r) / columns(H);
%
%   See also GF2_ENCODER, LDPC_REGULAR, ALIST_READ.

if nargin ~= 1
  error('gf2_rank:usage', 'usage: r = gf2_rank(H)');
end
H = sparse(binary_matrix(H, 'gf2_rank'));
[n_rows, n_cols] = size(H);
[edge_row, edge_col] = find(H);
edge_row = edge_row(:);
edge_col = edge_col(:);
% Rows of each column (find lists them column by column) and columns of
% each row.
col_start = cumsum([1; full(sum(H, 1))']);
col_rows = edge_row;
[~, by_row] = sort(edge_row);
row_start = cumsum([1; full(sum(H, 2))]);
row_cols = edge_col(by_row);
row_weight = diff(row_start);
col_weight = diff(col_start);
row_alive = true(n_rows, 1);
col_alive = true(n_cols, 1);

% Queue of weight-1 lines: a column as its index, a row as minus its index.
% A line enters when its weight drops to 1 and is skipped if it has gone (or
% dropped to 0) by the time it is taken.
queue = zeros(numel(edge_row) + n_rows + n_cols, 1);
ready = [find(col_weight == 1); -find(row_weight == 1)];
queue(1:numel(ready)) = ready;
tail = numel(ready);
head = 1;
r = 0;
while head <= tail
  line = queue(head);
  head = head + 1;
  if line > 0
    c = line;
    if ~col_alive(c) || col_weight(c) ~= 1
      continue;
    end
    members = col_rows(col_start(c):col_start(c + 1) - 1);
    row = members(row_alive(members));
    % Remove the row; its other columns lose one 1 each.
    others = row_cols(row_start(row):row_start(row + 1) - 1);
    others = others(col_alive(others));
    col_weight(others) = col_weight(others) - 1;
    row_alive(row) = false;
    col_alive(c) = false;
    ready = others(col_weight(others) == 1);
  else
    row = -line;
    if ~row_alive(row) || row_weight(row) ~= 1
      continue;
    end
    members = row_cols(row_start(row):row_start(row + 1) - 1);
    c = members(col_alive(members));
    % Remove the column; its other rows lose one 1 each.
    others = col_rows(col_start(c):col_start(c + 1) - 1);
    others = others(row_alive(others));
    row_weight(others) = row_weight(others) - 1;
    row_alive(row) = false;
    col_alive(c) = false;
    ready = -others(row_weight(others) == 1);
  end
  r = r + 1;
  queue(tail + (1:numel(ready))) = ready;
  tail = tail + numel(ready);
end

rest = H(row_alive & row_weight > 0, col_alive & col_weight > 0);
if ~isempty(rest)
  r = r + numel(gf2_eliminate(rest));
end
end

%!function r = reference_rank(A)
%! % Plain dense elimination over every column, for small matrices.
%! A = full(A) ~= 0;
%! r = 0;
%! for col = 1:columns(A)
%!   p = find(A(r+1:end, col), 1) + r;
%!   if isempty(p)
%!     continue;
%!   end
%!   r = r + 1;
%!   A([r p], :) = A([p r], :);
%!   hit = find(A(:, col));
%!   hit(hit == r) = [];
%!   A(hit, :) = xor(A(hit, :), repmat(A(r, :), numel(hit), 1));
%!   if r == rows(A)
%!     break;
%!   end
%! end
%!endfunction

%!test
%! % Matrices that peel completely, partly or not at all, with dependent
%! % rows, in every orientation and class, against plain elimination.
%! H1 = ldpc_regular(96, 3, 6, 1);
%! wide = double(veltrin_rand(5, 12, 40) < 0.5);
%! m = 30;
%! stair = speye(m) + [sparse(1, m); speye(m - 1), sparse(m - 1, 1)];
%! mixed = [double(veltrin_rand(6, m, 50) < 0.1), stair];
%! % The parity parts of gf2_encoder's tests (which take their ranks from
%! % here): a dual diagonal with a weight-3 column, a tree, a rotated
%! % staircase and one with two checks on earlier bits.
%! dual = sparse([1, 17, m, 1:m-1, 2:m], [1, 1, 1, 2:m, 2:m], 1, m, m);
%! tree = speye(m) + sparse(2:m, floor((2:m) / 2), 1, m, m);
%! random_part = double(veltrin_rand(8, m, 60) < 0.08);
%! cases = {
%!   H1,                                          'regular (3,6): no line of weight 1'
%!   [H1; mod(H1(1, :) + H1(2, :), 2); H1(3, :)], 'a sum row and a repeated row'
%!   [H1, zeros(48, 2); zeros(2, 96), eye(2)],    'peels a part, the rest dense'
%!   stair,                                       'staircase alone'
%!   mixed,                                       'random part with a staircase'
%!   [mixed; mod(mixed(4, :) + mixed(9, :), 2)],  'staircase code with a sum row'
%!   mixed',                                      'the same transposed'
%!   ldpc_regular(120, 4, 8, 3),                  'regular (4,8)'
%!   [random_part, dual],                         'dual-diagonal parity'
%!   [random_part, tree],                         'tree parity'
%!   [random_part, stair(:, [2:m, 1])],           'staircase parity, columns rotated'
%!   [random_part, stair + sparse([20 25], [5 12], 1, m, m)], 'staircase with two checks on earlier bits'
%!   [H1; zeros(2, 96)],                          'zero rows'
%!   [H1(:, 1:40), zeros(48, 3), H1(:, 41:end)],  'zero columns'
%!   [wide; wide(1:6, :)],                        'dense, rank 12 of 18'
%!   double(veltrin_rand(7, 40, 25) < 0.5),       'dense tall'
%!   logical(eye(5)),                             'logical identity'
%!   int8(ones(4, 6)),                            'integer class, four equal rows'
%!   zeros(3, 7),                                 'zero matrix'
%!   zeros(0, 5),                                 'no rows'
%!   zeros(4, 0),                                 'no columns'};
%! for t = 1:rows(cases)
%!   [H, name] = cases{t, :};
%!   assert(gf2_rank(H) == reference_rank(double(H)), 'rank: %s', name);
%! end
%! assert(gf2_rank(mixed), m);
%! assert(gf2_rank([mixed; mod(mixed(4, :) + mixed(9, :), 2)]), m);
%!error id=gf2_rank:usage gf2_rank()
%!error id=gf2_rank:notBinary gf2_rank([1 2])
%!error <only 0 and 1> gf2_rank(sparse([0 3]))
