function [u, state] = veltrin_rand(state, varargin)
%VELTRIN_RAND Reproducible uniform random numbers, the same in MATLAB and Octave.
%   [U, STATE] = VELTRIN_RAND(SEED, SZ...) starts a stream from SEED (a whole
%   number from 0 to 2^32-1) and returns an array U of size SZ (as for ZEROS)
%   of numbers strictly between 0 and 1, and the STATE to continue with.
%   [U, STATE] = VELTRIN_RAND(STATE, SZ...) continues a stream.
%
%   The stream does not touch the host's own generators, so the numbers
%   depend on the seed alone and are bit-for-bit the same in every host. Each
%   number is a 32-bit hash of its position in the stream: a Weyl sequence
%   keyed by the seed, run through an invertible 32-bit mixer. All arithmetic
%   is exact in doubles. A stream of one seed has 2^32 distinct values per
%   2^32 positions; beyond 2^32 draws the positions are mixed with the high
%   part of the counter.
%
%   Example:
%      [u, s] = veltrin_rand(7, 1, 5);   % five numbers from seed 7
%      [v, s] = veltrin_rand(s, 2, 2);   % the next four
%
%   See also VELTRIN_RANDN, LDPC_REGULAR, VELTRIN_DEMO.

if isstruct(state)
  if ~isfield(state, 'key') || ~isfield(state, 'count')
    error('veltrin_rand:state', 'veltrin_rand: STATE must come from an earlier call');
  end
else
  seed = state;
  if ~isnumeric(seed) || ~isscalar(seed) || ~isreal(seed) || seed ~= floor(seed) ...
      || seed < 0 || seed >= 2^32
    error('veltrin_rand:seed', 'veltrin_rand: SEED must be a whole number from 0 to 2^32-1');
  end
  state = struct('key', mix32(mod(double(seed) + 1779033703, 2^32)), 'count', 0);
end

sz = array_size(varargin);
n = prod(sz);
k = state.count + (0:n-1)';
lo = mod(k, 2^32);
x = mix32(mod(state.key + mulmod32(lo, 2654435769), 2^32));
hi = floor(k / 2^32);
if any(hi > 0)
  x = mix32(bitxor(x, mix32(mod(hi + state.key, 2^32))));
end
u = reshape((x + 0.5) / 2^32, sz);
state.count = state.count + n;
end

function x = mix32(x)
% An invertible 32-bit mixer on whole-number doubles in 0..2^32-1.
x = bitxor(x, floor(x / 65536));
x = mulmod32(x, 2146121005);
x = bitxor(x, floor(x / 32768));
x = mulmod32(x, 2221713035);
x = bitxor(x, floor(x / 65536));
end

function p = mulmod32(a, b)
% a * b mod 2^32 for whole-number doubles below 2^32, exact: the constant is
% split into 16-bit halves so that no partial product reaches 2^53.
b_lo = mod(b, 65536);
b_hi = floor(b / 65536);
p = mod(a * b_lo + mod(a * b_hi, 65536) * 65536, 2^32);
end

%!test
%! [u, s] = veltrin_rand(7, 1, 1000);
%! assert(size(u), [1 1000]);
%! assert(all(u > 0 & u < 1));
%! assert(abs(mean(u) - 0.5) < 0.05);
%! assert(s.count, 1000);
%! assert(size(veltrin_rand(1, 3)), [3 3]);
%! assert(size(veltrin_rand(1, [2 0])), [2 0]);
%!test
%! % A stream continued in pieces equals one long draw.
%! [a, s] = veltrin_rand(123, 1, 10);
%! [b, s] = veltrin_rand(s, 3, 5);
%! c = veltrin_rand(123, 1, 25);
%! assert([a, b(:)'], c);
%!test
%! % The words of seeds 0 and 2 equal those of the same mixer in 32-bit
%! % unsigned C arithmetic (x ^= x >> 16; x *= 0x7feb352d; x ^= x >> 15;
%! % x *= 0x846ca68b; x ^= x >> 16, keyed by mix(seed + 1779033703) and
%! % stepped by 2654435769), so the double arithmetic wraps exactly.
%! w = @(s) veltrin_rand(s, 1, 4) * 2^32 - 0.5;
%! assert(w(0), [3904035322 4072949442 183101682 2482151323]);
%! assert(w(2), [3136959038 2811456140 934831936 848252303]);
%! assert(numel(unique(veltrin_rand(5, 1, 5000))), 5000);
%!test
%! % Positions 2^32 and 2^32+1 do not repeat positions 0 and 1.
%! u = veltrin_rand(struct('key', 12345, 'count', 2^32), 1, 2);
%! v = veltrin_rand(struct('key', 12345, 'count', 0), 1, 2);
%! assert(all(u ~= v));
%!error id=veltrin_rand:seed veltrin_rand(-1, 2)
%!error id=veltrin_rand:seed veltrin_rand(1.5, 2)
%!error id=veltrin_rand:state veltrin_rand(struct('a', 1), 2)
