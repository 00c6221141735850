function ctx = ber_context(plan, threads, decode, channel)
%BER_CONTEXT What one process needs to run blocks of a sweep: the plan and the prepared parts.
%   CTX = BER_CONTEXT(PLAN, THREADS, DECODE, CHANNEL) holds the plan, the
%   thread count of the decoder ([] for automatic), the decoder and channel
%   functions (empty for the modules VELTRIN_BATCH and VELTRIN_AWGN; tests
%   pass stand-ins with the same calling conventions) and, for random
%   codewords, the encoder (with the shortened positions, whose message bits
%   the channel module keeps 0), made once per
%   process rather than once per block. Field sends is true with the
%   modules themselves: VELTRIN_BATCH then sends, decodes and counts a
%   block's words in one call (see BER_WORDS).

ctx = struct('plan', plan, 'threads', threads, 'decode', decode, 'channel', channel, 'encoder', [], 'sends', false);
if isempty(ctx.decode)
  ctx.decode = @veltrin_batch;
end
if isempty(ctx.channel)
  ctx.channel = @veltrin_awgn;
end
ctx.sends = isequal(ctx.decode, @veltrin_batch) && isequal(ctx.channel, @veltrin_awgn);
if strcmp(plan.codewords, 'random')
  % Where the encoder puts the message does not matter to the counts.
  quiet = warning('off', 'gf2_encoder:infoPositions');
  ctx.encoder = gf2_encoder(ber_code_matrix(plan.code));
  warning(quiet);
  % The channel module draws word w's message from (seed, w) alone, so a
  % word's codeword does not depend on the split into blocks or tasks.
  outside = plan.shortened(~ismember(plan.shortened, ctx.encoder.info_bits));
  if ~isempty(outside)
    error('veltrin_ber:shortenedNotInfo', ['veltrin_ber: option ''shortened'' holds position %d, where random ' ...
                                           'codewords carry no message bit (gf2_encoder''s info_bits)'], outside(1));
  end
  ctx.encoder.shortened = plan.shortened;
end
end
