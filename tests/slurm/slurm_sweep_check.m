function ok = slurm_sweep_check(work, netns_prefix)
%SLURM_SWEEP_CHECK Checks veltrin_ber's Slurm route on a running cluster of several nodes against local runs.
%   OK = SLURM_SWEEP_CHECK(WORK, NETNS_PREFIX) needs a cluster of nodes
%   n1, n2, n3 (2 CPUs each) that sbatch reaches, node nK running in the
%   network namespace NETNS_PREFIX + 'nK', and the modules on the path; it
%   uses job folders inside WORK. It checks:
%     1. a sweep of 6 tasks spread over the three nodes gives the counts of
%        a local run; its merge job (afterany on the array) writes
%        results.mat with the same counts, results.txt and results.png;
%     2. with requeue on, node n2 lost while one of its tasks counts a
%        block (every process of its namespace killed): Slurm requeues the
%        task, which counts that block on another node; the sweep
%        completes without 'resubmit' and equals the local run;
%     3. with requeue off, node n3 lost the same way: the block shows as
%        missing, the merge job reports the sweep incomplete, 'resubmit'
%        completes it, equal to the local run.
%   In 2 and 3 the counts files written before the loss are unchanged at
%   the end (no finished block counted again). OK is true when every
%   check holds. The tasks' peak memory (from their logs) is printed.

% Every block counts (the points stop at max_words, never at frame_errors).
% A block at 1 dB takes about half a second on one thread, and that point
% has 14 of them, more than twice the tasks: each task is still counting
% blocks of it for a while after the first three are counted, long enough
% for a node to be lost while a task counts one, also on a loaded machine
% where the tasks start at different times.
code = veltrin_code(ldpc_regular(1000, 3, 6, 7), 'name', 'regular (1000, 3, 6)');
points = [1 2.5];
sweep = {'block_size', 300, 'frame_errors', 1e4, 'max_words', 4200, 'seed', 5, 'progress', false};
counted = {'ebno_db', 'words', 'bit_errors', 'frame_errors', 'undetected_errors', 'mean_iterations', ...
           'ber', 'fer', 'ber_interval', 'fer_interval', 'stopped_by'};
% isequaln: a point with no words counted yet has NaN rates and intervals.
same = @(a, b) isequaln(rmfield(a, setdiff(fieldnames(a), counted)), rmfield(b, setdiff(fieldnames(b), counted)));
ok = true;

started = tic;
local = veltrin_ber(code, points, sweep{:});
fprintf('local run: words %s, frame errors %s (%.1f s)\n', mat2str([local.words]), mat2str([local.frame_errors]), ...
        toc(started));

% 1. Spread over the nodes, waiting for the array and the merge job.
started = tic;
job_dir = fullfile(work, 'spread');
slurm = veltrin_ber(code, points, sweep{:}, 'backend', 'slurm', 'job_dir', job_dir, 'tasks', 6, 'wait', true);
ok = check(ok, same(slurm, local), sprintf('a sweep of 6 tasks equals the local run (%.1f s)', toc(started)));
nodes = unique(cellfun(@(o) o{2}{4}, owners(job_dir), 'UniformOutput', false));
ok = check(ok, numel(nodes) == 3, sprintf('the tasks counted blocks on nodes %s', strjoin(nodes, ', ')));
[~, state] = veltrin_ber_collect(job_dir, 'progress', false);
ok = check(ok, state.done && isempty(state.missing) && isempty(state.running), ...
           'the finished sweep has no missing or running blocks');
ok = check(ok, strcmp(state.merged, fullfile(job_dir, 'results.mat')), 'collect finds the merge job''s results');
ok = merged_as(ok, job_dir, local, same, counted, true);
png = dir(fullfile(job_dir, 'results.png'));
ok = check(ok, numel(png) == 1 && png.bytes > 2000, 'the merge job drew results.png');

