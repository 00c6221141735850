function enc = gf2_encoder(H)
%GF2_ENCODER Systematic encoder over GF(2) for any binary parity-check matrix.
%   ENC = GF2_ENCODER(H) prepares the encoding of the code whose M x N
%   parity-check matrix is H (full or sparse, entries 0 and 1; its rank may be
%   less than M). GF2_ENCODE(ENC, U) then turns messages U into codewords C
%   with mod(H * C', 2) == 0 and C(:, ENC.info_bits) == U. The fields
%   meant for the caller:
%
%     ENC.n_bits     N
%     ENC.n_checks   M
%     ENC.rank       rank of H over GF(2)
%     ENC.n_info     K = N - rank, the message length
%     ENC.info_bits  1 x K, the codeword positions that carry the message
%     ENC.rate       K / N
%
%   The other fields describe the elimination and are read by GF2_ENCODE.
%
%   Method: Gaussian elimination over GF(2) that keeps the matrix sparse.
%   Pivots are taken first where a check has a single undetermined bit (that
%   check then gives the bit as the sum of its other bits); when no such
%   check is left, one bit of a check with the fewest undetermined bits is
%   declared free. What the pivots leave over, the unused checks written as
%   sums of free bits, is a small dense system, solved by dense elimination;
%   its rank is the rank of H beyond the pivots, and its zero rows are the
%   redundant checks. Cost grows with the edges plus the square of that
%   small system, so codes of tens of thousands of bits take seconds.
%
%   Example:
%      H = ldpc_regular(1000, 3, 6, 1);
%      enc = gf2_encoder(H);
%      u = double(veltrin_rand(2, 10, enc.n_info) < 0.5);
%      c = gf2_encode(enc, u);              % 10 x 1000 codewords
%      any(any(mod(H * c', 2)))             % 0
%
%   See also GF2_ENCODE, LDPC_REGULAR, ALIST_READ.

if nargin ~= 1
  error('gf2_encoder:usage', 'usage: enc = gf2_encoder(H)');
end
H = sparse(binary_matrix(H, 'gf2_encoder'));
[n_checks, n_bits] = size(H);

% Bits of each check, check by check (bits ascending), and checks of each bit.
[edge_check, edge_bit] = find(H);
edge_check = edge_check(:);
edge_bit = edge_bit(:);
bit_start = cumsum([1; full(sum(H, 1))']);
bit_checks = edge_check;
[~, by_check] = sort(edge_check);
check_start = cumsum([1; full(sum(H, 2))]);
check_bits = edge_bit(by_check);
check_weight = diff(check_start);
bit_weight = diff(bit_start);

% Peeling: n_open(c) counts the undetermined bits of check c.
n_open = check_weight;
known = false(n_bits, 1);
used = false(n_checks, 1);
pivot_bit = zeros(n_checks, 1);
pivot_check = zeros(n_checks, 1);
n_pivots = 0;
is_free = false(n_bits, 1);
queue = zeros(numel(edge_check) + n_checks, 1);
tail = 0;
ready = find(n_open == 1);
queue(tail + (1:numel(ready))) = ready;
tail = tail + numel(ready);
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
    % No check decides a bit: of a check with the fewest undetermined bits
    % (at least 2), free all but the one in the fewest checks, which that
    % check then decides.
    candidates = n_open;
    candidates(used | n_open < 2) = Inf;
    [fewest, c] = min(candidates);
    if isempty(fewest) || isinf(fewest)
      % The undetermined bits lie in no unused check: all are free.
      rest = find(~known);
      is_free(rest) = true;
      known(rest) = true;
      break;
    end
    members = check_bits(check_start(c):check_start(c + 1) - 1);
    members = members(~known(members));
    [~, least] = min(bit_weight(members));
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
% other bits of its check, latest pivot first (a pivot's check holds only
% free bits and earlier pivots).
spare = find(~used);
W = full(H(spare, :)) ~= 0;
for t = n_pivots:-1:1
  rows_with = find(W(:, pivot_bit(t)));
  if ~isempty(rows_with)
    c = pivot_check(t);
    members = check_bits(check_start(c):check_start(c + 1) - 1);
    W(rows_with, members) = ~W(rows_with, members);
  end
end
free_bits = find(is_free)';
[R, dep_cols] = gf2_rref(W(:, free_bits));
info_cols = true(1, numel(free_bits));
info_cols(dep_cols) = false;

enc.n_bits = n_bits;
enc.n_checks = n_checks;
enc.rank = n_pivots + numel(dep_cols);
enc.n_info = n_bits - enc.rank;
enc.info_bits = free_bits(info_cols);
enc.rate = enc.n_info / max(n_bits, 1);
% Elimination record for gf2_encode: dependent free bits from the message,
% then pivot bits in pivot order from the bits of their checks.
enc.dep_bits = free_bits(dep_cols);
enc.dep_from_info = sparse(double(R(:, info_cols)));
enc.pivot_bit = pivot_bit';
enc.pivot_check = pivot_check';
enc.check_start = check_start';
enc.check_bits = check_bits';
end

function [A, pivots] = gf2_rref(A)
% Reduced row echelon form over GF(2) of the logical matrix A, rows without a
% pivot dropped; PIVOTS are the pivot columns, so that the dependent variable
% of row r is PIVOTS(r) and equals the sum of the other 1s of that row.
n_cols = size(A, 2);
pivots = zeros(1, 0);
r = 0;
for col = 1:n_cols
  if r == size(A, 1)
    break;
  end
  candidates = find(A(r + 1:end, col), 1);
  if isempty(candidates)
    continue;
  end
  r = r + 1;
  p = r + candidates - 1;
  if p ~= r
    A([r p], :) = A([p r], :);
  end
  others = find(A(:, col));
  others(others == r) = [];
  if ~isempty(others)
    A(others, col:end) = xor(A(others, col:end), repmat(A(r, col:end), numel(others), 1));
  end
  pivots(end + 1) = col; %#ok<AGROW>
end
A = A(1:r, :);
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
%! % is N minus the GF(2) rank, for full-rank and rank-deficient H alike.
%! H1 = ldpc_regular(96, 3, 6, 1);
%! dense = double(veltrin_rand(4, 30, 50) < 0.3);
%! wide = double(veltrin_rand(5, 12, 40) < 0.5);
%! cases = {
%!   ldpc_regular(200, 3, 6, 2),               'regular (3,6)'
%!   ldpc_regular(120, 4, 8, 3),               'regular (4,8)'
%!   [H1; mod(H1(1, :) + H1(2, :), 2); H1(3, :)], 'a sum row and a repeated row'
%!   [H1; zeros(2, 96)],                       'zero rows'
%!   [H1(:, 1:40), zeros(48, 3), H1(:, 41:end)], 'zero columns'
%!   dense,                                    'dense random 30 x 50'
%!   [wide; wide(1:6, :)],                     'dense, rank 12 of 18'
%!   eye(5),                                   'identity: only the zero word'
%!   zeros(3, 7),                              'no constraint'
%!   ones(4, 6),                               'four equal checks'
%!   zeros(0, 5),                              'no checks'
%!   zeros(4, 0),                              'no bits'};
%! for t = 1:rows(cases)
%!   [H, name] = cases{t, :};
%!   enc = gf2_encoder(H);
%!   r = reference_rank(H);
%!   assert(isequal([enc.rank, enc.n_info], [r, columns(H) - r]), 'rank: %s', name);
%!   assert(numel(unique(enc.info_bits)) == enc.n_info, 'info bits: %s', name);
%!   u = double(veltrin_rand(t, 25, enc.n_info) < 0.5);
%!   c = gf2_encode(enc, u);
%!   assert(isequal(size(c), [25, columns(H)]), 'size: %s', name);
%!   assert(all(c(:) == 0 | c(:) == 1), 'binary: %s', name);
%!   assert(~any(any(mod(H * c', 2))), 'parity: %s', name);
%!   assert(isequal(c(:, enc.info_bits), u), 'systematic: %s', name);
%! end
%!test
%! % Ten thousand bits encode in seconds; the timing is printed, not asserted.
%! H = ldpc_regular(10000, 3, 6, 11);
%! t0 = tic;
%! enc = gf2_encoder(H);
%! t_prep = toc(t0);
%! u = double(veltrin_rand(12, 100, enc.n_info) < 0.5);
%! t0 = tic;
%! c = gf2_encode(enc, u);
%! t_enc = toc(t0);
%! assert(~any(any(mod(H * c', 2))));
%! assert(enc.n_info, 10000 - enc.rank);
%! printf('      gf2_encoder N = 10000: %.2f s; 100 codewords: %.2f s\n', t_prep, t_enc);
%!error id=gf2_encoder:usage gf2_encoder()
%!error id=gf2_encoder:notBinary gf2_encoder([2 0])
%!error <only 0 and 1> gf2_encoder([2 0])
%!error id=gf2_encode:message gf2_encode(gf2_encoder([1 1 0 1]), [1 0])
%!error <U must be an F x 3> gf2_encode(gf2_encoder([1 1 0 1]), [1 0])
%!error id=gf2_encode:message gf2_encode(gf2_encoder([1 1 0 1]), [1 2 0])
%!error id=gf2_encode:usage gf2_encode(struct(), [1 0])
