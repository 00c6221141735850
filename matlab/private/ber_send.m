function llr = ber_send(ctx, first, count, ebno)
%BER_SEND The LLRs into the decoder of words FIRST ... FIRST + COUNT - 1 of a sweep at Eb/N0 EBNO.
%   LLR = BER_SEND(CTX, FIRST, COUNT, EBNO) sends the words of a block of
%   the sweep CTX (see BER_CONTEXT) over the channel: the all-zero word, or
%   with random codewords the codewords of the encoder's random messages,
%   which the channel module draws, encodes and sends in one call. Word w's
%   noise is that of VELTRIN_AWGN(N, w, 1, EBNO, RATE, SEED) either way.
%   Rate matching then sets the LLRs of the punctured positions to 0
%   (nothing received) and those of the shortened positions to -Inf:
%   certainly 0, the most certain value there is, which the decoders take
%   as it is (a check message is finite, so a shortened bit's total and its
%   messages out stay -Inf, and it is decided 0 at every iteration).

plan = ctx.plan;
if strcmp(plan.codewords, 'random')
  llr = ctx.channel(plan.n_bits, first, count, ebno, plan.rate, plan.seed, ctx.encoder);
else
  llr = ctx.channel(plan.n_bits, first, count, ebno, plan.rate, plan.seed);
end
if ~isempty(plan.punctured)
  llr(plan.punctured, :) = 0;
end
if ~isempty(plan.shortened)
  llr(plan.shortened, :) = -Inf;
end
end
