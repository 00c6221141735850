function ldpc_standard_bench(repeats)
%LDPC_STANDARD_BENCH Build times of the standard codes of LDPC_STANDARD, one row per code.
%   LDPC_STANDARD_BENCH() builds every code of every family at its largest
%   length (both DVB-S2 frames; 5G NR at Z = 384 and at Z = 2) and prints,
%   per code, the size, the edges, the time of the first call in this
%   session (Octave reads the file of the family's tables then) and the
%   median and the largest of REPEATS further calls (default 7). Figures
%   only: nothing here passes or fails. One thread: Octave's sparse()
%   builds the matrix.
%
%   Example (from the project folder):
%      octave-cli --eval "addpath('bench'); ldpc_standard_bench()"

if nargin < 1
  repeats = 7;
end
root = fileparts(fileparts(mfilename('fullpath')));
addpath(fullfile(root, 'matlab'));
[~, cpus] = system('nproc --all');
fprintf('ldpc_standard build times; %s cores (one used), %s\n', strtrim(cpus), version());
fprintf('%-28s %7s %7s %8s %10s %11s %8s\n', 'code', 'M', 'N', 'edges', 'first ms', 'median ms', 'max ms');
cases = {'802.11n', {'1/2', '2/3', '3/4', '5/6'}, 1944
         '802.16e', {'1/2', '2/3A', '2/3B', '3/4A', '3/4B', '5/6'}, 2304
         'dvb-s2', {'1/4', '1/3', '2/5', '1/2', '3/5', '2/3', '3/4', '4/5', '5/6', '8/9', '9/10'}, 64800
         'dvb-s2', {'1/4', '1/3', '2/5', '1/2', '3/5', '2/3', '3/4', '4/5', '5/6', '8/9'}, 16200
         '5g-nr', {'bg1', 'bg2'}, 384
         '5g-nr', {'bg1', 'bg2'}, 2};
worst = 0;
for c = 1:size(cases, 1)
  [family, rates, n] = cases{c, :};
  for r = 1:numel(rates)
    t = tic();
    [H, info] = ldpc_standard(family, rates{r}, n);
    first = toc(t);
    times = zeros(1, repeats);
    for k = 1:repeats
      t = tic();
      H = ldpc_standard(family, rates{r}, n);
      times(k) = toc(t);
    end
    worst = max(worst, max(times));
    fprintf('%-28s %7d %7d %8d %10.1f %11.1f %8.1f\n', info.name, size(H, 1), size(H, 2), nnz(H), 1e3 * first, ...
            1e3 * median(times), 1e3 * max(times));
  end
end
fprintf('largest repeated build: %.1f ms (goal: at most 50 ms)\n', 1e3 * worst);
end
