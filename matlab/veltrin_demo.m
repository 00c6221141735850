function results = veltrin_demo(varargin)
%VELTRIN_DEMO Bit and frame error rates of both decoders on a BPSK/AWGN channel, with a plot.
%   RESULTS = VELTRIN_DEMO() sends random codewords of two LDPC codes over a
%   BPSK channel with additive white Gaussian noise at several Eb/N0 points,
%   decodes every received word with VELTRIN_NEW (code as index lists) and
%   VELTRIN (code as a dense matrix), prints a progress line per point and a
%   table of the results, and writes a plot of BER and FER against Eb/N0 to
%   veltrin_demo.png. The codes are a (3,6)-regular code that the demo makes
%   itself (LDPC_REGULAR) and, when a folder of standard codes is found, one
%   standard code from it.
%
%   Channel: bit b is sent as s = 2b - 1 (bit 1 as +1), received as
%   y = s + sigma*n with n standard normal, and given to the decoders as the
%   LLR 2*y/sigma^2, positive when bit 1 is the more likely value (the sign
%   both modules use: a bit is decided 1 when its total LLR is zero or more).
%   sigma^2 = 1/(2*R*10^(EbN0/10)), R = (N - rank(H))/N with the rank over
%   GF(2), the true rate of the code.
%
%   All random numbers come from VELTRIN_RAND and VELTRIN_RANDN, so a run
%   sees the same codewords and noise in MATLAB and Octave.
%
%   Options, as name/value pairs:
%     'ebno'            Eb/N0 points in dB (default 1:0.5:3)
%     'max_frames'      largest number of frames per point (default 2000)
%     'frame_errors'    a point ends once VELTRIN_NEW has made this many
%                       frame errors (default 100)
%     'max_iterations'  iteration limit of both decoders (default 50)
%     'code_bits'       length of the generated code (default 1000)
%     'standard_code'   alist file of the standard code (default
%                       'MACKAY_504_1008.alist'), in 'codes_dir'
%     'codes_dir'       folder of standard codes; '' leaves the standard code
%                       out (default: $VELTRIN_CODES_DIR, else shared/codes
%                       beside the project folder, when present)
%     'dense'           'auto' (default: VELTRIN for codes with M*N up to
%                       1e6), true or false
%     'module_dir'      folder of the built modules, put first on the path
%                       (default: the modules on the path, else build/mex of
%                       the project)
%     'png'             file for the plot; '' for none (default
%                       'veltrin_demo.png')
%     'seed'            seed of every random number (default 1)
%     'tiny'            true for a quick run: two points, a few frames each
%
%   RESULTS is a struct array, one element per code and decoder, with fields
%   code, decoder, n_bits, n_checks, rate, ebno, frames, bit_errors,
%   frame_errors, ber, fer, mean_iterations, frames_per_second (one value
%   per point in the last nine) and, for VELTRIN, agree: the frames at each
%   point on which both decoders returned the same bits and iterations.
%
%   Example:
%      r = veltrin_demo('ebno', [1.5 2.5], 'max_frames', 200, 'png', '');
%      [r.ebno; r.ber]
%
%   See also VELTRIN_NEW, VELTRIN, LDPC_REGULAR, ALIST_READ, GF2_ENCODER,
%   VELTRIN_LISTS, VELTRIN_RAND.

opt = parse_options(varargin);
root = fileparts(fileparts(mfilename('fullpath')));
find_modules(opt.module_dir, root);

% The codes.
codes = struct('name', {}, 'H', {});
codes(end + 1) = struct('name', sprintf('regular (3,6) N=%d', opt.code_bits), ...
                        'H', ldpc_regular(opt.code_bits, 3, 6, opt.seed));
codes_dir = opt.codes_dir;
if ~ischar(codes_dir)
  codes_dir = getenv('VELTRIN_CODES_DIR');
  if isempty(codes_dir)
    codes_dir = fullfile(root, '..', 'shared', 'codes');
  end
end
standard = fullfile(codes_dir, opt.standard_code);
if isempty(codes_dir)
  fprintf('No folder of standard codes: the generated code only.\n');
elseif exist(standard, 'file') ~= 2
  fprintf('No standard code (%s not found): the generated code only.\n', standard);
