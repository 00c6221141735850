function build_modules(out_dir)
%BUILD_MODULES  Build the veltrin_new and veltrin modules with mex.
%   BUILD_MODULES() compiles both modules from the project's sources into the
%   folder build/mex of the project and copies their help files next to
%   them; add that folder to the path to use the modules.
%   BUILD_MODULES(OUT_DIR) builds into OUT_DIR instead.
%
%   Each module is one shared library built from its entry, the host binding
%   of the allocator, the shared argument checks and the decoding core, as
%   C++20 with the default C API. Floating-point contraction is turned off
%   where the compiler accepts the flag (fused multiply-add would change
%   results), and OpenMP is used when the compiler supports it; without it
%   the modules are built single-threaded. Runs in MATLAB and in GNU Octave,
%   where mex is mkoctfile --mex.
%
%   Example:
%     build_modules();
%     addpath(fullfile(fileparts(which('build_modules')), '..', 'build', 'mex'));
%     help veltrin_new
%
%   See also VELTRIN_NEW, VELTRIN, MEX.

  here = fileparts(mfilename('fullpath'));
  root = fileparts(here);
  if nargin < 1 || isempty(out_dir)
    out_dir = fullfile(root, 'build', 'mex');
  end
  if ~exist(out_dir, 'dir')
    mkdir(out_dir);
  end

  shared = {'common/host_binding.cpp', 'common/host_args.cpp', 'common/blocks.cpp', ...
            'common/tanner_graph.cpp', 'common/engine.cpp', 'sparse/decode_sparse.cpp', ...
            'dense/decode_dense.cpp'};
  modules = {'veltrin_new', 'sparse/veltrin_new.cpp'; 'veltrin', 'dense/veltrin.cpp'};

  for k = 1:size(modules, 1)
    name = modules{k, 1};
    sources = cellfun(@(s) fullfile(root, s), [modules(k, 2), shared], 'UniformOutput', false);
    if ~compile(name, sources, root, out_dir, true)
      warning('build_modules:noOpenMP', '%s: building with OpenMP failed; building single-threaded.', name);
      if ~compile(name, sources, root, out_dir, false)
        error('build_modules:failed', '%s: the build failed; see the compiler output above.', name);
      end
    end
    copyfile(fullfile(here, 'help', [name '.m']), fullfile(out_dir, [name '.m']));
    fprintf('build_modules: built %s\n', fullfile(out_dir, [name '.' mexext()]));
  end
end

function ok = compile(name, sources, root, out_dir, with_openmp)
% Builds one module; returns false when the compiler or linker fails.
  defines = {};
  if with_openmp
    defines = {'-DVELTRIN_OPENMP=1'};
  end
  if exist('OCTAVE_VERSION', 'builtin')
    % mkoctfile takes compiler flags other than -O/-W/-D/-I from CXXFLAGS,
    % and uses them for the link as well.
    flags = '-std=c++20 -O2 -ffp-contract=off -fno-fast-math -fvisibility=hidden';
    if with_openmp
      flags = [flags ' -fopenmp'];
    end
    saved = getenv('CXXFLAGS');
    setenv('CXXFLAGS', flags);
    status = mex('-Wall', '-Wextra', defines{:}, ['-I' root], sources{:}, ...
                 '-o', fullfile(out_dir, [name '.mex']));
    if isempty(saved)
      unsetenv('CXXFLAGS');
    else
      setenv('CXXFLAGS', saved);
    end
    ok = (status == 0);
    return;
  end

  compiler = mex.getCompilerConfigurations('C++', 'Selected');
  if isempty(compiler)
    error('build_modules:noCompiler', 'no C++ compiler is set up for mex; run mex -setup C++ first.');
  end
  if ~isempty(strfind(compiler.Manufacturer, 'Microsoft'))
    % MSVC: /fp:precise keeps IEEE semantics and does not contract.
    compile_flags = 'COMPFLAGS=$COMPFLAGS /std:c++20 /fp:precise';
    link_flags = 'LINKFLAGS=$LINKFLAGS';
    if with_openmp
      compile_flags = [compile_flags ' /openmp'];
    end
  else
    compile_flags = 'CXXFLAGS=$CXXFLAGS -std=c++20 -ffp-contract=off -fno-fast-math -fvisibility=hidden';
    link_flags = 'LDFLAGS=$LDFLAGS';
    if with_openmp
      compile_flags = [compile_flags ' -fopenmp'];
      link_flags = [link_flags ' -fopenmp'];
    end
  end
  try
    mex('-O', compile_flags, link_flags, defines{:}, ['-I' root], sources{:}, ...
        '-outdir', out_dir, '-output', name);
    ok = true;
  catch err
    fprintf(2, '%s\n', err.message);
    ok = false;
  end
end
