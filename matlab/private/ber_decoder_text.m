function s = ber_decoder_text(d)
%BER_DECODER_TEXT A decoder of a sweep in words, for messages: rule, its parameter, schedule, stop.
%   S = BER_DECODER_TEXT(D), e.g. 'rule normalized-min-sum (scale 0.75),
%   schedule layered, early stop on', for the decoder struct D of a plan.

s = ['rule ' d.rule];
if strcmp(d.rule, 'normalized-min-sum')
  s = sprintf('%s (scale %g)', s, d.scale);
elseif strcmp(d.rule, 'offset-min-sum')
  s = sprintf('%s (offset %g)', s, d.offset);
end
s = sprintf('%s, schedule %s, early stop %s', s, d.schedule, pick(d.early_stop, 'on', 'off'));
end