else
  [~, name] = fileparts(opt.standard_code);
  codes(end + 1) = struct('name', name, 'H', alist_read(standard));
end

fprintf(['Channel: BPSK, bit b -> s = 2b - 1 (bit 1 -> +1); y = s + sigma*n, n ~ N(0, 1);\n' ...
         '         LLR = 2*y/sigma^2 (positive favours bit 1); sigma^2 = 1/(2*R*10^(EbN0/10)),\n' ...
         '         R = (N - rank(H))/N over GF(2). Iteration limit %g; a point ends after %d frames\n' ...
         '         or %d frame errors of veltrin_new.\n'], ...
        opt.max_iterations, opt.max_frames, opt.frame_errors);

results = struct('code', {}, 'decoder', {}, 'n_bits', {}, 'n_checks', {}, 'rate', {}, ...
                 'ebno', {}, 'frames', {}, 'bit_errors', {}, 'frame_errors', {}, 'ber', {}, ...
                 'fer', {}, 'mean_iterations', {}, 'frames_per_second', {}, 'agree', {});
for k = 1:numel(codes)
  results = [results, simulate(codes(k), opt, opt.seed + k)]; %#ok<AGROW>
end

print_table(results);
if ~isempty(opt.png)
  plot_results(results, opt.png);
  fprintf('Plot written to %s\n', opt.png);
end
end

function opt = parse_options(args)
opt = struct('ebno', 1:0.5:3, 'max_frames', 2000, 'frame_errors', 100, 'max_iterations', 50, ...
             'code_bits', 1000, 'standard_code', 'MACKAY_504_1008.alist', 'codes_dir', [], ...
             'dense', 'auto', 'module_dir', '', 'png', 'veltrin_demo.png', 'seed', 1, 'tiny', false);
if mod(numel(args), 2) ~= 0
  error('veltrin_demo:option', 'veltrin_demo: options come as name/value pairs');
end
given = {};
for a = 1:2:numel(args)
  name = args{a};
  if ~ischar(name) || ~isfield(opt, lower(name))
    error('veltrin_demo:option', 'veltrin_demo: unknown option ''%s''', num2str(name));
  end
  opt.(lower(name)) = args{a + 1};
  given{end + 1} = lower(name); %#ok<AGROW>
end
if opt.tiny
  tiny = struct('ebno', [1.5 3], 'max_frames', 6, 'frame_errors', 3, 'code_bits', 200);
  for f = fieldnames(tiny)'
    if ~any(strcmp(given, f{1}))
      opt.(f{1}) = tiny.(f{1});
    end
  end
end
positive = @(x) isnumeric(x) && isscalar(x) && isreal(x) && x >= 1 && x == floor(x);
if ~isnumeric(opt.ebno) || isempty(opt.ebno) || ~isreal(opt.ebno) || any(~isfinite(opt.ebno))
  error('veltrin_demo:option', 'veltrin_demo: ''ebno'' must be a non-empty vector of finite dB values');
end
if ~positive(opt.max_frames) || ~positive(opt.frame_errors) || ~positive(opt.code_bits) ...
    || mod(opt.code_bits, 2) ~= 0
  error('veltrin_demo:option', ...
        'veltrin_demo: ''max_frames'' and ''frame_errors'' must be whole numbers >= 1, ''code_bits'' an even one');
end
if ~isnumeric(opt.max_iterations) || ~isscalar(opt.max_iterations) || ~(opt.max_iterations > 0)
  error('veltrin_demo:option', 'veltrin_demo: ''max_iterations'' must be a number above 0');
end
if ~(ischar(opt.dense) && strcmp(opt.dense, 'auto')) && ~(isscalar(opt.dense) && islogical(opt.dense))
  error('veltrin_demo:option', 'veltrin_demo: ''dense'' must be ''auto'', true or false');
end
if ~ischar(opt.png) || ~ischar(opt.module_dir) || ~ischar(opt.standard_code) ...
    || ~(ischar(opt.codes_dir) || isempty(opt.codes_dir))
  error('veltrin_demo:option', ...
        'veltrin_demo: ''png'', ''module_dir'', ''standard_code'' and ''codes_dir'' must be text');
