function enc = gf2_encoder(H)
%GF2_ENCODER Systematic encoder over GF(2) for any binary parity-check matrix.
%   ENC = GF2_ENCODER(H) prepares the encoding of the code whose M x N
%   parity-check matrix is H (full, logical or sparse, entries 0 and 1; its
%   rank R may be less than M). GF2_ENCODE(ENC, U) then turns K x COUNT
%   messages U into N x COUNT codewords C with mod(H * C, 2) == 0 and
%   C(ENC.info_bits, :) == U. The fields meant for the caller:
%
%     ENC.n_bits       N
%     ENC.n_checks     M
%     ENC.rank         R, the rank of H over GF(2)
%     ENC.n_info       K = N - R, the message length
%     ENC.info_bits    1 x K, the codeword positions that carry the message
%     ENC.parity_bits  1 x R, the other positions
%     ENC.rate         K / N
%     ENC.systematic   true when info_bits is 1:K (the message first)
%
%   Layout: whenever the last R columns of H have rank R - as for the
%   standard codes whose parity part is a staircase or dual-diagonal - the
%   message takes the first K positions and the parity the last R.
%   Otherwise, when those columns have rank R - D, D of their positions
%   carry message bits instead of D of the latest first K positions that
%   restore the rank; the encoder then warns (identifier
%   gf2_encoder:infoPositions) and ENC.info_bits says which positions carry
%   the message.
%
%   Method: the parity part P = H(:, parity_bits) is solved by peeling. A
%   check with one unknown parity bit gives it as the sum of its other bits;
%   when no check has one, the unknowns of a check with the fewest but one
%   become guessed bits. The checks left over give a small dense system that
%   fixes the guessed bits. Encoding then costs one sparse product for the
%   message part plus one (two with guesses) passes over the pivot chain: a
%   chain in which each check names one earlier pivot, as in a staircase or a
%   dual-diagonal part, is summed by pointer jumping in about log2(R)
%   vectorised steps (a few rounds of it when some checks name more); other
%   orders are worked level by level, whichever takes fewer steps.
%   Preparation grows with the edges plus the cube of the guesses.
%
%   Example:
%      H = ldpc_regular(1000, 3, 6, 1);
%      enc = gf2_encoder(H);
%      u = double(veltrin_rand(2, enc.n_info, 10) < 0.5);
%      c = gf2_encode(enc, u);              % 1000 x 10 codewords
%      any(any(mod(H * c, 2)))              % 0
%
%   See also GF2_ENCODE, GF2_RANK, LDPC_REGULAR, ALIST_READ.

if nargin ~= 1
  error('gf2_encoder:usage', 'usage: enc = gf2_encoder(H)');
end
H = sparse(binary_matrix(H, 'gf2_encoder'));
[n_checks, n_bits] = size(H);

% The last M columns first: when they have rank M, so has H, and no rank of
% H is needed.
solver = [];
if n_checks <= n_bits
  solver = best_solver(H(:, n_bits - n_checks + 1:n_bits));
end
if ~isempty(solver) && solver.rank == n_checks
  r = n_checks;
  parity = n_bits - n_checks + 1:n_bits;
else
  r = gf2_rank(H);
  parity = n_bits - r + 1:n_bits;
  solver = best_solver(H(:, parity));
  if solver.rank ~= r
    % Swap the few dependent columns of the tail for the latest message
    % columns that restore the rank; failing that, eliminate over all of H.
    parity = repaired_tail(H, parity, solver, r);
    solver = best_solver(H(:, parity));
    if solver.rank ~= r
      parity = gf2_eliminate(H);
      solver = best_solver(H(:, parity));
    end
    moved = sum(parity <= n_bits - r);
    warning('gf2_encoder:infoPositions', ...
            ['gf2_encoder: the last %d columns of H have rank below %d, so %d of the %d message ', ...
             'positions lie among the last %d; enc.info_bits lists them all'], r, r, moved, n_bits - r, r);
  end
end
info = true(1, n_bits);
info(parity) = false;

enc.n_bits = n_bits;
enc.n_checks = n_checks;
enc.rank = r;
enc.n_info = n_bits - r;
enc.info_bits = find(info);
enc.parity_bits = parity;
enc.rate = enc.n_info / max(n_bits, 1);
enc.systematic = isequal(enc.info_bits, 1:enc.n_info);
% For gf2_encode: the message part of H and the parity solver.
enc.info_part = H(:, info);
enc.solver = solver;
end

