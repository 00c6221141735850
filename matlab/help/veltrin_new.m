function varargout = veltrin_new (varargin)
%VELTRIN_NEW  Decode one LDPC word by sum-product belief propagation (code given as index lists).
%   [BITS, ITERATIONS, TOTALS, SATISFIED] = VELTRIN_NEW(MAX_ITERATIONS, LLR,
%       CHECK_LISTS, CHECK_DEGREE, CHECK_PAD, BIT_LISTS, BIT_DEGREE, BIT_PAD,
%       NUM_CHECKS, NUM_BITS)
%   decodes the channel log-likelihood ratios LLR of one received word of a
%   binary LDPC code with NUM_CHECKS checks and NUM_BITS bits, by belief
%   propagation in the LLR domain (tanh rule, flooding schedule). After every
%   iteration each bit is decided (1 when its total LLR is zero or more) and
%   the decoder stops when the decisions satisfy every check, or after the
%   iteration limit. Check-to-bit messages are at most 2000 in magnitude; a
%   NaN check product counts as +1. For many words of one code, VELTRIN_BATCH
%   decodes them in one call on every core.
%
%   Inputs:
%     MAX_ITERATIONS  iteration limit, compared as it is with the count: 2.5
%                     allows 3 iterations; 0, a negative value or NaN none.
%     LLR             NUM_BITS channel LLRs of one word, a row or a column
%                     (read in column-major order; a matrix of more than
%                     NUM_BITS elements is refused as several words). An LLR
%                     is positive when bit value 1 is the more likely one.
%                     Most simulators use the other sign (LLR = log P(0)/P(1)):
%                     pass -LLR for those.
%     CHECK_LISTS     NUM_CHECKS x CHECK_DEGREE matrix: row i lists the 0-based
%                     indices of the bits of check i, filled up with CHECK_PAD.
%     CHECK_DEGREE    number of list positions of every check (whole, >= 0).
%     CHECK_PAD       value that fills up the check lists (NaN: every entry).
%     BIT_LISTS       BIT_DEGREE x NUM_BITS matrix: column j lists the 0-based
%                     indices of the checks of bit j, filled up with BIT_PAD.
%     BIT_DEGREE      number of list positions of every bit (whole, >= 0).
%     BIT_PAD         value that fills up the bit lists.
%     NUM_CHECKS      number of checks M, truncated toward zero.
%     NUM_BITS        number of bits N, truncated toward zero.
%   A list ends at its first pad. LLR, CHECK_LISTS and BIT_LISTS are real
%   full double arrays, read in column-major order whatever their shape. The
%   scalars may be of any real numeric or logical class; only their first
%   element is used. Inputs after the tenth are ignored. veltrin_lists(H)
%   makes every list input from a parity-check matrix.
%
%   Outputs (ask only for those you need):
%     BITS        1 x NUM_BITS row of the decided bits, 0 or 1 (all 0 when no
%                 iteration ran).
%     ITERATIONS  number of iterations performed.
%     TOTALS      1 x NUM_BITS total LLR of every bit after the last iteration
%                 (the channel LLR when no iteration ran).
%     SATISFIED   logical: the call ended because the decisions met every
%                 check (true for a code without checks once an iteration
%                 ran); false at the iteration limit or when no iteration ran.
%                 It tells a word that converged at the last allowed
%                 iteration from one that failed.
%
%   Ctrl-C stops a call within moments; no output is written then.
%
%   Example:
%     % A (2,3)-regular code with 4 checks and 6 bits; the all-zero word.
%     H = [1 1 1 0 0 0; 0 0 1 1 1 0; 1 0 0 0 1 1; 0 1 0 1 0 1];
%     check_lists = [0 1 2; 2 3 4; 0 4 5; 1 3 5];
%     bit_lists = [0 0 0 1 1 2; 2 3 1 3 2 3];
%     llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9];    % bit 3 (0-based 2) received wrong
%     [bits, iterations, totals, satisfied] = veltrin_new (50, llr, check_lists, 3, -1, ...
%                                                          bit_lists, 2, -1, 4, 6)
%
%   Errors (identifier veltrin_new:<reason>; the message names the input):
%     notEnoughInputs  fewer than ten inputs
%     tooManyOutputs   more than four outputs requested
%     complexInput     an input is complex
%     notDouble        LLR, CHECK_LISTS or BIT_LISTS is not a double array
%     sparseInput      LLR, CHECK_LISTS or BIT_LISTS is sparse
%     notScalar        a scalar input is empty or not numeric or logical
%     badCount         NUM_CHECKS or NUM_BITS does not truncate to 0..2^31-1
%     badDegree        CHECK_DEGREE or BIT_DEGREE is not a whole number in
%                      0..2^31-1
%     arrayTooShort    LLR has fewer than NUM_BITS elements, CHECK_LISTS fewer
%                      than NUM_CHECKS*CHECK_DEGREE, BIT_LISTS fewer than
%                      BIT_DEGREE*NUM_BITS
%     llrNotVector     LLR is a matrix of several words (use VELTRIN_BATCH)
%     indexOutOfRange  a list entry that the decoder uses is not a valid
%                      0-based index (entries that are never used, e.g. when
%                      MAX_ITERATIONS <= 0 leaves the check lists unread, are
%                      not checked)
%     tooLarge         the lists have more positions than can be addressed
%     outOfMemory      the working memory could not be had (the message
%                      gives the bytes)
%     interrupted      Ctrl-C stopped the call (MATLAB; Octave stops the
%                      script as for its own loops)
%
%   See also VELTRIN_BATCH, VELTRIN, VELTRIN_LISTS, VELTRIN_CODE.

% Only this help text runs when the compiled module is not on the path (a
% compiled module takes precedence over this file in the same folder).
error ('veltrin_new:notBuilt', ['veltrin_new: the compiled module is not on the path. Build it with ', ...
       'build_modules in the toolbox folder matlab/, or with cmake -S . -B build && cmake --build build ', ...
       '(modules in build/mex), or install the Octave package (pkg install), then add its folder to the path.']);
end
