function [c, u] = veltrin_encode(varargin)
%VELTRIN_ENCODE  Codewords of many words per call, of given or reproducible random messages.
%   C = VELTRIN_ENCODE(ENC, U) encodes each column of U (ENC.n_info x COUNT,
%   double or logical, entries 0 and 1) into a column of C (ENC.n_bits x
%   COUNT double of 0 and 1), with the encoder ENC from GF2_ENCODER: bit for
%   bit what GF2_ENCODE(ENC, U) gives, mod(H * C, 2) == 0 and
%   C(ENC.info_bits, :) == U.
%
%   [C, U] = VELTRIN_ENCODE(ENC, FIRST_WORD, COUNT, SEED) draws the messages
%   of the words FIRST_WORD ... FIRST_WORD + COUNT - 1 (0-based word
%   indices) and returns their codewords and, on request, the messages
%   (ENC.n_info x COUNT). The message of word w depends on (SEED, w) alone,
%   so any split of a range of words into calls, threads or machines gives
%   the same words. Message bit i (0-based, in the order of ENC.info_bits) is
%   bit mod(i, 32) (0 the least significant) of x(floor(i/32) mod 4) of
%     x0..x3 = Philox4x32-10 (counter {floor(i/128), w mod 2^32,
%              floor(w / 2^32), 1}, key {SEED mod 2^32, floor(SEED / 2^32)}):
%   the generator and key of VELTRIN_AWGN's noise with the last counter word
%   1 instead of 0, so that the messages and the noise of a word are
%   independent.
%
%   WRONG = VELTRIN_ENCODE(..., 'compare', BITS) returns instead, per word,
%   how many positions of the decisions BITS (ENC.n_bits x COUNT double)
%   differ from the word's codeword (1 x COUNT): the bit errors of decoded
%   random codewords, counted without handing the codewords to the host.
%   With 'positions', P only the 1-based positions P are counted.
%
%   Shortening: when ENC has a field shortened (codeword positions, 1-based,
%   each one of ENC.info_bits), the random messages hold 0 at those
%   positions in every word.
%
%   Options (name/value pairs after the other inputs):
%     'compare', BITS  count errors against BITS (see above)
%     'positions', P   with 'compare': the positions counted (all)
%     'threads', T     threads, a whole number from 0 (automatic: the cores
%                      this process may use, capped by OMP_NUM_THREADS) to
%                      4096; the results do not depend on it
%
%   Method: the encoder's parts as GF2_ENCODER prepared them, per word: each
%   check's sum of message bits, the pivots solved forward along their chain,
%   the guessed bits from the residual of the spare checks and the pivots once
%   more with them; every sum exact over GF(2). Each word is encoded whole by
%   one thread; 64 words go side by side, one per bit of a 64-bit value, so
%   that every sum over GF(2) is one exclusive or for all of them (each bit
%   of an exclusive or is that word's own sum: the words come out exactly as
%   one at a time). Ctrl-C stops a long call.
%
%   Example (random codewords sent over the channel):
%     H = ldpc_regular(1008, 3, 6, 1);
%     enc = gf2_encoder(H);
%     [c, u] = veltrin_encode(enc, 0, 100, 7);      % words 0 .. 99 of seed 7
%     any(any(mod(H * c, 2)))                      % 0
%     llr = veltrin_awgn(enc.n_bits, 0, 100, 2.0, enc.rate, 7, c);
%
%   Errors (identifier veltrin_encode:<reason>; the message names the input):
%     notEnoughInputs  fewer than two inputs (the message shows the usage)
%     tooManyOutputs   more than two outputs requested
%     notStruct, missingField  ENC is not one struct from GF2_ENCODER
%     badEncoder       a field of ENC is not what GF2_ENCODER makes (sizes,
%                      positions, sparse 0/1 parts)
%     complexInput, notScalar, badIndex  FIRST_WORD, COUNT or SEED is not a
%                      whole number from 0 to 2^53 (the last word too)
%     notDouble, sparseInput, badSize, notBinary  U is not a full ENC.n_info
%                      x COUNT array of 0 and 1
%     unknownOption, missingOptionValue, badThreads  a bad option
%     badOption        'positions' without 'compare'
%     badPositions     a position of 'positions' outside 1 .. ENC.n_bits
%     tooManyOutputs   more than one output with 'compare'
%     badShortened     a position of ENC.shortened is not a message position
%     tooLarge, outOfMemory  the outputs or the working arrays cannot be had
%     interrupted      Ctrl-C stopped the call
%     notBuilt         the compiled module is not on the path (this file ran)
%
%   See also GF2_ENCODER, GF2_ENCODE, VELTRIN_AWGN, VELTRIN_BER.

% This file holds the help text; the compiled module of the same name takes
% precedence over it when both are on the path.
error('veltrin_encode:notBuilt', ...
      ['veltrin_encode: the compiled module is not on the path. Build it with ', ...
       'build_modules in the matlab folder, or "cmake -S . -B build && cmake --build build" ', ...
       '(then addpath build/mex), or install the package with pkg install.']);
end
