function code = veltrin_code(H, varargin)
%VELTRIN_CODE The code input of VELTRIN_BATCH from a parity-check matrix.
%   CODE = VELTRIN_CODE(H) gives the lists form of the M x N parity-check
%   matrix H (full or sparse, double, logical or integer, entries 0 and 1
%   only): a struct with FORM = 'lists' and the fields of VELTRIN_LISTS
%   (check_lists, check_degree, check_pad, bit_lists, bit_degree, bit_pad,
%   num_checks, num_bits), padded with -1. VELTRIN_BATCH then decodes as
%   VELTRIN_NEW does (check-node messages up to 2000).
%
%   CODE = VELTRIN_CODE(H, 'matrix') gives the matrix form: FORM = 'matrix'
%   and field H, kept as it is when double or logical (a sparse H stays
%   sparse) and made double when of an integer class. Any real values are
%   kept (a cell is an edge where it is 1). VELTRIN_BATCH then decodes as
%   VELTRIN does (check-node messages up to 100). VELTRIN_CODE(H, 'lists') is
%   VELTRIN_CODE(H).
%
%   CODE = VELTRIN_CODE(H, 'name', NAME) or VELTRIN_CODE(H, FORM, 'name',
%   NAME) also sets field name (text): what VELTRIN_BER's plots, tables
%   and default labels call the code, e.g. the name ALIST_READ gives. The
%   decoders ignore it, and a sweep's state does not depend on it.
%
%   CODE = VELTRIN_CODE(H, [FORM], 'rule', R, ...) also gives the code a
%   default rule for VELTRIN_BATCH and VELTRIN_BER (their own 'rule' option
%   overrides it): field RULE ('sum-product', 'min-sum', 'normalized-min-sum'
%   or 'offset-min-sum') and, with 'scale', A (normalized-min-sum, in (0, 1])
%   or 'offset', B (offset-min-sum, finite, >= 0), field SCALE or OFFSET. See
%   VELTRIN_BATCH for what each rule computes.
%
%   Errors: veltrin_code:usage (wrong inputs: an option other than 'name',
%   'rule', 'scale' and 'offset', one without its value, a name that is not
%   text), veltrin_code:form (a
%   form other than 'lists' or 'matrix'), veltrin_code:unknownRule,
%   veltrin_code:badScale, veltrin_code:badOffset,
%   veltrin_code:optionNotApplicable (as for VELTRIN_BATCH),
%   veltrin_code:notBinary (the lists
%   form of a matrix that is not 0/1), veltrin_code:notMatrix (the matrix
%   form of something other than a real 2-D numeric or logical matrix).
%
%   Example:
%      H = [1 1 1 0 0 0; 0 0 1 1 1 0; 1 0 0 0 1 1; 0 1 0 1 0 1];
%      llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9; -1 -1 -1 -1 -1 -1].';   % two words, one per column
%      [bits, iterations] = veltrin_batch(veltrin_code(H), llr, 50)
%      [bits, iterations] = veltrin_batch(veltrin_code(sparse(H), 'matrix'), llr, 50)
%      nms = veltrin_code(H, 'rule', 'normalized-min-sum', 'scale', 0.8);
%      [bits, iterations] = veltrin_batch(nms, llr, 50)   % normalized min-sum
%      [H, name] = alist_read('MACKAY_504_1008.alist');
%      code = veltrin_code(H, 'name', name);
%
%   See also VELTRIN_BATCH, VELTRIN_LISTS, ALIST_READ, LDPC_REGULAR.

if nargin < 1
  error('veltrin_code:usage', 'usage: code = veltrin_code(H [, form] [, name, value ...])');
end
args = varargin;
for k = 1:numel(args)
  if isa(args{k}, 'string') && isscalar(args{k})
    args{k} = char(args{k});
  end
end
form = 'lists';
if mod(numel(args), 2) == 1
  form = args{1};
  args = args(2:end);
