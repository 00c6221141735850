function wrong = ber_wrong(ctx, bits, first)
%BER_WRONG The wrong bits of each decided word of a sweep among the positions it counts.
%   WRONG = BER_WRONG(CTX, BITS, FIRST) gives, per column of the decisions
%   BITS (n_bits x count) of words FIRST, FIRST + 1, ... of the sweep CTX,
%   how many of the positions plan.counted (all when empty) differ from the
%   word sent: the all-zero word, or the random codeword of the word, which
%   VELTRIN_ENCODE makes again from (seed, word) and compares in one call
%   without handing the codewords to the host.

plan = ctx.plan;
if strcmp(plan.codewords, 'random')
  if isempty(plan.counted) && plan.n_counted > 0
    wrong = veltrin_encode(ctx.encoder, first, columns(bits), plan.seed, 'compare', bits);
  else
    wrong = veltrin_encode(ctx.encoder, first, columns(bits), plan.seed, 'compare', bits, 'positions', plan.counted);
  end
elseif isempty(plan.counted) && plan.n_counted > 0
  wrong = sum(bits, 1);   % the all-zero word: every 1 is a wrong bit
else
  wrong = sum(bits(plan.counted, :), 1);
end
end
