function sz = array_size(dims)
%ARRAY_SIZE Size vector from the size arguments of a random-number call.
%   SZ = ARRAY_SIZE(DIMS), with DIMS the cell of size arguments: none gives
%   [1 1], one scalar K gives [K K], otherwise their values in order.
if isempty(dims)
  sz = [1 1];
else
  sz = [dims{:}];
end
if isscalar(sz)
  sz = [sz sz];
end
end
