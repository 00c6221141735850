function [tasks, arrays] = ber_squeue()
%BER_SQUEUE Job ids of this user's queued and running Slurm jobs.
%   [TASKS, ARRAYS] = BER_SQUEUE() runs squeue and returns two cells of
%   text: the job id of every task (unique per array element, what a task
%   sees as SLURM_JOB_ID) and the array job id each belongs to. Raises
%   veltrin_ber_collect:squeueFailed when squeue cannot be run.

[status, output] = system('squeue --noheader --user="$(id -un)" --format="%A %F"');
if status ~= 0
  error('veltrin_ber_collect:squeueFailed', ['veltrin_ber_collect: squeue failed (status %d), so the state ' ...
                                             'of the tasks is unknown:\n%s'], status, output);
end
ids = regexp(output, '(\d+)\s+(\d+)', 'tokens');
tasks = cellfun(@(t) t{1}, ids, 'UniformOutput', false);
arrays = cellfun(@(t) t{2}, ids, 'UniformOutput', false);
end
