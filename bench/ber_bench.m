function ber_bench(module_dir, quick)
%BER_BENCH Figures of the sweep driver: words/s against the decoder alone, one block of a 64800-bit code.
%   BER_BENCH(MODULE_DIR) prints, for the 1008- and 1944-bit standard codes
%   near their FER 1e-2 points, the words/s of VELTRIN_BER (noise, decoding,
%   counting, the driver), of VELTRIN_BER with the channel, the decoder and
%   the counting as separate calls (its 'channel_fn' route: the LLRs pass
%   through the host), and of VELTRIN_BATCH alone on the same words in the
%   same blocks (medians of three alternating rounds), with automatic
%   threads on the cores this process may use, and where a block's time
%   goes: the channel, the decoder, counting the decisions, the words form
%   of VELTRIN_BATCH that does the three in one call, and the driver around
%   it (a sweep's block less the words form's call); then
%   the time of one block of the 64800-bit code and the peak memory of the
%   process. BER_BENCH(MODULE_DIR, true) decodes fewer words. Figures only:
%   nothing here passes or fails. The codes come from $VELTRIN_CODES_DIR,
%   else shared/codes beside the project.
%
%   Example (from the project folder):
%      octave-cli --eval "addpath('bench'); ber_bench('build/mex')"

if nargin < 2
  quick = false;
end
codes_dir = bench_paths(module_dir);
[~, cpus] = system('nproc --all');
[~, usable] = system('nproc');
fprintf(['veltrin_ber against veltrin_batch alone; %s cores, %s of them for this process, OMP_NUM_THREADS=%s, ' ...
         'automatic threads\n'], strtrim(cpus), strtrim(usable), getenv('OMP_NUM_THREADS'));
fprintf('%-32s %6s %8s %8s %10s %12s %12s %12s %8s %8s\n', 'code', 'Eb/N0', 'B', 'words', 'FER', 'sweep w/s', ...
        'calls w/s', 'decode w/s', 'ratio', 'calls');
% The channel as a function handle of its own: the sweep then sends the
% words with it and counts the decisions itself, call after call.
separate = @(varargin) veltrin_awgn(varargin{:});
% Eb/N0 points near FER 1e-2 of each code (the FER column shows where they are).
rows = {'MACKAY_504_1008.alist', 2.1; 'IEEE802.11n_1944_972_R12.alist', 1.45};
breakdown = zeros(0, 6);
names = {};
for k = 1:size(rows, 1)
  [H, code, rate, block] = bench_read_code(codes_dir, rows{k, 1}, 32);
  if isempty(H)
    continue;
  end
  n_bits = columns(H);
  words = block * (40 - 32 * quick);
  ebno = rows{k, 2};
  options = {'rate', rate, 'frame_errors', 1e9, 'max_words', words, 'progress', false};
  veltrin_ber(code, ebno, options{:}, 'max_words', block);   % warm-up
  % Rounds alternate the two, so that a change in the machine's load hits
  % both; the medians are compared.
  sweep = zeros(1, 3);
  calls = zeros(1, 3);
  decode = zeros(1, 3);
  parts = zeros(3, 4);
  for trial = 1:3
    t = tic();
    r = veltrin_ber(code, ebno, options{:});
    sweep(trial) = words / toc(t);
    t = tic();
    r_calls = veltrin_ber(code, ebno, options{:}, 'channel_fn', separate);
    calls(trial) = words / toc(t);
    if r_calls.frame_errors ~= r.frame_errors || r_calls.bit_errors ~= r.bit_errors
      error('ber_bench:differ', 'ber_bench: the two routes of the sweep counted different errors');
    end
    % The parts of a block, each timed alone: the channel's call, the
    % decoder on its LLRs, counting the decisions, and the words form that
    % does all three in one call.
    seconds = zeros(1, 4);
    for first = 0:block:words - 1
      t = tic();
      llr = veltrin_awgn(n_bits, first, block, ebno, rate, 1);
      seconds(1) = seconds(1) + toc(t);
      t = tic();
      bits = veltrin_batch(code, llr, 50);
      seconds(2) = seconds(2) + toc(t);
      t = tic();
      sum(bits, 1);
      seconds(3) = seconds(3) + toc(t);
      sent = struct('first_word', first, 'count', block, 'ebno_db', ebno, 'rate', rate, 'seed', 1);
      t = tic();
      veltrin_batch(code, sent, 50);
      seconds(4) = seconds(4) + toc(t);
    end
    decode(trial) = words / seconds(2);
    parts(trial, :) = 1000 * seconds / (words / block);
  end
  sweep = median(sweep);
  calls = median(calls);
  decode = median(decode);
  [~, name] = fileparts(rows{k, 1});
  fprintf('%-32s %6.2f %8d %8d %10.3e %12.0f %12.0f %12.0f %8.3f %8.3f\n', name, ebno, block, words, r.fer, sweep, ...
          calls, decode, sweep / decode, calls / decode);
  breakdown(end + 1, :) = [median(parts, 1), 1000 * block / sweep, 1000 * block / calls];
  names{end + 1} = name;
end
fprintf(['ms per block (medians): the channel, the decoder on its LLRs, counting the decisions; the words form ' ...
         '(all three in one call); a block of the sweep, of the sweep by separate calls\n']);
fprintf('%-32s %10s %10s %10s %10s %10s %10s\n', 'code', 'channel', 'decode', 'count', 'words', 'sweep', 'calls');
for k = 1:numel(names)
  fprintf('%-32s %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f\n', names{k}, breakdown(k, :));
end

file = fullfile(codes_dir, 'DVB-S2_64800x32400.alist');
if exist(file, 'file') ~= 2
  fprintf('64800-bit code skipped: %s not found\n', file);
  return;
end
H = alist_read(file);
code = veltrin_code(H);
before = peak_memory();
t = tic();
rate = (columns(H) - gf2_rank(H)) / columns(H);
rank_seconds = toc(t);
for ebno = [0.9 1.1]
  t = tic();
  r = veltrin_ber(code, ebno, 'rate', rate, 'max_words', round(2^20 / columns(H)), 'progress', false);
  fprintf(['64800-bit code, Eb/N0 %.2f dB: one block of %d words in %.2f s (%.1f words/s, %.1f iterations ' ...
           'on average, FER %.3g)\n'], ebno, r.words, toc(t), r.words / toc(t), r.mean_iterations, r.fer);
end
fprintf('64800-bit code: rank over GF(2) in %.2f s; peak resident memory of the process %.0f MB (%.0f MB before)\n', ...
        rank_seconds, peak_memory(), before);
end

function mb = peak_memory()
% Peak resident size of this process (VmHWM), in MB.
status = fileread('/proc/self/status');
kb = str2double(regexp(status, 'VmHWM:\s*(\d+)', 'tokens', 'once'));
mb = kb / 1024;
end
