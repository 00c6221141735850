% Tests of the module veltrin_new loaded by the host: how the entry reads and
% converts its ten inputs, fills its outputs, and rejects calls it cannot run.
% Run through tests/octave/run_tests.m: run_tests ('', 'veltrin_new_test')

% A (2,3)-regular code of 4 checks and 6 bits and a word with one bit received
% wrong (bit 3 is positive although the all-zero word was sent).
%!function args = small_call ()
%!  H = [1 1 1 0 0 0; 0 0 1 1 1 0; 1 0 0 0 1 1; 0 1 0 1 0 1];
%!  [~, lists] = veltrin_lists (H);
%!  llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9];
%!  args = [{50, llr}, lists];
%!endfunction

% One check over three bits whose channel LLRs outweigh any message: the
% decisions are 1 1 1 in every iteration and the check never holds.
%!function args = stuck_call (limit)
%!  args = {limit, [5000 5000 5000], [0 1 2], 3, -1, [0 0 0], 1, -1, 1, 3};
%!endfunction

%!function varargout = call (args)
%!  varargout = cell (1, max (nargout, 1));
%!  [varargout{:}] = veltrin_new (args{:});
%!endfunction

%!test
%! % The counts are truncated toward zero: 5.7 bits give a row of 5, and
%! % 3.2 checks give 3 (the lists describe a code of 3 checks and 5 bits).
%! H = [1 1 0 1 0; 0 1 1 0 1; 1 0 1 0 1];
%! [~, lists] = veltrin_lists (H);
%! [cl, cd, bl, bd] = lists{[1 2 4 5]};
%! llr = [-1 2 -3 0.5 -0.25 9];
%! [bits, iterations] = veltrin_new (4, llr, cl, cd, -1, bl, bd, -1, 3.2, 5.7);
%! [bits_whole, iterations_whole] = veltrin_new (4, llr(1:5), cl, cd, -1, bl, bd, -1, 3, 5);
%! assert (size (bits), [1 5]);
%! assert (bits, bits_whole);
%! assert (iterations, iterations_whole);
%! % -0.9 checks give M = 0: one iteration decides every bit from its
%! % channel value alone.
%! [bits, iterations] = veltrin_new (4, llr, zeros (0, 3), 3, -1, -ones (2, 5), 2, -1, -0.9, 5);
%! assert (bits, double (llr(1:5) >= 0));
%! assert (iterations, 1);

%!test
%! % Inputs after the tenth are never read.
%! args = small_call ();
%! [bits, iterations] = call (args);
%! for extra = {'text', {1, 2}, [], 1 + 2i, struct('a', 1), sparse(1), int8([1 2 3])}
%!   [bits2, iterations2] = call ([args, extra]);
%!   assert (bits2, bits);
%!   assert (iterations2, iterations);
%! end

%!test
%! % Scalars of any real numeric or logical class, of any shape, are
%! % converted alike in every input that takes one.
%! args = small_call ();
%! [bits, iterations] = call (args);
%! odd = args;
%! odd([1 4 5 7 8 9 10]) = {uint16(50), int32(3), int8(-1), single(2), [-1 7], uint8(4), [6 1]};
%! [bits2, iterations2] = call (odd);
%! assert (bits2, bits);
%! assert (iterations2, iterations);

%!test
%! % The module and its help, the corrected word, the limit, one output or
%! % none, the word's shapes, outputs 3 and 4 and the call of no iteration,
%! % as for every one-word decoder.
%! one_word_decoder_checks (@veltrin_new, small_call (), @stuck_call, 1, 2);
%! % A code without checks meets them all once an iteration ran.
%! [b, it, t, sat] = veltrin_new (5, [1 -2 0], [], 0, -1, zeros (0, 3), 0, -1, 0, 3);
%! assert ({b, it, t, sat}, {[1 0 1], 1, [1 -2 0], true});

%!test
%! % The inputs hold what they held before the call.
%! args = small_call ();
%! args{2}(4) = NaN;
%! args{3}(2, 3) = 4.75;
%! call (args);
%! expected = small_call ();
%! expected{2}(4) = NaN;
%! expected{3}(2, 3) = 4.75;
%! assert (isequaln (args, expected));