function parity = repaired_tail(H, tail, s, r)
% Parity positions near the tail TAIL of H, whose solver S found rank below
% R: the tail without its guessed bits that the spare checks cannot fix,
% plus, latest first, the other columns of H that raise the rank, until it
% is R. A column raises the rank when it leaves the tail's checks
% inconsistent (its residual e below is not 0), several at once when their
% residuals are independent.
fixed = gf2_pivot_columns(s.T);
kept = true(size(tail));
kept(s.guess_col(setdiff(1:numel(s.guess_col), fixed))) = false;
g_cols = s.guess_col(fixed);
[X, ~] = gf2_left_inverse(s.T(:, fixed));
T = double(s.T(:, fixed));
need = r - s.rank;
others = setdiff(1:columns(H), tail);
chosen = zeros(1, 0);
basis = false(numel(s.spare_row), 0);   % residuals chosen, reduced
lead = zeros(1, 0);                     % the leading row of each
for last = numel(others):-256:1
  if numel(chosen) == need
    break;
  end
  cand = others(last:-1:max(1, last - 255));
  b = full(H(:, cand));
  p = gf2_chain_solve(s.chain, b(s.pivot_row, :));
  residual = mod(b(s.spare_row, :) + s.spare_pivot_part * p, 2);
  e = mod(residual + T * mod(double(X) * residual, 2), 2) ~= 0;
  for k = 1:numel(cand)
    v = e(:, k);
    for q = 1:numel(lead)
      if v(lead(q))
        v = xor(v, basis(:, q));
      end
    end
    first = find(v, 1);
    if ~isempty(first)
      basis(:, end + 1) = v; %#ok<AGROW>
      lead(end + 1) = first; %#ok<AGROW>
      chosen(end + 1) = cand(k); %#ok<AGROW>
      if numel(chosen) == need
        break;
      end
    end
  end
end
parity = sort([tail(kept), chosen]);
end

function s = best_solver(P)
% The parity solver of P with the cheapest encoding: peeling that
% guesses as few bits as it can, or, when that leaves a long level order, one
% that guesses every parity bit of weight 3 or more up front (the weight-3
% column of a dual-diagonal part, whose guesses leave plain paths).
s = parity_solver(P, false(columns(P), 1));
heavy = full(sum(P, 1))' >= 3;
if strcmp(s.chain.kind, 'levels') && any(heavy) && nnz(heavy) <= max(64, columns(P) / 8)
  t = parity_solver(P, heavy);
  if t.rank == s.rank && t.chain.steps < s.chain.steps
    s = t;
  end
end
end