end
opt.ebno = opt.ebno(:)';
end

function find_modules(module_dir, root)
% Puts the modules first on the path: from MODULE_DIR, else keeps those
% already found, else takes the project's build folder.
if isempty(module_dir) && ~(exist('veltrin_new') == 3 && exist('veltrin') == 3) %#ok<EXIST>
  module_dir = fullfile(root, 'build', 'mex');
end
if ~isempty(module_dir)
  if exist(module_dir, 'dir') ~= 7
    error('veltrin_demo:modules', ...
          'veltrin_demo: no module folder %s; build the modules first (scripts/demo.sh does)', module_dir);
  end
  addpath(module_dir);
end
if exist('veltrin_new') ~= 3 || exist('veltrin') ~= 3 %#ok<EXIST>
  error('veltrin_demo:modules', ...
        'veltrin_demo: veltrin_new and veltrin must be built modules on the path (found: %s, %s)', ...
        which('veltrin_new'), which('veltrin'));
end
end

function res = simulate(code, opt, seed)
H = code.H;
[n_checks, n_bits] = size(H);
enc = gf2_encoder(H);
[~, list_args] = veltrin_lists(H);
use_dense = opt.dense;
if ischar(use_dense)
  use_dense = n_checks * n_bits <= 1e6;
end
[edge_check, edge_bit] = find(H);
edge_cell = sub2ind([n_checks, n_bits], edge_check, edge_bit);
H_full = full(double(H));
q_init = zeros(n_checks, n_bits);
fprintf('\n%s: %d checks, %d bits, rank %d, R = %.4f; decoders: veltrin_new%s\n', ...
        code.name, n_checks, n_bits, enc.rank, enc.rate, pick(use_dense, ', veltrin', ''));

n_points = numel(opt.ebno);
zero = zeros(1, n_points);
tally = struct('frames', zero, 'bit_errors', zero, 'frame_errors', zero, 'iterations', zero, 'seconds', zero);
tally = [tally, tally];
agree = zero;
state = seed;
batch = 50;
for p = 1:n_points
  sigma2 = 1 / (2 * enc.rate * 10^(opt.ebno(p) / 10));
  sigma = sqrt(sigma2);
  started = tic;
  while tally(1).frames(p) < opt.max_frames && tally(1).frame_errors(p) < opt.frame_errors
    n_frames = min(batch, opt.max_frames - tally(1).frames(p));
    [u, state] = veltrin_rand(state, n_frames, enc.n_info);
    c = gf2_encode(enc, double(u < 0.5));
    [noise, state] = veltrin_randn(state, n_frames, n_bits);
    llr = 2 * ((2 * c - 1) + sigma * noise) / sigma2;
    for f = 1:n_frames
      if tally(1).frame_errors(p) >= opt.frame_errors
        break;
      end
      word = llr(f, :);
      t0 = tic;
      [bits, iterations] = veltrin_new(opt.max_iterations, word, list_args{:});
      tally(1) = count(tally(1), p, bits, iterations, c(f, :), toc(t0));
      if use_dense
        q_init(edge_cell) = word(edge_bit);
        t0 = tic;
        [bits_d, iterations_d] = veltrin(0, H_full, opt.max_iterations, q_init, word);
        tally(2) = count(tally(2), p, bits_d, iterations_d, c(f, :), toc(t0));
        agree(p) = agree(p) + (isequal(bits_d, bits) && iterations_d == iterations);
      end
    end
  end
  t = tally(1);
  line = sprintf('  %-26s Eb/N0 %5.2f dB: %5d frames, veltrin_new BER %9.3e FER %9.3e iter %5.2f', ...
                 code.name, opt.ebno(p), t.frames(p), t.bit_errors(p) / (t.frames(p) * n_bits), ...
                 t.frame_errors(p) / t.frames(p), t.iterations(p) / t.frames(p));
  if use_dense
    d = tally(2);
    line = [line, sprintf('; veltrin BER %9.3e FER %9.3e, same result on %d/%d', ...
                          d.bit_errors(p) / (d.frames(p) * n_bits), d.frame_errors(p) / d.frames(p), ...
                          agree(p), d.frames(p))]; %#ok<AGROW>
  end
  fprintf('%s (%.1f s)\n', line, toc(started));
