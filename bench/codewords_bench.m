function codewords_bench(module_dir, quick)
%CODEWORDS_BENCH Sweep words/s with random codewords against the all-zero word, side by side.
%   CODEWORDS_BENCH(MODULE_DIR) runs, for the 1008-, 1944-, 2048- and
%   64800-bit standard codes near their FER 1e-2 points, the same sweep of
%   VELTRIN_BER (automatic threads: every core this process may use) with
%   'codewords' 'zero' and 'random', in short alternating rounds so that a
%   change in the machine's load hits both, and prints the median words/s
%   of each (words per round over the time of its blocks; each round of
%   either kind starts after the encoder's preparation) and their ratio,
%   with the core count and the load average. It then times the parts of one
%   block of random codewords: VELTRIN_AWGN with the encoder (messages,
%   encoding and noise in one call) against VELTRIN_AWGN of the all-zero
%   word, and VELTRIN_ENCODE against GF2_ENCODE's Octave code.
%   CODEWORDS_BENCH(MODULE_DIR, true) decodes fewer words. Figures only:
%   nothing here passes or fails. The codes come from $VELTRIN_CODES_DIR,
%   else shared/codes beside the project.
%
%   Example (from the project folder):
%      octave-cli --eval "addpath('bench'); codewords_bench('build/mex')"

if nargin < 2
  quick = false;
end
root = fileparts(fileparts(mfilename('fullpath')));
addpath(fullfile(root, 'matlab'));
addpath(module_dir);
codes_dir = getenv('VELTRIN_CODES_DIR');
if isempty(codes_dir)
  codes_dir = fullfile(fileparts(root), 'shared', 'codes');
end
[~, cpus] = system('nproc');
[~, load_avg] = system('cut -d " " -f 1-3 /proc/loadavg');
fprintf(['veltrin_ber, ''codewords'' ''random'' against ''zero''; %s cores for this process, automatic threads, ' ...
         'load average %s at the start\n'], strtrim(cpus), strtrim(load_avg));
fprintf('%-34s %6s %6s %7s %15s %11s %11s %11s %7s\n', 'code', 'Eb/N0', 'B', 'words', 'FER zero/random', ...
        'iterations', 'zero w/s', 'random w/s', 'ratio');
% Eb/N0 points near FER 1e-2 of each code; rounds of each kind and blocks
% per round.
rows = {'MACKAY_504_1008.alist', 2.1, 8, 3
        'IEEE802.11n_1944_972_R12.alist', 1.45, 8, 3
        '10GBPS-ETHERNET_1723_2048.alist', 3.9, 8, 3
        'DVB-S2_64800x32400.alist', 1.0, 24, 1};
quiet = warning('off', 'gf2_encoder:infoPositions');
for k = 1:size(rows, 1)
  file = fullfile(codes_dir, rows{k, 1});
  if exist(file, 'file') ~= 2
    fprintf('%-34s skipped: %s not found\n', rows{k, 1}, file);
    continue;
  end
  H = alist_read(file);
  code = veltrin_code(H);
  n_bits = columns(H);
  rate = (n_bits - gf2_rank(H)) / n_bits;
  block = round(2^20 / n_bits);
  rounds = max(2, round(rows{k, 3} / (1 + 2 * quick)));
  words = block * rows{k, 4};
  ebno = rows{k, 2};
  options = {'rate', rate, 'frame_errors', 1e9, 'max_words', words, 'progress', false};
  for c = {'zero', 'random'}
    veltrin_ber(code, ebno, options{:}, 'max_words', block, 'codewords', c{1});   % warm-up
  end
  % Short rounds, alternating, each its own words (another seed), so that a
  % change in the machine's load hits both kinds alike; words/s over the
  % blocks' time. A random sweep prepares its encoder (GF2_ENCODER, once per
  % sweep, not in that time) before its first block; a zero round does the
  % same work first, so that the blocks of both start alike.
  speed = zeros(2, rounds);
  fer = zeros(2, rounds);
  iterations = zeros(2, rounds);
  for trial = 1:rounds
    for c = 1:2
      if c == 1
        gf2_encoder(H);
      end
      r = veltrin_ber(code, ebno, options{:}, 'seed', trial, 'codewords', {'zero', 'random'}{c});
      speed(c, trial) = r.words / r.seconds;
      fer(c, trial) = r.fer;
      iterations(c, trial) = r.mean_iterations;
    end
  end
  words = words * rounds;
  s = median(speed, 2);
  [~, name] = fileparts(rows{k, 1});
  fprintf('%-34s %6.2f %6d %7d %7.1e/%7.1e %5.2f/%5.2f %11.0f %11.0f %7.3f\n', name, ebno, block, words, ...
          mean(fer(1, :)), mean(fer(2, :)), mean(iterations(1, :)), mean(iterations(2, :)), s(1), s(2), s(2) / s(1));
end

fprintf('\nOne block, the channel and the encoder alone (medians of 5 alternating calls, automatic threads)\n');
fprintf('%-34s %6s %12s %12s %12s %12s\n', 'code', 'B', 'awgn zero', 'awgn+encode', 'veltrin_enc', 'gf2_encode');
for k = 1:size(rows, 1)
  file = fullfile(codes_dir, rows{k, 1});
  if exist(file, 'file') ~= 2
    continue;
  end
  H = alist_read(file);
  enc = gf2_encoder(H);
  n_bits = columns(H);
  block = round(2^20 / n_bits);
  t = zeros(4, 5);
  for trial = 1:5
    t0 = tic(); veltrin_awgn(n_bits, 0, block, 2, enc.rate, 1); t(1, trial) = toc(t0);
    t0 = tic(); [~, c] = veltrin_awgn(n_bits, 0, block, 2, enc.rate, 1, enc); t(2, trial) = toc(t0);
    t0 = tic(); [~, u] = veltrin_encode(enc, 0, block, 1); t(3, trial) = toc(t0);
    t0 = tic(); gf2_encode(enc, u, 'octave'); t(4, trial) = toc(t0);
  end
  [~, name] = fileparts(rows{k, 1});
  fprintf('%-34s %6d %10.2f ms %10.2f ms %10.2f ms %10.2f ms\n', name, block, 1e3 * median(t, 2));
end
warning(quiet);
end
