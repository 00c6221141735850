function args = ber_decoder_options(plan)
%BER_DECODER_OPTIONS The name/value options that make VELTRIN_BATCH decode as a sweep's plan says.
%   ARGS = BER_DECODER_OPTIONS(PLAN) is a cell of VELTRIN_BATCH options for
%   the plan's decoder: empty for the default one (so that stand-in decoders
%   of the tests need not know the options), else 'rule' with its 'scale'
%   or 'offset', 'schedule' and 'early_stop'.

d = ber_decoder_of(plan);
args = {};
if strcmp(d.rule, 'sum-product') && strcmp(d.schedule, 'flooding') && d.early_stop
  return;
end
args = {'rule', d.rule};
if strcmp(d.rule, 'normalized-min-sum')
  args = [args, {'scale', d.scale}];
elseif strcmp(d.rule, 'offset-min-sum')
  args = [args, {'offset', d.offset}];
end
args = [args, {'schedule', d.schedule, 'early_stop', d.early_stop}];
end
