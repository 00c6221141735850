function ctx = ber_context(plan, threads, decode, channel, encoder)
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
%   CTX = BER_CONTEXT(PLAN, THREADS, DECODE, CHANNEL, ENCODER) takes the
%   encoder BER_PLAN prepared ([]: none yet) instead of preparing it again.
%
%   Field call_words is how many words one call of the decoder should hold
%   to keep its threads busy: VELTRIN_BATCH takes four words side by side
%   on each thread, and words stop at different iterations, so 16 words per
%   thread (the THREADS given, else those this process may use); 1 with a
%   stand-in decoder, which gets one block per call. The local driver
%   decodes as many blocks in one call as that takes (a 64800-bit code has
%   blocks of 16 words); since every block's counts are its own, this
%   changes no count and no state file.

if nargin < 5
  encoder = [];
end
ctx = struct('plan', plan, 'threads', threads, 'decode', decode, 'channel', channel, 'encoder', encoder, ...
             'sends', false, 'call_words', 1);
if isempty(ctx.decode)
  ctx.decode = @veltrin_batch;
end
if isempty(ctx.channel)
  ctx.channel = @veltrin_awgn;
end
ctx.sends = isequal(ctx.decode, @veltrin_batch) && isequal(ctx.channel, @veltrin_awgn);
if isequal(ctx.decode, @veltrin_batch)
  if isempty(threads)
    threads = usable_cores();
  end
  ctx.call_words = 16 * threads;
end
if strcmp(plan.codewords, 'random')
  if isempty(ctx.encoder)
    ctx.encoder = ber_code_encoder(plan.code);
  end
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

function n = usable_cores()
% The cores this process may use, as the decoder's automatic thread count
% takes them (Octave's nproc follows the affinity and OMP_NUM_THREADS).
if exist('OCTAVE_VERSION', 'builtin')
  n = nproc();
else
  n = maxNumCompThreads();
end
end
