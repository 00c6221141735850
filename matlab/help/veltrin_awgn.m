function [llr, codewords] = veltrin_awgn(varargin)
%VELTRIN_AWGN  Channel LLRs of BPSK words over AWGN, reproducible word by word.
%   LLR = VELTRIN_AWGN(N_BITS, FIRST_WORD, COUNT, EBNO_DB, RATE, SEED)
%   returns the N_BITS x COUNT channel log-likelihood ratios of the words
%   FIRST_WORD, FIRST_WORD + 1, ..., FIRST_WORD + COUNT - 1 (0-based word
%   indices), each the all-zero codeword sent over an AWGN channel with BPSK.
%   LLR = VELTRIN_AWGN(..., CODEWORDS) sends the given words instead:
%   CODEWORDS is an N_BITS x COUNT double or logical array of 0 and 1 (read
%   column-major, whatever its shape; GF2_ENCODE gives this layout), and
%   every bit gets the same noise sample as in the all-zero call of the same
%   word indices.
%   [LLR, CODEWORDS] = VELTRIN_AWGN(..., ENC), ENC an encoder from
%   GF2_ENCODER of words of N_BITS bits, sends random codewords: word w is
%   the codeword of the random message that VELTRIN_ENCODE(ENC, w, 1, SEED)
%   draws (message bits at the positions of the optional field
%   ENC.shortened are 0), drawn, encoded and sent in one call over the
%   cores. LLR is bit for bit VELTRIN_AWGN(..., CODEWORDS), so every bit
%   again has the noise of the all-zero call; CODEWORDS (N_BITS x COUNT
%   logical) is returned on request.
%
%   Channel: bit c of a word is sent as s = 2c - 1 (0 -> -1, 1 -> +1) and
%   received as y = s + sigma * n, with sigma^2 = 1 / (2 * RATE *
%   10^(EBNO_DB / 10)); its LLR is 2 * y / sigma^2.
%
%   Sign: an LLR here is POSITIVE WHEN BIT VALUE 1 IS THE MORE LIKELY one, as
%   the decoders of this toolbox take it. Most simulators use the opposite
%   sign (positive favours 0); pass -LLR to convert either way. Given the
%   wrong sign, a code whose all-ones word is a codeword (as many are)
%   decodes noisy all-zero words to all ones in about one iteration, and
%   nothing else looks wrong.
%
%   Noise: the sample n of bit b of word w depends on (SEED, w, b) alone, so
%   word w gets the same LLRs whatever the split of a range of words into
%   calls, threads, processes or machines, and the same noise at every
%   EBNO_DB (only its scale changes). For the pair of bits 2j and 2j+1:
%     x0..x3 = Philox4x32-10 (counter {j, w mod 2^32, floor(w / 2^32), 0},
%              key {SEED mod 2^32, floor(SEED / 2^32)});
%     a = floor((x1 * 2^32 + x0) / 2^11), b = floor((x3 * 2^32 + x2) / 2^11);
%     u1 = (a + 1) / 2^53 in (0, 1], u2 = b / 2^53 in [0, 1);
%     r = sqrt(-2 * log(u1)), t = 2 * pi * u2;
%     n(2j) = r * cos(t), n(2j + 1) = r * sin(t)
%   (the Box-Muller transform with both outputs used; |n| <= 8.58). The
%   numbers are the same on every run of the same platform; other math
%   libraries may differ in the last bit of log, cos and sin.
%
%   Inputs (real numeric or logical scalars of one element each, any class):
%     N_BITS      bits per word, whole, 0 .. 2^31-1.
%     FIRST_WORD  index of the first word, whole, 0 .. 2^53.
%     COUNT       number of words, whole; the last index must be <= 2^53.
%     EBNO_DB     Eb/N0 in dB, finite (with RATE it must give a noise
%                 variance within 1e-300 .. 1e300).
%     RATE        code rate, 0 < RATE <= 1 (the Eb/N0 counts information bits).
%     SEED        whole, 0 .. 2^53.
%     CODEWORDS   (optional) real full double or logical array of 0 and 1,
%                 or ENC, a struct from GF2_ENCODER (see above).
%   The count of threads comes from the cores this process may use, capped
%   by OMP_NUM_THREADS; the results do not depend on it. Ctrl-C stops a long
%   call.
%
%   Example (the BER of a word with no decoding, word 1000 of seed 1):
%     llr = veltrin_awgn(1008, 1000, 1, 2.0, 0.5, 1);
%     raw_bit_errors = sum(llr >= 0)      % bits decided 1, sent as 0
%     % For a simulator that wants the other sign: other = -llr;
%
%   Errors (identifier veltrin_awgn:<reason>; the message names the input):
%     notEnoughInputs  fewer than six inputs (the message shows the usage)
%     tooManyInputs    more than seven inputs
%     tooManyOutputs   more than one output requested (two with ENC)
%     complexInput     an input is complex
%     notScalar        a scalar input is not one real numeric or logical value
%     badCount         N_BITS is not a whole number in 0 .. 2^31-1
%     badIndex         FIRST_WORD, COUNT or SEED is not a whole number in
%                      0 .. 2^53, or the last word index passes 2^53 (an
%                      integer-class value beyond 2^53, such as
%                      uint64(2^53) + 1, is refused, never rounded)
%     badValue         EBNO_DB is not finite or gives a noise variance
%                      outside 1e-300 .. 1e300
%     badRate          RATE is not above 0 and at most 1
%     notDouble, sparseInput  CODEWORDS is not a full double or logical array
%     badSize          CODEWORDS does not hold N_BITS x COUNT elements
%     notBinary        an element of CODEWORDS is not 0 or 1
%     badEncoder, missingField, badShortened  ENC is not an encoder from
%                      GF2_ENCODER (see VELTRIN_ENCODE); badSize when its
%                      words are not N_BITS long
%     tooLarge         N_BITS x COUNT values cannot be addressed
%     outOfMemory      the N_BITS x COUNT output does not fit in the memory
%                      there is (the message gives the bytes)
%     interrupted      Ctrl-C stopped the call
%     notBuilt         the compiled module is not on the path (this file ran)
%
%   See also VELTRIN_BATCH, VELTRIN_NEW, GF2_ENCODE, VELTRIN_ENCODE.

% This file holds the help text; the compiled module of the same name takes
% precedence over it when both are on the path.
error('veltrin_awgn:notBuilt', ...
      ['veltrin_awgn: the compiled module is not on the path. Build it with ', ...
       'build_modules in the matlab folder, or "cmake -S . -B build && cmake --build build" ', ...
       '(then addpath build/mex), or install the package with pkg install.']);
end
