function expect_not_built(names, inputs)
% EXPECT_NOT_BUILT  Each module's help file, run where the module is missing, says how to build it.
%   EXPECT_NOT_BUILT(NAMES, INPUTS) copies matlab/help/<name>.m of every name
%   in the cell array NAMES into a scratch folder put first on the path, calls
%   each name with INPUTS{:} and fails unless the call raises
%   <name>:notBuilt with a message naming build_modules, the CMake build and
%   the package. The folder is removed and the path restored afterwards, so
%   the compiled modules are found first again.
  root = fileparts(fileparts(fileparts(which('run_tests'))));
  stubs = tempname();
  mkdir(stubs);
  unwind_protect
    for k = 1:numel(names)
      copyfile(fullfile(root, 'matlab', 'help', [names{k}, '.m']), stubs);
    end
    addpath(stubs);
    for k = 1:numel(names)
      try
        feval(names{k}, inputs{:});
        error('no error from the help file of %s', names{k});
      catch err
        assert(err.identifier, [names{k}, ':notBuilt']);
        assert(~isempty(strfind(err.message, 'build_modules')));
        assert(~isempty(strfind(err.message, 'cmake --build build')));
        assert(~isempty(strfind(err.message, 'pkg install')));
      end
    end
  unwind_protect_cleanup
    rmpath(stubs);
    confirm_recursive_rmdir(false, 'local');
    rmdir(stubs, 's');
  end_unwind_protect
end
