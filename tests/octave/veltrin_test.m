% Tests of the module veltrin loaded by the host: how the entry reads its five
% inputs, takes the size from H, fills its outputs, and rejects calls it
% cannot run.
% Run through tests/octave/run_tests.m: run_tests ('', 'veltrin_test')

% A (2,3)-regular code of 4 checks and 6 bits and a word with one bit received
% wrong; q_init starts every edge at the bit's channel value.
%!function args = small_call ()
%!  H = [1 1 1 0 0 0; 0 0 1 1 1 0; 1 0 0 0 1 1; 0 1 0 1 0 1];
%!  llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9];
%!  args = {0, H, 50, repmat(llr, 4, 1), llr};
%!endfunction

% One check over three bits whose channel LLRs outweigh any message: the
% decisions are 1 1 1 in every iteration and the check never holds.
%!function args = stuck_call (limit)
%!  args = {0, [1 1 1], limit, [5000 5000 5000], [5000 5000 5000]};
%!endfunction

%!function varargout = call (args)
%!  varargout = cell (1, max (nargout, 1));
%!  [varargout{:}] = veltrin (args{:});
%!endfunction

%!test
%! % The first input has no effect, whatever it holds (any class, size,
%! % empty); it is never read.
%! args = small_call ();
%! [bits, iterations] = call (args);
%! for first = {NaN, -1, 1e300, Inf, int8(5), true, [7 8 9], [], zeros(3, 0), 'text', '', 1i, {1, 2}, ...
%!             struct('a', 1), sparse(2), @sin}
%!   [bits2, iterations2] = call ([first, args(2:end)]);
%!   assert (bits2, bits);
%!   assert (iterations2, iterations);
%! end

%!test
%! % The width of output 1 is the number of columns of H, whatever the
%! % length of llr; inputs after the fifth are never read.
%! args = small_call ();
%! [bits, iterations] = call (args);
%! longer = args;
%! longer{5} = [args{5}, 3 3 3];
%! [bits2, iterations2] = call (longer);
%! assert (bits2, bits);
%! assert (iterations2, iterations);
%! for extra = {'text', {1}, [], 2i, struct('a', 1)}
%!   [bits2, iterations2] = call ([args, extra]);
%!   assert (bits2, bits);
%!   assert (iterations2, iterations);
%! end

