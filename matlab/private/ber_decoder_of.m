function d = ber_decoder_of(plan)
%BER_DECODER_OF The decoder of a sweep's plan: its rule, scale, offset, schedule and early stop.
%   D = BER_DECODER_OF(PLAN) is PLAN.decoder, or the default decoder
%   (sum-product, flooding, with the early stop) for a plan made before
%   sweeps recorded their decoder.

if isfield(plan, 'decoder')
  d = plan.decoder;
else
  d = rmfield(decoder_settings('veltrin_ber', struct()), 'label');
end
end