function s = parity_solver(P, preset)
% The solver of P * p = b (mod 2) for the parity bits p, P of M x R, with
% the bits PRESET guessed from the start; s.rank is the rank of P that the
% solver found (R when every p is determined).
% Peeling; of a row with no single unknown, the unknown in the fewest rows
% is the one left to that row.
[pivot_row, pivot_col, guessed, used] = gf2_peel(P, preset, full(sum(P, 1))');
n_pivots = numel(pivot_row);
guess_col = find(guessed);
spare_row = find(~used);

s.pivot_row = pivot_row;
s.pivot_col = pivot_col;
s.guess_col = guess_col;
s.spare_row = spare_row;
% Pivot t is the sum of the known bits of its row and of the earlier pivots
% there: D(t, t') = 1 for each earlier pivot t' in the row of pivot t.
[i, j] = find(P(pivot_row, pivot_col));
earlier = j < i;
D = sparse(i(earlier), j(earlier), 1, n_pivots, n_pivots);
s.earlier = D;   % for the compiled encoder, VELTRIN_ENCODE
s.chain = chain_schedule(D);
s.guess_part = P(pivot_row, guess_col);
s.spare_pivot_part = P(spare_row, pivot_col);
s.spare_guess_part = P(spare_row, guess_col);

% The guessed bits: with g = 0 the spare rows leave a residual, which is
% T * g for T the spare rows' response to each guessed bit; T has full
% column rank when P does, and g = X * residual for a left inverse X.
n_guess = numel(guess_col);
s.guess_from_residual = sparse(n_guess, numel(spare_row));
s.rank = n_pivots;
s.T = false(numel(spare_row), 0);
if n_guess > 0
  response = gf2_chain_solve(s.chain, full(s.guess_part));
  s.T = mod(full(s.spare_guess_part) + s.spare_pivot_part * response, 2) ~= 0;
  [X, t_rank] = gf2_left_inverse(s.T);
  s.rank = n_pivots + t_rank;
  s.guess_from_residual = sparse(double(X));
end
end

function c = chain_schedule(D)
% How to solve p = v + D * p (mod 2) over the pivot order, D strictly lower
% triangular, in few vectorised steps. Two ways; the cheaper is kept (c.steps
% is its cost in element operations):
%  'jump': each pivot keeps its latest earlier pivot as its parent (D1); the
%   pivots form trees whose path sums come from pointer jumping, step k
%   adding the values of nodes jump{k} to nodes at{k} at once. The other
%   earlier pivots (D2 = extra) enter as known values: stage s of a pivot is
%   the most D2 links on a path to it, and n_stages rounds of p = J(v + D2 p)
%   make every pivot exact (round s fixes the pivots of stage s).
%  'levels': one sparse step per level, the pivots whose earlier pivots all
%   lie in lower levels.
% A staircase or a dual-diagonal chain has D2 = 0: one round of about
% log2(n) steps.
n = rows(D);
[i, j] = find(D);
[~, order] = sortrows([i(:), j(:)]);
i = reshape(i(order), [], 1);
j = reshape(j(order), [], 1);
% The entries of each row are ascending in j: the last one is the parent.
is_last = [diff(i) ~= 0; true(numel(i) > 0)];
parent = zeros(n, 1);
parent(i(is_last)) = j(is_last);
extra = sparse(i(~is_last), j(~is_last), 1, n, n);
first_of = zeros(n, 1);
last_of = zeros(n, 1);
starts = find([true; diff(i) ~= 0]);
starts = starts(starts <= numel(i));
first_of(i(starts)) = starts;
last_of(i(is_last)) = find(is_last);
stage = zeros(n, 1);
level = zeros(n, 1);
for t = find(first_of > 0)'
  deps = j(first_of(t):last_of(t));
  level(t) = 1 + max(level(deps));
  stage(t) = max([stage(parent(t)); stage(deps(1:end-1)) + 1]);
end
% Parent paths (no pivot with two children, as in a staircase) are summed
% by one running sum along each path instead: path_order lists the pivots
% path by path from the root, path_first the position of each path's root.
children = accumarray(parent(parent > 0), 1, [n 1]);
paths = all(children <= 1);
if paths
  child = zeros(n, 1);
  child(parent(parent > 0)) = find(parent > 0);
  path_order = zeros(n, 1);
  path_first = zeros(n, 1);
  n_paths = 0;
  k = 0;
  for root = find(parent == 0)'
    n_paths = n_paths + 1;
    path_first(n_paths) = k + 1;
    t = root;
    while t > 0
      k = k + 1;
      path_order(k) = t;
      t = child(t);
    end
  end
  path_first = path_first(1:n_paths);
  path_of = cumsum(accumarray(path_first, 1, [n 1]));
end
at = {};
jump = {};
target = parent;
live = find(target > 0);
while ~isempty(live)
  at{end + 1} = live; %#ok<AGROW>
  jump{end + 1} = target(live); %#ok<AGROW>
  padded = [0; target];
  target(live) = padded(target(live) + 1);
  live = live(target(live) > 0);
end
n_stages = 1 + max([0; stage]);
% Cost in element operations, a step's own overhead counted as 2000 (about
% 10 us): a round of jumping passes over every pivot in each of its steps
% (about four passes for running sums), the levels over each pivot once.
round_steps = numel(at) + 1;
if paths
  round_steps = min(round_steps, 4);
end
step_cost = 2000;
jump_cost = n_stages * round_steps * (n + step_cost);
level_cost = max([0; level]) * step_cost + n + nnz(D);
if jump_cost <= level_cost
  c = struct('kind', 'jump', 'steps', jump_cost, 'extra', extra, 'n_stages', n_stages, 'paths', paths);
  c.at = at;
  c.jump = jump;
  if paths
    c.path_order = path_order;
    c.path_first = path_first;
    c.path_of = path_of;
  end
else
  c.kind = 'levels';
  c.steps = level_cost;
  % Each level keeps only the columns of D it reads: a sparse product
  % walks every column of its sparse factor.
  c.members = {};
  c.reads = {};
  c.parts = {};
  for l = 1:max(level)
    members = find(level == l);
    part = D(members, :);
    reads = find(any(part, 1));
    c.members{end + 1} = members;
    c.reads{end + 1} = reads(:);
    c.parts{end + 1} = part(:, reads);
  end
end
end

function [X, r] = gf2_left_inverse(T)
% X with X * T = I over GF(2) for the logical T of full column rank; r is
% the rank of T (below columns(T) when it has none). Gauss-Jordan on [T I].
[n_rows, n_cols] = size(T);
A = [T, logical(eye(n_rows))];
r = 0;
for col = 1:n_cols
  p = find(A(r + 1:end, col), 1);
  if isempty(p)
    continue;
  end
  r = r + 1;
  p = p + r - 1;
  A([r p], :) = A([p r], :);
  hit = find(A(:, col));
  hit(hit == r) = [];
  A(hit, :) = xor(A(hit, :), repmat(A(r, :), numel(hit), 1));
end
X = A(1:n_cols, n_cols + 1:end);
end

%!function r = reference_rank(A)
%! % Plain GF(2) elimination, row by row, for small matrices.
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
%! % Codewords satisfy every check, carry the message, and the message length
%! % is N minus the GF(2) rank, for full-rank and rank-deficient H alike, and
%! % the message is first whenever H's last R columns allow it.
%! H1 = ldpc_regular(96, 3, 6, 1);
%! dense = double(veltrin_rand(4, 30, 50) < 0.3);
%! wide = double(veltrin_rand(5, 12, 40) < 0.5);
%! m = 40;
%! stair = speye(m) + [sparse(1, m); speye(m - 1), sparse(m - 1, 1)];
%! % Column j > 1 holds rows j - 1 and j; column 1 rows 1, 17 and m: every
%! % check has two parity bits or more, as in the 802.11n and WiMAX codes.
%! dual = sparse([1, 17, m, 1:m-1, 2:m], [1, 1, 1, 2:m, 2:m], 1, m, m);
%! tree = speye(m) + sparse(2:m, floor((2:m) / 2), 1, m, m);
%! random_part = double(veltrin_rand(8, m, 60) < 0.08);
%! cases = {
%!   ldpc_regular(200, 3, 6, 2),               'regular (3,6)'
%!   ldpc_regular(120, 4, 8, 3),               'regular (4,8)'
%!   [random_part, stair],                     'staircase parity'
%!   [random_part, dual],                      'dual-diagonal parity, one weight-3 column'
%!   [random_part, stair(:, [2:m, 1])],        'staircase parity, columns rotated'
%!   [random_part, stair + sparse([30 35], [5 12], 1, m, m)], 'staircase with two checks on earlier bits'
%!   [random_part, tree],                      'parity bit j checked with bit floor(j/2)'
%!   [H1; mod(H1(1, :) + H1(2, :), 2); H1(3, :)], 'a sum row and a repeated row'
%!   [H1; zeros(2, 96)],                       'zero rows'
%!   [H1(:, 1:40), zeros(48, 3), H1(:, 41:end)], 'zero columns'
%!   [H1(:, 1:90), zeros(48, 6)],              'zero columns at the end'
%!   dense,                                    'dense random 30 x 50'
%!   [wide; wide(1:6, :)],                     'dense, rank 12 of 18'
%!   eye(5),                                   'identity: only the zero word'
%!   zeros(3, 7),                              'no constraint'
%!   ones(4, 6),                               'four equal checks'
%!   zeros(0, 5),                              'no checks'
%!   zeros(4, 0),                              'no bits'};
%! warning('off', 'gf2_encoder:infoPositions', 'local');
%! for t = 1:rows(cases)
%!   [H, name] = cases{t, :};
%!   enc = gf2_encoder(H);
%!   r = reference_rank(H);
%!   N = columns(H);
%!   assert(isequal([enc.rank, enc.n_info], [r, N - r]), 'rank: %s', name);
%!   assert(isequal(sort([enc.info_bits, enc.parity_bits]), 1:N), 'positions: %s', name);
%!   tail_rank = reference_rank(H(:, N - r + 1:N));
%!   assert(enc.systematic == (tail_rank == r), 'layout: %s', name);
%!   % Only as many message bits as the tail lacks in rank lie in the tail.
%!   assert(sum(enc.info_bits > N - r) == r - tail_rank, 'message in the tail: %s', name);
%!   u = double(veltrin_rand(t, enc.n_info, 25) < 0.5);
%!   c = gf2_encode(enc, u);
%!   assert(isequal(size(c), [N, 25]), 'size: %s', name);
%!   assert(all(c(:) == 0 | c(:) == 1), 'binary: %s', name);
%!   assert(~any(any(mod(H * c, 2))), 'parity: %s', name);
%!   assert(isequal(c(enc.info_bits, :), u), 'systematic: %s', name);
%! end
%!test
%! % A staircase part takes the jump path, a dual-diagonal part with its
%! % weight-3 column a guess and the jump path; the layout is [u p].
%! m = 40;
%! stair = speye(m) + [sparse(1, m); speye(m - 1), sparse(m - 1, 1)];
%! % Column j > 1 holds rows j - 1 and j; column 1 rows 1, 17 and m: every
%! % check has two parity bits or more, as in the 802.11n and WiMAX codes.
%! dual = sparse([1, 17, m, 1:m-1, 2:m], [1, 1, 1, 2:m, 2:m], 1, m, m);
%! random_part = double(veltrin_rand(8, m, 60) < 0.08);
%! enc = gf2_encoder([random_part, stair]);
%! assert([enc.systematic, numel(enc.solver.guess_col)], [true, 0]);
%! assert(enc.solver.chain.kind, 'jump');
%! assert(enc.solver.chain.n_stages, 1);
%! % Checks 30 and 35 also name an earlier parity bit: one more round of
%! % path sums, and the codewords still satisfy them.
%! H = [random_part, stair + sparse([30 35], [5 12], 1, m, m)];
%! enc = gf2_encoder(H);
%! assert(enc.solver.chain.kind, 'jump');
%! assert(enc.solver.chain.n_stages, 2);
%! c = gf2_encode(enc, double(veltrin_rand(9, 60, 50) < 0.5));
%! assert(~any(any(mod(H * c, 2))));
%! % A binary tree of parity bits: pointer jumping instead of running sums;
%! % a regular code: level steps.
%! H = [random_part, speye(m) + sparse(2:m, floor((2:m) / 2), 1, m, m)];
%! enc = gf2_encoder(H);
%! assert(enc.solver.chain.kind, 'jump');
%! assert(enc.solver.chain.paths, false);
%! c = gf2_encode(enc, double(veltrin_rand(10, 60, 50) < 0.5));
%! assert(~any(any(mod(H * c, 2))));
%! warning('off', 'gf2_encoder:infoPositions', 'local');
%! enc = gf2_encoder(ldpc_regular(200, 3, 6, 2));
%! assert(enc.solver.chain.kind, 'levels');
%! enc = gf2_encoder([random_part, dual]);
%! assert(enc.systematic);
%! assert(numel(enc.solver.guess_col), 1);
%! assert(enc.parity_bits, 61:100);
%!test
%! % Ten thousand bits of a random code prepare in seconds and encode in
%! % milliseconds; the times are printed, not asserted.
%! warning('off', 'gf2_encoder:infoPositions', 'local');
%! H = ldpc_regular(10000, 3, 6, 11);
%! t0 = tic;
%! enc = gf2_encoder(H);
%! t_prep = toc(t0);
%! u = double(veltrin_rand(12, enc.n_info, 100) < 0.5);
%! t0 = tic;
%! c = gf2_encode(enc, u);
%! t_enc = toc(t0);
%! assert(~any(any(mod(H * c, 2))));
%! assert(enc.rank, gf2_rank(H));
%! printf('      gf2_encoder N = 10000: %.2f s; 100 codewords: %.3f s\n', t_prep, t_enc);
%!test
%! % A rank-deficient last part: the message positions are chosen elsewhere,
%! % with a warning that says so.
%! H = [eye(3), zeros(3, 3); zeros(1, 3), 1 1 1];   % rank 4; the last 4 columns hold rank 2
%! lastwarn('');
%! enc = gf2_encoder(H);
%! [~, id] = lastwarn();
%! assert(id, 'gf2_encoder:infoPositions');
%! assert(enc.systematic, false);
%! c = gf2_encode(enc, [1 0; 0 1]);
%! assert(~any(any(mod(H * c, 2))));
%!error id=gf2_encoder:usage gf2_encoder()
%!error id=gf2_encoder:notBinary gf2_encoder([2 0])
%!error <only 0 and 1> gf2_encoder([2 0])
