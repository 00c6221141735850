% scratch: the toolbox of the build-route test
%
% Modules
%   scratch_twice        - [2x, 0.5, x^3] from three kinds of manifest source.
