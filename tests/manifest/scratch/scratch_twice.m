function y = scratch_twice(x)
%SCRATCH_TWICE  Scratch module of the build-route test: [2x, 0.5, x^3].
%   Y = SCRATCH_TWICE(X) for a double scalar X. This help file sits beside
%   the built module; run here, the module was not built.
error('scratch_twice:notBuilt', 'scratch_twice is not built');
end
