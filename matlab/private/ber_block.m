function row = ber_block(ctx, point, block)
%BER_BLOCK Decodes one block of one point and counts its errors.
%   ROW = BER_BLOCK(CTX, POINT, BLOCK) sends words BLOCK*B ... of point POINT
%   (1-based point, 0-based block; the last block of a point ends at
%   max_words) over the channel, decodes them and returns the counts
%   [words bit_errors frame_errors undetected_errors iterations seconds]:
%   a frame error is a word with any wrong bit, an undetected error one whose
%   decisions met every check yet differ from the word sent, iterations the
%   sum over the words, seconds the time of the whole block.
%
%   The LLRs come from the channel with its own sign rule (positive favours
%   bit 1), never from the caller, so they always match the decoder's.

started = tic;
plan = ctx.plan;
first = block * plan.block_size;
count = min(plan.block_size, plan.max_words - first);
ebno = plan.ebno_db(point);
llr = ber_send(ctx, first, count, ebno);
if isempty(ctx.threads)
  [bits, iterations, ~, satisfied] = ctx.decode(plan.code, llr, plan.max_iterations);
else
  [bits, iterations, ~, satisfied] = ctx.decode(plan.code, llr, plan.max_iterations, 'threads', ctx.threads);
end
wrong = ber_wrong(ctx, bits, first);
row = [count, sum(wrong), nnz(wrong), nnz(wrong & satisfied), sum(iterations), toc(started)];
end
