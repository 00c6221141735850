function ok = run_helper_tests(module_dir)
%RUN_HELPER_TESTS Runs every Octave test of the helpers, the demo and their use of the modules.
%   OK = RUN_HELPER_TESTS() runs the tests inside the helper files of the
%   matlab folder (the modules' help files and build script are tested with
%   the modules themselves) and the test files matlab/tests/*_test.m, with
%   the modules from the project's build/mex folder when they are there;
%   tests that need the modules or the standard codes are skipped, with a
%   note, when those are missing. OK is true when no test failed.
%   OK = RUN_HELPER_TESTS(MODULE_DIR) takes the modules from MODULE_DIR and
%   fails unless both are there.
%   The standard codes are taken from $VELTRIN_CODES_DIR, else from
%   shared/codes beside the project folder.
%
%   Example (from a shell, in a folder without .m files of the same names):
%      octave-cli --eval "addpath('matlab/tests'); exit(~run_helper_tests('build/mex'))"
%
%   See also TEST, HAVE_MODULES, SHARED_CODES_DIR.

here = fileparts(mfilename('fullpath'));
top = fileparts(here);
addpath(top);
addpath(here);
required = nargin >= 1 && ~isempty(module_dir);
if ~required
  module_dir = fullfile(top, '..', 'build', 'mex');
end
if exist(module_dir, 'dir') == 7
  addpath(module_dir);   % first on the path, before the help files in matlab/
end

ok = true;
if have_modules()
  fprintf('modules: %s, %s\n', which('veltrin_new'), which('veltrin'));
elseif required
  fprintf('FAIL modules: veltrin_new and veltrin are not built modules in %s\n', module_dir);
  ok = false;
else
  fprintf('modules: not built in %s; the tests that call them are skipped\n', module_dir);
end
codes = shared_codes_dir();
if isempty(codes)
  fprintf('standard codes: folder not found (set VELTRIN_CODES_DIR); the tests that read them are skipped\n');
else
  fprintf('standard codes: %s\n', codes);
end

% The helpers' own tests; the modules' help files and build script have
% their tests elsewhere.
files = {};
helpers = dir(fullfile(top, '*.m'));
for k = 1:numel(helpers)
  file = fullfile(top, helpers(k).name);
  if ~any(strcmp(helpers(k).name, {'veltrin_new.m', 'veltrin.m', 'build_modules.m'})) ...
      && ~isempty(strfind(fileread(file), [char(10) '%!']))
    files{end + 1} = file; %#ok<AGROW>
  end
end
tests = dir(fullfile(here, '*_test.m'));
for k = 1:numel(tests)
  files{end + 1} = fullfile(here, tests(k).name); %#ok<AGROW>
end

totals = [0 0 0];
for k = 1:numel(files)
  [~, name] = fileparts(files{k});
  fprintf('--- %s\n', name);
  [n_pass, n_run, ~, ~, n_skip, n_skip_runtime] = test(files{k}, 'normal');
  skipped = n_skip + n_skip_runtime;
  passed = n_pass == n_run;
  fprintf('%s %s: %d of %d passed, %d skipped\n', verdict(passed), name, n_pass, n_run, skipped);
  ok = ok && passed;
  totals = totals + [n_pass, n_run, skipped];
end
fprintf('%s: %d of %d tests passed, %d skipped, in %d files\n', [verdict(ok) 'ED'], ...
        totals(1), totals(2), totals(3), numel(files));
end

function s = verdict(passed)
words = {'FAIL', 'PASS'};
s = words{1 + logical(passed)};
end