end
if ~ischar(form) || ~any(strcmpi(form, {'lists', 'matrix'}))
  error('veltrin_code:form', 'veltrin_code: FORM must be ''lists'' or ''matrix''');
end
name = '';
given = struct();
for k = 1:2:numel(args)
  if ~ischar(args{k}) || ~any(strcmpi(args{k}, {'name', 'rule', 'scale', 'offset'}))
    error('veltrin_code:usage', 'veltrin_code: after H and FORM come only ''name'', ''rule'', ''scale'' and ''offset''');
  end
  if strcmpi(args{k}, 'name')
    name = args{k + 1};
    if ~ischar(name) || ~(isrow(name) || isempty(name))
      error('veltrin_code:usage', 'veltrin_code: ''name'' takes a text (the code''s name)');
    end
  else
    given.(lower(args{k})) = args{k + 1};
  end
end
rule = decoder_settings('veltrin_code', given);

if strcmpi(form, 'matrix')
  if ~(isnumeric(H) || islogical(H)) || ~isreal(H) || ndims(H) ~= 2
    error('veltrin_code:notMatrix', 'veltrin_code: H must be a real 2-D numeric or logical matrix');
  end
  if ~isa(H, 'double') && ~islogical(H)
    H = double(H);
  end
  code = struct('form', 'matrix', 'H', H);
  code = with_rule(add_name(code, name), given, rule);
  return;
end

try
  lists = veltrin_lists(H);
catch err
  if strcmp(err.identifier, 'veltrin_lists:notBinary')
    error('veltrin_code:notBinary', 'veltrin_code: the lists form needs H of entries 0 and 1 only');
  end
  rethrow(err);
end
code = struct('form', 'lists');
for field = fieldnames(lists)'
  code.(field{1}) = lists.(field{1});
end
code = with_rule(add_name(code, name), given, rule);
end

function code = with_rule(code, given, rule)
% The code with the default rule's fields, when one was given.
if isfield(given, 'rule')
  code.rule = rule.rule;
end
for name = {'scale', 'offset'}
  if isfield(given, name{1})
    code.(name{1}) = rule.(name{1});
  end
end
end

function code = add_name(code, name)
% The code with field name, when a name was given.
if ~isempty(name)
  code.name = name;
end
end

