function build_modules(out_dir)
%BUILD_MODULES  Build the host modules of the project with mex.
%   BUILD_MODULES() compiles every module listed in the project's
%   modules.manifest into the folder build/mex of the project and copies each
%   module's help file next to it; add that folder to the path to use the
%   modules.
%   BUILD_MODULES(OUT_DIR) builds into OUT_DIR instead.
%
%   Each module is one shared library built from its own sources and the
%   manifest's core and host sources, as C++17 with the manifest's flags:
%   no floating-point contraction and no fast math (either would change
%   results), only the entry exported, threads through the C++ library. A
%   failure stops with the compiler's own messages. Runs in MATLAB and in GNU
%   Octave, where mex is mkoctfile --mex.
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

  m = read_manifest(fullfile(root, 'modules.manifest'));
  shared = [m.core, m.host];
  % In Octave each source is compiled once, into a scratch folder, and the
  % modules are linked from the objects.
  objects = containers.Map();
  obj_dir = tempname();
  cleanup = onCleanup(@() remove_folder(obj_dir));
  for k = 1:numel(m.modules)
    name = m.modules(k).name;
    sources = [m.modules(k).sources, shared];
    if exist('OCTAVE_VERSION', 'builtin')
      [ok, output] = octave_build(name, sources, root, out_dir, m, objects, obj_dir);
    else
      [ok, output] = matlab_build(name, sources, root, out_dir, m);
    end
    fprintf('%s', output);
    if ~ok
      error('build_modules:failed', '%s: the build failed; the compiler''s messages are above.', name);
    end
    help_file = fullfile(here, 'help', [name '.m']);
    if ~exist(help_file, 'file')
      error('build_modules:noHelp', 'module %s of modules.manifest has no help file %s.', name, help_file);
    end
    copyfile(help_file, fullfile(out_dir, [name '.m']));
    fprintf('build_modules: built %s\n', fullfile(out_dir, [name '.' mexext()]));
  end
end

function remove_folder(folder)
% Removes the scratch folder of the objects, if it was made.
  if exist(folder, 'dir')
    if exist('OCTAVE_VERSION', 'builtin')
      confirm_recursive_rmdir(false, 'local');
    end
    rmdir(folder, 's');
  end
end

function m = read_manifest(file)
% The core and host sources, the modules (name and sources, entry first) and
% the flags of the build manifest FILE.
  if ~exist(file, 'file')
    error('build_modules:noManifest', 'the build manifest %s does not exist.', file);
  end
  m = struct('core', {{}}, 'host', {{}}, 'flags', {{}}, 'warnings', {{}}, 'matlab_libs', {{}}, ...
             'version_script', {{}}, 'modules', struct('name', {}, 'sources', {}));
  lines = regexp(fileread(file), '\r?\n', 'split');
  for k = 1:numel(lines)
    words = regexp(regexprep(lines{k}, '#.*$', ''), '\S+', 'match');
    if isempty(words)
      continue;
    end
    switch words{1}
      case {'core', 'host', 'flags', 'warnings', 'matlab_libs', 'version_script'}
        m.(words{1}) = [m.(words{1}), words(2:end)];
      case 'module'
        if numel(words) < 3
          error('build_modules:badManifest', '%s:%d: a module line needs a name and an entry source.', file, k);
        end
        m.modules(end + 1) = struct('name', words{2}, 'sources', {words(3:end)});
      otherwise
        error('build_modules:badManifest', '%s:%d: unknown line kind ''%s''.', file, k, words{1});
    end
  end
end

function [ok, output] = octave_build(name, sources, root, out_dir, m, objects, obj_dir)
% Builds one module with mkoctfile: every source (a path from ROOT) that no
% earlier module compiled is compiled into OBJ_DIR, OBJECTS (a handle map from
% source to object) records it, then the module is linked. OK is false when
% the compiler or linker failed; OUTPUT holds their messages.
  output = '';
  files = cell(1, numel(sources));
  for k = 1:numel(sources)
    if ~isKey(objects, sources{k})
      if ~exist(obj_dir, 'dir')
        mkdir(obj_dir);
      end
      object = fullfile(obj_dir, [regexprep(sources{k}, '[/\\.]', '_') '.o']);
      args = [{'-c'}, m.warnings, {['-I' root], fullfile(root, sources{k}), '-o', object}];
      [ok, text] = run_mkoctfile(args, m.flags);
      output = [output text]; %#ok<AGROW>
      if ~ok
        return;
      end
      objects(sources{k}) = object;
    end
    files{k} = objects(sources{k});
  end
  % The manifest's version script keeps every symbol but the entry local
  % (GNU and LLVM linkers; not the macOS or Windows ones).
  link = {};
  if ~isempty(m.version_script) && isunix() && ~ismac()
    link = {['-Wl,--version-script=' fullfile(root, m.version_script{1})]};
  end
  [ok, text] = run_mkoctfile([files, link, {'-o', fullfile(out_dir, [name '.mex'])}], m.flags);
  output = [output text];
