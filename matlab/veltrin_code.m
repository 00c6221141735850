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
%   Errors: veltrin_code:usage (wrong number of inputs), veltrin_code:form (a
%   form other than 'lists' or 'matrix'), veltrin_code:notBinary (the lists
%   form of a matrix that is not 0/1), veltrin_code:notMatrix (the matrix
%   form of something other than a real 2-D numeric or logical matrix).
%
%   Example:
%      H = [1 1 1 0 0 0; 0 0 1 1 1 0; 1 0 0 0 1 1; 0 1 0 1 0 1];
%      llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9; -1 -1 -1 -1 -1 -1].';   % two words, one per column
%      [bits, iterations] = veltrin_batch(veltrin_code(H), llr, 50)
%      [bits, iterations] = veltrin_batch(veltrin_code(sparse(H), 'matrix'), llr, 50)
%      [H, name] = alist_read('MACKAY_504_1008.alist');
%      code = veltrin_code(H, 'name', name);
%
%   See also VELTRIN_BATCH, VELTRIN_LISTS, ALIST_READ, LDPC_REGULAR.

if nargin < 1 || nargin > 4
  error('veltrin_code:usage', 'usage: code = veltrin_code(H) or veltrin_code(H, ''matrix''), then ''name'', NAME');
end
form = 'lists';
if mod(numel(varargin), 2) == 1
  form = varargin{1};
end
name = '';
named = varargin(1 + mod(numel(varargin), 2):end);
if ~isempty(named)
  name = named{2};
  if isa(name, 'string') && isscalar(name)
    name = char(name);
  end
  if ~(ischar(named{1}) || isa(named{1}, 'string')) || ~strcmpi(named{1}, 'name') || ~ischar(name) || ...
     ~(isrow(name) || isempty(name))
    error('veltrin_code:usage', 'veltrin_code: after H and FORM comes only ''name'' with a text (the code''s name)');
  end
end
if isa(form, 'string') && isscalar(form)
  form = char(form);
end
if ~ischar(form) || ~any(strcmpi(form, {'lists', 'matrix'}))
  error('veltrin_code:form', 'veltrin_code: FORM must be ''lists'' or ''matrix''');
end

if strcmpi(form, 'matrix')
  if ~(isnumeric(H) || islogical(H)) || ~isreal(H) || ndims(H) ~= 2
    error('veltrin_code:notMatrix', 'veltrin_code: H must be a real 2-D numeric or logical matrix');
  end
  if ~isa(H, 'double') && ~islogical(H)
    H = double(H);
  end
  code = struct('form', 'matrix', 'H', H);
  code = add_name(code, name);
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
code = add_name(code, name);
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
%!error id=veltrin_code:usage veltrin_code()
%!error id=veltrin_code:usage veltrin_code(eye(2), 'lists', 'label', 'x')
%!error id=veltrin_code:usage veltrin_code(eye(2), 'name', 3)
%!error id=veltrin_code:form veltrin_code(eye(2), 'rows')
%!error id=veltrin_code:form veltrin_code(eye(2), 2)
%!error id=veltrin_code:notBinary veltrin_code([1 2; 0 1])
%!error id=veltrin_code:notMatrix veltrin_code({1}, 'matrix')
%!error id=veltrin_code:notMatrix veltrin_code([1i 1], 'matrix')
%!error id=veltrin_code:notMatrix veltrin_code(ones(2, 2, 2), 'matrix')
