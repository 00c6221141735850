function results = veltrin_demo(varargin)
%VELTRIN_DEMO BER/FER curves of two LDPC codes with both decoding rules, a table and a plot.
%   RESULTS = VELTRIN_DEMO() runs VELTRIN_BER on a (3,6)-regular code that
%   the demo makes itself (LDPC_REGULAR) and on one standard code: the alist
%   file 'standard_code' of the folder of standard codes when it is found,
%   else the built-in 802.11n code of rate 1/2 and length 648
%   (LDPC_STANDARD). Random codewords over BPSK/AWGN
%   at several Eb/N0 points, decoded with the lists form of VELTRIN_BATCH
%   (the rule of VELTRIN_NEW) and, for codes of at most 1e6 cells, with the
%   matrix form (the rule of VELTRIN). On the 1008-bit standard code it also
%   draws, beside flooding sum-product, normalized min-sum (scale 0.75,
%   flooding) and layered sum-product, the decoders researchers compare
%   (VELTRIN_BATCH's 'rule' and 'schedule'). It prints a progress line per point
%   and a table, and writes a plot of BER and FER against Eb/N0 with 95 %
%   intervals to veltrin_demo.png. The matrix form is built only when that
%   decoder runs, so a 64800-bit code never becomes a dense matrix.
%
%   Channel (made by VELTRIN_AWGN inside VELTRIN_BER, in the decoders' sign):
%   bit b is sent as s = 2b - 1, received as y = s + sigma*n, decoded from
%   the LLR 2*y/sigma^2 (positive favours bit 1), sigma^2 =
%   1/(2*R*10^(EbN0/10)) with R = (N - rank H)/N over GF(2).
%
%   Options, as name/value pairs:
%     'ebno'            Eb/N0 points in dB (default 1:0.5:3)
%     'max_frames'      largest number of words per point (default 2e4)
%     'frame_errors'    a point ends once this many words were wrong
%                       (default 100)
%     'max_iterations'  iteration limit (default 50)
%     'code_bits'       length of the generated code (default 1000)
%     'standard_code'   alist file of the standard code (default
%                       'MACKAY_504_1008.alist'), in 'codes_dir'
%     'codes_dir'       folder of standard codes; '' leaves the standard code
%                       out (default: $VELTRIN_CODES_DIR, else shared/codes
%                       beside the project folder; the built-in code when
%                       the file is not there)
%     'dense'           'auto' (default: the matrix form for codes of at
%                       most 1e6 cells), true or false
%     'codewords'       'random' (default) or 'zero'
%     'module_dir'      folder of the built modules, put first on the path
%                       (default: the modules on the path, else build/mex of
%                       the project)
%     'png'             file for the plot; '' for none (default
%                       'veltrin_demo.png')
%     'table'           file that also gets the table; '' for none (default)
%     'seed'            seed of the noise and the codewords (default 1)
%     'tiny'            true for a quick run: two points, a few words each
%
%   RESULTS is a struct array, one element per code and decoder, with
%   fields code, decoder ('veltrin_new' or 'veltrin': the rule the batch
%   form decodes with; 'normalized-min-sum' or 'layered sum-product' for the
%   1008-bit code's comparison curves), n_bits, n_checks, rate and points
%   (the results of VELTRIN_BER, one element per Eb/N0 point).
%
%   Example:
%      r = veltrin_demo('ebno', [1.5 2.5], 'max_frames', 2000, 'png', '');
%      [r(1).points.fer]
%
%   See also VELTRIN_BER, VELTRIN_BATCH, VELTRIN_CODE, LDPC_REGULAR, LDPC_STANDARD, ALIST_READ.

opt = parse_options(varargin);
root = fileparts(fileparts(mfilename('fullpath')));
find_modules(opt.module_dir, root);

codes = struct('name', sprintf('regular (3,6) N=%d', opt.code_bits), ...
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
  [H, info] = ldpc_standard('802.11n', '1/2', 648);
  fprintf('No standard code file (%s not found; set VELTRIN_CODES_DIR or ''codes_dir''): the built-in %s.\n', ...
          standard, info.name);
  codes(end + 1) = struct('name', info.name, 'H', H);
else
  [~, name] = fileparts(opt.standard_code);
  codes(end + 1) = struct('name', name, 'H', alist_read(standard));
end

results = struct('code', {}, 'decoder', {}, 'n_bits', {}, 'n_checks', {}, 'rate', {}, 'points', {});
curves = struct('label', {}, 'results', {});
for k = 1:numel(codes)
  H = codes(k).H;
  [n_checks, n_bits] = size(H);
  rate = (n_bits - gf2_rank(H)) / n_bits;
  dense = opt.dense;
  if ischar(dense)
    dense = n_checks * n_bits <= 1e6;
  end
  % Each decoder: its name, the code's form and the decoder options.
  decoders = {'veltrin_new', 'lists', {}};
  if dense
    decoders(end + 1, :) = {'veltrin', 'matrix', {}};
  end
  if k > 1 && n_bits == 1008
    decoders(end + 1, :) = {'normalized-min-sum', 'lists', {'rule', 'normalized-min-sum', 'scale', 0.75}};
    decoders(end + 1, :) = {'layered sum-product', 'lists', {'schedule', 'layered'}};
  end
  for d = 1:rows(decoders)
    code = veltrin_code(H, decoders{d, 2});
    label = sprintf('%s, %s', codes(k).name, decoders{d, 1});
    fprintf('\n%s: %d checks, %d bits, R = %.4f, %s (form %s)\n', codes(k).name, n_checks, n_bits, rate, ...
            decoders{d, 1}, code.form);
    points = veltrin_ber(code, opt.ebno, 'rate', rate, 'max_words', opt.max_frames, ...
                         'frame_errors', opt.frame_errors, 'max_iterations', opt.max_iterations, ...
                         'seed', opt.seed, 'codewords', opt.codewords, 'label', label, 'progress', true, ...
                         decoders{d, 3}{:});
    results(end + 1) = struct('code', codes(k).name, 'decoder', decoders{d, 1}, 'n_bits', n_bits, ...
                              'n_checks', n_checks, 'rate', rate, 'points', points); %#ok<AGROW>
    curves(end + 1) = struct('label', label, 'results', points); %#ok<AGROW>
  end
end

fprintf('\nAll curves:');
ber_table(curves);
if ~isempty(opt.table)
  fid = fopen(opt.table, 'w');
  if fid < 0
    error('veltrin_demo:cannotWrite', 'veltrin_demo: cannot write the table to %s', opt.table);
  end
  ber_table(curves, fid);
  fclose(fid);
  fprintf('Table written to %s\n', opt.table);
end
if ~isempty(opt.png)
  ber_plot(curves, opt.png, {codes.name});
  fprintf('Plot written to %s\n', opt.png);
end
end

function opt = parse_options(args)
% The demo's options, checked in one table; 'tiny' changes the defaults it names.
whole = @(x) isnumeric(x) && isscalar(x) && isreal(x) && x >= 1 && x == floor(x);
text = @(x) ischar(x) && (isempty(x) || isrow(x));
table = {
  'ebno', 1:0.5:3, @(x) isnumeric(x) && ~isempty(x) && isreal(x) && all(isfinite(x(:))), 'a vector of finite dB values'
  'max_frames', 2e4, whole, 'a whole number >= 1'
  'frame_errors', 100, whole, 'a whole number >= 1'
  'max_iterations', 50, @(x) isnumeric(x) && isscalar(x) && isreal(x) && x > 0, 'a number above 0'
  'code_bits', 1000, @(x) whole(x) && mod(x, 2) == 0, 'an even whole number'
  'standard_code', 'MACKAY_504_1008.alist', text, 'a file name'
  'codes_dir', [], @(x) text(x) || isempty(x), 'a folder name'
  'dense', 'auto', @(x) (ischar(x) && strcmp(x, 'auto')) || (isscalar(x) && islogical(x)), '''auto'', true or false'
  'codewords', 'random', @(x) ischar(x) && any(strcmp(x, {'random', 'zero'})), '''random'' or ''zero'''
  'module_dir', '', text, 'a folder name'
  'png', 'veltrin_demo.png', text, 'a file name or '''''
  'table', '', text, 'a file name or '''''
  'seed', 1, @(x) isnumeric(x) && isscalar(x) && x >= 0 && x < 2^32 && x == floor(x), 'a whole number below 2^32'
  'tiny', false, @(x) isscalar(x) && (islogical(x) || isnumeric(x)), 'true or false'
  };
opt = ber_options('veltrin_demo', args, table);
if opt.tiny
  given = lower(args(1:2:end));
  tiny = struct('ebno', [1.5 3], 'max_frames', 6, 'frame_errors', 3, 'code_bits', 200);
  for f = fieldnames(tiny)'
    if ~any(strcmp(given, f{1}))
      opt.(f{1}) = tiny.(f{1});
    end
  end
end
opt.ebno = opt.ebno(:)';
end

function find_modules(module_dir, root)
% Puts the modules first on the path: from MODULE_DIR, else keeps those
% already found, else takes the project's build folder.
found = @() exist('veltrin_batch') == 3 && exist('veltrin_awgn') == 3; %#ok<EXIST>
if isempty(module_dir) && ~found()
  module_dir = fullfile(root, 'build', 'mex');
end
if ~isempty(module_dir)
  if exist(module_dir, 'dir') ~= 7
    error('veltrin_demo:modules', ...
          'veltrin_demo: no module folder %s; build the modules first (scripts/demo.sh does)', module_dir);
  end
  addpath(module_dir);
end
if ~found()
  error('veltrin_demo:modules', ['veltrin_demo: veltrin_batch and veltrin_awgn must be built modules on the ' ...
                                 'path (found: ''%s'', ''%s'')'], which('veltrin_batch'), which('veltrin_awgn'));
end
end
