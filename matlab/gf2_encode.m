function c = gf2_encode(enc, u)
%GF2_ENCODE Codewords of a binary code from messages, with an encoder from GF2_ENCODER.
%   C = GF2_ENCODE(ENC, U) encodes each row of U (F x ENC.n_info, entries 0
%   and 1) into a row of C (F x ENC.n_bits double of 0 and 1). Every row
%   satisfies mod(H * C(f, :)', 2) == 0 for the H that made ENC, and
%   C(:, ENC.info_bits) == U. Encoding is linear: the sum of two messages
%   mod 2 encodes to the sum of their codewords mod 2.
%
%   Example:
%      H = ldpc_regular(96, 3, 6, 4);
%      enc = gf2_encoder(H);
%      u = double(veltrin_rand(1, 5, enc.n_info) < 0.5);
%      c = gf2_encode(enc, u);
%      isequal(c(:, enc.info_bits), u)      % 1
%
%   See also GF2_ENCODER, VELTRIN_RAND, VELTRIN_DEMO.

if nargin ~= 2 || ~isstruct(enc) || ~isfield(enc, 'pivot_bit')
  error('gf2_encode:usage', 'usage: c = gf2_encode(enc, u), with enc from gf2_encoder');
end
if ~(isnumeric(u) || islogical(u)) || ndims(u) ~= 2 || size(u, 2) ~= enc.n_info ...
    || any(u(:) ~= 0 & u(:) ~= 1)
  error('gf2_encode:message', 'gf2_encode: U must be an F x %d matrix of 0 and 1 (got %s %s)', ...
        enc.n_info, mat2str(size(u)), class(u));
end
n_frames = size(u, 1);
u = double(full(u));
c = zeros(n_frames, enc.n_bits);
c(:, enc.info_bits) = u;
if ~isempty(enc.dep_bits)
  c(:, enc.dep_bits) = mod(u * enc.dep_from_info', 2);
end
% Each pivot bit is the sum of the other bits of its check, all known by now.
pivot_bit = enc.pivot_bit;
pivot_check = enc.pivot_check;
check_start = enc.check_start;
check_bits = enc.check_bits;
for t = 1:numel(pivot_bit)
  k = pivot_check(t);
  c(:, pivot_bit(t)) = mod(sum(c(:, check_bits(check_start(k):check_start(k + 1) - 1)), 2), 2);
end
end
