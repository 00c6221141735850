function H = ldpc_lift(base, Z)
%LDPC_LIFT Parity-check matrix of a quasi-cyclic LDPC code from its base matrix and lifting size.
%   H = LDPC_LIFT(BASE, Z) replaces every entry of the MB x NB base matrix
%   BASE by a Z x Z block and returns the (MB*Z) x (NB*Z) sparse logical
%   parity-check matrix H. An entry -1 gives the zero block; an entry s,
%   0 <= s < Z, gives the identity shifted by s: row r of the block
%   (r = 0, ..., Z-1) has its one in column mod(r + s, Z), that is the
%   identity with its columns rotated s places to the right. This is the
%   convention of the tables of IEEE 802.11n, IEEE 802.16e and 5G NR.
%
%   BASE is a non-empty numeric matrix of whole numbers from -1 to Z - 1;
%   Z a whole number of at least 1. Tables of shifts given for a larger
%   lifting size must be reduced first, as their standard says (mod or a
%   scaling): LDPC_STANDARD does that for the standard codes.
%
%   Example:
%      H = ldpc_lift([0 1 -1; -1 2 0], 3);   % 6 x 9
%      full(H(1:3, 4:6))                      % [0 1 0; 0 0 1; 1 0 0]
%
%   See also LDPC_STANDARD, LDPC_REGULAR, GF2_RANK.

if nargin ~= 2
  error('ldpc_lift:usage', 'usage: H = ldpc_lift(base, Z)');
end
if ~isnumeric(Z) || ~isscalar(Z) || ~isreal(Z) || ~isfinite(Z) || Z < 1 || Z ~= floor(Z)
  error('ldpc_lift:liftingSize', 'ldpc_lift: the lifting size Z must be a whole number of at least 1');
end
if ~isnumeric(base) || isempty(base) || ~ismatrix(base) || ~isreal(base)
  error('ldpc_lift:base', 'ldpc_lift: BASE must be a non-empty real numeric matrix');
end
base = full(double(base));
Z = double(Z);
if any(~isfinite(base(:))) || any(base(:) ~= floor(base(:)))
  error('ldpc_lift:base', 'ldpc_lift: BASE must hold whole numbers (-1 for a zero block, else a shift)');
end
if any(base(:) < -1)
  error('ldpc_lift:base', 'ldpc_lift: BASE has an entry %d below -1 (-1 is the zero block)', min(base(:)));
end
if any(base(:) >= Z)
  error('ldpc_lift:shift', 'ldpc_lift: BASE has a shift %d, not below the lifting size Z = %d', max(base(:)), Z);
end

[n_block_rows, n_block_cols] = size(base);
[block_row, block_col] = find(base >= 0);
shift = base(base >= 0);
% One column per block: the Z rows of the block and the column of each.
r = (0:Z - 1)';
rows = bsxfun(@plus, r, (block_row(:)' - 1) * Z) + 1;
cols = bsxfun(@plus, mod(bsxfun(@plus, r, shift(:)'), Z), (block_col(:)' - 1) * Z) + 1;
H = sparse(rows(:), cols(:), true, n_block_rows * Z, n_block_cols * Z);
end

%!test
%! % A 2 x 3 base with Z = 3, worked by hand: the identity, its shift by 1
%! % and by 2, and the zero block.
%! H = ldpc_lift([0 1 -1; -1 2 0], 3);
%! expected = [1 0 0  0 1 0  0 0 0
%!             0 1 0  0 0 1  0 0 0
%!             0 0 1  1 0 0  0 0 0
%!             0 0 0  0 0 1  1 0 0
%!             0 0 0  1 0 0  0 1 0
%!             0 0 0  0 1 0  0 0 1];
%! assert(issparse(H) && islogical(H));
%! assert(full(H), logical(expected));
%!test
%! % Every block against the identity with its columns rotated, and Z = 1,
%! % where the base's pattern comes back.
%! base = [3 -1 0 4; 1 4 -1 0];
%! Z = 5;
%! H = ldpc_lift(base, Z);
%! for i = 1:rows(base)
%!   for j = 1:columns(base)
%!     block = full(H((i - 1) * Z + (1:Z), (j - 1) * Z + (1:Z)));
%!     if base(i, j) < 0
%!       assert(~any(block(:)));
%!     else
%!       assert(block, circshift(eye(Z), base(i, j), 2) == 1);
%!     end
%!   end
%! end
%! assert(full(ldpc_lift(min(base, 0), 1)), base >= 0);
%! assert(size(ldpc_lift(-ones(2, 4), 7)), [14 28]);
%! assert(nnz(ldpc_lift(-ones(2, 4), 7)), 0);
%!error id=ldpc_lift:usage ldpc_lift([0 1])
%!error id=ldpc_lift:base ldpc_lift([0 -2], 3)
%!error <below -1> ldpc_lift([0 -2], 3)
%!error id=ldpc_lift:base ldpc_lift([0 1.5], 3)
%!error id=ldpc_lift:base ldpc_lift([], 3)
%!error id=ldpc_lift:base ldpc_lift('01', 3)
%!error id=ldpc_lift:shift ldpc_lift([0 3], 3)
%!error <not below the lifting size> ldpc_lift([0 3], 3)
%!error id=ldpc_lift:liftingSize ldpc_lift([0 1], 0)
%!error id=ldpc_lift:liftingSize ldpc_lift([0 1], 2.5)
%!error id=ldpc_lift:liftingSize ldpc_lift([0 1], [2 3])
