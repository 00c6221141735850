function [plan, enc] = ber_rate_matching(plan, opt)
%BER_RATE_MATCHING The bits a sweep counts, punctures and shortens, checked, and the rate of its noise.
%   PLAN = BER_RATE_MATCHING(PLAN, OPT) takes the plan of VELTRIN_BER (with
%   code and n_bits) and its options, and adds
%     count           'all' or 'info', the bits the error counts cover
%     info_positions  the information positions (1-based, ascending): the
%                     option 'info_positions', else GF2_ENCODER's info_bits
%                     when 'count' is 'info' or bits are shortened, else []
%     punctured       positions never sent: LLR 0 into the decoder
%     shortened       information positions fixed at 0 and known to the
%                     receiver: LLR -Inf into the decoder
%     counted         the positions counted, ascending: every position
%                     ('all') or the information positions ('info'), less
%                     the shortened ones; [] stands for all N positions
%     n_counted       how many positions that is, per word
%   and the rate of the noise formula: OPT.rate when given, else
%   (K - S) / (N - P - S) with K = N - rank H over GF(2), S shortened and P
%   punctured positions: the information bits a word carries over the bits
%   actually sent.
%
%   [PLAN, ENC] = BER_RATE_MATCHING(PLAN, OPT) also returns the encoder of
%   GF2_ENCODER where one was needed ([] otherwise): for random codewords
%   (OPT.codewords), or for the information positions when 'info_positions'
%   is not given. It is prepared once, and its rank gives the rate, so that
%   no rank of H is computed apart from it.
%
%   Errors veltrin_ber:badPositions (an option that is not a vector of whole
%   positions from 1 to N, or repeats one), veltrin_ber:overlap (a position
%   both punctured and shortened), veltrin_ber:shortenedNotInfo (a shortened
%   position that is not an information position), each naming the option.

n = plan.n_bits;
punctured = positions(opt.punctured, n, 'punctured');
shortened = positions(opt.shortened, n, 'shortened');
both = intersect(punctured, shortened);
if ~isempty(both)
  error('veltrin_ber:overlap', ['veltrin_ber: position %d is in option ''punctured'' and in option ' ...
                                '''shortened''; a bit is either never sent or known to be 0'], both(1));
end
plan.count = lower(opt.count);
info = [];
enc = [];
given = ~isempty(opt.info_positions);
if given
  info = positions(opt.info_positions, n, 'info_positions');
end
if strcmpi(opt.codewords, 'random') || (~given && (strcmp(plan.count, 'info') || ~isempty(shortened)))
  enc = ber_code_encoder(plan.code);
end
if ~given && (strcmp(plan.count, 'info') || ~isempty(shortened))
  info = enc.info_bits;
end
outside = shortened(~ismember(shortened, info));
if ~isempty(outside)
  error('veltrin_ber:shortenedNotInfo', ['veltrin_ber: option ''shortened'' holds position %d, which is not an ' ...
                                         'information position (option ''info_positions'' or the encoder''s)'], ...
        outside(1));
end
plan.info_positions = info;
plan.punctured = punctured;
plan.shortened = shortened;
if strcmp(plan.count, 'info')
  plan.counted = setdiff(info, shortened);
elseif isempty(shortened)
  plan.counted = [];
else
  plan.counted = setdiff(1:n, shortened);
end
plan.n_counted = n;
if ~isempty(plan.counted) || strcmp(plan.count, 'info')
  plan.n_counted = numel(plan.counted);
end
if isempty(opt.rate)
  if isempty(enc)
    k = n - gf2_rank(ber_code_matrix(plan.code));
  else
    k = n - enc.rank;
  end
  plan.rate = (k - numel(shortened)) / (n - numel(punctured) - numel(shortened));
else
  plan.rate = double(opt.rate);
end
end

function p = positions(x, n, name)
% The positions given for option NAME as an ascending row, checked against N.
p = double(x(:)');
if ~isnumeric(x) || ~isreal(x) || any(p ~= fix(p)) || any(p < 1 | p > n)
  error('veltrin_ber:badPositions', 'veltrin_ber: option ''%s'' must hold whole positions from 1 to N = %d', ...
        name, n);
end
p = sort(p);
if any(diff(p) == 0)
  error('veltrin_ber:badPositions', 'veltrin_ber: option ''%s'' holds position %d twice', name, ...
        p(find(diff(p) == 0, 1)));
end
end
