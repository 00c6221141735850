function [results, state] = veltrin_ber_collect(job_dir, varargin)
%VELTRIN_BER_COLLECT Merges the blocks of a Slurm sweep (or a local state file), shows what is missing, resubmits it.
%   RESULTS = VELTRIN_BER_COLLECT(JOB_DIR) reads the counts files that the
%   tasks of VELTRIN_BER(..., 'backend', 'slurm', 'job_dir', JOB_DIR) wrote
%   and merges them as a local run does: each point takes its words in
%   order and stops at the word that makes its frame_errors-th frame error
%   or at max_words (words counted past that stop are ignored), and the
%   points after one with FER below min_fer are skipped. Once the sweep is
%   complete, RESULTS equal those of a local run of the same sweep (seconds
%   and words_per_s apart); before that they hold the blocks merged so
%   far, and a point's stopped_by says 'running' while a live task counts
%   one of its blocks, 'interrupted' while none does.
%
%   RESULTS = VELTRIN_BER_COLLECT(STATE_FILE) does the same for the state
%   file of a local sweep (VELTRIN_BER(..., 'save', STATE_FILE)), finished
%   or not, without the code: STATE.missing then holds the block the sweep
%   would count next.
%
%   [RESULTS, STATE] = VELTRIN_BER_COLLECT(...) also returns
%     STATE.done     true when every point has stopped or been skipped
%     STATE.running  [point block] rows: blocks a live task is counting
%     STATE.missing  [point block] rows: blocks the merge needs (or may
%                    need, depending on the counts of the missing blocks
%                    before them) that no live task has: their task failed
%                    or was cancelled, or, once no task of the sweep is
%                    left, the next block of a point that has not stopped
%                    and has no gap; where squeue cannot be run (the
%                    folder copied off the cluster), every task counts as
%                    ended, with a warning
%     STATE.counted  [point block] rows: blocks that have counts
%     STATE.jobs     the job array ids submitted for the sweep
%     STATE.merged   the file results.mat the merge job wrote ('' while
%                    there is none; see 'merge_job' in VELTRIN_BER)
%   and prints the missing and running blocks.
%
%   Options, as name/value pairs:
%     'wait'      true: first wait until no task or merge job of the sweep
%                 is queued or running (false)
%     'resubmit'  true: submit the missing blocks as a new job array (as
%                 many tasks as the sweep has, at most one per missing
%                 block), and a new merge job after it; with 'wait', wait
%                 for them and merge again (false). Two processes cannot
%                 resubmit one sweep at once: the second one gets
%                 veltrin_ber:locked.
%     'progress'  true: print the state (true)
%
%   Example:
%      veltrin_ber(code, 0:0.25:2, 'backend', 'slurm', 'job_dir', '/scratch/me/sweep1', 'tasks', 64);
%      % ... later, or after a failure:
%      [r, s] = veltrin_ber_collect('/scratch/me/sweep1');
%      if ~s.done, veltrin_ber_collect('/scratch/me/sweep1', 'resubmit', true); end
%
%   See also VELTRIN_BER.

if nargin < 1
  error('veltrin_ber_collect:notEnoughInputs', ...
        'usage: [results, state] = veltrin_ber_collect(job_dir, name, value, ...)');
end
flag = @(x) (islogical(x) || isnumeric(x)) && isscalar(x) && (x == 0 || x == 1);
opt = ber_options('veltrin_ber_collect', varargin, {
  'wait', false, flag, 'true or false'
  'resubmit', false, flag, 'true or false'
  'progress', true, flag, 'true or false'
  });
job_dir = char(job_dir);
if exist(job_dir, 'file') == 2
  [results, state] = local_state(job_dir, opt);
  return;
end
sweep_file = fullfile(job_dir, 'sweep.mat');
if exist(sweep_file, 'file') ~= 2
  error('veltrin_ber_collect:noSweep', 'veltrin_ber_collect: %s holds no sweep (no sweep.mat)', job_dir);
end
loaded = load(sweep_file);
plan = loaded.state.plan;
job = loaded.state.job;
% The folder where it is now: it may have been moved or copied since.
job.dir = job_dir;
if ~strncmp(job.dir, '/', 1)
  job.dir = fullfile(pwd(), job.dir);
end

if opt.wait
  wait_for_tasks(job.dir, plan, opt.progress);
end
[m, state] = survey(job.dir, plan);
if opt.progress
  report(plan, m, state);
end
if opt.resubmit && ~isempty(state.missing)
  lock = ber_lock(fullfile(job.dir, 'sweep'), 'veltrin_ber'); %#ok<NASGU> released when this function ends
  [m, state] = survey(job.dir, plan);   % again, now that no other process resubmits
end
if opt.resubmit && ~isempty(state.missing)
  for k = 1:size(state.missing, 1)
    claim = fullfile(job.dir, 'claims', sprintf('p%d_b%d', state.missing(k, 1), state.missing(k, 2)));
    if exist(claim, 'dir') == 7
      % The task that took this block is gone: free the block for the new tasks.
      if exist(fullfile(claim, 'owner'), 'file') == 2
        delete(fullfile(claim, 'owner'));
      end
      rmdir(claim);
    end
  end
  ber_slurm_submit(job, min(job.tasks, size(state.missing, 1)));
  if opt.wait
    clear lock;
    [results, state] = veltrin_ber_collect(job.dir, 'wait', true, 'progress', opt.progress);
    return;
  end
  [m, state] = survey(job.dir, plan);
end
results = m.results;
if opt.progress && state.done
  ber_table(struct('label', plan.label, 'results', results));
end
end

function [m, state] = survey(job_dir, plan)
% Merges the counts and sorts the blocks still needed into running and missing.
[tally, claims] = ber_job_scan(job_dir, plan, []);
m = ber_merge(plan, tally);
try
  [alive_tasks, alive_arrays] = ber_squeue();
