function n = ber_call_blocks(ctx, plan, r, rows, b, from)
%BER_CALL_BLOCKS How many blocks of a point the next decoder call takes, from a given block on.
%   N = BER_CALL_BLOCKS(CTX, PLAN, R, ROWS, B, FROM) is the number of blocks
%   from block B (0-based; its words from place FROM on) of a point with
%   results R (as BER_MERGE gives them) and block counts ROWS that one call
%   of the decoder takes: enough for CTX.call_words words (see BER_CONTEXT),
%   no more than the point's FER so far says it still needs (with a quarter
%   to spare; before its first block, frame_errors words, which a point
%   where every word is wrong needs), only blocks not counted yet, and at
%   least one. The counts do not depend on it: BER_BLOCK counts every block
%   as if it were decoded alone.
%
%   Example (a sweep's next call):
%      n = ber_call_blocks(ctx, plan, m.results(p), tally.rows{p}, b, 0);
%      [rows, errors] = ber_block(ctx, p, b, 0, n);
%
%   See also BER_BLOCK, BER_CONTEXT, BER_MERGE.

B = plan.block_size;
words = ctx.call_words;
if r.frame_errors > 0 && isfinite(plan.frame_errors)
  words = min(words, ceil(1.25 * (plan.frame_errors - r.frame_errors) * r.words / r.frame_errors));
elseif r.words == 0
  words = min(words, plan.frame_errors);
end
n = max(1, ceil((words + from) / B));
counted = find(~isnan(rows(b + 2:end, 1)), 1);
if ~isempty(counted)
  n = min(n, counted);
end
end