% 2. and 3. A node lost while one of its tasks counts a block.
for requeue = [true false]
  node = merge(requeue, 'n2', 'n3');
  what = sprintf('requeue %s, %s lost', merge(requeue, 'on', 'off'), node);
  started = tic;
  job_dir = fullfile(work, sprintf('lost_%s', node));
  veltrin_ber(code, points, sweep{:}, 'backend', 'slurm', 'job_dir', job_dir, 'tasks', 6, 'requeue', requeue);
  script = fileread(fullfile(job_dir, 'sweep.sbatch'));
  ok = check(ok, ~isempty(strfind(script, merge(requeue, '#SBATCH --requeue', '#SBATCH --no-requeue'))), ...
             sprintf('%s: the batch script says so', what));
  ok = check(ok, claim_on_node(job_dir, node, 3, 90), sprintf('%s: a task on %s took a block', what, node));
  [status, output] = system(sprintf('pids=$(ip netns pids %s%s); [ -n "$pids" ] && kill -KILL $pids', ...
                                    netns_prefix, node));
  before = counts_files(job_dir);
  % The blocks its tasks held: claimed on the node, not counted.
  held = owners(job_dir);
  lost = zeros(0, 2);
  for k = 1:numel(held)
    name = sprintf('p%d_b%d', held{k}{1});
    if strcmp(held{k}{2}{4}, node) && ~isfield(before, name)
      lost(end + 1, :) = held{k}{1}; %#ok<AGROW>
    end
  end
  ok = check(ok, status == 0 && ~isempty(lost), sprintf(['%s: every process of its namespace killed, with %d ' ...
                                                         'blocks counted, blocks %s lost %s'], what, ...
                                                        numel(fieldnames(before)), mat2str(lost), strtrim(output)));
  if isempty(lost)
    return;
  end
  [~, state] = veltrin_ber_collect(job_dir, 'progress', false);
  ok = check(ok, all(ismember(lost, state.running, 'rows')), ...
             sprintf('%s: until Slurm declares the node down, its blocks show as running', what));
  [partial, state] = veltrin_ber_collect(job_dir, 'wait', true, 'progress', false);
  if requeue
    ok = check(ok, state.done && isempty(state.missing), sprintf('%s: the sweep completes by itself', what));
    ok = check(ok, same(partial, local), sprintf('%s: the results equal the local run', what));
    ok = check(ok, numel(state.jobs) == 1, sprintf('%s: no resubmission', what));
    for k = 1:size(lost, 1)
      owner = fileread(fullfile(job_dir, 'claims', sprintf('p%d_b%d', lost(k, :)), 'owner'));
      words = strsplit(strtrim(owner));
      ok = check(ok, numel(words) == 5 && ~strcmp(words{4}, node) && str2double(words{5}) >= 1, ...
                 sprintf('%s: a requeued task counted lost block %s on another node (%s)', what, ...
                         mat2str(lost(k, :)), strtrim(owner)));
    end
    ok = merged_as(ok, job_dir, local, same, counted, true);
  else
    ok = check(ok, ~state.done && all(ismember(lost, state.missing, 'rows')), ...
               sprintf('%s: the lost blocks are missing', what));
    ok = check(ok, isempty(state.running), sprintf('%s: no block is running once the job has ended', what));
    ok = check(ok, partial(lost(1, 1)).words < local(lost(1, 1)).words, ...
               sprintf('%s: the merge stops at the gap', what));
    ok = merged_as(ok, job_dir, partial, same, counted, false);
    [resumed, state] = veltrin_ber_collect(job_dir, 'resubmit', true, 'wait', true, 'progress', false);
    ok = check(ok, state.done && isempty(state.missing), sprintf('%s: after resubmit the sweep is done', what));
    ok = check(ok, same(resumed, local), sprintf('%s: after resubmit the results equal the local run', what));
    ok = check(ok, numel(state.jobs) == 2, sprintf('%s: the resubmission is a second job array', what));
    ok = merged_as(ok, job_dir, local, same, counted, true);
  end
  after = counts_files(job_dir);
  kept = true;
  for name = fieldnames(before)'
    kept = kept && isfield(after, name{1}) && strcmp(after.(name{1}), before.(name{1}));
  end
  ok = check(ok, kept, sprintf('%s: the %d counts files written before the loss are unchanged (%.1f s)', what, ...
                               numel(fieldnames(before)), toc(started)));
end
fprintf('peak memory of a task: %s\n', peak_memory(work));
end

function ok = merged_as(ok, job_dir, expected, same, fields, done)
% Checks the merge job's results.mat against EXPECTED (SAME compares the
% FIELDS) and its done flag; prints what differs when it does not hold.
file = fullfile(job_dir, 'results.mat');
merged = struct();
if exist(file, 'file') == 2
  merged = load(file);