%!test
%! % The lists form holds veltrin_lists' fields; the matrix form keeps H's
%! % storage and class (integers become double).
%! H = [1 1 0 1; 0 1 1 0];
%! L = veltrin_lists(H);
%! for Hx = {H, logical(H), sparse(H), uint8(H), sparse(logical(H))}
%!   c = veltrin_code(Hx{1});
%!   assert(c.form, 'lists');
%!   assert(rmfield(c, 'form'), L);
%!   assert(fieldnames(c)', [{'form'}, fieldnames(L)']);
%! end
%! c = veltrin_code(sparse(H), 'matrix');
%! assert(c.form, 'matrix');
%! assert(issparse(c.H) && isa(c.H, 'double') && isequal(c.H, sparse(H)));
%! c = veltrin_code(logical(H), 'MATRIX');
%! assert(islogical(c.H) && ~issparse(c.H));
%! c = veltrin_code(int8(H), 'matrix');
%! assert(isa(c.H, 'double') && isequal(c.H, H));
%! c = veltrin_code([1 2; 0.5 1], 'matrix');   % any values: the module decides what is an edge
%! assert(c.H, [1 2; 0.5 1]);
%! assert(veltrin_code(H, 'lists'), veltrin_code(H));
%!test
%! % Both forms decode as the one-word modules they stand for.
%! if exist('veltrin_batch') ~= 3
%!   printf('skipped: veltrin_batch is not built\n');
%!   return;
%! end
%! H = ldpc_regular(96, 3, 6, 5);
%! llr = 2.6 * veltrin_randn(7, 96, 4) - 3;   % some words converge, some reach the limit
%! [bits, it] = veltrin_batch(veltrin_code(H), llr, 20);
%! [mbits, mit] = veltrin_batch(veltrin_code(sparse(H), 'matrix'), llr, 20);
%! [~, args] = veltrin_lists(H);
%! for k = 1:4
%!   [b, i] = veltrin_new(20, llr(:, k)', args{:});
%!   assert(bits(:, k)', b);
%!   assert(it(k), i);
%!   [b, i] = veltrin(0, full(H), 20, repmat(llr(:, k)', rows(H), 1), llr(:, k)');
%!   assert(mbits(:, k)', b);
%!   assert(mit(k), i);
%! end
%!test
%! % The name rides along in either form; the decoder ignores it.
%! H = [1 1 0 1; 0 1 1 0];
%! c = veltrin_code(H, 'name', 'tiny');
%! assert(c.name, 'tiny');
%! assert(rmfield(c, 'name'), veltrin_code(H));
%! c = veltrin_code(H, 'matrix', 'Name', "tiny");
%! assert(c.name, 'tiny');
%! assert(rmfield(c, 'name'), veltrin_code(H, 'matrix'));
%!test
%! % A default rule: its fields, and VELTRIN_BATCH decoding with it as with the option.
%! H = ldpc_regular(96, 3, 6, 5);
%! c = veltrin_code(H, 'rule', 'Normalized-Min-Sum', 'scale', 0.625);
%! assert({c.rule, c.scale}, {'normalized-min-sum', 0.625});
%! c2 = veltrin_code(H, 'matrix', 'rule', 'offset-min-sum', 'offset', 1, 'name', 'x');
%! assert({c2.form, c2.rule, c2.offset, c2.name}, {'matrix', 'offset-min-sum', 1, 'x'});
%! assert(~isfield(veltrin_code(H), 'rule'));
%! if exist('veltrin_batch') == 3
%!   llr = 2.6 * veltrin_randn(7, 96, 4) - 3;
%!   [b1, i1, t1] = veltrin_batch(c, llr, 20);
%!   [b2, i2, t2] = veltrin_batch(veltrin_code(H), llr, 20, 'rule', 'normalized-min-sum', 'scale', 0.625);
%!   assert({b1, i1, t1}, {b2, i2, t2});
%!   [~, ~, t3] = veltrin_batch(c, llr, 20, 'rule', 'min-sum');   % the option overrides the code's rule
%!   [~, ~, t4] = veltrin_batch(veltrin_code(H), llr, 20, 'rule', 'min-sum');
%!   assert(t3, t4);
%! end
%!error id=veltrin_code:usage veltrin_code(eye(2), 'lists', 'schedule', 'layered')
%!error id=veltrin_code:unknownRule veltrin_code(eye(2), 'rule', 'minsum')
%!error id=veltrin_code:badScale veltrin_code(eye(2), 'rule', 'normalized-min-sum', 'scale', 0)
%!error id=veltrin_code:badOffset veltrin_code(eye(2), 'rule', 'offset-min-sum', 'offset', -1)
%!error id=veltrin_code:optionNotApplicable veltrin_code(eye(2), 'rule', 'min-sum', 'scale', 0.5)
%!error id=veltrin_code:usage veltrin_code()
%!error id=veltrin_code:usage veltrin_code(eye(2), 'lists', 'label', 'x')
%!error id=veltrin_code:usage veltrin_code(eye(2), 'name', 3)
%!error id=veltrin_code:form veltrin_code(eye(2), 'rows')
%!error id=veltrin_code:form veltrin_code(eye(2), 2)
%!error id=veltrin_code:notBinary veltrin_code([1 2; 0 1])
%!error id=veltrin_code:notMatrix veltrin_code({1}, 'matrix')
%!error id=veltrin_code:notMatrix veltrin_code([1i 1], 'matrix')
%!error id=veltrin_code:notMatrix veltrin_code(ones(2, 2, 2), 'matrix')
