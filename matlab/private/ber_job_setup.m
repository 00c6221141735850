function [job, lock] = ber_job_setup(plan, opt)
%BER_JOB_SETUP Writes a Slurm sweep into its job folder: the sweep, where its code runs from, the folders.
%   [JOB, LOCK] = BER_JOB_SETUP(PLAN, OPT) creates OPT.job_dir (which must
%   not hold another sweep) with blocks/ (one counts file per block),
%   claims/ (one folder per block a task has taken) and logs/, and saves
%   sweep.mat with PLAN and JOB: the absolute job folder, the array options
%   (requeue, merge_job included), and the host program, toolbox folder
%   and module folders the tasks run with. LOCK holds the folder's lock
%   (BER_LOCK of JOB_DIR/sweep) until it is cleared, so that two processes
%   cannot set up or resubmit one sweep at once.

dir_name = absolute(opt.job_dir);
if exist(dir_name, 'dir') ~= 7 && ~mkdir(dir_name)
  error('veltrin_ber:cannotWrite', 'veltrin_ber: cannot create the folder %s', dir_name);
end
lock = ber_lock(fullfile(dir_name, 'sweep'), 'veltrin_ber');
if exist(fullfile(dir_name, 'sweep.mat'), 'file') == 2
  error('veltrin_ber:jobDirInUse', ['veltrin_ber: %s already holds a sweep; merge or resubmit it with ' ...
                                    'veltrin_ber_collect, or give another job_dir'], dir_name);
end
modules = {which('veltrin_batch'), which('veltrin_awgn')};
if any(cellfun(@isempty, modules))
  error('veltrin_ber:modulesNotFound', ['veltrin_ber: the tasks run veltrin_batch and veltrin_awgn; build ' ...
                                        'them and put them on the path first (found: ''%s'', ''%s'')'], modules{:});
end
module_dirs = unique(cellfun(@fileparts, modules, 'UniformOutput', false));
sbatch_args = opt.sbatch_args;
if ischar(sbatch_args)
  sbatch_args = regexp(sbatch_args, '\S+', 'match');
end
job = struct('dir', dir_name, 'tasks', double(opt.tasks), 'cpus_per_task', double(opt.cpus_per_task), ...
             'partition', opt.partition, 'time_limit', opt.time_limit, 'sbatch_args', {sbatch_args}, ...
             'requeue', logical(opt.requeue), 'merge_job', logical(opt.merge_job), ...
             'toolbox_dir', fileparts(fileparts(mfilename('fullpath'))), 'module_dirs', {module_dirs}, ...
             'host', '', 'host_program', '');
if exist('OCTAVE_VERSION', 'builtin')
  job.host = 'octave';
  job.host_program = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
else
  job.host = 'matlab';
  job.host_program = fullfile(matlabroot(), 'bin', 'matlab');
end
for sub = {'', 'blocks', 'claims', 'logs'}
  folder = fullfile(dir_name, sub{1});
  if exist(folder, 'dir') ~= 7 && ~mkdir(folder)
    error('veltrin_ber:cannotWrite', 'veltrin_ber: cannot create the folder %s', folder);
  end
end
ber_atomic_save(fullfile(dir_name, 'sweep.mat'), struct('plan', plan, 'job', job));
end

function name = absolute(name)
% NAME as an absolute path, so that tasks started elsewhere find it.
if ~(strncmp(name, '/', 1) || ~isempty(regexp(name, '^[A-Za-z]:[\\/]', 'once')))
  name = fullfile(pwd(), name);
end
end
