function ok = run_tests(module_dir, names)
%RUN_TESTS Runs the Octave tests of the project: test files and the toolbox helpers' own tests.
%   OK = RUN_TESTS() runs every tests/octave/**/*_test.m and the tests inside
%   the toolbox helpers of matlab/ (their %! blocks), with the modules from
%   the project's build/mex folder when they are there; tests that need the
%   modules or the standard codes are skipped, with a note, when those are
%   missing. OK is true when no test failed.
%   OK = RUN_TESTS(MODULE_DIR) takes the modules from MODULE_DIR and fails
%   unless the decoder modules are there.
%   OK = RUN_TESTS(MODULE_DIR, NAMES) runs only the files NAMES (a char or a
%   cell of them): test files by name (decode_test) or path, helpers by
%   function name (ldpc_regular). An empty MODULE_DIR means build/mex when
%   present.
%
%   The path gets the modules first, then matlab/ and tests/octave/support/.
%   The standard codes are looked up when the tests run: $VELTRIN_CODES_DIR,
%   else the build's setting ($VELTRIN_CONFIGURED_CODES_DIR, which CTest
%   passes from the CMake cache variable VELTRIN_CODES_DIR), else
%   shared/codes beside the project folder (see SHARED_CODES_DIR).
%
%   Example (from a shell, in a folder without .m files of the same names):
%      octave-cli --eval "addpath('tests/octave'); exit(~run_tests('build/mex'))"
%      octave-cli --eval "addpath('tests/octave'); exit(~run_tests('', 'ldpc_regular'))"
%
%   See also TEST, HAVE_MODULES, SHARED_CODES_DIR.

here = fileparts(mfilename('fullpath'));
root = fileparts(fileparts(here));
toolbox = fullfile(root, 'matlab');
addpath(fullfile(here, 'support'));
addpath(toolbox);
required = nargin >= 1 && ~isempty(module_dir);
if ~required
  module_dir = fullfile(root, 'build', 'mex');
end
if exist(module_dir, 'dir') == 7
  addpath(module_dir);   % first on the path, before the help files
end
if nargin < 2
  names = {};
elseif ischar(names)
  names = {names};
end

ok = true;
if have_modules()
  fprintf('modules: %s\n', fileparts(which('veltrin_new')));
elseif required
  fprintf('FAIL modules: veltrin_new and veltrin are not built modules in %s\n', module_dir);
  ok = false;
else
  fprintf('modules: not built in %s; the tests that call them are skipped\n', module_dir);
end
[codes, looked] = shared_codes_dir();
if isempty(codes)
  fprintf('standard codes: not found (looked in %s; set VELTRIN_CODES_DIR or the build''s VELTRIN_CODES_DIR); the tests that read them are skipped\n', looked);
else
  fprintf('standard codes: %s\n', codes);
end

files = test_files(here, toolbox);
if ~isempty(names)
  chosen = cell(1, numel(names));
  for k = 1:numel(names)
    [~, stem] = fileparts(names{k});
    hit = files(strcmp(cellfun(@file_stem, files, 'UniformOutput', false), stem));
    if isempty(hit)
      error('run_tests:noSuchTest', '%s is neither a test file under %s nor a toolbox helper with tests', ...
            names{k}, here);
    end
    chosen{k} = hit{1};
  end
  files = chosen;
end

totals = [0 0 0];
for k = 1:numel(files)
  name = file_stem(files{k});
  fprintf('--- %s\n', name);
  [n_pass, n_run, ~, ~, n_skip, n_skip_runtime] = test(files{k}, 'quiet', stdout);
  skipped = n_skip + n_skip_runtime;
  passed = n_pass == n_run && n_run + skipped > 0;
  fprintf('%s %s: %d of %d passed, %d skipped\n', verdict(passed), name, n_pass, n_run, skipped);
  ok = ok && passed;
  totals = totals + [n_pass, n_run, skipped];
end
fprintf('%s: %d of %d tests passed, %d skipped, in %d files\n', [verdict(ok) 'ED'], ...
        totals(1), totals(2), totals(3), numel(files));
end

function files = test_files(here, toolbox)
% Every *_test.m under HERE (support/ holds no tests), then every helper of
% the toolbox with %! blocks. The modules' help files have their tests in the
% test files, build_modules in support/host_build_script_check.m.
files = {};
pending = {here};
while ~isempty(pending)
  folder = pending{1};
  pending(1) = [];
  entries = dir(folder);
  for k = 1:numel(entries)
    name = entries(k).name;
    if entries(k).isdir
      if name(1) ~= '.'
        pending{end + 1} = fullfile(folder, name); %#ok<AGROW>
      end
    elseif numel(name) > 7 && strcmp(name(end - 6:end), '_test.m')
      files{end + 1} = fullfile(folder, name); %#ok<AGROW>
    end
  end
end
helpers = dir(fullfile(toolbox, '*.m'));
for k = 1:numel(helpers)
  file = fullfile(toolbox, helpers(k).name);
  if ~strcmp(helpers(k).name, 'build_modules.m') && ~isempty(strfind(fileread(file), [char(10) '%!']))
    files{end + 1} = file; %#ok<AGROW>
  end
end
end

function stem = file_stem(file)
[~, stem] = fileparts(file);
end

function s = verdict(passed)
words = {'FAIL', 'PASS'};
s = words{1 + logical(passed)};
end
