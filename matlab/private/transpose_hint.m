function hint = transpose_hint(n_checks, n_bits, rank)
%TRANSPOSE_HINT The end of a rate-0 message when H looks transposed, else ''.
%   HINT = TRANSPOSE_HINT(M, N, R) for an M x N parity-check matrix of GF(2)
%   rank R whose rate (N - R)/N is 0: when the transpose (N x M, the same
%   rank) would be a code of rate above 0 - M > R, so its M columns are bits
%   that the R independent checks leave free - HINT says so, ready to append
%   to the error message; otherwise it is empty. A parity-check matrix has one
%   row per check and one column per bit.

hint = '';
if n_bits - rank <= 0 && n_checks > rank
  hint = sprintf(['; H has %d rows (checks) and %d columns (bits): is it transposed? H.'' (%d x %d) ' ...
                  'would be a code of rate %g'], n_checks, n_bits, n_bits, n_checks, (n_checks - rank) / n_checks);
end
end

