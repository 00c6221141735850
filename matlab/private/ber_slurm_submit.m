function job_id = ber_slurm_submit(job, n_tasks)
%BER_SLURM_SUBMIT Writes the batch script of a Slurm sweep and submits it as a job array.
%   JOB_ID = BER_SLURM_SUBMIT(JOB, N_TASKS) (JOB as BER_JOB_SETUP made it;
%   N_TASKS the size of the array, or 'all' for JOB.tasks) writes
%   sweep.sbatch into the job folder, runs sbatch --array=0-(N_TASKS-1)
%   with the partition, time limit and extra sbatch options of JOB, and adds
%   the array's job id to jobs.txt. Every task runs the host program on
%   VELTRIN_BER('run_task', JOB_DIR) with JOB.cpus_per_task threads.

if ischar(n_tasks)
  n_tasks = job.tasks;
end
script = fullfile(job.dir, 'sweep.sbatch');
ber_atomic_save(script, script_text(job));
args = [{'sbatch', '--parsable', sprintf('--array=0-%d', n_tasks - 1)}, job.sbatch_args, {script}];
command = strjoin(cellfun(@shell_quote, args, 'UniformOutput', false), ' ');
[status, output] = system(command);
job_id = regexp(output, '^\s*(\d+)', 'tokens', 'once');
if status ~= 0 || isempty(job_id)
  error('veltrin_ber:sbatchFailed', 'veltrin_ber: sbatch failed (status %d) for %s:\n%s', status, script, output);
end
job_id = job_id{1};
fid = fopen(fullfile(job.dir, 'jobs.txt'), 'a');
fprintf(fid, '%s\n', job_id);
fclose(fid);
fprintf('Submitted job array %s (%d task%s) for the sweep in %s\n', job_id, n_tasks, pick(n_tasks == 1, '', 's'), ...
        job.dir);
end

function text = script_text(job)
% The batch script: Slurm options, the thread count, then the host program.
lines = {'#!/bin/bash', ...
         '# One task of a veltrin_ber sweep: counts blocks until the sweep needs no more.', ...
         '#SBATCH --job-name=veltrin_ber', ...
         sprintf('#SBATCH --cpus-per-task=%d', job.cpus_per_task), ...
         sprintf('#SBATCH --output=%s', fullfile(job.dir, 'logs', '%A_%a.out'))};
if ~isempty(job.partition)
  lines{end + 1} = sprintf('#SBATCH --partition=%s', job.partition);
end
if ~isempty(job.time_limit)
  lines{end + 1} = sprintf('#SBATCH --time=%s', job.time_limit);
end
% The modules go on the path last, so they come first in it.
literal = @(s) strrep(s, '''', '''''');   % text inside a host string literal
paths = cellfun(literal, [{job.toolbox_dir}, job.module_dirs], 'UniformOutput', false);
call = [sprintf('addpath(''%s''); ', paths{:}), sprintf('veltrin_ber(''run_task'', ''%s'');', literal(job.dir))];
if strcmp(job.host, 'octave')
  run = {job.host_program, '--no-gui', '--no-history', '--no-init-file', '--no-site-file', '--quiet', ...
         '--no-window-system', '--eval'};
else
  run = {job.host_program, '-batch'};
end
% The host code in double quotes, so that it reads as typed.
call = ['"' regexprep(call, '(["$`\\])', '\\$1') '"'];
lines = [lines, {sprintf('export OMP_NUM_THREADS=%d', job.cpus_per_task), sprintf('cd %s', shell_quote(job.dir)), ...
                 ['exec ' strjoin(cellfun(@shell_quote, run, 'UniformOutput', false), ' ') ' ' call]}];
text = sprintf('%s\n', lines{:});
end

function s = shell_quote(s)
% S as one word of a POSIX shell command.
s = ['''' strrep(s, '''', '''\''''') ''''];
end
