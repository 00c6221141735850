function H = ldpc_regular(n_bits, dv, dc, seed)
%LDPC_REGULAR Random (dv, dc)-regular LDPC parity-check matrix without repeated edges.
%   H = LDPC_REGULAR(N, DV, DC, SEED) returns a sparse M x N parity-check
%   matrix, M = N*DV/DC, in which every bit (column) lies in exactly DV checks
%   and every check (row) involves exactly DC bits, all entries 0 or 1. The
%   code comes from SEED (a whole number from 0 to 2^32-1) alone, through
%   VELTRIN_RAND, so the same call gives the same matrix in MATLAB and Octave.
%
%   Construction: the DV sockets of every bit are joined to a random
%   permutation of the DC sockets of every check; an edge that repeats an
%   earlier (check, bit) pair swaps its check socket with a randomly chosen
%   edge until no pair repeats. Short cycles are not removed.
%
%   N*DV/DC must be a whole number, DC at most N and DV at most M.
%
%   Example:
%      H = ldpc_regular(1000, 3, 6, 1);    % 500 x 1000, rate 1/2
%      w = full(sum(H, 1)); w(1:5)         % 3 3 3 3 3
%
%   See also ALIST_READ, GF2_ENCODER, VELTRIN_LISTS, VELTRIN_RAND.

if nargin ~= 4
  error('ldpc_regular:usage', 'usage: H = ldpc_regular(n_bits, dv, dc, seed)');
end
whole = @(x) isnumeric(x) && isscalar(x) && isreal(x) && x == floor(x) && x >= 1;
if ~whole(n_bits) || ~whole(dv) || ~whole(dc)
  error('ldpc_regular:size', 'ldpc_regular: N, DV and DC must be whole numbers of at least 1');
end
n_bits = double(n_bits);
dv = double(dv);
dc = double(dc);
n_checks = n_bits * dv / dc;
if n_checks ~= floor(n_checks)
  error('ldpc_regular:size', 'ldpc_regular: N*DV/DC = %g is not a whole number of checks', n_checks);
end
if dc > n_bits || dv > n_checks
  error('ldpc_regular:size', ...
        'ldpc_regular: a check of %d bits among %d, or a bit in %d checks of %d, needs a repeated edge', ...
        dc, n_bits, dv, n_checks);
end

n_edges = n_bits * dv;
edge_bit = reshape(repmat(1:n_bits, dv, 1), [], 1);
socket_check = reshape(repmat(1:n_checks, dc, 1), [], 1);
[u, state] = veltrin_rand(seed, n_edges, 1);
[~, order] = sort(u);
edge_check = socket_check(order);

max_rounds = 1000;
for attempt = 1:max_rounds
  key = (edge_check - 1) * n_bits + edge_bit;
  [sorted, by_key] = sort(key);
  repeated = by_key(find(diff(sorted) == 0) + 1);
  if isempty(repeated)
    break;
  end
  [v, state] = veltrin_rand(state, numel(repeated), 1);
  partner = floor(v * n_edges) + 1;
  for t = 1:numel(repeated)
    e = repeated(t);
    f = partner(t);
    swap = edge_check(e);
    edge_check(e) = edge_check(f);
    edge_check(f) = swap;
  end
end
if ~isempty(repeated)
  error('ldpc_regular:noCode', ...
        'ldpc_regular: no (%d, %d)-regular code of length %d without repeated edges found', dv, dc, n_bits);
end
H = sparse(edge_check, edge_bit, 1, n_checks, n_bits);
end

%!test
%! % Regular degrees, 0/1 entries, every size of the table.
%! cases = {1000, 3, 6; 96, 4, 8; 30, 2, 3; 12, 3, 4; 6, 3, 3};
%! for t = 1:rows(cases)
%!   [n, dv, dc] = cases{t, :};
%!   H = ldpc_regular(n, dv, dc, t);
%!   assert(issparse(H));
%!   assert(size(H), [n*dv/dc, n]);
%!   assert(all(nonzeros(H) == 1));
%!   assert(full(sum(H, 1)), dv * ones(1, n));
%!   assert(full(sum(H, 2)), dc * ones(n*dv/dc, 1));
%! end
%!test
%! % The seed alone decides the code.
%! assert(isequal(ldpc_regular(200, 3, 6, 5), ldpc_regular(200, 3, 6, 5)));
%! assert(~isequal(ldpc_regular(200, 3, 6, 5), ldpc_regular(200, 3, 6, 6)));
%!test
%! % A dense corner where the first permutation nearly always repeats an
%! % edge: every check must end up with all DC = N bits.
%! H = ldpc_regular(5, 3, 5, 2);
%! assert(full(H), ones(3, 5));
%!error id=ldpc_regular:usage ldpc_regular(10, 3, 6)
%!error id=ldpc_regular:size ldpc_regular(10, 3, 4, 1)
%!error <whole number of checks> ldpc_regular(10, 3, 4, 1)
%!error id=ldpc_regular:size ldpc_regular(4, 3, 6, 1)
%!error <repeated edge> ldpc_regular(4, 3, 6, 1)
%!error id=ldpc_regular:size ldpc_regular(10.5, 3, 6, 1)
%!error <whole numbers> ldpc_regular(10.5, 3, 6, 1)
%!error id=veltrin_rand:seed ldpc_regular(12, 3, 6, -2)
