function [H, name] = alist_read(filename)
%ALIST_READ Read a parity-check matrix from an alist file.
%   H = ALIST_READ(FILENAME) returns the M x N parity-check matrix stored in
%   the alist file FILENAME (a char row or a string scalar) as a sparse
%   double matrix of zeros and ones. ALIST_WRITE writes this format.
%   [H, NAME] = ALIST_READ(FILENAME) also gives the code's name, the file's
%   name without folder and extension, for VELTRIN_CODE(H, 'name', NAME).
%
%   The file holds, in this order:
%     - a line "N M" (number of bits, number of checks);
%     - a line with the largest column weight and the largest row weight;
%     - the N column weights, then the M row weights (each group on whole
%       lines of its own);
%     - N lines, one per bit, with the 1-based checks of that bit;
%     - M lines, one per check, with the 1-based bits of that check.
%   A list may be padded with zeros after its indices up to the largest
%   weight, or not padded; a list of weight 0 is written as a 0. Lines whose
%   first non-blank character is # are comments; blank lines are ignored.
%
%   The file is checked as a whole and any inconsistency raises an error,
%   never a wrong matrix. Error identifiers:
%     alist_read:open            the file cannot be opened
%     alist_read:syntax          a character other than digits and blanks
%     alist_read:truncated       the file ends before all counts or lists
%     alist_read:layout          a header line or group does not have its
%                                count of numbers, or lines remain after the lists
%     alist_read:maxWeight      a stated largest weight is not the largest
%     alist_read:edgeCount      column and row weights sum differently
%     alist_read:listLength     a list is longer than the largest weight
%     alist_read:weight          a list does not hold as many indices as its weight
%     alist_read:padding         a 0 stands before an index in a list
%     alist_read:indexRange     an index exceeds M (bit lists) or N (check lists)
%     alist_read:repeatedIndex  a list names the same index twice
%     alist_read:listMismatch   a bit list and a check list disagree
%   Messages name the file's line number and the bit or check concerned.
%
%   Example:
%      H = alist_read('MACKAY_504_1008.alist');
%      size(H)                       % 504 1008
%      [lists, args] = veltrin_lists(H);
%
%   See also ALIST_WRITE, VELTRIN_LISTS, VELTRIN_DENSE_INPUTS, LDPC_REGULAR, GF2_ENCODER.

if nargin == 1
  [filename, is_text] = text_value(filename);
end
if nargin ~= 1 || ~is_text
  error('alist_read:usage', 'usage: H = alist_read(filename), FILENAME a char row or string scalar');
end
[~, name] = fileparts(filename);
fid = fopen(filename, 'r');
if fid < 0
  error('alist_read:open', 'alist_read: cannot open ''%s''', filename);
end
text = fread(fid, Inf, '*char')';
fclose(fid);

% Comment lines become blank lines, so that line numbers stay those of the file.
text(text == char(13)) = ' ';
text = regexprep(text, '^[ \t\f\v]*#[^\n]*', '', 'lineanchors');
is_digit = text >= '0' & text <= '9';
bad = find(~(isspace(text) | is_digit), 1);
if ~isempty(bad)
  line_no = 1 + sum(text(1:bad) == char(10));
  token = regexp(text(bad:end), '^\S+', 'match', 'once');
  fail('syntax', 'line %d: ''%s'' is not a non-negative whole number', line_no, token);
end

% Every token is a run of digits; note the file line of each.
starts = find(diff([false, is_digit]) == 1);
values = sscanf(text, '%f');
newlines = cumsum(text == char(10));
token_line = newlines(starts) + 1;
token_line = token_line(:);
% Group the tokens into the non-blank lines that hold them.
new_line = [~isempty(token_line); diff(token_line) > 0];
line_of_token = cumsum(new_line);
file_line = token_line(new_line);
line_first = find(new_line);
line_count = diff([line_first; numel(values) + 1]);
n_lines = numel(line_first);

% Header: "N M", then the largest weights, then the weight groups.
if n_lines < 2
  fail('truncated', 'the file ends before the lines "N M" and the largest weights');
end
for h = 1:2
  if line_count(h) ~= 2
    fail('layout', 'line %d holds %d numbers, expected 2 (%s)', file_line(h), line_count(h), ...
         pick(h == 1, 'N M', 'largest column and row weight'));
  end
end
n_bits = values(1);
n_checks = values(2);
max_col = values(3);
max_row = values(4);
[col_weight, next] = weight_group(3, n_bits, 'column');
[row_weight, next] = weight_group(next, n_checks, 'row');

if n_bits > 0 && max(col_weight) ~= max_col
  fail('maxWeight', 'line %d states the largest column weight %d, the column weights reach %d', ...
       file_line(2), max_col, max(col_weight));
end
if n_checks > 0 && max(row_weight) ~= max_row
  fail('maxWeight', 'line %d states the largest row weight %d, the row weights reach %d', ...
       file_line(2), max_row, max(row_weight));
end
if sum(col_weight) ~= sum(row_weight)
  fail('edgeCount', 'the column weights sum to %d edges, the row weights to %d', ...
       sum(col_weight), sum(row_weight));
