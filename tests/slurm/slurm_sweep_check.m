function ok = slurm_sweep_check(work)
%SLURM_SWEEP_CHECK Checks veltrin_ber's Slurm route on a running cluster against local runs.
%   OK = SLURM_SWEEP_CHECK(WORK) needs a cluster that sbatch reaches and the
%   modules on the path; it uses job folders inside WORK. It checks: a
%   sweep through sbatch (4 tasks of 2 threads, with 'wait') gives the
%   counts of a local run; a block a live task counts shows as running; a
%   task cancelled while it counts a block leaves that block missing in
%   veltrin_ber_collect, and 'resubmit' completes the sweep with the local
%   run's counts. OK is true when every check holds.

% Every block counts (the points stop at max_words, never at frame_errors),
% and a block at 1 dB takes about a second on one thread, long enough for a
% task to be cancelled while it counts.
code = veltrin_code(ldpc_regular(1000, 3, 6, 7));
points = [1 2.5];
sweep = {'block_size', 300, 'frame_errors', 1e4, 'max_words', 2100, 'seed', 5, 'progress', false};
counted = {'ebno_db', 'words', 'bit_errors', 'frame_errors', 'undetected_errors', 'mean_iterations', ...
           'ber', 'fer', 'ber_interval', 'fer_interval'};
same = @(a, b) isequal(rmfield(a, setdiff(fieldnames(a), counted)), rmfield(b, setdiff(fieldnames(b), counted)));
ok = true;

local = veltrin_ber(code, points, sweep{:});
fprintf('local run: words %s, frame errors %s\n', mat2str([local.words]), mat2str([local.frame_errors]));

% 1. Through sbatch, four tasks of two threads each, waiting for the job.
started = tic;
slurm = veltrin_ber(code, points, sweep{:}, 'backend', 'slurm', 'job_dir', fullfile(work, 'job1'), ...
                    'tasks', 4, 'cpus_per_task', 2, 'wait', true);
ok = check(ok, same(slurm, local), sprintf('a sweep of 4 tasks on 2 threads equals the local run (%.1f s)', ...
                                           toc(started)));
[~, state] = veltrin_ber_collect(fullfile(work, 'job1'), 'progress', false);
ok = check(ok, state.done && isempty(state.missing) && isempty(state.running), ...
           'the finished sweep has no missing or running blocks');

% 2. Cancel task 1 while it counts a block; that block is then missing.
job_dir = fullfile(work, 'job2');
veltrin_ber(code, points, sweep{:}, 'backend', 'slurm', 'job_dir', job_dir, 'tasks', 4);
array = strtrim(fileread(fullfile(job_dir, 'jobs.txt')));
[victim, block] = claim_of_task(job_dir, array, '1', 60);
ok = check(ok, ~isempty(victim), sprintf('task 1 of job %s took a block', array));
if isempty(victim)
  return;
end
[~, state] = veltrin_ber_collect(job_dir, 'progress', false);
ok = check(ok, ismember(block, state.running, 'rows') && ~ismember(block, state.missing, 'rows'), ...
           'while task 1 counts its block, the block shows as running');
[status, output] = system(sprintf('scancel %s_1', array));
ok = check(ok, status == 0, sprintf('scancel %s_1 (%s)', array, strtrim(output)));
[partial, state] = veltrin_ber_collect(job_dir, 'wait', true);
ok = check(ok, ~state.done, 'the sweep with a cancelled task is not done');
ok = check(ok, ismember(block, state.missing, 'rows'), ...
           sprintf('block %d of point %d, which the cancelled task held, is missing', block(2), block(1)));
ok = check(ok, isempty(state.running), 'no block is running once the job has ended');
ok = check(ok, exist(fullfile(job_dir, 'blocks', sprintf('p%d_b%d.txt', block)), 'file') ~= 2, ...
           'the cancelled block has no counts file');
ok = check(ok, partial(block(1)).words < local(block(1)).words, 'the merge stops at the missing block');

% 3. Resubmitting the missing blocks completes the sweep with the same counts.
[resumed, state] = veltrin_ber_collect(job_dir, 'resubmit', true, 'wait', true);
ok = check(ok, state.done && isempty(state.missing), 'after resubmit the sweep is done');
ok = check(ok, same(resumed, local), 'after resubmit the results equal the local run');
ok = check(ok, numel(state.jobs) == 2, 'the resubmission is a second job array');
end

function [owner, block] = claim_of_task(job_dir, array, task, timeout)
% Waits until array task TASK has taken a block it has not counted yet;
% returns its owner line and the block, or [] after TIMEOUT seconds.
owner = '';
block = [];
started = tic;
while toc(started) < timeout
  claims = dir(fullfile(job_dir, 'claims', 'p*_b*'));
  for k = 1:numel(claims)
    file = fullfile(job_dir, 'claims', claims(k).name, 'owner');
    if exist(file, 'file') ~= 2
      continue;
    end
    words = strsplit(strtrim(fileread(file)));
    counts = fullfile(job_dir, 'blocks', [claims(k).name '.txt']);
    if numel(words) >= 3 && strcmp(words{2}, array) && strcmp(words{3}, task) && exist(counts, 'file') ~= 2
      owner = strjoin(words, ' ');
      block = sscanf(claims(k).name, 'p%d_b%d')';
      return;
    end
  end
  pause(0.05);
end
end

function ok = check(ok, condition, what)
% Prints one check's outcome; OK stays true only while every check holds.
if condition
  fprintf('PASS %s\n', what);
else
  fprintf('FAIL %s\n', what);
end
ok = ok && condition;
end