end

function [ok, output] = run_mkoctfile(args, flags)
% Runs mkoctfile --mex with ARGS through the shell, so that its messages
% reach OUTPUT. mkoctfile takes compiler flags other than -O/-W/-D/-I from
% CXXFLAGS, and uses them for the link as well.
  args = [{mkoctfile_program(), '--mex'}, args];
  command = [strjoin(cellfun(@shell_quote, args, 'UniformOutput', false), ' ') ' 2>&1'];
  saved = getenv('CXXFLAGS');
  setenv('CXXFLAGS', strjoin(flags, ' '));
  [status, output] = system(command);
  if isempty(saved)
    unsetenv('CXXFLAGS');
  else
    setenv('CXXFLAGS', saved);
  end
  ok = (status == 0);
end

function [ok, output] = matlab_build(name, sources, root, out_dir, m)
% Builds one module with MATLAB's mex from SOURCES (paths from ROOT). OK is
% false when the compiler or linker failed; OUTPUT holds their messages.
  sources = cellfun(@(s) fullfile(root, s), sources, 'UniformOutput', false);
  compiler = mex.getCompilerConfigurations('C++', 'Selected');
  if isempty(compiler)
    error('build_modules:noCompiler', 'no C++ compiler is set up for mex; run mex -setup C++ first.');
  end
  msvc = ~isempty(strfind(compiler.Manufacturer, 'Microsoft'));
  [compile_flags, link_flags] = matlab_flags(m.flags, m.warnings, msvc);
  try
    output = evalc(['mex(''-O'', compile_flags, link_flags, [''-I'' root], sources{:}, ' ...
                    'm.matlab_libs{:}, ''-outdir'', out_dir, ''-output'', name)']);
    ok = true;
  catch err
    output = sprintf('%s\n', err.message);
    ok = false;
  end
end

function [compile_flags, link_flags] = matlab_flags(flags, warnings, msvc)
% The COMPFLAGS/CXXFLAGS and LINKFLAGS/LDFLAGS arguments of MATLAB's mex for
% the manifest's flags and warnings (GCC spelling): -O2 is mex's -O; for
% MSVC, /fp:precise keeps IEEE semantics without contraction, /W4 is its
% warning level, and a DLL exports only what is marked, so the visibility and
% threading flags have no counterpart.
  flags = flags(cellfun(@isempty, regexp(flags, '^-O', 'once')));
  if msvc
    mapped = {};
    for k = 1:numel(flags)
      std = regexp(flags{k}, '^-std=(.*)$', 'tokens', 'once');
      if ~isempty(std)
        mapped{end + 1} = ['/std:' std{1}]; %#ok<AGROW>
      elseif any(strcmp(flags{k}, {'-ffp-contract=off', '-fno-fast-math'}))
        mapped{end + 1} = '/fp:precise'; %#ok<AGROW>
      end
    end
    mapped{end + 1} = '/W4';
    compile_flags = ['COMPFLAGS=$COMPFLAGS ' strjoin(unique(mapped, 'stable'), ' ')];
    link_flags = 'LINKFLAGS=$LINKFLAGS';
  else
    link_extra = flags(strcmp(flags, '-pthread'));
    compile_flags = ['CXXFLAGS=$CXXFLAGS ' strjoin([flags, warnings], ' ')];
    link_flags = strtrim(['LDFLAGS=$LDFLAGS ' strjoin(link_extra, ' ')]);
  end
end

function program = mkoctfile_program()
% The mkoctfile of the running Octave, else the one on the shell's path.
  program = 'mkoctfile';
  for candidate = {['mkoctfile-' OCTAVE_VERSION()], 'mkoctfile'}
    file = fullfile(OCTAVE_HOME(), 'bin', candidate{1});
    if exist(file, 'file')
      program = file;
      return;
    end
  end
end

function quoted = shell_quote(text)
% TEXT as one word of the shell that system() runs.
  if ispc()
    quoted = ['"' text '"'];
  else
    quoted = ['''' strrep(text, '''', '''\''''') ''''];
  end
end
