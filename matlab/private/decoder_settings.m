function d = decoder_settings(caller, given)
%DECODER_SETTINGS The decoder options of a call, checked, with their defaults.
%   D = DECODER_SETTINGS(CALLER, GIVEN) checks the fields of the struct GIVEN
%   that name decoder options of VELTRIN_BATCH (rule, scale, offset,
%   schedule, early_stop; any subset, names in lower case) and returns all
%   five in D, the missing ones at their defaults ('sum-product', 0.75, 0.5,
%   'flooding', true), the texts in lower case. D.label names the decoder in
%   a few words, e.g. 'normalized min-sum 0.75, layered'. The errors are
%   VELTRIN_BATCH's, under CALLER: unknownRule, badScale, badOffset,
%   unknownSchedule, badEarlyStop, optionNotApplicable (a scale given with
%   another rule than 'normalized-min-sum', an offset with another than
%   'offset-min-sum'); the message names the option.

rules = {'sum-product', 'min-sum', 'normalized-min-sum', 'offset-min-sum'};
d = struct('rule', 'sum-product', 'scale', 0.75, 'offset', 0.5, 'schedule', 'flooding', 'early_stop', true);
if isfield(given, 'rule')
  d.rule = one_of(caller, 'rule', given.rule, rules, 'unknownRule');
end
if isfield(given, 'scale')
  a = given.scale;
  if ~(isnumeric(a) && isreal(a) && isscalar(a) && a > 0 && a <= 1)
    error([caller ':badScale'], '%s: option ''scale'' must be a real number in (0, 1]', caller);
  end
  d.scale = double(a);
end
if isfield(given, 'offset')
  b = given.offset;
  if ~(isnumeric(b) && isreal(b) && isscalar(b) && b >= 0 && isfinite(b))
    error([caller ':badOffset'], '%s: option ''offset'' must be a finite real number, 0 or more', caller);
  end
  d.offset = double(b) + 0;
end
if isfield(given, 'schedule')
  d.schedule = one_of(caller, 'schedule', given.schedule, {'flooding', 'layered'}, 'unknownSchedule');
end
if isfield(given, 'early_stop')
  if ~(islogical(given.early_stop) && isscalar(given.early_stop))
    error([caller ':badEarlyStop'], '%s: option ''early_stop'' must be a logical scalar (true or false)', caller);
  end
  d.early_stop = given.early_stop;
end
fits = {'scale', 'normalized-min-sum'; 'offset', 'offset-min-sum'};
for k = 1:rows(fits)
  if isfield(given, fits{k, 1}) && ~strcmp(d.rule, fits{k, 2})
    error([caller ':optionNotApplicable'], '%s: option ''%s'' applies to rule ''%s'' only; the rule is ''%s''', ...
          caller, fits{k, 1}, fits{k, 2}, d.rule);
  end
end
d.label = strrep(d.rule, '-min-sum', ' min-sum');
if strcmp(d.rule, 'normalized-min-sum')
  d.label = sprintf('%s %g', d.label, d.scale);
elseif strcmp(d.rule, 'offset-min-sum')
  d.label = sprintf('%s %g', d.label, d.offset);
end
d.label = [d.label ', ' d.schedule];
if ~d.early_stop
  d.label = [d.label ', fixed iterations'];
end
end

function word = one_of(caller, name, value, words, reason)
% The word of WORDS that VALUE is (text in any case), or the error REASON.
if isa(value, 'string') && isscalar(value)
  value = char(value);
end
k = [];
if ischar(value) && rows(value) <= 1
  k = find(strcmpi(words, value), 1);
end
if isempty(k)
  error([caller ':' reason], '%s: option ''%s'' must be %s', caller, name, ...
        [strjoin(strcat('''', words(1:end - 1), ''''), ', ') ' or ''' words{end} '''']);
end
word = words{k};
end
