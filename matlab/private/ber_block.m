function [rows, errors] = ber_block(ctx, point, block, from, blocks)
%BER_BLOCK Decodes blocks of one point in one call and counts their errors, block by block and word by word.
%   [ROWS, ERRORS] = BER_BLOCK(CTX, POINT, BLOCK) sends words BLOCK*B ... of
%   point POINT (1-based point, 0-based block; the last block of a point
%   ends at max_words) over the channel, decodes them and returns the counts
%   ROWS = [words bit_errors frame_errors undetected_errors iterations seconds]
%   of the whole block: a frame error is a word with any wrong bit, an
%   undetected error one whose decisions met every check yet differ from
%   the word sent, iterations the sum over the words, seconds the time of
%   the block. ERRORS{1} has one row per frame error, in word order:
%   [word bit_errors undetected iterations_so_far], the word's place in the
%   block (0-based), its wrong bits, 1 when undetected, and the iterations
%   of the block's words up to and including it, so that the merge can
%   count the block up to any of its frame errors exactly (see BER_MERGE).
%
%   [ROWS, ERRORS] = BER_BLOCK(CTX, POINT, BLOCK, FROM) counts only the
%   block's words from its place FROM on (places in ERRORS still count from
%   the block's start, iterations from FROM): the rest of a block that an
%   earlier run ended early at a smaller max_words.
%
%   [ROWS, ERRORS] = BER_BLOCK(CTX, POINT, BLOCK, FROM, BLOCKS) decodes the
%   BLOCKS blocks from BLOCK on (the first from FROM on) in one call and
%   returns their counts as if each had been decoded alone: row k of ROWS
%   and ERRORS{k} are those of block BLOCK + k - 1, its seconds the call's
%   time shared out by words. One call keeps every thread of the decoder
%   busy where a block of a long code holds fewer words than its threads
%   take at once (see BER_CONTEXT). Blocks past max_words are left out.
%
%   The LLRs come from the channel with its own sign rule (positive favours
%   bit 1), never from the caller, so they always match the decoder's. With
%   the modules, VELTRIN_BATCH makes them itself from BER_WORDS; with the
%   stand-ins of 'decode_fn' or 'channel_fn', BER_SEND makes them and
%   BER_WRONG counts the decisions.

if nargin < 4
  from = 0;
end
if nargin < 5
  blocks = 1;
end
started = tic;
plan = ctx.plan;
B = plan.block_size;
blocks = max(1, min(blocks, ceil(plan.max_words / B) - block));
first = block * B + from;
% Where each block's words end in the call, the last at max_words.
ends = min((block + 1:block + blocks)' * B, plan.max_words) - first;
count = ends(end);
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
seconds = toc(started);
% Columns, one entry per word, also for a block of one word.
wrong = double(wrong(:));
undetected = double(wrong > 0 & satisfied(:) ~= 0);
iterations = double(iterations(:));
rows = zeros(blocks, 6);
errors = cell(1, blocks);
starts = [0; ends(1:end - 1)];
for k = 1:blocks
  in = starts(k) + 1:ends(k);
  so_far = cumsum(iterations(in));
  framed = reshape(find(wrong(in) > 0), [], 1);
  % Places from the block's start: only the first block starts at FROM.
  offset = from * (k == 1);
  errors{k} = [offset + framed - 1, reshape(wrong(in(framed)), [], 1), reshape(undetected(in(framed)), [], 1), ...
               reshape(so_far(framed), [], 1)];
  rows(k, :) = [numel(in), sum(wrong(in)), numel(framed), sum(undetected(in)), sum(iterations(in)), ...
                seconds * (numel(in) / count)];
end
end