%!test
%! % The arrays are read in column-major order whatever their shape.
%! args = small_call ();
%! [bits, iterations] = call (args);
%! reshaped = args;
%! reshaped{2} = args{2}(:);
%! reshaped{3} = reshape (args{3}, 1, []);
%! reshaped{6} = reshape (args{6}, 3, 2, 2);
%! [bits2, iterations2] = call (reshaped);
%! assert (bits2, bits);
%! assert (iterations2, iterations);

%!test
%! % Odd calls that a literal decoder runs safely are accepted: no bits, no
%! % checks, empty lists, a NaN pad, fractional and repeated entries, entries
%! % out of range that are never indexed (no iteration runs), odd LLRs.
%! [bits, iterations] = veltrin_new (5, [], [], 0, -1, [], 0, -1, 0, 0);
%! assert (size (bits), [1 0]);
%! assert (iterations, 1);
%! [bits, iterations] = veltrin_new (5, [], zeros (3, 0), 0, -1, [], 0, -1, 3, 0);
%! assert (size (bits), [1 0]);
%! assert (iterations, 1);
%! args = small_call ();
%! args{3}(1, 2) = 1.5;     % truncates to bit 1, the entry it replaces
%! args{3}(4, 3) = 3;       % check 3 names bit 3 twice
%! [bits, iterations] = call (args);
%! assert (all (bits == 0 | bits == 1));
%! assert (iterations >= 1);
%! args = small_call ();
%! args{5} = NaN;           % every check-list entry is a pad
%! [bits, iterations] = call (args);
%! assert (all (bits == 0 | bits == 1));
%! args = small_call ();
%! args{1} = 0;
%! args{3}(2, 2) = 99;      % out of range, but no iteration reads the check lists
%! [bits, iterations] = call (args);
%! assert (bits, zeros (1, 6));
%! assert (iterations, 0);
%! args = small_call ();
%! args{2} = [NaN Inf -Inf -0 realmin -realmax];
%! [bits, iterations] = call (args);
%! assert (all (bits == 0 | bits == 1));

