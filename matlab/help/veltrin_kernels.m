function info = veltrin_kernels(varargin)
%VELTRIN_KERNELS  Which math kernels and vector loops the modules use in this session, and why.
%   INFO = VELTRIN_KERNELS() returns a struct with the fields
%     path    'avx2' when the check update's tanh and log run four at a time
%             through exact AVX2+FMA replicas of the linked math library's
%             own functions, 'scalar' when they call the math library one
%             value at a time;
%     reason  the check that decided it: on the scalar path the first check
%             that failed, on the vector path the verified library build and
%             the self-check passed;
%     parts   one entry per part with a vector path, each with the fields
%             name, path ('avx2' or 'scalar') and reason:
%               'math'     the tanh and log above (the same path and reason),
%               'lanes'    VELTRIN_BATCH's loops over four words at a time,
%               'channel'  VELTRIN_AWGN's generator, uniforms and LLRs,
%               'matrix'   the test of a full double H's cells for zero when
%                          VELTRIN and VELTRIN_BATCH read the matrix.
%             The lanes, the channel and the matrix test take AVX2 loops
%             where the CPU has AVX2 and VELTRIN_KERNELS is not 'scalar'.
%
%   Both paths give every decoder's outputs bit for bit: the replicas return,
%   element by element, exactly what the linked tanh and log return. Each
%   module takes the decision once, at its first call in the session (so all
%   of them take the same one unless the environment changes in between),
%   and takes the vector path only when
%     - the CPU has AVX2 and FMA,
%     - the math library's tanh, expm1 and log are a build the replicas were
%       verified against (a hash of their code; another C library version or
%       GLIBC_TUNABLES that change its dispatch give an unknown build),
%     - the floating-point environment is round-to-nearest without
%       flush-to-zero, denormals-are-zero or unmasked exceptions (each call
%       checks this again and takes the scalar path while it does not hold),
%     - a self-check of the replicas against the linked functions passes
%       (about 50 000 inputs, a few milliseconds), and
%     - the environment variable VELTRIN_KERNELS is not 'scalar' (set it
%       before starting Octave or MATLAB to force the scalar path of every
%       part).
%   On any other platform the scalar path runs, as correct as the vector one.
%   tools/README.md in the project says how to verify and add a new build.
%
%   Example:
%     k = veltrin_kernels();
%     fprintf('%s: %s\n', k.path, k.reason);
%     for p = k.parts', fprintf('  %-8s %s\n', p.name, p.path); end
%
%   Errors (identifier veltrin_kernels:<reason>):
%     tooManyOutputs   more than one output
%
%   See also VELTRIN_NEW, VELTRIN, VELTRIN_BATCH.

% Only this help text runs when the compiled module is not on the path (a
% compiled module takes precedence over this file in the same folder).
error ('veltrin_kernels:notBuilt', ['veltrin_kernels: the compiled module is not on the path. Build it with ', ...
       'build_modules in the toolbox folder matlab/, or with cmake -S . -B build && cmake --build build ', ...
       '(modules in build/mex), or install the Octave package (pkg install), then add its folder to the path.']);
end
