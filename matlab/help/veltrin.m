function varargout = veltrin (varargin)
%VELTRIN  Decode one LDPC word by sum-product belief propagation (code given as a dense matrix).
%   [BITS, ITERATIONS, TOTALS, SATISFIED] = VELTRIN(IGNORED, H, MAX_ITERATIONS, Q_INIT, LLR)
%   decodes the channel log-likelihood ratios LLR of one received word of the
%   binary LDPC code with the M x N parity-check matrix H, by belief
%   propagation in the LLR domain (tanh rule, flooding schedule). A cell of H
%   is an edge when it holds exactly 1; every cell takes part in the parity
%   test with its own value. After every iteration each bit is decided (1 when
%   its total LLR is zero or more) and the decoder stops when the decisions
%   satisfy every check, or after the iteration limit. Check-to-bit messages
%   are at most 100 in magnitude; a NaN check product gives a NaN message.
%   For many words of one code, VELTRIN_BATCH decodes them in one call on
%   every core.
%
%   Inputs:
%     IGNORED         anything (any class, any size, empty); never read.
%     H               M x N parity-check matrix (checks x bits).
%     MAX_ITERATIONS  iteration limit, compared as it is with the count: 2.5
%                     allows 3 iterations; 0, a negative value or NaN none.
%     Q_INIT          starting bit-to-check values, read as an M x N matrix in
%                     column-major order whatever its shape (at least M*N
%                     elements; only the cells at edges matter). Use
%                     repmat(LLR, M, 1) for the usual start.
%     LLR             N channel LLRs of one word, a row or a column (read in
%                     column-major order; a matrix of more than N elements is
%                     refused as several words). An LLR is positive when bit
%                     value 1 is the more likely one. Most simulators use the
%                     other sign (LLR = log P(0)/P(1)): pass -LLR for those.
%   H, Q_INIT and LLR are real full double arrays. MAX_ITERATIONS may be of
%   any real numeric or logical class; only its first element is used.
%   Inputs after the fifth are ignored.
%
%   Outputs (ask only for those you need):
%     BITS        1 x N row of the decided bits, 0 or 1 (all 0 when no
%                 iteration ran).
%     ITERATIONS  number of iterations performed.
%     TOTALS      1 x N total LLR of every bit after the last iteration (the
%                 channel LLR when no iteration ran).
%     SATISFIED   logical: the call ended because the decisions met every
%                 check (true for a code without checks once an iteration
%                 ran); false at the iteration limit or when no iteration ran.
%
%   Ctrl-C stops a call within moments; no output is written then.
%
%   Example:
%     % A (2,3)-regular code with 4 checks and 6 bits; the all-zero word.
%     H = [1 1 1 0 0 0; 0 0 1 1 1 0; 1 0 0 0 1 1; 0 1 0 1 0 1];
%     llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9];    % bit 3 received wrong
%     [bits, iterations, totals, satisfied] = veltrin (0, H, 50, repmat (llr, 4, 1), llr)
%
%   Errors (identifier veltrin:<reason>; the message names the input):
%     notEnoughInputs  fewer than five inputs
%     tooManyOutputs   more than four outputs requested
%     complexInput     an input other than the first is complex
%     notDouble        H, Q_INIT or LLR is not a double array
%     sparseInput      H, Q_INIT or LLR is sparse
%     notScalar        MAX_ITERATIONS is empty or not numeric or logical
%     arrayTooShort    Q_INIT has fewer than M*N elements or LLR fewer than N
%     llrNotVector     LLR is a matrix of several words (use VELTRIN_BATCH)
%     tooLarge         H has more than 2^31-1 rows or columns, or more edges
%                      than can be addressed
%     outOfMemory      the working memory could not be had (the message
%                      gives the bytes)
%     interrupted      Ctrl-C stopped the call (MATLAB; Octave stops the
%                      script as for its own loops)
%
%   See also VELTRIN_BATCH, VELTRIN_NEW, VELTRIN_DENSE_INPUTS, VELTRIN_CODE.

% Only this help text runs when the compiled module is not on the path (a
% compiled module takes precedence over this file in the same folder).
error ('veltrin:notBuilt', ['veltrin: the compiled module is not on the path. Build it with ', ...
       'build_modules in the toolbox folder matlab/, or with cmake -S . -B build && cmake --build build ', ...
       '(modules in build/mex), or install the Octave package (pkg install), then add its folder to the path.']);
end
