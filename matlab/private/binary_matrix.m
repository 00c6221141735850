function H = binary_matrix(H, caller)
%BINARY_MATRIX Checks that H is a 2-D matrix of zeros and ones; returns it as double.
%   H = BINARY_MATRIX(H, CALLER) accepts a full double, single, integer or
%   logical matrix, or a sparse one, whose every entry is 0 or 1, and returns
%   it as double of the same sparsity. Anything else raises CALLER:notBinary,
%   naming the first offending entry (1-based check, bit).

if ~(isnumeric(H) || islogical(H)) || ndims(H) ~= 2
  error([caller ':notBinary'], '%s: H must be a 2-D numeric or logical matrix', caller);
end
if ~isreal(H)
  error([caller ':notBinary'], '%s: H must be real', caller);
end
if issparse(H)
  [i, j, v] = find(H);
  bad = find(v ~= 1, 1);
  if ~isempty(bad)
    i = i(bad);
    j = j(bad);
    v = v(bad);
  end
else
  bad = find(~(H == 0 | H == 1), 1);
  if ~isempty(bad)
    [i, j] = ind2sub(size(H), bad);
    v = H(bad);
  end
end
if ~isempty(bad)
  error([caller ':notBinary'], ...
        '%s: H must hold only 0 and 1; entry (%d, %d) is %g', caller, i, j, double(v));
end
if ~isa(H, 'double')
  H = double(H);
end
end
