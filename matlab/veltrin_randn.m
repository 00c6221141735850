function [x, state] = veltrin_randn(state, varargin)
%VELTRIN_RANDN Reproducible standard normal random numbers, the same in MATLAB and Octave.
%   [X, STATE] = VELTRIN_RANDN(SEED, SZ...) starts a stream from SEED (a whole
%   number from 0 to 2^32-1) and returns an array X of size SZ of samples of
%   the standard normal distribution, and the STATE to continue with.
%   [X, STATE] = VELTRIN_RANDN(STATE, SZ...) continues a stream (a stream of
%   VELTRIN_RAND: both functions may share one STATE).
%
%   The samples come from pairs of VELTRIN_RAND numbers by the Box-Muller
%   transform, so they depend on the seed alone. Uniforms of 32 bits bound a
%   sample's magnitude by about 6.7.
%
%   Example:
%      [n, s] = veltrin_randn(1, 1, 1000);
%      [n2, s] = veltrin_randn(s, 1, 1000);   % the next 1000 samples
%
%   See also VELTRIN_RAND, VELTRIN_DEMO.

sz = array_size(varargin);
n = prod(sz);
[u, state] = veltrin_rand(state, 2, ceil(n / 2));
radius = sqrt(-2 * log(u(1, :)));
angle = 2 * pi * u(2, :);
x = [radius .* cos(angle); radius .* sin(angle)];
x = reshape(x(1:n), sz);
end

%!test
%! [x, s] = veltrin_randn(3, 1, 20001);
%! assert(size(x), [1 20001]);
%! assert(abs(mean(x)) < 0.03);
%! assert(abs(std(x) - 1) < 0.03);
%! assert(abs(mean(abs(x) > 1.96) - 0.05) < 0.01);
%! assert(s.count, 20002);
%!test
%! a = veltrin_randn(9, 4, 3);
%! assert(size(a), [4 3]);
%! assert(a, veltrin_randn(9, 4, 3));
%! assert(any(a(:) ~= veltrin_randn(10, 12, 1)));
