function job_id = ber_slurm_submit(job, n_tasks)
%BER_SLURM_SUBMIT Writes the batch scripts of a Slurm sweep and submits its job array and merge job.
%   JOB_ID = BER_SLURM_SUBMIT(JOB, N_TASKS) (JOB as BER_JOB_SETUP made it;
%   N_TASKS the size of the array, or 'all' for JOB.tasks) writes
%   sweep.sbatch into the job folder, runs sbatch --array=0-(N_TASKS-1)
%   with the partition, time limit and extra sbatch options of JOB, and adds
%   the array's job id to jobs.txt. Every task runs the host program on
%   VELTRIN_BER('run_task', JOB_DIR) with JOB.cpus_per_task threads. The
%   tasks are submitted --requeue when JOB.requeue is true (Slurm runs a
%   task again, on another node, when its node is lost; the task then
%   counts only what is not counted), else --no-requeue.
%   With JOB.merge_job true it also writes merge.sbatch and submits it with
%   --dependency=afterany on the array: one task that runs
%   VELTRIN_BER('run_merge', JOB_DIR) once every task of the array has
%   ended, however it ended (see BER_MERGE_JOB); its job id goes to
%   merge_jobs.txt.

if ischar(n_tasks)
  n_tasks = job.tasks;
end
script = fullfile(job.dir, 'sweep.sbatch');
requeue = ~isfield(job, 'requeue') || job.requeue;
ber_atomic_save(script, script_text(job, 'run_task', 'veltrin_ber', job.cpus_per_task, ...
                                    {'%A_%a.out', pick(requeue, '--requeue', '--no-requeue')}));
job_id = submit(job, [{sprintf('--array=0-%d', n_tasks - 1)}, job.sbatch_args, {script}], 'jobs.txt');
fprintf('Submitted job array %s (%d task%s) for the sweep in %s\n', job_id, n_tasks, pick(n_tasks == 1, '', 's'), ...
        job.dir);
if isfield(job, 'merge_job') && job.merge_job
  script = fullfile(job.dir, 'merge.sbatch');
  ber_atomic_save(script, script_text(job, 'run_merge', 'veltrin_ber_merge', 1, {'merge_%j.out'}));
  merge_id = submit(job, [{sprintf('--dependency=afterany:%s', job_id)}, job.sbatch_args, {script}], ...
                    'merge_jobs.txt');
  fprintf('Submitted merge job %s: results.mat, results.txt and results.png in %s once the array ends\n', ...
          merge_id, job.dir);
end
end

function job_id = submit(job, args, list)
% Runs sbatch --parsable ARGS and adds the job id to the file LIST.
command = strjoin(cellfun(@shell_quote, [{'sbatch', '--parsable'}, args], 'UniformOutput', false), ' ');
[status, output] = system(command);
job_id = regexp(output, '^\s*(\d+)', 'tokens', 'once');
if status ~= 0 || isempty(job_id)
  error('veltrin_ber:sbatchFailed', 'veltrin_ber: sbatch failed (status %d) for %s:\n%s', status, args{end}, ...
        output);
end
job_id = job_id{1};
fid = fopen(fullfile(job.dir, list), 'a');
fprintf(fid, '%s\n', job_id);
fclose(fid);
end

function text = script_text(job, entry, name, cpus, extra)
% A batch script: Slurm options, the thread count, then the host program
% on VELTRIN_BER(ENTRY, JOB_DIR). EXTRA: the log file name, then further
% #SBATCH options.
lines = {'#!/bin/bash', ...
         sprintf('# %s of a veltrin_ber sweep.', pick(strcmp(entry, 'run_task'), ...
                 'One task: counts blocks until the sweep needs no more', ...
                 'The merge: results, table and plot once the tasks have ended')), ...
         sprintf('#SBATCH --job-name=%s', name), ...
         sprintf('#SBATCH --cpus-per-task=%d', cpus), ...
         sprintf('#SBATCH --output=%s', fullfile(job.dir, 'logs', extra{1}))};
for k = 2:numel(extra)
  lines{end + 1} = sprintf('#SBATCH %s', extra{k}); %#ok<AGROW>
end
if ~isempty(job.partition)
  lines{end + 1} = sprintf('#SBATCH --partition=%s', job.partition);
end
if ~isempty(job.time_limit)
  lines{end + 1} = sprintf('#SBATCH --time=%s', job.time_limit);
end
% The modules go on the path last, so they come first in it.
literal = @(s) strrep(s, '''', '''''');   % text inside a host string literal
paths = cellfun(literal, [{job.toolbox_dir}, job.module_dirs], 'UniformOutput', false);
call = [sprintf('addpath(''%s''); ', paths{:}), sprintf('veltrin_ber(''%s'', ''%s'');', entry, literal(job.dir))];
if strcmp(job.host, 'octave')
  run = {job.host_program, '--no-gui', '--no-history', '--no-init-file', '--no-site-file', '--quiet', ...
         '--no-window-system', '--eval'};
else
  run = {job.host_program, '-batch'};
end
% The host code in double quotes, so that it reads as typed.
call = ['"' regexprep(call, '(["$`\\])', '\\$1') '"'];
lines = [lines, {sprintf('export OMP_NUM_THREADS=%d', cpus), sprintf('cd %s', shell_quote(job.dir)), ...
                 ['exec ' strjoin(cellfun(@shell_quote, run, 'UniformOutput', false), ' ') ' ' call]}];
text = sprintf('%s\n', lines{:});
end

function s = shell_quote(s)
% S as one word of a POSIX shell command.
s = ['''' strrep(s, '''', '''\''''') ''''];
end
