function sweep_cores_bench(module_dir, rounds)
%SWEEP_CORES_BENCH Words/s of a sweep on the 64800-bit code: the driver, one call per block, independent processes.
%   SWEEP_CORES_BENCH(MODULE_DIR) runs, on the 64800-bit standard code at
%   1.0 dB (about 30 iterations a word, 50 at most), the same 32 words per
%   usable core three ways, in alternating rounds so that a change in the
%   machine's load hits all three:
%     sweep    VELTRIN_BER with automatic threads (its blocks of 16 words,
%              several per call of VELTRIN_BATCH);
%     blocks   one call of VELTRIN_BATCH's words form per block of 16 words,
%              automatic threads: what the driver called before it put
%              several blocks in one call;
%     ceiling  the same words split over one one-thread process per usable
%              core, each pinned to its core, all decoding at once (each
%              reads the code first and starts on a common signal); words/s
%              from the slowest one's time, and (ceil med) from the median
%              one's: on a machine shared with other work, one busy core
%              makes the slowest process, where the threads of one process
%              share the words out among themselves.
%   It prints each round, then the medians and their ratios.
%   SWEEP_CORES_BENCH(MODULE_DIR, ROUNDS) sets the number of rounds (3).
%   Figures only: nothing here passes or fails. The code comes from
%   $VELTRIN_CODES_DIR, else shared/codes beside the project.
%
%   Example (from the project folder):
%      octave-cli --eval "addpath('bench'); sweep_cores_bench('build/mex')"
%
%   See also BER_BENCH, CODEWORDS_BENCH.

if nargin < 2
  rounds = 3;
end
module_dir = make_absolute(module_dir);
codes_dir = bench_paths(module_dir);
file = fullfile(codes_dir, 'DVB-S2_64800x32400.alist');
if exist(file, 'file') ~= 2
  fprintf('64800-bit code skipped: %s not found\n', file);
  return;
end
cpus = usable_cpus();
n = numel(cpus);
H = alist_read(file);
code = veltrin_code(H);
rate = 0.5;
ebno = 1.0;
block = round(2^20 / columns(H));
words = 32 * n;
[~, all_cpus] = system('nproc --all');
fprintf(['64800-bit code at %.1f dB, %d words per way and round; %s cores, %d of them for this process ' ...
         '(CPUs %s); blocks of %d words\n'], ebno, words, strtrim(all_cpus), n, sprintf('%d ', cpus), block);

folder = tempname();
mkdir(folder);
workers = start_workers(folder, cpus, module_dir, file, words, ebno, rate, rounds);
cleanup = onCleanup(@() stop_workers(workers, folder));
wait_for(folder, 'ready', n);
veltrin_ber(code, ebno, 'rate', rate, 'max_words', block, 'progress', false);   % warm-up

fprintf('%6s %12s %12s %12s %12s %10s %10s %10s\n', 'round', 'sweep w/s', 'blocks w/s', 'ceiling w/s', ...
        'ceil med w/s', 'sweep/ceil', 'blocks/ceil', 'sweep/med');
figures = zeros(rounds, 4);
for r = 1:rounds
  t = tic();
  result = veltrin_ber(code, ebno, 'rate', rate, 'frame_errors', Inf, 'max_words', words, 'progress', false);
  figures(r, 1) = words / toc(t);
  t = tic();
  for first = 0:block:words - 1
    sent = struct('first_word', first, 'count', min(block, words - first), 'ebno_db', ebno, 'rate', rate, ...
                  'seed', 1);
    veltrin_batch(code, sent, 50);
  end
  figures(r, 2) = words / toc(t);
  fclose(fopen(fullfile(folder, sprintf('go_%d', r)), 'w'));
  seconds = wait_for(folder, sprintf('done_%d', r), n);
  figures(r, 3) = words / max(seconds);
  figures(r, 4) = words / median(seconds);
  fprintf('%6d %12.1f %12.1f %12.1f %12.1f %10.3f %10.3f %10.3f\n', r, figures(r, :), figures(r, 1:2) / figures(r, 3), ...
          figures(r, 1) / figures(r, 4));
