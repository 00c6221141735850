function [plan, encoder] = ber_plan(code, ebno_db, opt)
%BER_PLAN What a sweep's results are a function of, checked and completed.
%   PLAN = BER_PLAN(CODE, EBNO_DB, OPT) takes the code (a struct from
%   VELTRIN_CODE, either form, or a parity-check matrix, which is turned into
%   the lists form), the Eb/N0 points and the options of VELTRIN_BER, and
%   returns the struct that fixes every count of the sweep: the code, its
%   n_bits and n_checks, the points, rate, seed, block_size, frame_errors,
%   max_words, min_fer, codewords and max_iterations, the decoder (a struct
%   of rule, scale, offset, schedule and early_stop: the options of
%   VELTRIN_BER, over the code's default rule from its fields rule, scale and
%   offset, which the plan's code then leaves out; checked as VELTRIN_BATCH
%   checks them, errors veltrin_ber:<reason>), the code's name (code_name:
%   its field name, or '(N, K) code'), the label of its curves ('<code
%   name>, <rule>, <schedule>' unless given), and the counted, punctured and
%   shortened positions (see BER_RATE_MATCHING). The rate defaults to
%   (K - S)/(N - P - S), K = N - rank H over GF(2), S shortened and P
%   punctured bits; the block size to
%   about 2^20/N words (at least one), which depends on N alone because a
%   state file's blocks are counted in it.
%   [PLAN, ENCODER] = BER_PLAN(...) also returns the encoder of GF2_ENCODER
%   the plan prepared (random codewords, or the information positions of
%   'count', 'info' or 'shortened'), [] if none, for BER_CONTEXT.

if (isnumeric(code) || islogical(code)) && ismatrix(code)
  code = veltrin_code(code);
end
[n_checks, n_bits] = code_size(code);
if ~isnumeric(ebno_db) || ~isreal(ebno_db) || isempty(ebno_db) || any(~isfinite(ebno_db(:)))
  error('veltrin_ber:badPoints', ...
        'veltrin_ber: input 2 (ebno_db) must be a non-empty vector of finite Eb/N0 values in dB');
end
plan = struct();
[plan.decoder, rule_label] = decoder_of(code, opt);
code = rmfield(code, intersect(fieldnames(code), {'rule', 'scale', 'offset'}));
plan.code = code;
plan.n_bits = n_bits;
plan.n_checks = n_checks;
plan.ebno_db = double(ebno_db(:)');
% The bits counted, punctured and shortened, and the rate they give.
[plan, encoder] = ber_rate_matching(plan, opt);
if ~(plan.rate > 0)
  rank = round(n_bits * (1 - plan.rate));
  error('veltrin_ber:badRate', ['veltrin_ber: the code has rate %g (N = %d, rank %d); noise for Eb/N0 needs a ' ...
                                'rate above 0, give ''rate''%s'], plan.rate, n_bits, rank, ...
        transpose_hint(n_checks, n_bits, rank));
end
plan.seed = double(opt.seed);
if isempty(opt.block_size)
  plan.block_size = max(1, round(2^20 / max(n_bits, 1)));
else
  plan.block_size = double(opt.block_size);
end
plan.frame_errors = double(opt.frame_errors);
plan.max_words = double(opt.max_words);
plan.min_fer = double(opt.min_fer);
plan.codewords = lower(opt.codewords);
plan.max_iterations = double(opt.max_iterations);
if ~plan.decoder.early_stop && isinf(plan.max_iterations)
  error('veltrin_ber:endlessRun', ['veltrin_ber: ''max_iterations'' is Inf and ''early_stop'' is false: the ' ...
                                   'words would never stop; give a finite limit']);
end
% What the curves are called; not part of the counts.
plan.code_name = code_name(code, plan);
plan.label = opt.label;
if isempty(plan.label)
  plan.label = sprintf('%s, %s', plan.code_name, rule_label);
end
end

function [decoder, label] = decoder_of(code, opt)
% The decoder of the sweep and its name: the options given, over the code's
% default rule (whose scale or offset apply only when no rule is given).
given = struct();
if isempty(opt.rule)
  for name = {'rule', 'scale', 'offset'}
    if isfield(code, name{1})
      given.(name{1}) = code.(name{1});
    end
  end
end
for name = {'rule', 'scale', 'offset', 'schedule', 'early_stop'}
  if ~isempty(opt.(name{1}))
    given.(name{1}) = opt.(name{1});
  end
end
decoder = decoder_settings('veltrin_ber', given);
label = decoder.label;
decoder = rmfield(decoder, 'label');
end

function name = code_name(code, plan)
% The code's name (field name, as VELTRIN_CODE and ALIST_READ give it), else
% its length and dimension.
if isfield(code, 'name') && ischar(code.name) && ~isempty(code.name)
  name = code.name;
else
  name = sprintf('(%d, %d) code', plan.n_bits, round(plan.n_bits * plan.rate));
end
end

function [n_checks, n_bits] = code_size(code)
% The code's dimensions, after checking the fields the sweep reads.
if ~isstruct(code) || ~isscalar(code) || ~isfield(code, 'form') || ~ischar(code.form)
  error('veltrin_ber:badCode', ...
        'veltrin_ber: input 1 (code) must be a struct from veltrin_code (or a parity-check matrix)');
end
switch code.form
  case 'lists'
    need = {'check_lists', 'check_degree', 'check_pad', 'bit_lists', 'bit_degree', 'bit_pad', 'num_checks', ...
            'num_bits'};
  case 'matrix'
    need = {'H'};
  otherwise
    error('veltrin_ber:badCode', 'veltrin_ber: input 1 (code) has form ''%s''; it must be ''lists'' or ''matrix''', ...
          code.form);
end
missing = need(~isfield(code, need));
if ~isempty(missing)
  error('veltrin_ber:badCode', 'veltrin_ber: input 1 (code) of form %s lacks the field %s', code.form, missing{1});
end
if strcmp(code.form, 'lists')
  n_checks = fix(double(code.num_checks(1)));
  n_bits = fix(double(code.num_bits(1)));
else
  [n_checks, n_bits] = size(code.H);
end
if ~(n_bits >= 1)
  error('veltrin_ber:badCode', 'veltrin_ber: input 1 (code) has no bits');
end
end