end

% The lists: one line per bit, then one line per check.
n_lists = n_bits + n_checks;
list_lines = next:n_lines;
if numel(list_lines) < n_lists
  fail('truncated', 'the file ends after %d of the %d list lines (%d bits, %d checks)', ...
       numel(list_lines), n_lists, n_bits, n_checks);
end
if numel(list_lines) > n_lists
  fail('layout', 'line %d: %d lines remain after the %d bit and %d check lists', ...
       file_line(list_lines(n_lists + 1)), numel(list_lines) - n_lists, n_bits, n_checks);
end
if n_lists == 0
  H = sparse(n_checks, n_bits);
  return;
end
first = line_first(next);
entry = values(first:end);
entry_list = line_of_token(first:end) - next + 1;
entry_pos = (first:numel(values))' - line_first(entry_list + next - 1) + 1;
list_weight = [col_weight; row_weight];
list_max = [max_col * ones(n_bits, 1); max_row * ones(n_checks, 1)];
list_range = [n_checks * ones(n_bits, 1); n_bits * ones(n_checks, 1)];
list_count = line_count(list_lines);

% A list of weight 0 is a lone 0 even where the largest weight is 0.
l = find(list_count > max(list_max, 1), 1);
if ~isempty(l)
  fail('listLength', 'line %d: %s lists %d numbers, more than the largest weight %d', ...
       file_line(list_lines(l)), list_name(l), list_count(l), list_max(l));
end
is_index = entry ~= 0;
n_index = accumarray(entry_list, double(is_index), [n_lists 1]);
l = find(n_index ~= list_weight, 1);
if ~isempty(l)
  fail('weight', 'line %d: %s lists %d indices, its weight is %d', ...
       file_line(list_lines(l)), list_name(l), n_index(l), list_weight(l));
end
e = find(is_index & entry_pos > list_weight(entry_list), 1);
if ~isempty(e)
  fail('padding', 'line %d: %s has a 0 before its index %d', ...
       file_line(list_lines(entry_list(e))), list_name(entry_list(e)), entry(e));
end
e = find(is_index & entry > list_range(entry_list), 1);
if ~isempty(e)
  fail('indexRange', 'line %d: %s lists %d, beyond the %d %s', ...
       file_line(list_lines(entry_list(e))), list_name(entry_list(e)), entry(e), ...
       list_range(entry_list(e)), pick(entry_list(e) <= n_bits, 'checks', 'bits'));
end

% Edges as (check, bit) pairs, from the bit lists and from the check lists.
from_bits = is_index & entry_list <= n_bits;
from_checks = is_index & entry_list > n_bits;
H = edges_to_matrix(entry(from_bits), entry_list(from_bits), find(from_bits));
H_rows = edges_to_matrix(entry_list(from_checks) - n_bits, entry(from_checks), find(from_checks));
if ~isequal(H, H_rows)
  [i, j] = find(xor(H, H_rows), 1);
  if H(i, j)
    fail('listMismatch', 'line %d: bit %d lists check %d, but line %d: check %d does not list bit %d', ...
         file_line(list_lines(j)), j, i, file_line(list_lines(n_bits + i)), i, j);
  else
    fail('listMismatch', 'line %d: check %d lists bit %d, but line %d: bit %d does not list check %d', ...
         file_line(list_lines(n_bits + i)), i, j, file_line(list_lines(j)), j, i);
  end
end

  function [weight, next] = weight_group(start, count, kind)
  % The COUNT weights that begin on non-blank line START and fill whole lines.
    if count == 0
      weight = zeros(0, 1);
      next = start;
      return;
    end
    if start > n_lines
      fail('truncated', 'the file ends before the %d %s weights', count, kind);
    end
    reach = cumsum(line_count(start:end));
    last = find(reach >= count, 1);
    if isempty(last)
      fail('truncated', 'the file ends within the %d %s weights', count, kind);
    end
    if reach(last) ~= count
      fail('layout', 'line %d: the %d %s weights end within the line', ...
           file_line(start + last - 1), count, kind);
    end
    weight = values(line_first(start) - 1 + (1:count));
    next = start + last;
  end

  function name = list_name(l)
    if l <= n_bits
      name = sprintf('bit %d', l);
    else
      name = sprintf('check %d', l - n_bits);
    end
  end

  function M = edges_to_matrix(check, bit, where)
  % Sparse 0/1 matrix of the edges; a pair named twice is an error.
    M = sparse(check, bit, 1, n_checks, n_bits);
    if nnz(M) < numel(check)
      [~, order] = sort((bit - 1) * n_checks + check);
      keys = (bit(order) - 1) * n_checks + check(order);
      twice = order(find(diff(keys) == 0, 1) + 1);
      l = entry_list(where(twice));
      fail('repeatedIndex', 'line %d: %s lists %d twice', file_line(list_lines(l)), list_name(l), ...
           entry(where(twice)));
    end
  end

  function fail(reason, varargin)
    error(['alist_read:' reason], ['alist_read: %s: ' varargin{1}], filename, varargin{2:end});
  end
end
