function check_package(work_dir)
%CHECK_PACKAGE Checks a loaded veltrin package: modules found, both decode, helpers pass their tests.
%   CHECK_PACKAGE(WORK_DIR) runs after "pkg load veltrin" and raises an error
%   at the first problem: pkg describe must read the package, every module of the package must be the built one
%   (not its help file) with its help text reaching `help`, the two decoders
%   must decode a small code alike and correct a noisy codeword, every name on
%   a See also line of the package must resolve, alist_read must read back a
%   code written as an alist file, the helpers' own tests must pass, and the
%   demo must run a tiny sweep and write its plot into WORK_DIR.

% The installed description prints (pkg needs the Depends line for that).
described = evalc('pkg describe veltrin');
if isempty(strfind(described, 'Depends on:')) || isempty(strfind(described, 'sum-product'))
  error('check_package:describe', 'pkg describe veltrin does not print the package''s description:\n%s', described);
end
fprintf('pkg describe veltrin: %d characters, with its dependencies\n', numel(described));

installed = pkg('list', 'veltrin');
modules = glob(fullfile(installed{1}.archprefix, '*', '*.mex'));
if isempty(modules)
  error('check_package:module', 'no module is installed under %s', installed{1}.archprefix);
end
for k = 1:numel(modules)
  [~, name] = fileparts(modules{k});
  if exist(name) ~= 3 %#ok<EXIST>
    error('check_package:module', '%s is not a built module on the path: %s', name, which(name));
  end
  fprintf('%-16s %s\n', name, which(name));
  text = help(name);
  if isempty(strfind(text, 'Usage')) && isempty(strfind(lower(text), lower(name)))
    error('check_package:help', 'help %s does not show the module''s help file', name);
  end
end
for module = {'veltrin_new', 'veltrin'}
  if isempty(strfind(help(module{1}), 'sum-product'))
    error('check_package:help', 'help %s does not show the decoder''s help file', module{1});
  end
end

% Every name on a See also line of the package is something a user can call.
files = [glob(fullfile(installed{1}.dir, '*.m')); glob(fullfile(installed{1}.archprefix, '*', '*.m'))];
for k = 1:numel(files)
  text = fileread(files{k});
  for line = regexp(text, '%\s*See also([^\n]*(?:\n%\s+[A-Z][A-Z0-9_]*[,.][^\n]*)*)', 'tokens')
    for name = regexp(line{1}{1}, '[A-Z][A-Z0-9_]*', 'match')
      if ~exist(lower(name{1})) %#ok<EXIST>
        error('check_package:seeAlso', '%s names %s on its See also line, which the package does not have', ...
              files{k}, name{1});
      end
    end
  end
end

% A small code, a noisy codeword: both modules return it as sent.
H = ldpc_regular(96, 3, 6, 1);
enc = gf2_encoder(H);
c = gf2_encode(enc, double(veltrin_rand(1, 1, enc.n_info) < 0.5));
llr = 4 * (2 * c - 1);
llr([5 17 60]) = -llr([5 17 60]);   % three bits received wrong
[~, args] = veltrin_lists(H);
[bits, iterations] = veltrin_new(50, llr, args{:});
[H_full, q_init, llr_row] = veltrin_dense_inputs(H, llr);
[bits_d, iterations_d] = veltrin(0, H_full, 50, q_init, llr_row);
fprintf('veltrin_new: %d iterations; veltrin: %d iterations\n', iterations, iterations_d);
if ~isequal(bits, c) || ~isequal(bits_d, c) || iterations ~= iterations_d
  error('check_package:decode', 'the modules did not both return the codeword sent');
end

% An alist file of that code reads back as the same matrix.
file = fullfile(work_dir, 'code.alist');
fid = fopen(file, 'w');
fprintf(fid, '%d %d\n3 6\n%s\n%s\n', size(H, 2), size(H, 1), num2str(full(sum(H, 1))), ...
        num2str(full(sum(H, 2))'));
for j = 1:size(H, 2)
  fprintf(fid, '%s\n', num2str(find(H(:, j))'));
end
for i = 1:size(H, 1)
  fprintf(fid, '%s\n', num2str(find(H(i, :))));
end
fclose(fid);
if ~isequal(alist_read(file), H)
  error('check_package:alist', 'alist_read did not read back the code');
end

for helper = {'gf2_encoder', 'ldpc_regular', 'ldpc_lift', 'ldpc_standard', 'veltrin_lists', ...
              'veltrin_dense_inputs', 'veltrin_rand', 'veltrin_randn'}
  [n_pass, n_run] = test(helper{1}, 'quiet');
  fprintf('%-22s %d of %d tests passed\n', helper{1}, n_pass, n_run);
  if n_pass ~= n_run
    error('check_package:tests', 'the tests of %s failed', helper{1});
  end
end

png = fullfile(work_dir, 'demo.png');
veltrin_demo('tiny', true, 'png', png, 'codes_dir', '');
if exist(png, 'file') ~= 2
  error('check_package:demo', 'the demo wrote no plot');
end
fprintf('package check passed\n');
end