end
holds = isfield(merged, 'results') && same(merged.results, expected) && merged.state.done == done;
ok = check(ok, holds, sprintf('the merge job''s results.mat holds the %s results', merge(done, 'complete', 'partial')));
if ~holds
  show_difference(job_dir, merged, expected, fields, done);
end
end

function show_difference(job_dir, merged, expected, fields, done)
% Prints how the merge job's results.mat differs from EXPECTED in FIELDS,
% then the merge job's logs.
if ~isfield(merged, 'results')
  fprintf('  no results.mat in %s\n', job_dir);
else
  fprintf('  state.done %d (expected %d); merge job saw running %s, missing %s, jobs %s\n', merged.state.done, ...
          done, mat2str(merged.state.running), mat2str(merged.state.missing), strjoin(merged.state.jobs, ' '));
  for p = 1:max(numel(merged.results), numel(expected))
    if p > numel(merged.results) || p > numel(expected)
      fprintf('  point %d is in only one of them\n', p);
      continue;
    end
    for name = fields
      if ~isfield(merged.results, name{1})
        fprintf('  point %d: results.mat has no %s\n', p, name{1});
      elseif ~isequaln(merged.results(p).(name{1}), expected(p).(name{1}))
        fprintf('  point %d %s: results.mat %s, expected %s\n', p, name{1}, disp_value(merged.results(p).(name{1})), ...
                disp_value(expected(p).(name{1})));
      end
    end
  end
end
logs = dir(fullfile(job_dir, 'logs', 'merge_*.out'));
for k = 1:numel(logs)
  fprintf('  --- %s:\n%s\n', logs(k).name, fileread(fullfile(job_dir, 'logs', logs(k).name)));
end
end

function s = disp_value(v)
% V as text.
if ischar(v)
  s = [ v ];
else
  s = mat2str(v);
end
end

function list = owners(job_dir)
% The claims: {[point block], owner line split into words} each.
claims = dir(fullfile(job_dir, 'claims', 'p*_b*'));
list = {};
for k = 1:numel(claims)
  file = fullfile(job_dir, 'claims', claims(k).name, 'owner');
  if exist(file, 'file') == 2
    list{end + 1} = {sscanf(claims(k).name, 'p%d_b%d')', strsplit(strtrim(fileread(file)))}; %#ok<AGROW>
  end
end
end

function found = claim_on_node(job_dir, node, done, timeout)
% Waits until DONE blocks are counted and a task on NODE has taken a block
% it has not counted yet; false after TIMEOUT seconds.
found = false;
started = tic;
while toc(started) < timeout
  claims = dir(fullfile(job_dir, 'claims', 'p*_b*'));
  if numel(dir(fullfile(job_dir, 'blocks', 'p*_b*.txt'))) < done
    pause(0.05);
    continue;
  end
  for k = 1:numel(claims)
    file = fullfile(job_dir, 'claims', claims(k).name, 'owner');
    counts = fullfile(job_dir, 'blocks', [claims(k).name '.txt']);
    if isempty(regexp(claims(k).name, '^p\d+_b\d+$', 'once')) || exist(file, 'file') ~= 2
      continue;
    end
    words = strsplit(strtrim(fileread(file)));
    if numel(words) >= 4 && strcmp(words{4}, node) && exist(counts, 'file') ~= 2
      found = true;
      return;
    end
  end
  pause(0.05);
end
end

function files = counts_files(job_dir)
% The text of every counts file, by file name.
files = struct();
listing = dir(fullfile(job_dir, 'blocks', 'p*_b*.txt'));
for k = 1:numel(listing)
  files.(strrep(listing(k).name, '.txt', '')) = fileread(fullfile(job_dir, 'blocks', listing(k).name));
end
end

function s = peak_memory(work)
% The largest peak memory the tasks' logs report.
peak = 0;
logs = [dir(fullfile(work, '*', 'logs', '*.out'))];
for k = 1:numel(logs)
  found = regexp(fileread(fullfile(logs(k).folder, logs(k).name)), 'peak memory (\d+) MB', 'tokens');
  for t = 1:numel(found)
    peak = max(peak, str2double(found{t}{1}));
  end
end
s = sprintf('%d MB (VmHWM in %d logs)', peak, numel(logs));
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
