function [row, errors] = ber_block(ctx, point, block, from)
%BER_BLOCK Decodes one block of one point and counts its errors, word by word.
%   [ROW, ERRORS] = BER_BLOCK(CTX, POINT, BLOCK) sends words BLOCK*B ... of
%   point POINT (1-based point, 0-based block; the last block of a point
%   ends at max_words) over the channel, decodes them and returns the counts
%   ROW = [words bit_errors frame_errors undetected_errors iterations seconds]
%   of the whole block: a frame error is a word with any wrong bit, an
%   undetected error one whose decisions met every check yet differ from
%   the word sent, iterations the sum over the words, seconds the time of
%   the block. ERRORS has one row per frame error, in word order:
%   [word bit_errors undetected iterations_so_far], the word's place in the
%   block (0-based), its wrong bits, 1 when undetected, and the iterations
%   of the block's words up to and including it, so that the merge can
%   count the block up to any of its frame errors exactly (see BER_MERGE).
%
%   [ROW, ERRORS] = BER_BLOCK(CTX, POINT, BLOCK, FROM) counts only the
%   block's words from its place FROM on (places in ERRORS still count from
%   the block's start, iterations from FROM): the rest of a block that an
%   earlier run ended early at a smaller max_words.
%
%   The LLRs come from the channel with its own sign rule (positive favours
%   bit 1), never from the caller, so they always match the decoder's. With
%   the modules, VELTRIN_BATCH makes them itself from BER_WORDS; with the
%   stand-ins of 'decode_fn' or 'channel_fn', BER_SEND makes them and
%   BER_WRONG counts the decisions.

if nargin < 4
  from = 0;
end
started = tic;
plan = ctx.plan;
first = block * plan.block_size + from;
count = min(plan.block_size - from, plan.max_words - first);
ebno = plan.ebno_db(point);
options = ber_decoder_options(plan);
if ~isempty(ctx.threads)
  options = [options, {'threads', ctx.threads}];
end
if ctx.sends
  % The module sends, decodes and counts each word on the thread that
  % decodes it: the same counts as the channel, the decoder and ber_wrong.
  [wrong, iterations, ~, satisfied] = veltrin_batch(plan.code, ber_words(ctx, first, count, ebno), ...
                                                    plan.max_iterations, options{:});
else
  llr = ber_send(ctx, first, count, ebno);
  if isequal(ctx.decode, @veltrin_batch)
    options(end + 1:end + 2) = {'totals', false};   % the totals are not counted: the module skips them
  end
  [bits, iterations, ~, satisfied] = ctx.decode(plan.code, llr, plan.max_iterations, options{:});
  wrong = ber_wrong(ctx, bits, first);
end
% Columns, one entry per word, also for a block of one word.
wrong = double(wrong(:));
undetected = double(wrong > 0 & satisfied(:) ~= 0);
so_far = cumsum(double(iterations(:)));
framed = reshape(find(wrong > 0), [], 1);
errors = [from + framed - 1, reshape(wrong(framed), [], 1), reshape(undetected(framed), [], 1), ...
          reshape(so_far(framed), [], 1)];
row = [count, sum(wrong), numel(framed), sum(undetected), sum(double(iterations)), toc(started)];
end