%!test
%! % Every call the entry cannot run raises an error naming the input; the
%! % host survives and decodes again afterwards.
%! b = small_call ();
%! with = @(k, v) [b(1:k-1), {v}, b(k+1:end)];
%! usage = 'Usage: [bits, iterations, totals, satisfied] = veltrin_new(max_iterations, llr, check_lists,';
%! bad_check = b{3}; bad_check(2, 3) = 6;
%! neg_check = b{3}; neg_check(1, 1) = -1.5;
%! bad_bit = b{6}; bad_bit(2, 5) = 4;
%! inf_bit = b{6}; inf_bit(1, 1) = Inf;
%! cases = {
%!   {},               1, 'veltrin_new:notEnoughInputs', 'needs at least 10 inputs; it was given 0.'
%!   b(1:9),           2, 'veltrin_new:notEnoughInputs', usage
%!   b,                5, 'veltrin_new:tooManyOutputs', 'returns at most 4 outputs; 5 were requested.'
%!   b,                5, 'veltrin_new:tooManyOutputs', usage
%!   with(2, [b{2}; b{2}]),   1, 'veltrin_new:llrNotVector', 'input 2 (llr) is a 2 x 6 matrix, more than one word of 6 bits; give one word as a vector, or decode one word per column with veltrin_batch.'
%!   with(2, zeros(6, 10)),   1, 'veltrin_new:llrNotVector', 'veltrin_batch' 
%!   with(2, b{2} + 1i),      1, 'veltrin_new:complexInput', 'input 2 (llr) must be real'
%!   with(3, complex(b{3})),  1, 'veltrin_new:complexInput', 'input 3 (check_lists)'
%!   with(1, 50 + 1i),        1, 'veltrin_new:complexInput', 'input 1 (max_iterations)'
%!   with(10, complex(6, 0)), 1, 'veltrin_new:complexInput', 'input 10 (num_bits)'
%!   with(2, single(b{2})),   1, 'veltrin_new:notDouble', 'input 2 (llr) must be a real double array; it is of class single.'
%!   with(3, int32(b{3})),    1, 'veltrin_new:notDouble', 'input 3 (check_lists)'
%!   with(6, b{6} == 0),      1, 'veltrin_new:notDouble', 'input 6 (bit_lists)'
%!   with(2, 'abcdef'),       1, 'veltrin_new:notDouble', 'class char'
%!   with(2, num2cell(b{2})), 1, 'veltrin_new:notDouble', 'class cell'
%!   with(3, sparse(b{3})),   1, 'veltrin_new:sparseInput', 'input 3 (check_lists) must be a full double array'
%!   with(2, sparse(b{2})),   1, 'veltrin_new:sparseInput', 'input 2 (llr)'
%!   with(1, []),             1, 'veltrin_new:notScalar', 'input 1 (max_iterations)'
%!   with(5, 'x'),            1, 'veltrin_new:notScalar', 'input 5 (check_pad)'
%!   with(7, {2}),            1, 'veltrin_new:notScalar', 'input 7 (bit_degree)'
%!   with(9, struct('m', 4)), 1, 'veltrin_new:notScalar', 'input 9 (num_checks)'
%!   with(10, zeros(0, 3)),   1, 'veltrin_new:notScalar', 'input 10 (num_bits)'
%!   with(8, int8([])),       1, 'veltrin_new:notScalar', 'input 8 (bit_pad)'
%!   with(9, NaN),            1, 'veltrin_new:badCount', 'input 9 (num_checks) must truncate toward zero to a count from 0 to 2147483647; it is NaN.'
%!   with(9, -1),             1, 'veltrin_new:badCount', 'input 9 (num_checks)'
%!   with(10, Inf),           1, 'veltrin_new:badCount', 'input 10 (num_bits)'
%!   with(10, -Inf),          1, 'veltrin_new:badCount', 'input 10 (num_bits)'
%!   with(10, 2^31),          1, 'veltrin_new:badCount', 'it is 2147483648.'
%!   with(4, 2.5),            1, 'veltrin_new:badDegree', 'input 4 (check_degree) must be a whole number from 0 to 2147483647; it is 2.5.'
%!   with(4, -1),             1, 'veltrin_new:badDegree', 'input 4 (check_degree)'
%!   with(4, NaN),            1, 'veltrin_new:badDegree', 'input 4 (check_degree)'
%!   with(7, Inf),            1, 'veltrin_new:badDegree', 'input 7 (bit_degree)'
%!   with(7, 1.5),            1, 'veltrin_new:badDegree', 'input 7 (bit_degree)'
%!   with(7, 2^31),           1, 'veltrin_new:badDegree', 'input 7 (bit_degree)'
%!   with(2, b{2}(1:5)),      1, 'veltrin_new:arrayTooShort', 'input 2 (llr) must hold at least 6 elements (num_bits = 6); it has 5.'
%!   with(3, b{3}(1:11)),     1, 'veltrin_new:arrayTooShort', 'input 3 (check_lists) must hold at least 12 elements (num_checks x check_degree = 4 x 3); it has 11.'
%!   with(6, b{6}(1:11)),     1, 'veltrin_new:arrayTooShort', 'input 6 (bit_lists) must hold at least 12 elements (bit_degree x num_bits = 2 x 6); it has 11.'
%!   with(10, 2^31 - 0.5),    1, 'veltrin_new:arrayTooShort', 'input 2 (llr) must hold at least 2147483647 elements'
%!   [b(1:3), {2^31 - 1}, b(5:8), {2^31 - 1}, b(10)], 1, 'veltrin_new:arrayTooShort', 'at least 4611686014132420609 elements (num_checks x check_degree = 2147483647 x 2147483647)'
%!   with(3, bad_check),      1, 'veltrin_new:indexOutOfRange', 'input 3 (check_lists) entry (2, 3) is 6;'
%!   with(3, neg_check),      1, 'veltrin_new:indexOutOfRange', 'entry (1, 1) is -1.5; the decoder indexes it, so it must truncate to a 0-based bit index below num_bits = 6.'
%!   with(6, bad_bit),        1, 'veltrin_new:indexOutOfRange', 'input 6 (bit_lists) entry (2, 5) is 4; the decoder indexes it, so it must truncate to a 0-based check index below num_checks = 4.'
%!   with(6, inf_bit),        1, 'veltrin_new:indexOutOfRange', 'input 6 (bit_lists) entry (1, 1) is Inf'
%!   [{0}, b(2:5), {bad_bit}, b(7:end)], 1, 'veltrin_new:indexOutOfRange', 'input 6 (bit_lists)'
%! };
%! host_expect_errors (@veltrin_new, cases);
%! [bits, iterations] = call (b);
%! assert (bits, zeros (1, 6));
%! assert (iterations >= 1);
