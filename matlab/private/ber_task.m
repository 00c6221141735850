function ber_task(job_dir)
%BER_TASK One task of a Slurm sweep: takes and counts blocks until the sweep needs no more.
%   BER_TASK(JOB_DIR) walks the points in order and, in each, the blocks in
%   order. It skips a block that is counted or taken by another task, and
%   leaves a point once the counted blocks before the next one already hold
%   frame_errors frame errors or the point's words are used up (the merge
%   stops at or before that block whatever the missing blocks hold), or once
%   the merge has stopped it. It takes a block by creating its claim folder
%   (creating a folder is atomic, even on network file systems), writes its
%   Slurm ids there, counts the block and writes the counts file
%   atomically. The tasks stop when the merge skips the remaining points.

loaded = load(fullfile(job_dir, 'sweep.mat'));
plan = loaded.state.plan;
job = loaded.state.job;
ctx = ber_context(plan, job.cpus_per_task, [], []);
owner = sprintf('%s %s %s %s', getenv('SLURM_JOB_ID'), getenv('SLURM_ARRAY_JOB_ID'), ...
                getenv('SLURM_ARRAY_TASK_ID'), getenv('SLURMD_NODENAME'));
counts = [];
for p = 1:numel(plan.ebno_db)
  b = 0;
  while b * plan.block_size < plan.max_words
    name = sprintf('p%d_b%d', p, b);
    claim = fullfile(job_dir, 'claims', name);
    if exist(claim, 'dir') == 7
      b = b + 1;   % taken by another task: no need to read the folder again
      continue;
    end
    counts = ber_job_scan(job_dir, plan, counts);
    m = ber_merge(plan, counts, false);
    if m.skipped(p)
      return;
    end
    rows = counts{p};
    before = rows(1:min(b, size(rows, 1)), 3);
    if m.complete(p) || sum(before(~isnan(before))) >= plan.frame_errors
      break;
    end
    if (b >= size(rows, 1) || isnan(rows(b + 1, 1))) && take(claim, owner)
      row = ber_block(ctx, p, b);
      ber_atomic_save(fullfile(job_dir, 'blocks', [name '.txt']), sprintf('%.17g ', row));
      fprintf('%s: point %d (%.2f dB) block %d: %d words, %d frame errors, %.2f s\n', owner, p, ...
              plan.ebno_db(p), b, row(1), row(3), row(6));
    end
    b = b + 1;
  end
end
end

function taken = take(claim, owner)
% Creates the claim folder; true when this task created it.
[made, message] = mkdir(claim);
taken = made && isempty(message);
if taken
  fid = fopen(fullfile(claim, 'owner'), 'w');
  fprintf(fid, '%s\n', owner);
  fclose(fid);
end
end
