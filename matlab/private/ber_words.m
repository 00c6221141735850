function words = ber_words(ctx, first, count, ebno)
%BER_WORDS The words FIRST ... FIRST + COUNT - 1 of a sweep at Eb/N0 EBNO, as VELTRIN_BATCH sends and counts them.
%   WORDS = BER_WORDS(CTX, FIRST, COUNT, EBNO) describes the words of a
%   block of the sweep CTX (see BER_CONTEXT) for the words form of
%   VELTRIN_BATCH, which makes each word's LLRs on the thread that decodes
%   it and returns its wrong bits: the same LLRs as BER_SEND gives (the
%   channel's noise of (seed, word), the all-zero word or the encoder's
%   random codeword, 0 at the punctured and -Inf at the shortened
%   positions) and the same counts as BER_WRONG (the positions plan.counted,
%   all when it is empty and plan.n_counted > 0), without the N x COUNT
%   LLRs and decisions passing through the host.
%
%   Example (inside BER_BLOCK):
%      wrong = veltrin_batch(plan.code, ber_words(ctx, first, count, ebno), plan.max_iterations);
%
%   See also BER_BLOCK, BER_SEND, BER_WRONG, VELTRIN_BATCH.

plan = ctx.plan;
words = struct('first_word', first, 'count', count, 'ebno_db', ebno, 'rate', plan.rate, 'seed', plan.seed, ...
               'punctured', double(plan.punctured(:)), 'shortened', double(plan.shortened(:)));
if strcmp(plan.codewords, 'random')
  words.encoder = ctx.encoder;
end
if ~(isempty(plan.counted) && plan.n_counted > 0)
  words.counted = double(plan.counted(:));
end
end
