function d = ber_code_digest(code)
%BER_CODE_DIGEST A short fingerprint of a code struct, to recognise the same code again.
%   D = BER_CODE_DIGEST(CODE) is a row of whole numbers from every field of
%   CODE but its name (the field's name, class, size and the bytes of its
%   values as doubles; a sparse matrix by its nonzeros): their count, sum
%   and two weighted sums modulo the prime 65521 over the 16-bit words. All
%   of it is exact in doubles, so the same code gives the same digest in
%   every host and on every run, and a saved sweep keeps a few numbers
%   instead of the whole code.

% The name does not change a count: a renamed code is the same code.
names = sort(setdiff(fieldnames(code), {'name'}));
d = zeros(1, 0);
for k = 1:numel(names)
  x = code.(names{k});
  shape = size(x);
  if issparse(x)
    [i, j, v] = find(x);
    x = [i; j; double(v)];
  end
  if ischar(x) || islogical(x) || isinteger(x)
    kind = class(x);
    x = double(x);
  else
    kind = class(x);
  end
  words = double(typecast(reshape(double(full(x)), 1, []), 'uint16'));
  n = numel(words);
  position = 0:n - 1;
  first = mod(position * 40503 + 1, 65521) + 1;
  second = mod(position * 7919 + 17, 65519) + 1;
  d = [d, double(names{k}), double(kind), shape, n, sum(words), mod(sum(mod(words .* first, 65521)), 65521), ...
       mod(sum(mod(words .* second, 65521)), 65521)]; %#ok<AGROW>
end
end