%!test
%! % q_init is read as an M x N column-major block whatever its shape: an
%! % N x M array is not transposed. The limit of one iteration makes the
%! % result depend on q_init.
%! H = [1 1 0 1 0 0; 0 1 1 0 1 0; 1 0 0 0 1 1];
%! llr = [0.3 -0.2 0.1 -0.4 0.25 -0.15];
%! q = [4 -3 0 2 0 0; 0 -5 1 0 -6 0; 3 0 0 0 2 -1];
%! [bits, iterations] = veltrin (0, H, 1, q, llr);
%! for shaped = {q(:), q(:)', reshape(q, 6, 3), reshape(q, 2, 9), reshape(q, 3, 3, 2)}
%!   [bits2, iterations2] = veltrin (0, H, 1, shaped{1}, llr);
%!   assert (bits2, bits);
%!   assert (iterations2, iterations);
%! end
%! [bits_t, ~] = veltrin (0, H, 1, q', llr);
%! assert (veltrin (0, H, 1, reshape (q', 3, 6), llr), bits_t);
%! assert (! isequal (bits_t, bits));  % the layouts differ, so the results must

%!test
%! % The cells of q_init off the edges have no effect.
%! args = small_call ();
%! [bits, iterations] = call (args);
%! args{4}(args{2} != 1) = NaN;
%! [bits2, iterations2] = call (args);
%! assert (bits2, bits);
%! assert (iterations2, iterations);

%!test
%! % The module and its help, the corrected word, the limit, one output or
%! % none, the word's shapes, outputs 3 and 4 and the call of no iteration,
%! % as for every one-word decoder.
%! one_word_decoder_checks (@veltrin, small_call (), @stuck_call, 3, 5);
%! % A code without checks meets them all once an iteration ran.
%! [b, it, t, sat] = veltrin (0, zeros (0, 3), 5, [], [1 -2 0]);
%! assert ({b, it, t, sat}, {[1 0 1], 1, [1 -2 0], true});

%!test
%! % The inputs hold what they held before the call.
%! args = small_call ();
%! args{2}(1, 4) = 2;
%! args{4}(3, 3) = NaN;
%! call (args);
%! expected = small_call ();
%! expected{2}(1, 4) = 2;
%! expected{4}(3, 3) = NaN;
%! assert (isequaln (args, expected));

%!test
%! % Odd calls that a literal decoder runs safely are accepted: empty
%! % matrices, cells of H that are not edges, odd values.
%! [bits, iterations] = veltrin (0, zeros (0, 0), 5, [], []);
%! assert (size (bits), [1 0]);
%! assert (iterations, 1);
%! [bits, iterations] = veltrin (0, zeros (3, 0), 5, [], []);
%! assert (size (bits), [1 0]);
%! assert (iterations, 1);
%! [bits, iterations] = veltrin (0, zeros (0, 4), 5, [], [1 -1 0 -0]);
%! assert (bits, [1 0 1 1]);
%! assert (iterations, 1);
%! args = small_call ();
%! args{2}(1, 4:6) = [2 NaN -1];
%! args{5}(2) = NaN;
%! [bits, iterations] = call (args);
%! assert (all (bits == 0 | bits == 1));
%! assert (iterations >= 1);

%!test
%! % Every call the entry cannot run raises an error naming the input; the
%! % host survives and decodes again afterwards.
%! b = small_call ();
%! with = @(k, v) [b(1:k-1), {v}, b(k+1:end)];
%! usage = 'Usage: [bits, iterations, totals, satisfied] = veltrin(ignored, H, max_iterations, q_init, llr)';
%! cases = {
%!   {},                    1, 'veltrin:notEnoughInputs', 'needs at least 5 inputs; it was given 0.'
%!   b(1:4),                2, 'veltrin:notEnoughInputs', usage
%!   b,                     5, 'veltrin:tooManyOutputs', 'returns at most 4 outputs; 5 were requested.'
%!   b,                     6, 'veltrin:tooManyOutputs', usage
%!   with(2, b{2} * 1i),    1, 'veltrin:complexInput', 'input 2 (H)'
%!   with(3, complex(50)),  1, 'veltrin:complexInput', 'input 3 (max_iterations)'
%!   with(4, b{4} + 1i),    1, 'veltrin:complexInput', 'input 4 (q_init)'
%!   with(5, complex(b{5})),1, 'veltrin:complexInput', 'input 5 (llr)'
%!   with(2, b{2} == 1),    1, 'veltrin:notDouble', 'input 2 (H) must be a real double array; it is of class logical.'
%!   with(4, single(b{4})), 1, 'veltrin:notDouble', 'input 4 (q_init)'
%!   with(5, int8(b{5})),   1, 'veltrin:notDouble', 'input 5 (llr)'
%!   with(2, 'abc'),        1, 'veltrin:notDouble', 'class char'
%!   with(2, sparse(b{2})), 1, 'veltrin:sparseInput', 'input 2 (H) must be a full double array; it is sparse.'
%!   with(4, sparse(b{4})), 1, 'veltrin:sparseInput', 'input 4 (q_init)'
%!   with(3, 'a'),          1, 'veltrin:notScalar', 'input 3 (max_iterations) must be a real numeric or logical value; it is of class char.'
%!   with(3, {50}),         1, 'veltrin:notScalar', 'input 3 (max_iterations)'
%!   with(3, zeros(1, 0)),  1, 'veltrin:notScalar', 'input 3 (max_iterations) must be a non-empty'
%!   with(4, b{4}(1:23)),   1, 'veltrin:arrayTooShort', 'input 4 (q_init) must hold at least 24 elements (rows of H x columns of H = 4 x 6); it has 23.'
%!   with(4, b{5}),         1, 'veltrin:arrayTooShort', 'input 4 (q_init)'
%!   with(5, b{5}(1:5)),    1, 'veltrin:arrayTooShort', 'input 5 (llr) must hold at least 6 elements (columns of H = 6); it has 5.'
%!   with(5, [b{5}; b{5}]), 1, 'veltrin:llrNotVector', 'input 5 (llr) is a 2 x 6 matrix, more than one word of 6 bits; give one word as a vector, or decode one word per column with veltrin_batch.'
%!   with(5, zeros(6, 6)),  1, 'veltrin:llrNotVector', 'veltrin_batch'
%! };
%! host_expect_errors (@veltrin, cases);
%! [bits, iterations] = call (b);
%! assert (bits, zeros (1, 6));
%! assert (iterations >= 1);
