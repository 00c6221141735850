function varargout = veltrin_batch (varargin)
%VELTRIN_BATCH  Decode many LDPC words of one code at once, spread over the cores.
%   [BITS, ITERATIONS, TOTALS, SATISFIED] = VELTRIN_BATCH(CODE, LLR, MAX_ITERATIONS)
%   [...] = VELTRIN_BATCH(CODE, LLR, MAX_ITERATIONS, NAME, VALUE, ...)
%   decodes every column of LLR as one received word of the code CODE by
%   belief propagation in the LLR domain, stopping each word when its
%   decisions satisfy every check or after MAX_ITERATIONS iterations. By
%   default the rule is sum-product (the tanh rule) and the schedule
%   flooding; the options below choose min-sum, normalized or offset
%   min-sum, the layered schedule, and a fixed number of iterations. The
%   code is compiled once per call and the words are spread over the
%   threads. With the defaults, column k of every output is, bit for bit,
%   what the one-word module gives for LLR(:,k):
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
%
%   Options (names, and the words 'p0' and 'p1', in any case, as char or
%   string; each option may be given once, so no call depends on which of
%   two values wins):
%     name          values                               default
%     'threads'     a whole number, 0 for the automatic  0
%                   choice (the cores this process may
%                   run on, at most OMP_NUM_THREADS)
%     'rule'        'sum-product', 'min-sum',             CODE.rule, else
%                   'normalized-min-sum', 'offset-min-sum' 'sum-product'
%     'scale'       alpha in (0, 1]; normalized-min-sum   CODE.scale, else 0.75
%     'offset'      beta >= 0, finite; offset-min-sum      CODE.offset, else 0.5
%     'schedule'    'flooding', 'layered'                 'flooding'
%     'early_stop'  true, false (a logical scalar)         true
%     'totals'      false: no totals are made and TOTALS   true
%                   is empty, for a caller that wants
%                   SATISFIED only (a sweep saves the time
%                   of writing N x K values); true (1) or
%                   false (0)
%     'llr_sign'    'p1': LLR is log P(1)/P(0); 'p0': LLR   'p1'
%                   is log P(0)/P(1), and every value is
%                   negated on input (its sign bit flipped,
%                   also for 0 and NaN), so the outputs are
%                   bit for bit those for -LLR with 'p1'
%   CODE may carry a default rule in fields RULE, SCALE and OFFSET
%   (veltrin_code(H, ..., 'rule', R) sets them); the options override them.
%   No option changes the results but 'rule', 'scale', 'offset', 'schedule'
%   and 'early_stop'; every result is the same for every thread count.
%
%   What is computed, exactly (so that it can be rewritten bit for bit):
%   every cell (an edge: a check and one of its bits) holds a check-to-bit
%   message r, 0 at the start; every bit a total, its channel LLR at the
%   start. A cell's incoming value is u = r - q, q its bit's total (0 for a
%   cell that only a check list names); C is the form's clip, 1000 for
%   'lists' and 50 for 'matrix', and L = 2 x C the largest message.
%   A check's new message to one of its cells comes from the incoming values
%   of its other cells, in the check's order (for a list code that repeats an
%   entry or lists entries after a pad: the list positions veltrin_new
%   multiplies):
%     sum-product  P = 1, then P = P * tanh(u * 0.5) for each u; v = C if
%                  P > 1 - 1e-16 (form 'lists': also if P is NaN), v = -C if
%                  P < 1e-16 - 1, else v = 0.5 * log((1 + P) / (1 - P));
%                  the message is v * (-2). A zero P gives -0.
%     min-sum      m = the smallest |u| (+Inf when the check has no other
%                  cell). If any of the u is NaN, the message is -L (form
%                  'lists', as a NaN P of sum-product) or NaN ('matrix').
%                  Else a = m; a = L if a > L; the message is -a when an
%                  even number of the u have their sign bit set (-0 and -Inf
%                  count), else +a. So a zero gives -0 or +0 by that rule,
%                  and two equal smallest magnitudes give that magnitude to
%                  every cell.
%     normalized-min-sum  as min-sum with a = scale * m (then the limit).
%     offset-min-sum      as min-sum with a = m - offset, then a = 0 if
%                  a < 0 (then the limit).
%   Finite LLRs never make a NaN: every message is within +-L.
%   The schedules (one iteration each):
%     flooding  every check's new messages from the totals of the previous
%               iteration; then each bit's total = its messages summed in
%               order from 0, plus its LLR (form 'matrix': LLR plus the sum).
%     layered   the checks in index order; each makes its new messages from
%               the current totals, then at once, for each of its cells,
%               total = (total - old message) + new message (as often as the
%               bit's list names the check). One pass over the checks is one
%               iteration.
%   After each iteration every bit is decided (1 where its total is >= 0,
%   either zero; 0 where it is negative or NaN) and the parity test runs.
%   With 'early_stop' true a word stops once its decisions meet every check;
%   with false every word runs all its iterations (ITERATIONS is the limit,
%   rounded up) and SATISFIED tells whether the final decisions meet every
%   check.
%
%   Words sent over the channel, counted in the call:
%   [WRONG, ITERATIONS, ~, SATISFIED] = VELTRIN_BATCH(CODE, WORDS, MAX_ITERATIONS, ...)
%   with WORDS a struct instead of LLR makes each word's LLRs on the thread
%   that decodes it and, once it is decoded, counts its wrong bits, so that
%   neither the N x K LLRs nor the decisions pass through the host (what
%   VELTRIN_BER's blocks do). Word k (k = 1 ... COUNT) is word FIRST_WORD +
%   k - 1 of the channel: its LLRs are, bit for bit, column k of
%     VELTRIN_AWGN(N, FIRST_WORD, COUNT, EBNO_DB, RATE, SEED [, ENCODER])
%   then 0 at the PUNCTURED and -Inf at the SHORTENED positions, and it is
%   decoded exactly as those LLRs would be with the same options. Fields:
%     first_word, count, ebno_db, rate, seed   as the inputs of VELTRIN_AWGN
%     encoder     (optional) a GF2_ENCODER struct of the code: random
%                 codewords as VELTRIN_AWGN sends them (with its field
%                 shortened, those message bits are 0); else the all-zero
%                 word
%     punctured   (optional) positions (1-based) whose LLR is 0
%     shortened   (optional) positions whose LLR is -Inf (set after the
%                 punctured ones)
%     counted     (optional) the positions the wrong bits are counted over,
%                 each as often as it is listed; all N when absent
%   WRONG is 1 x COUNT: per word, the counted positions whose decided bit
%   differs from the bit sent; ITERATIONS and SATISFIED are as below, and
%   the third output is always empty. Option 'llr_sign' 'p0' does not apply.
%   Example:
%     code = veltrin_code (ldpc_regular (96, 3, 6, 1));
%     words = struct ('first_word', 0, 'count', 1000, 'ebno_db', 2, 'rate', 0.5, 'seed', 1);
%     [wrong, iterations] = veltrin_batch (code, words, 50);
%     fer = mean (wrong > 0)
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
%     [bits, iterations] = veltrin_batch (veltrin_code (H), llr, 50, 'rule', 'normalized-min-sum', ...
%                                         'scale', 0.8, 'schedule', 'layered')
%     [~, iterations, ~, satisfied] = veltrin_batch (veltrin_code (H), llr, 10, 'early_stop', false)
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
%     unknownOption, missingOptionValue, repeatedOption   a name that is
%                      not an option, an option without its value or given
%                      twice
%     badThreads, unknownRule, badScale, badOffset, unknownSchedule,
%     badEarlyStop, badTotals, badLlrSign   a bad option value (or a bad
%                      RULE, SCALE or OFFSET field of CODE)
%     endlessRun       'early_stop' false with MAX_ITERATIONS Inf
%     optionNotApplicable  'scale' given with a rule other than
%                      'normalized-min-sum', 'offset' with one other than
%                      'offset-min-sum'
%     (every input is checked before anything is decoded)
%     tooLarge         a code too big to address
%     outOfMemory      the working memory could not be had
%     interrupted      Ctrl-C stopped the call (MATLAB)
%   With WORDS: missingField, badIndex, badRate, badValue (a field of WORDS;
%   badValue also for a noise variance outside 1e-300 .. 1e300, as for
%   VELTRIN_AWGN), badPositions (PUNCTURED, SHORTENED or COUNTED not a real
%   double vector of positions 1 ... N), badSize (ENCODER of another length)
%   and the encoder's errors as for VELTRIN_AWGN (notStruct, badEncoder,
%   ...); optionNotApplicable for 'llr_sign' 'p0'.
%
%   See also VELTRIN_CODE, VELTRIN_NEW, VELTRIN, VELTRIN_AWGN, VELTRIN_BER.

% Only this help text runs when the compiled module is not on the path (a
% compiled module takes precedence over this file in the same folder).
error ('veltrin_batch:notBuilt', ['veltrin_batch: the compiled module is not on the path. Build it with ', ...
       'build_modules in the toolbox folder matlab/, or with cmake -S . -B build && cmake --build build ', ...
       '(modules in build/mex), or install the Octave package (pkg install), then add its folder to the path.']);
end
