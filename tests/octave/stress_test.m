% Host test: 5 000 mixed valid and invalid calls of both modules in this
% process; the process stays alive, its memory does not grow and the last
% valid call still decodes as the first did (see veltrin_stress.m, which CI
% also runs with 100 000 calls).

%!test
%! veltrin_stress(5000, 1000);
