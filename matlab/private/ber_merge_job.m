function ber_merge_job(job_dir)
%BER_MERGE_JOB The merge job of a Slurm sweep: results, table and plot into the job folder.
%   BER_MERGE_JOB(JOB_DIR) runs in the job that BER_SLURM_SUBMIT makes
%   depend on the array (afterany), so once every task has ended. It
%   merges the counts as VELTRIN_BER_COLLECT does and writes, each
%   atomically, into JOB_DIR:
%     results.mat  variable results (as VELTRIN_BER returns them) and
%                  variable state (as VELTRIN_BER_COLLECT returns it: done,
%                  missing, running, counted, jobs)
%     results.txt  the table of the results and the blocks still missing
%     results.png  the plot
%   A sweep with missing blocks (a task failed, its node was lost with
%   'requeue' off) is merged as far as its counts go and says so in all
%   three; VELTRIN_BER_COLLECT(..., 'resubmit', true) completes it and
%   submits a new merge job.

[results, state] = veltrin_ber_collect(job_dir, 'progress', true);
loaded = load(fullfile(job_dir, 'sweep.mat'));
plan = loaded.state.plan;
curves = struct('label', plan.label, 'results', results);
% The MAT file with two variables, as a user loads it, read back before it
% replaces the earlier one.
temporary = fullfile(job_dir, sprintf('.results.%d.mat', process_id()));
save(temporary, 'results', 'state', '-v7');
back = load(temporary);
if ~isequaln(back.results, results) || ~isequaln(back.state, state)
  delete(temporary);
  error('veltrin_ber:cannotWrite', 'veltrin_ber: cannot write %s (is the disk full?)', ...
        fullfile(job_dir, 'results.mat'));
end
rename_onto(temporary, fullfile(job_dir, 'results.mat'));

temporary = fullfile(job_dir, sprintf('.results.%d.txt', process_id()));
fid = fopen(temporary, 'w');
fprintf(fid, 'Sweep in %s: %s\n', job_dir, pick(state.done, 'complete', 'NOT complete'));
ber_table(curves, fid);
missing = state.missing;
for k = 1:size(missing, 1)
  fprintf(fid, 'missing: point %d block %d\n', missing(k, 1), missing(k, 2));
end
fclose(fid);
text = fileread(temporary);
delete(temporary);
ber_atomic_save(fullfile(job_dir, 'results.txt'), text);

% The plot last: a node without graphics still gets the results and table.
temporary = fullfile(job_dir, sprintf('.results.%d.png', process_id()));
try
  ber_plot(curves, temporary, plan.code_name);
  rename_onto(temporary, fullfile(job_dir, 'results.png'));
  fprintf('Merged into %s (results.mat, results.txt, results.png)\n', job_dir);
catch err
  fprintf('Merged into %s (results.mat, results.txt); no plot: %s\n', job_dir, err.message);
end
end

function rename_onto(from, to)
% Renames FROM onto TO in one step.
[ok, message] = rename_path(from, to, true);
if ~ok
  error('veltrin_ber:cannotWrite', 'veltrin_ber: cannot rename %s to %s: %s', from, to, message);
end
end
