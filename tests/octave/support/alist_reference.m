function H = alist_reference(filename)
%ALIST_REFERENCE Plain line-by-line alist reader, to check ALIST_READ against.
%   H = ALIST_REFERENCE(FILENAME) skips # comment lines and builds the sparse
%   M x N matrix from the bit lists alone (zeros dropped). It checks nothing.

fid = fopen(filename, 'r');
lines = {};
while true
  l = fgetl(fid);
  if ~ischar(l)
    break;
  end
  if ~isempty(regexp(l, '^\s*#', 'once')) || isempty(strtrim(l))
    continue;
  end
  lines{end + 1} = l; %#ok<AGROW>
end
fclose(fid);
nm = sscanf(lines{1}, '%d');
n_bits = nm(1);
n_checks = nm(2);
rows = cell(n_bits, 1);
cols = cell(n_bits, 1);
for j = 1:n_bits
  checks = sscanf(lines{4 + j}, '%d');
  rows{j} = checks(checks ~= 0);
  cols{j} = j * ones(numel(rows{j}), 1);
end
rows = vertcat(rows{:}, zeros(0, 1));
cols = vertcat(cols{:}, zeros(0, 1));
H = sparse(rows, cols, 1, n_checks, n_bits);
end
