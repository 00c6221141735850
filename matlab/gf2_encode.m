function c = gf2_encode(enc, u, method)
%GF2_ENCODE Codewords of a binary code from messages, with an encoder from GF2_ENCODER.
%   C = GF2_ENCODE(ENC, U) encodes each column of U (ENC.n_info x COUNT,
%   entries 0 and 1, double or logical) into a column of C (ENC.n_bits x
%   COUNT double of 0 and 1): mod(H * C, 2) == 0 for the H that made ENC,
%   and C(ENC.info_bits, :) == U (with ENC.systematic, the message is
%   C(1:ENC.n_info, :)). Encoding is linear: the sum of two messages mod 2
%   encodes to the sum of their codewords mod 2.
%
%   Words as rows, COUNT x ENC.n_info in and COUNT x ENC.n_bits out, are
%   taken too when U has ENC.n_info columns but not ENC.n_info rows; a
%   square U is always read as columns.
%
%   C = GF2_ENCODE(ENC, U, METHOD) chooses how: 'auto' (the default) uses
%   the compiled module VELTRIN_ENCODE when it is on the path, else this
%   file's own vectorised code; 'octave' always the latter (the reference the
%   module is tested against); 'compiled' always the module. Both give the
%   same bits.
%
%   The columns are the layout that VELTRIN_AWGN and VELTRIN_BATCH take: for
%   example, llr = veltrin_awgn(enc.n_bits, 0, COUNT, ebno_db, enc.rate, seed, C).
%
%   Example:
%      H = ldpc_regular(96, 3, 6, 4);
%      enc = gf2_encoder(H);
%      u = double(veltrin_rand(1, enc.n_info, 5) < 0.5);
%      c = gf2_encode(enc, u);
%      isequal(c(enc.info_bits, :), u)      % 1
%
%   See also GF2_ENCODER, VELTRIN_ENCODE, GF2_RANK, VELTRIN_RAND, VELTRIN_AWGN.

if nargin < 2 || nargin > 3 || ~isstruct(enc) || ~isfield(enc, 'solver')
  error('gf2_encode:usage', 'usage: c = gf2_encode(enc, u [, method]), with enc from gf2_encoder');
end
if nargin < 3
  method = 'auto';
end
if ~ischar(method) || ~any(strcmp(method, {'auto', 'octave', 'compiled'}))
  error('gf2_encode:method', 'gf2_encode: METHOD must be ''auto'', ''octave'' or ''compiled''');
end
compiled = strcmp(method, 'compiled') || (strcmp(method, 'auto') && exist('veltrin_encode') == 3); %#ok<EXIST>
k = enc.n_info;
as_rows = ndims(u) == 2 && size(u, 1) ~= k && size(u, 2) == k;
if ~(isnumeric(u) || islogical(u)) || ~isreal(u) || ndims(u) ~= 2 || ~(size(u, 1) == k || as_rows) ...
    || any(u(:) ~= 0 & u(:) ~= 1)
  error('gf2_encode:message', 'gf2_encode: U must be a %d x COUNT matrix of 0 and 1 (got %s %s)', ...
        k, mat2str(size(u)), class(u));
end
if as_rows
  u = u';
end
u = double(full(u));
if compiled
  c = veltrin_encode(enc, u);
  if as_rows
    c = c';
  end
  return;
end
count = size(u, 2);
c = zeros(enc.n_bits, count);
% A few words at a time: the working arrays of a group stay in the caches
% (about 2^19 values), which is faster per word than one large group.
group = max(1, floor(2^19 / max(enc.n_bits, 1)));
for first = 1:group:count
  words = first:min(count, first + group - 1);
  c(:, words) = encode_group(enc, u(:, words));
end
if as_rows
  c = c';
end
end

function c = encode_group(enc, u)
% Codewords of the messages U (n_info x count, double 0/1).
s = enc.solver;
count = size(u, 2);
% Checks' sums of the message bits; pivots with every guessed bit 0; the
% spare checks' residual gives the guessed bits; pivots again with them.
b = enc.info_part * u;
v = b(s.pivot_row, :);
p = gf2_chain_solve(s.chain, v);
g = zeros(numel(s.guess_col), count);
if ~isempty(s.guess_col)
  residual = mod(b(s.spare_row, :) + s.spare_pivot_part * p, 2);
  g = mod(s.guess_from_residual * residual, 2);
  p = gf2_chain_solve(s.chain, v + s.guess_part * g);
end
c = zeros(enc.n_bits, count);
c(enc.info_bits, :) = u;
parity = zeros(enc.rank, count);
parity(s.pivot_col, :) = p;
parity(s.guess_col, :) = g;
c(enc.parity_bits, :) = parity;
end

%!test
%! % Rows in give rows out; a square message is read as columns.
%! warning('off', 'gf2_encoder:infoPositions', 'local');
%! H = ldpc_regular(24, 3, 6, 5);
%! enc = gf2_encoder(H);
%! u = double(veltrin_rand(2, enc.n_info, 7) < 0.5);
%! c = gf2_encode(enc, u);
%! assert(gf2_encode(enc, u'), c');
%! assert(gf2_encode(enc, logical(u)), c);
%! sq = double(veltrin_rand(3, enc.n_info, enc.n_info) < 0.5);
%! assert(gf2_encode(enc, sq)(enc.info_bits, :), sq);
%! assert(isequal(gf2_encode(enc, zeros(enc.n_info, 0)), zeros(24, 0)));
%!test
%! % Linear: the sum of two messages encodes to the sum of their codewords.
%! warning('off', 'gf2_encoder:infoPositions', 'local');
%! enc = gf2_encoder(ldpc_regular(120, 3, 6, 9));
%! a = double(veltrin_rand(4, enc.n_info, 3) < 0.5);
%! b = double(veltrin_rand(5, enc.n_info, 3) < 0.5);
%! assert(gf2_encode(enc, mod(a + b, 2)), mod(gf2_encode(enc, a) + gf2_encode(enc, b), 2));
%!error id=gf2_encode:message gf2_encode(gf2_encoder([1 1 0 1]), [1; 0])
%!error <U must be a 3 x COUNT> gf2_encode(gf2_encoder([1 1 0 1]), [1; 0])
%!error id=gf2_encode:message gf2_encode(gf2_encoder([1 1 0 1]), [1; 2; 0])
%!error id=gf2_encode:usage gf2_encode(struct(), [1 0])
%!error id=gf2_encode:method gf2_encode(gf2_encoder([1 1 0 1]), [1; 0; 1], 'fast')
