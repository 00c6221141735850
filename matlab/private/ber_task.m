function ber_task(job_dir)
%BER_TASK One task of a Slurm sweep: takes and counts blocks until the sweep needs no more.
%   BER_TASK(JOB_DIR) walks the points in order and, in each, the blocks in
%   order. It skips a block that is counted or taken by another task, and
%   leaves a point once the counted blocks before the next one already hold
%   frame_errors frame errors or the point's words are used up (the merge
%   stops at or before that block whatever the missing blocks hold), or once
%   the merge has stopped it. It takes a block by renaming a folder holding
%   its owner file (its Slurm ids, node and restart count) to the block's
%   claim folder: the rename is atomic, even on network file systems, and
%   fails when another task has the claim, so no two tasks take one block
%   and every claim names its task. Where a block holds fewer words than
%   the decoder's threads take at once (a long code), it claims the blocks
%   after it the same way, as many as one call should take (BER_CALL_BLOCKS)
%   and as far as the claims succeed, and decodes them in one call. It
%   counts each block and writes its counts file atomically (see
%   BER_JOB_SCAN for its form); a counts file already there is kept, so a
%   finished block is never counted again.
%
%   A task that Slurm requeued (its node was lost, with 'requeue' on) runs
%   again under the same job id: it takes back the blocks its earlier run
%   claimed and did not finish, and counts only those and blocks without a
%   counts file. Each block's line in the task's log ends with the task's
%   peak memory so far (VmHWM, where /proc is there). The tasks stop when
%   the merge skips the remaining points.

loaded = load(fullfile(job_dir, 'sweep.mat'));
plan = loaded.state.plan;
job = loaded.state.job;
ctx = ber_context(plan, job.cpus_per_task, [], []);
me = getenv('SLURM_JOB_ID');
names = {'SLURM_JOB_ID', 'SLURM_ARRAY_JOB_ID', 'SLURM_ARRAY_TASK_ID', 'SLURMD_NODENAME', 'SLURM_RESTART_COUNT'};
values = cellfun(@getenv, names, 'UniformOutput', false);
values(cellfun(@isempty, values)) = {'-'};   % one word each, also outside Slurm
values(end) = regexprep(values(end), '^-$', '0');
owner = strjoin(values, ' ');
tally = [];
[tally, claims] = ber_job_scan(job_dir, plan, tally);
% Blocks an earlier run of this same task claimed and left unfinished.
own = claims.blocks(strcmp(claims.owner, me) & ~isempty(me), :);
for p = 1:numel(plan.ebno_db)
  b = 0;
  while b * plan.block_size < plan.max_words
    name = sprintf('p%d_b%d', p, b);
    claim = fullfile(job_dir, 'claims', name);
    mine = ismember([p b], own, 'rows');
    if ~mine && exist(claim, 'dir') == 7
      b = b + 1;   % taken by another task: no need to read the folder again
      continue;
    end
    tally = ber_job_scan(job_dir, plan, tally);
    m = ber_merge(plan, tally, false);
    if m.skipped(p)
      return;
    end
    rows = tally.rows{p};
    before = rows(1:min(b, size(rows, 1)), 3);
    if m.complete(p) || sum(before(~isnan(before))) >= plan.frame_errors
      break;
    end
    counted = b < size(rows, 1) && ~isnan(rows(b + 1, 1));
    if ~counted && mine
      ber_atomic_save(fullfile(claim, 'owner'), sprintf('%s\n', owner));   % this run has it now
    end
    if ~counted && (mine || take(claim, owner))
      % Where a block holds fewer words than the decoder's threads take at
      % once, the blocks after it go into the same call, as far as this task
      % can claim them (its own unfinished ones, or free ones) one by one.
      n = 1;
      want = ber_call_blocks(ctx, plan, m.results(p), rows, b, 0);
      while n < want && (b + n) * plan.block_size < plan.max_words
        next = fullfile(job_dir, 'claims', sprintf('p%d_b%d', p, b + n));
        if ismember([p, b + n], own, 'rows')
          ber_atomic_save(fullfile(next, 'owner'), sprintf('%s\n', owner));
        elseif ~take(next, owner)
          break;
        end
        n = n + 1;
      end
      [block_rows, errors] = ber_block(ctx, p, b, 0, n);
      for k = 1:size(block_rows, 1)
        row = block_rows(k, :);
        file = fullfile(job_dir, 'blocks', sprintf('p%d_b%d.txt', p, b + k - 1));
        if exist(file, 'file') ~= 2
          ber_atomic_save(file, [sprintf('%.17g %.17g %.17g %.17g %.17g %.17g\n', row), ...
                                 sprintf('%.17g %.17g %.17g %.17g\n', errors{k}')]);
        end
        fprintf('%s: point %d (%.2f dB) block %d: %d words, %d frame errors, %.2f s, peak memory %s\n', owner, ...
                p, plan.ebno_db(p), b + k - 1, row(1), row(3), row(6), peak_memory());
      end
      b = b + n;
      continue;
    end
    b = b + 1;
  end
end
end

function taken = take(claim, owner)
% Puts the claim folder in place with its owner file; true when this task did.
% A hidden name, which the listings of claims (p*_b*) do not see.
[folder, name] = fileparts(claim);
fresh = fullfile(folder, sprintf('.%s.%s.new', name, regexprep(owner, '\s+', '.')));
taken = false;
if exist(fresh, 'dir') ~= 7 && ~mkdir(fresh)
  return;
end
fid = fopen(fullfile(fresh, 'owner'), 'w');
fprintf(fid, '%s\n', owner);
fclose(fid);
taken = rename_path(fresh, claim, false);
if ~taken
  delete(fullfile(fresh, 'owner'));
  rmdir(fresh);
end
end

function s = peak_memory()
% This process's peak resident memory, from /proc ('?' without it).
s = '?';
if exist('/proc/self/status', 'file') == 2
  kb = regexp(fileread('/proc/self/status'), 'VmHWM:\s*(\d+)', 'tokens', 'once');
  if ~isempty(kb)
    s = sprintf('%.0f MB', str2double(kb{1}) / 1024);
  end
end
end
