%VELTRIN  Decode one LDPC word by sum-product belief propagation (code given as a dense matrix).
%   [BITS, ITERATIONS] = VELTRIN(IGNORED_SCALAR, H, MAX_ITERATIONS, Q_INIT, LLR)
%   decodes the channel log-likelihood ratios LLR of one received word of the
%   binary LDPC code with the M x N parity-check matrix H, by belief
%   propagation in the LLR domain (tanh rule, flooding schedule). A cell of H
%   is an edge when it holds exactly 1; every cell takes part in the parity
%   test with its own value. After every iteration each bit is decided (1 when
%   its total LLR is zero or more) and the decoder stops when the decisions
%   satisfy every check, or after the iteration limit. Check-to-bit messages
%   are at most 100 in magnitude.
%
%   Inputs:
%     IGNORED_SCALAR  any real numeric or logical value; it has no effect.
%     H               M x N parity-check matrix (checks x bits).
%     MAX_ITERATIONS  iteration limit, compared as it is with the count: 2.5
%                     allows 3 iterations; 0, a negative value or NaN none.
%     Q_INIT          starting bit-to-check values, read as an M x N matrix in
%                     column-major order whatever its shape (at least M*N
%                     elements; only the cells at edges matter). Use
%                     repmat(LLR, M, 1) for the usual start.
%     LLR             N channel LLRs; positive favours bit value 1.
%   H, Q_INIT and LLR are real full double arrays. The scalars may be of any
%   real numeric or logical class; only their first element is used. Inputs
%   after the fifth are ignored.
%
%   Outputs:
%     BITS        1 x N row of the decided bits, 0 or 1 (all 0 when no
%                 iteration ran).
%     ITERATIONS  number of iterations performed.
%
%   Example:
%     % A (2,3)-regular code with 4 checks and 6 bits; the all-zero word.
%     H = [1 1 1 0 0 0; 0 0 1 1 1 0; 1 0 0 0 1 1; 0 1 0 1 0 1];
%     llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9];    % bit 3 received wrong
%     [bits, iterations] = veltrin(0, H, 50, repmat(llr, 4, 1), llr)
%
%   Errors (identifier veltrin:<reason>; the message names the input):
%     notEnoughInputs  fewer than five inputs
%     tooManyOutputs   more than two outputs requested
%     complexInput     an input is complex
%     notDouble        H, Q_INIT or LLR is not a double array
%     sparseInput      H, Q_INIT or LLR is sparse
%     notScalar        IGNORED_SCALAR or MAX_ITERATIONS is empty or not
%                      numeric or logical
%     arrayTooShort    Q_INIT has fewer than M*N elements or LLR fewer than N
%     tooLarge         H has more than 2^31-1 rows or columns, or more edges
%                      than can be addressed
%
%   See also VELTRIN_NEW, BUILD_MODULES.