catch err
  % Merging needs no Slurm (the folder may have been copied elsewhere); only
  % which task is alive is then unknown.
  warning('veltrin_ber_collect:squeueFailed', '%s\nTaking every task of the sweep as ended.', err.message);
  alive_tasks = {};
  alive_arrays = {};
end
jobs = job_ids(job_dir);
any_alive = any(ismember(jobs, alive_arrays));
state = struct('done', m.done, 'running', zeros(0, 2), 'missing', zeros(0, 2), 'counted', zeros(0, 2), ...
               'jobs', {jobs}, 'merged', '');
merged = fullfile(job_dir, 'results.mat');
if exist(merged, 'file') == 2
  state.merged = merged;
end
for p = 1:numel(plan.ebno_db)
  rows = tally.rows{p};
  counted = find(~isnan(rows(:, 1)))' - 1;
  state.counted = [state.counted; [repmat(p, numel(counted), 1), counted']];
  if m.complete(p) || m.skipped(p)
    continue;
  end
  mine = claims.blocks(:, 1) == p;
  frontier = max([-1, counted, claims.blocks(mine, 2)']);
  listed = 0;
  for b = m.gap(p):frontier + 1
    if b < size(rows, 1) && ~isnan(rows(b + 1, 1))
      continue;
    end
    before = rows(1:min(b, size(rows, 1)), 3);
    if b * plan.block_size >= plan.max_words || sum(before(~isnan(before))) >= plan.frame_errors
      break;   % the merge stops before this block whatever the missing ones hold
    end
    if b > frontier && listed > 0
      break;   % whether the merge needs the block after the frontier waits for the holes before it
    end
    k = find(mine & claims.blocks(:, 2) == b, 1);
    if ~isempty(k) && (ismember(claims.owner{k}, alive_tasks) || (isempty(claims.owner{k}) && any_alive))
      state.running(end + 1, :) = [p b];
      listed = listed + 1;
    elseif ~isempty(k) || ~any_alive
      state.missing(end + 1, :) = [p b];
      listed = listed + 1;
    end
  end
  if ismember(p, state.running(:, 1))
    m.results(p).stopped_by = 'running';
  end
end
end

function [results, state] = local_state(file, opt)
% The results and state of a local sweep's state file.
if opt.resubmit || opt.wait
  error('veltrin_ber_collect:badOption', ['veltrin_ber_collect: %s is the state file of a local sweep; ' ...
                                          '''wait'' and ''resubmit'' are for Slurm job folders'], file);
end
try
  loaded = load(file);
  saved = loaded.state;
  m = ber_merge(saved.plan, saved.tally);
catch err
  error('veltrin_ber_collect:noSweep', 'veltrin_ber_collect: %s holds no sweep state (%s)', file, err.message);
end
results = m.results;
counted = zeros(0, 2);
for p = 1:numel(saved.tally.rows)
  blocks = find(~isnan(saved.tally.rows{p}(:, 1))) - 1;
  counted = [counted; [repmat(p, numel(blocks), 1), blocks]]; %#ok<AGROW>
end
state = struct('done', m.done, 'running', zeros(0, 2), 'missing', zeros(0, 2), 'counted', counted, ...
               'jobs', {{}}, 'merged', '');
if ~m.done
  state.missing = m.next;
end
if opt.progress
  fprintf('Sweep %s (state file %s): %d of %d points done%s\n', saved.label, file, nnz(m.complete | m.skipped), ...
          numel(m.complete), pick(m.done, ' (complete)', ''));
  ber_table(struct('label', saved.label, 'results', results));
end
end

function jobs = job_ids(job_dir, list)
% The job ids in jobs.txt (the arrays) or in another LIST of the folder.
if nargin < 2
  list = 'jobs.txt';
end
jobs = {};
file = fullfile(job_dir, list);
if exist(file, 'file') == 2
  jobs = regexp(fileread(file), '\d+', 'match');
end
end

function wait_for_tasks(job_dir, plan, progress)
% Polls squeue until no array or merge job of the sweep is queued or running.
shown = tic;
while true
  [alive_tasks, alive_arrays] = ber_squeue();
  if ~any(ismember(job_ids(job_dir), alive_arrays)) && ~any(ismember(job_ids(job_dir, 'merge_jobs.txt'), alive_tasks))
    return;
  end
  if progress && toc(shown) >= 10
    tally = ber_job_scan(job_dir, plan, []);
    m = ber_merge(plan, tally, false);
    fprintf('  waiting for the tasks: %d blocks counted, %d of %d points done\n', ...
            sum(cellfun(@(c) nnz(~isnan(c(:, 1))), tally.rows)), nnz(m.complete | m.skipped), numel(m.complete));
    shown = tic;
  end
  pause(1);
end
end

function report(plan, m, state)
% Prints the state of the sweep and the blocks it waits for.
fprintf('Sweep %s: %d blocks counted; %d of %d points done%s\n', plan.label, size(state.counted, 1), ...
        nnz(m.complete | m.skipped), numel(m.complete), pick(state.done, ' (complete)', ''));
print_blocks('running', state.running);
print_blocks('missing', state.missing);
if ~isempty(state.missing)
  fprintf('  veltrin_ber_collect(..., ''resubmit'', true) submits the missing blocks.\n');
end
if ~isempty(state.merged)
  fprintf('  The merge job wrote %s (and results.txt, results.png).\n', state.merged);
end
end

function print_blocks(what, blocks)
% One line per point: its blocks of one kind.
for p = unique(blocks(:, 1))'
  fprintf('  point %d: %s blocks %s\n', p, what, sprintf('%d ', blocks(blocks(:, 1) == p, 2)));
end
end
