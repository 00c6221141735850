function opt = ber_options(caller, args, table)
%BER_OPTIONS Name/value options of the sweep functions, checked against one table.
%   OPT = BER_OPTIONS(CALLER, ARGS, TABLE) reads the cell ARGS of name/value
%   pairs into the struct OPT. TABLE is an n x 3 cell, one row per option:
%   its name, its default and a check (a function handle that is true for a
%   valid value, applied to given values only) followed, in column 4, by the
%   words that say what a valid value is. Names are case-insensitive; MATLAB
%   string scalars are taken as char. A bad name or value raises
%   CALLER:badOption naming the option.

if mod(numel(args), 2) ~= 0
  error([caller ':badOption'], '%s: options come as name/value pairs (got %d arguments after the inputs)', ...
        caller, numel(args));
end
opt = struct();
for r = 1:size(table, 1)
  opt.(table{r, 1}) = table{r, 2};
end
for a = 1:2:numel(args)
  name = as_char(args{a});
  row = [];
  if ischar(name)
    row = find(strcmpi(table(:, 1), name), 1);
  end
  if isempty(row)
    error([caller ':badOption'], '%s: unknown option ''%s''; the options are: %s', caller, ...
          text_of(name), strjoin(table(:, 1)', ', '));
  end
  value = as_char(args{a + 1});
  check = table{row, 3};
  if ~check(value)
    error([caller ':badOption'], '%s: option ''%s'' must be %s', caller, table{row, 1}, table{row, 4});
  end
  opt.(table{row, 1}) = value;
end
end

function x = as_char(x)
% A MATLAB string scalar as char; anything else unchanged.
if isa(x, 'string') && isscalar(x)
  x = char(x);
end
end

function s = text_of(x)
% A short printable form of an option name that may be anything.
if ischar(x)
  s = x;
elseif isnumeric(x) && isscalar(x)
  s = num2str(x);
else
  s = ['<' class(x) '>'];
end
end
