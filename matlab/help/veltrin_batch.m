function varargout = veltrin_batch (varargin)
%VELTRIN_BATCH  Decode many LDPC words of one code at once, spread over the cores.
%   [BITS, ITERATIONS, TOTALS, SATISFIED] = VELTRIN_BATCH(CODE, LLR, MAX_ITERATIONS)
%   [...] = VELTRIN_BATCH(CODE, LLR, MAX_ITERATIONS, 'threads', T, 'totals', false, 'llr_sign', S)
%   decodes every column of LLR as one received word of the code CODE by
%   sum-product belief propagation in the LLR domain (tanh rule, flooding
%   schedule), stopping each word when its decisions satisfy every check or
%   after MAX_ITERATIONS iterations. The code is compiled once per call and
%   the words are spread over the threads. Column k of every output is, bit
%   for bit, what the one-word module gives for LLR(:,k):
%     form 'lists':  veltrin_new(MAX_ITERATIONS, LLR(:,k).', <the list fields>)
%     form 'matrix': veltrin(0, full(double(H)), MAX_ITERATIONS,
%                            repmat(LLR(:,k).', M, 1), LLR(:,k).')
%   whatever the number of threads.
%
%   Inputs:
%     CODE            a struct; veltrin_code(H) or veltrin_code(H, 'matrix')
%                     makes one. Field FORM is 'lists' or 'matrix'.
%                     Form 'lists': fields CHECK_LISTS, CHECK_DEGREE,
%                     CHECK_PAD, BIT_LISTS, BIT_DEGREE, BIT_PAD, NUM_CHECKS,
%                     NUM_BITS, with the meaning and accepted values of
%                     veltrin_new's inputs 3 to 10 (check-node messages up to
%                     2000; a NaN check product counts as +1).
%                     Form 'matrix': field H, an M x N real double (full or
%                     sparse) or logical matrix; a cell is an edge where H is
%                     1 (check-node messages up to 100; a NaN check product
%                     gives a NaN message). A sparse or logical H decodes
%                     exactly as full(double(H)).
%                     Other fields are ignored.
%     LLR             N x K real full double or single matrix, one word per
%                     column, K >= 0 (single values are converted to double,
%                     which is exact). An LLR is positive when bit value 1 is
%                     the more likely one (log P(1)/P(0)). Most simulators use
%                     the other sign (LLR = log P(0)/P(1)): give
%                     'llr_sign', 'p0' or pass -LLR for those.
%     MAX_ITERATIONS  iteration limit, compared as it is with each word's
%                     count: 2.5 allows 3 iterations; 0, a negative value or
%                     NaN none.
%     'threads', T    threads for this call: a whole number, 0 (the default)
%                     for the automatic choice (the cores this process may run
%                     on, at most OMP_NUM_THREADS when that is set).
%     'totals', F     false: no totals are made and TOTALS is empty, for a
%                     caller that wants SATISFIED only (a sweep saves the
%                     time of writing N x K values); true (the default) makes
%                     them whenever a third output is asked for.
%     'llr_sign', S   'p1' (the default): LLR is log P(1)/P(0); 'p0': LLR is
%                     log P(0)/P(1), and every value is negated on input
%                     (its sign bit flipped, also for 0 and NaN), so the
%                     outputs are bit for bit those for -LLR with 'p1'.
%   Option names and the words 'p0' and 'p1' may be written in any case, as
%   char or string; each option may be given once (a second 'threads',
%   'totals' or 'llr_sign', in whatever case, is refused, so no call depends
%   on which of two values wins).
%
%   Outputs:
%     BITS        N x K decided bits, 0 or 1 (all 0 where no iteration ran).
%     ITERATIONS  1 x K iterations performed for each word.
%     TOTALS      N x K total LLR of every bit after the last iteration (the
%                 channel LLR where no iteration ran); [] with 'totals', false.
%     SATISFIED   1 x K logical: the word stopped because its decisions met
%                 every check (true for a code without checks once an
%                 iteration ran; false at the limit or with no iteration).
%
%   Example:
%     H = [1 1 1 0 0 0; 0 0 1 1 1 0; 1 0 0 0 1 1; 0 1 0 1 0 1];
%     llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9; -1 -1 -1 -1 -1 -1].';  % two words
%     [bits, iterations, totals, satisfied] = veltrin_batch (veltrin_code (H), llr, 50)
%     [bits, iterations] = veltrin_batch (veltrin_code (H, 'matrix'), llr, 50, 'threads', 2)
%     [bits, ~, ~, satisfied] = veltrin_batch (veltrin_code (H), llr, 50, 'totals', false)
%
%   Ctrl-C stops a call within moments; no output is written then.
%
%   Errors (identifier veltrin_batch:<reason>; the message names the input
%   or the field):
%     notEnoughInputs, tooManyOutputs  fewer than three inputs, more than four
%                      outputs
%     notStruct        CODE is not one struct
%     missingField     CODE lacks field FORM, a list field or H
%     unknownForm      FORM is not 'lists' or 'matrix'
%     complexInput, notDouble, sparseInput, notScalar, badCount, badDegree,
%     arrayTooShort    a field or input of the wrong class, kind or size (as
%                      for veltrin_new; H may be double or logical, full or
%                      sparse)
%     llrRows          LLR does not have NUM_BITS (or N) rows
%     llrNotMatrix     LLR has more than two dimensions (it is N x K)
%     indexOutOfRange  a list entry that the decoder uses is not a valid
%                      0-based index
%     unknownOption, missingOptionValue, repeatedOption, badThreads,
%     badTotals, badLlrSign   an option that is not 'threads', 'totals' or
%                      'llr_sign', without a value, given twice, or with a bad
%                      value
%     tooLarge         a code too big to address
%     outOfMemory      the working memory could not be had
%     interrupted      Ctrl-C stopped the call (MATLAB)
%
%   See also VELTRIN_CODE, VELTRIN_NEW, VELTRIN.

% Only this help text runs when the compiled module is not on the path (a
% compiled module takes precedence over this file in the same folder).
error ('veltrin_batch:notBuilt', ['veltrin_batch: the compiled module is not on the path. Build it with ', ...
       'build_modules in the toolbox folder matlab/, or with cmake -S . -B build && cmake --build build ', ...
       '(modules in build/mex), or install the Octave package (pkg install), then add its folder to the path.']);
end
