function alist_write(filename, H, varargin)
%ALIST_WRITE Write a parity-check matrix to an alist file.
%   ALIST_WRITE(FILENAME, H) writes the M x N parity-check matrix H (full,
%   logical or sparse, entries 0 and 1) to the file FILENAME (a char row or
%   a string scalar) in the alist format that ALIST_READ reads:
%     - a line "N M";
%     - a line with the largest column weight and the largest row weight;
%     - a line with the N column weights, then a line with the M row weights;
%     - N lines, one per bit, with the 1-based checks of that bit, ascending;
%     - M lines, one per check, with the 1-based bits of that check, ascending.
%   Each list is padded with zeros up to the largest weight of its kind, so
%   that a list of weight 0 is a line of zeros (as the widely used files
%   are written).
%   ALIST_WRITE(FILENAME, H, 'pad', false) writes the lists without padding;
%   a list of weight 0 is then the single number 0.
%
%   An existing file is replaced. Errors: alist_write:usage (arguments),
%   alist_write:notBinary (H), alist_write:open (the file cannot be opened
%   for writing), alist_write:write (writing or closing it failed).
%
%   Example:
%      H = ldpc_regular(96, 3, 6, 1);
%      file = [tempname() '.alist'];
%      alist_write(file, H);
%      isequal(alist_read(file), H)          % 1
%
%   See also ALIST_READ, LDPC_REGULAR.

[filename, is_text] = text_value(filename);
if nargin < 2 || ~is_text || isempty(filename)
  error('alist_write:usage', 'usage: alist_write(filename, H [, ''pad'', true|false])');
end
pad = true;
if ~isempty(varargin)
  [name, is_text] = text_value(varargin{1});
  value = [];
  if numel(varargin) == 2
    value = varargin{2};
  end
  if numel(varargin) ~= 2 || ~is_text || ~strcmpi(name, 'pad') || ~isscalar(value) ...
      || ~(islogical(value) || isnumeric(value)) || ~(value == 0 || value == 1)
    error('alist_write:usage', 'alist_write: the only option is ''pad'', true or false');
  end
  pad = logical(value);
end
H = sparse(binary_matrix(H, 'alist_write'));
[n_checks, n_bits] = size(H);
col_weight = full(sum(H, 1));
row_weight = full(sum(H, 2))';
max_col = max([0, col_weight]);
max_row = max([0, row_weight]);

% Lists as padded matrices: bit j's checks in column j, check i's bits in
% column i of the transposed matrix (find lists both ascending).
bit_lists = padded_lists(H, max_col);
check_lists = padded_lists(H', max_row);

fid = fopen(filename, 'w');
if fid < 0
  error('alist_write:open', 'alist_write: cannot open ''%s'' for writing', filename);
end
try
  fprintf(fid, '%d %d\n%d %d\n', n_bits, n_checks, max_col, max_row);
  write_line(fid, col_weight);
  write_line(fid, row_weight);
  write_lists(fid, bit_lists, col_weight, pad);
  write_lists(fid, check_lists, row_weight, pad);
  failed = ~isempty(ferror(fid));
catch err
  fclose(fid);
  error('alist_write:write', 'alist_write: writing ''%s'' failed: %s', filename, err.message);
end
if fclose(fid) ~= 0 || failed
  error('alist_write:write', 'alist_write: writing ''%s'' failed', filename);
end
end

function L = padded_lists(H, width)
% WIDTH x columns(H): column j holds the rows of H's 1s in column j
% (ascending), then zeros.
[r, c] = find(H);
r = r(:);
c = c(:);
starts = [1, 1 + cumsum(full(sum(H, 1)))];
position = (1:numel(r))' - reshape(starts(c), [], 1) + 1;
L = zeros(width, columns(H));
L(sub2ind(size(L), position, c)) = r;
end

function write_line(fid, values)
% One line of whole numbers separated by blanks (an empty line for none).
if isempty(values)
  fprintf(fid, '\n');
else
  text = sprintf('%d ', values);
  fprintf(fid, '%s\n', text(1:end-1));
end
end

function write_lists(fid, L, weight, pad)
% One line per column of L: all of it when padding, else its first WEIGHT
% entries (a lone 0 for weight 0).
if isempty(L) && ~isempty(weight)
  L = zeros(1, numel(weight));   % largest weight 0: every line is "0"
end
if pad || all(weight == rows(L))
  if ~isempty(L)
    fprintf(fid, [repmat('%d ', 1, rows(L) - 1), '%d\n'], L);
  end
  return;
end
for j = 1:numel(weight)
  write_line(fid, [L(1:weight(j), j)', zeros(1, weight(j) == 0)]);
end
end

%!function back = round_trip(H, varargin)
%! file = [tempname() '.alist'];
%! alist_write(file, H, varargin{:});
%! back = alist_read(file);
%! delete(file);
%!endfunction

%!test
%! % What is written reads back as the same matrix, padded or not, for
%! % regular, irregular and degenerate matrices.
%! irregular = double(veltrin_rand(3, 30, 70) < 0.1);
%! cases = {
%!   ldpc_regular(96, 3, 6, 1), 'regular (3,6)'
%!   irregular,                 'irregular, some empty rows and columns'
%!   [irregular; zeros(2, 70)], 'zero rows at the end'
%!   logical(eye(4)),           'logical identity'
%!   zeros(3, 5),               'no edges'
%!   ones(2, 3),                'full'
%!   zeros(0, 4),               'no checks'
%!   zeros(3, 0),               'no bits'};
%! for t = 1:rows(cases)
%!   [H, name] = cases{t, :};
%!   for pad = [true, false]
%!     back = round_trip(H, 'pad', pad);
%!     assert(issparse(back) && isequal(full(back), double(full(H))), '%s, pad %d', name, pad);
%!   end
%! end
%!test
%! % The layout: header, weights, padded lists (checks {1 2 3}, {3 4 5}).
%! file = [tempname() '.alist'];
%! H = [1 1 1 0 0; 0 0 1 1 1];
%! alist_write(file, H);
%! padded = strsplit(fileread(file), "\n");
%! alist_write(file, H, 'pad', false);
%! bare = strsplit(fileread(file), "\n");
%! delete(file);
%! assert(padded(1:11), {'5 2', '2 3', '1 1 2 1 1', '3 3', '1 0', '1 0', '1 2', '2 0', '2 0', '1 2 3', '3 4 5'});
%! assert(bare(5:9), {'1', '1', '1 2', '2', '2'});
%!error id=alist_write:usage alist_write(3, eye(2))
%!error id=alist_write:usage alist_write('x.alist')
%!error id=alist_write:usage alist_write('x.alist', eye(2), 'padding', true)
%!error id=alist_write:notBinary alist_write('x.alist', [0 2])
%!error id=alist_write:open alist_write(fullfile(tempname(), 'no', 'such.alist'), eye(2))
