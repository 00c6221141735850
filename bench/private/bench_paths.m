function codes_dir = bench_paths(module_dir)
%BENCH_PATHS Puts the toolbox and the modules on the path; returns the folder of the standard codes.
%   CODES_DIR = BENCH_PATHS(MODULE_DIR) adds the project's matlab/ folder and
%   MODULE_DIR (the built modules) to the path and returns the folder the
%   benchmarks read their codes from: $VELTRIN_CODES_DIR, else shared/codes
%   beside the project.
%
%   Example (inside a benchmark of bench/):
%      codes_dir = bench_paths('build/mex');
%
%   See also BENCH_READ_CODE.
root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
addpath(fullfile(root, 'matlab'));
addpath(module_dir);
codes_dir = getenv('VELTRIN_CODES_DIR');
if isempty(codes_dir)
  codes_dir = fullfile(fileparts(root), 'shared', 'codes');
end
end
