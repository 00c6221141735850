function [text, ok] = text_value(x)
%TEXT_VALUE The text of a char row vector or a string scalar, for any argument that takes text.
%   [TEXT, OK] = TEXT_VALUE(X) gives TEXT as a char row and OK true when X
%   is a char row vector (or '') or a MATLAB string scalar ("x"); otherwise
%   TEXT is '' and OK false. Octave has no string class, so there only char
%   passes.
ok = true;
if ischar(x) && (isrow(x) || isempty(x))
  text = reshape(x, 1, []);
elseif isa(x, 'string') && isscalar(x)
  text = char(x);
else
  text = '';
  ok = false;
end
end