end

names = {'veltrin_new', 'veltrin'};
res = struct('code', {}, 'decoder', {}, 'n_bits', {}, 'n_checks', {}, 'rate', {}, ...
             'ebno', {}, 'frames', {}, 'bit_errors', {}, 'frame_errors', {}, 'ber', {}, ...
             'fer', {}, 'mean_iterations', {}, 'frames_per_second', {}, 'agree', {});
for m = 1:1 + use_dense
  t = tally(m);
  r = struct('code', code.name, 'decoder', names{m}, 'n_bits', n_bits, 'n_checks', n_checks, ...
             'rate', enc.rate, 'ebno', opt.ebno, 'frames', t.frames, 'bit_errors', t.bit_errors, ...
             'frame_errors', t.frame_errors, 'ber', t.bit_errors ./ (t.frames * n_bits), ...
             'fer', t.frame_errors ./ t.frames, 'mean_iterations', t.iterations ./ t.frames, ...
             'frames_per_second', t.frames ./ t.seconds, 'agree', []);
  if m == 2
    r.agree = agree;
  end
  res(end + 1) = r; %#ok<AGROW>
end
end

function t = count(t, p, bits, iterations, sent, seconds)
errors = sum(bits ~= sent);
t.frames(p) = t.frames(p) + 1;
t.bit_errors(p) = t.bit_errors(p) + errors;
t.frame_errors(p) = t.frame_errors(p) + (errors > 0);
t.iterations(p) = t.iterations(p) + iterations;
t.seconds(p) = t.seconds(p) + seconds;
end

function print_table(results)
fprintf('\n%-26s %-12s %7s %7s %10s %10s %10s %10s %9s %10s\n', 'code', 'decoder', 'R', 'Eb/N0', ...
        'frames', 'bit errors', 'BER', 'FER', 'mean iter', 'frames/s');
for r = results
  for p = 1:numel(r.ebno)
    fprintf('%-26s %-12s %7.4f %7.2f %10d %10d %10.3e %10.3e %9.2f %10.1f\n', r.code, r.decoder, ...
            r.rate, r.ebno(p), r.frames(p), r.bit_errors(p), r.ber(p), r.fer(p), ...
            r.mean_iterations(p), r.frames_per_second(p));
  end
end
end

function plot_results(results, file)
is_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
device = '-dpng';
if is_octave
  warning('off', 'Octave:gnuplot-graphics');
  warning('off', 'print:nogs');
  if strcmp(graphics_toolkit(), 'gnuplot')
    % Straight to gnuplot's cairo terminal: no Ghostscript needed.
    device = '-dpngcairo';
  end
end
fig = figure('visible', 'off', 'paperunits', 'inches', 'paperposition', [0 0 9 5.5]);
% One colour per code, one marker per decoder; BER solid, FER dashed.
[code_names, ~, code_of] = unique({results.code});
colours = lines(numel(code_names));
markers = struct('veltrin_new', 'o', 'veltrin', 'x');
labels = {};
for k = 1:numel(results)
  r = results(k);
  ber = r.ber;
  fer = r.fer;
  ber(ber == 0) = NaN;   % a point without errors has no place on a log axis
  fer(fer == 0) = NaN;
  colour = colours(code_of(k), :);
  marker = markers.(r.decoder);
  semilogy(r.ebno, ber, ['-' marker], 'color', colour, 'linewidth', 1.5, 'markersize', 8);
  hold on;
  semilogy(r.ebno, fer, ['--' marker], 'color', colour, 'linewidth', 1.5, 'markersize', 8);
  labels = [labels, {sprintf('BER %s, %s', r.code, r.decoder), ...
                     sprintf('FER %s, %s', r.code, r.decoder)}]; %#ok<AGROW>
end
hold off;
grid on;
xlabel('E_b/N_0 (dB)');
ylabel('error rate');
title('Sum-product decoding, BPSK over AWGN');
legend(labels, 'location', 'southwest', 'interpreter', 'none', 'fontsize', 8);
print(fig, device, '-r110', file);
close(fig);
end