end
m = median(figures, 1);
fprintf('%6s %12.1f %12.1f %12.1f %12.1f %10.3f %10.3f %10.3f\n', 'median', m, m(1:2) / m(3), m(1) / m(4));
fprintf('sweep: %.1f iterations a word on average, FER %.3g\n', result.mean_iterations, result.fer);
end

function workers = start_workers(folder, cpus, module_dir, file, words, ebno, rate, rounds)
% One one-thread process per CPU, pinned to it; worker k decodes its share
% of the words in each round once go_<round> appears, and writes its time.
n = numel(cpus);
share = words / n;
workers = zeros(1, n);
for k = 1:n
  script = sprintf(['addpath(''%s''); addpath(''%s''); code = veltrin_code(alist_read(''%s'')); ' ...
                    'sent = struct(''first_word'', %d, ''count'', %d, ''ebno_db'', %g, ''rate'', %g, ''seed'', 1); ' ...
                    'veltrin_batch(code, setfield(sent, ''count'', 4), 50, ''threads'', 1); ' ...
                    'fclose(fopen(fullfile(''%s'', ''ready_%d''), ''w'')); ' ...
                    'for r = 1:%d, while exist(fullfile(''%s'', sprintf(''go_%%d'', r)), ''file'') ~= 2, ' ...
                    'pause(0.005); end; t = tic(); veltrin_batch(code, sent, 50, ''threads'', 1); s = toc(t); ' ...
                    'f = fopen(fullfile(''%s'', sprintf(''.done_%%d_%d'', r)), ''w''); fprintf(f, ''%%.17g'', s); ' ...
                    'fclose(f); rename(fullfile(''%s'', sprintf(''.done_%%d_%d'', r)), ' ...
                    'fullfile(''%s'', sprintf(''done_%%d_%d'', r))); end'], ...
                   fullfile(fileparts(fileparts(mfilename('fullpath'))), 'matlab'), module_dir, file, ...
                   (k - 1) * share, share, ebno, rate, folder, k, rounds, folder, folder, k, folder, k, folder, k);
  [~, pid] = system(sprintf('taskset -c %d octave-cli --no-gui --norc --quiet --eval "%s" > %s 2>&1 & echo $!', ...
                            cpus(k), script, fullfile(folder, sprintf('log_%d', k))));
  workers(k) = str2double(pid);
end
end

function seconds = wait_for(folder, prefix, n)
% Waits until files PREFIX_1 .. PREFIX_N are in FOLDER; returns the number
% each holds (NaN for an empty one).
seconds = nan(1, n);
for k = 1:n
  name = fullfile(folder, sprintf('%s_%d', prefix, k));
  waited = tic();
  while exist(name, 'file') ~= 2
    if toc(waited) > 600
      error('sweep_cores_bench:worker', 'sweep_cores_bench: worker %d gave no %s in 10 min:\n%s', k, prefix, ...
            fileread(fullfile(folder, sprintf('log_%d', k))));
    end
    pause(0.01);
  end
  value = str2double(fileread(name));
  if ~isempty(value)
    seconds(k) = value;
  end
end
end

function stop_workers(workers, folder)
% Ends the worker processes this benchmark started, by their ids, and
% removes its folder.
for pid = workers(isfinite(workers))
  system(sprintf('kill %d 2>/dev/null', pid));
end
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
end

function cpus = usable_cpus()
% The CPUs this process may run on, from its affinity list.
list = regexp(fileread('/proc/self/status'), 'Cpus_allowed_list:\s*(\S+)', 'tokens', 'once');
cpus = [];
for part = strsplit(list{1}, ',')
  range = str2double(strsplit(part{1}, '-'));
  cpus = [cpus, range(1):range(end)]; %#ok<AGROW>
end
end

function path = make_absolute(path)
% PATH from the current folder, for the worker processes.
if path(1) ~= filesep
  path = fullfile(pwd(), path);
end
end
