% Tests of the module veltrin_batch loaded by the host: every column equals
% the one-word module on that word (both forms, any storage of H, any number
% of words and threads), the outputs' shapes and classes, the errors; and the
% help files of all three decoder modules, which raise notBuilt when the
% compiled module is missing.
% Run through tests/octave/run_tests.m: run_tests ('', 'veltrin_batch_test')

% The small (2,3)-regular code of 4 checks and 6 bits.
%!function H = small_h ()
%!  H = [1 1 1 0 0 0; 0 0 1 1 1 0; 1 0 0 0 1 1; 0 1 0 1 0 1];
%!endfunction

%!function varargout = call (varargin)
%!  varargout = cell (1, max (nargout, 1));
%!  [varargout{:}] = veltrin_batch (varargin{:});
%!endfunction

%!test
%! % Calls reach the module, not the help file beside it in the same folder;
%! % help comes from that file.
%! module = which ("veltrin_batch");
%! [folder, ~, ext] = fileparts (module);
%! assert (ext, [".", mexext()]);
%! assert (exist (fullfile (folder, "veltrin_batch.m"), "file"), 2);
%! text = evalc ("help veltrin_batch");
%! assert (! isempty (strfind (text, "VELTRIN_BATCH  Decode many LDPC words")));
%! assert (! isempty (strfind (text, "pass -LLR")));

%!test
%! % Where the compiled module is not found first, its help file runs and
%! % says how to build it; the module is found again once it comes first.
%! expect_not_built ({"veltrin_new", "veltrin", "veltrin_batch"}, {1, 2, 3});
%! [~, ~, ext] = fileparts (which ("veltrin_batch"));
%! assert (ext, [".", mexext()]);

%!test
%! % Column k is the one-word module's result on word k, bit for bit, for
%! % either form, every storage of H, several word counts and threads.
%! H = ldpc_regular (120, 3, 6, 11);
%! [m, n] = size (H);
%! [~, args] = veltrin_lists (H);
%! lists = veltrin_code (H);
%! matrices = {veltrin_code(H, "matrix"), veltrin_code(sparse(H), "matrix"), ...
%!             veltrin_code(logical(H), "matrix"), veltrin_code(sparse(logical(H)), "matrix")};
%! all_llr = 2.6 * veltrin_randn (3, n, 9) - 3;   % some words converge, some reach the limit
%! all_llr(5, 2) = NaN;
%! all_llr(:, 4) = 1e300 * sign (all_llr(:, 4));
%! for K = [0 1 5 9]
%!   llr = all_llr(:, 1:K);
%!   for threads = {{}, {"threads", 1}, {"threads", 3}, {"Threads", 0}}
%!     [bits, it, tot, sat] = veltrin_batch (lists, llr, 15, threads{1}{:});
%!     assert (size (bits), [n K]);
%!     assert (size (it), [1 K]);
%!     assert (size (tot), [n K]);
%!     assert (size (sat), [1 K]);
%!     assert (islogical (sat));
%!     for k = 1:K
%!       [b, i, t, s] = veltrin_new (15, llr(:, k)', args{:});
%!       assert (isequaln ({bits(:, k)', it(k), tot(:, k)', sat(k)}, {b, i, t, s}));
%!     end
%!     for f = 1:numel (matrices)
%!       [mbits, mit, mtot, msat] = veltrin_batch (matrices{f}, llr, 15, threads{1}{:});
%!       for k = 1:K
%!         [b, i, t, s] = veltrin (0, full (double (H)), 15, repmat (llr(:, k)', m, 1), llr(:, k)');
%!         assert (isequaln ({mbits(:, k)', mit(k), mtot(:, k)', msat(k)}, {b, i, t, s}), "form %d", f);
%!       end
%!     end
%!   end
%! end

%!test
%! % No iteration to run: zeros, counts of 0, the channel LLRs, false.
%! llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9; 1 2 3 4 5 6]';
%! for limit = {0, -1, NaN}
%!   [bits, it, tot, sat] = veltrin_batch (veltrin_code (small_h ()), llr, limit{1});
%!   assert ({bits, it, tot, sat}, {zeros(6, 2), [0 0], llr, [false false]});
%! end

%!test
%! % Every call the entry cannot run raises an error naming the input or the
%! % field; the host survives and decodes again afterwards.
%! code = veltrin_code (small_h ());
%! llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9]';
%! b = {code, llr, 50};
%! with_code = @(field, value) [{setfield(code, field, value)}, b(2:3)];
%! without = @(field) [{rmfield(code, field)}, b(2:3)];
%! bad = code.check_lists;
%! bad(2, 3) = 6;
%! cases = {
%!   b(1:2),                       1, 'veltrin_batch:notEnoughInputs', 'needs at least 3 inputs; it was given 2.'
%!   b,                            5, 'veltrin_batch:tooManyOutputs', 'returns at most 4 outputs; 5 were requested.'
%!   [{small_h()}, b(2:3)],        1, 'veltrin_batch:notStruct', 'input 1 (code) must be a struct; it is of class double.'
%!   [{[code, code]}, b(2:3)],     1, 'veltrin_batch:notStruct', 'input 1 (code) must be one struct (1 x 1); it is a 1 x 2 struct array.'
%!   without('form'),              1, 'veltrin_batch:missingField', 'input 1 (code) has no field form'
%!   with_code('form', 'rows'),    1, 'veltrin_batch:unknownForm', 'field form of input 1 (code) must be ''lists'' or ''matrix''.'
%!   with_code('form', 2),         1, 'veltrin_batch:unknownForm', 'field form of input 1 (code)'
%!   without('bit_pad'),           1, 'veltrin_batch:missingField', 'input 1 (code) has no field bit_pad'
%!   with_code('check_lists', int32(code.check_lists)), 1, 'veltrin_batch:notDouble', 'field check_lists of input 1 (code) must be a real double array; it is of class int32.'
%!   with_code('bit_degree', 1.5), 1, 'veltrin_batch:badDegree', 'field bit_degree of input 1 (code)'
%!   with_code('num_checks', -1),  1, 'veltrin_batch:badCount', 'field num_checks of input 1 (code)'
%!   with_code('check_pad', []),   1, 'veltrin_batch:notScalar', 'field check_pad of input 1 (code)'
%!   with_code('check_lists', bad), 1, 'veltrin_batch:indexOutOfRange', 'field check_lists of input 1 (code) entry (2, 3) is 6;'
%!   with_code('bit_lists', code.bit_lists(1:11)), 1, 'veltrin_batch:arrayTooShort', 'field bit_lists of input 1 (code) must hold at least 12 elements'
%!   [{struct('form', 'matrix')}, b(2:3)], 1, 'veltrin_batch:missingField', 'has no field H'
%!   [{struct('form', 'matrix', 'H', int8(small_h()))}, b(2:3)], 1, 'veltrin_batch:notDouble', 'field H of input 1 (code) must be a real double or logical matrix, full or sparse; it is of class int8.'
%!   [{struct('form', 'matrix', 'H', small_h() * 1i)}, b(2:3)], 1, 'veltrin_batch:complexInput', 'field H of input 1 (code)'
%!   [b(1), {llr'}, b(3)],         1, 'veltrin_batch:llrRows', 'input 2 (llr) must have one row per bit of the code (6 rows, one word per column); it is 1 x 6.'
%!   [b(1), {int8(llr)}, b(3)],    1, 'veltrin_batch:notDouble', 'input 2 (llr) must be a real double or single matrix; it is of class int8.'
%!   [b(1), {ones(6, 2, 2)}, b(3)], 1, 'veltrin_batch:llrNotMatrix', 'input 2 (llr) must be an N x K matrix, one word per column; it has 3 dimensions.'
%!   [b(1), {single(ones(6, 1, 2))}, b(3)], 1, 'veltrin_batch:llrNotMatrix', 'input 2 (llr)'
%!   [b(1), {sparse(llr)}, b(3)],  1, 'veltrin_batch:sparseInput', 'input 2 (llr)'
%!   [b(1:2), {'x'}],              1, 'veltrin_batch:notScalar', 'input 3 (max_iterations)'
%!   [b, {'thread', 2}],           1, 'veltrin_batch:unknownOption', 'input 4 (option name) must be an option name: ''threads'', ''totals'', ''llr_sign'', ''rule'', ''scale'', ''offset'', ''schedule'' or ''early_stop''.'
%!   [b, {'rule', 'minsum'}],      1, 'veltrin_batch:unknownRule', 'input 5 (rule) must be ''sum-product'', ''min-sum'', ''normalized-min-sum'' or ''offset-min-sum''.'
%!   [b, {'schedule', 'serial'}],  1, 'veltrin_batch:unknownSchedule', 'input 5 (schedule) must be ''flooding'' or ''layered''.'
%!   [b, {'rule', 'normalized-min-sum', 'scale', 1.5}], 1, 'veltrin_batch:badScale', 'input 7 (scale) must be a real number in (0, 1].'
%!   [b, {'rule', 'offset-min-sum', 'offset', -1}], 1, 'veltrin_batch:badOffset', 'input 7 (offset) must be a finite real number, 0 or more.'
%!   [b, {'rule', 'offset-min-sum', 'offset', Inf}], 1, 'veltrin_batch:badOffset', 'input 7 (offset)'
%!   [b, {'early_stop', 0}],       1, 'veltrin_batch:badEarlyStop', 'input 5 (early_stop) must be a logical scalar (true or false).'
%!   [b, {'rule', 'min-sum', 'scale', 0.5}], 1, 'veltrin_batch:optionNotApplicable', 'option ''scale'' (input 7 (scale)) applies to rule ''normalized-min-sum'' only; the rule is ''min-sum''.'
%!   [b, {'offset', 0.5}],         1, 'veltrin_batch:optionNotApplicable', 'the rule is ''sum-product''.'
%!   with_code('rule', 'minsum'),  1, 'veltrin_batch:unknownRule', 'field rule of input 1 (code)'
%!   [b, {'threads', 2, 'Threads', 2}], 1, 'veltrin_batch:repeatedOption', 'option ''threads'' (input 6 (option name)) was already given as input 4; each option may be given once.'
%!   [b, {'llr_sign', 'p0', "LLR_SIGN", 'p1'}], 1, 'veltrin_batch:repeatedOption', 'option ''llr_sign'' (input 6 (option name))'
%!   [b, {'llr_sign', 'p'}],       1, 'veltrin_batch:badLlrSign', 'input 5 (llr_sign) must be ''p1'' (LLR = log P(1)/P(0), the default) or ''p0'' (LLR = log P(0)/P(1)).'
%!   [b, {'llr_sign', -1}],        1, 'veltrin_batch:badLlrSign', 'input 5 (llr_sign)'
%!   [b, {'llr_sign'}],            1, 'veltrin_batch:missingOptionValue', 'option ''llr_sign'' (input 4 (option name)) has no value after it.'
%!   [b, {'totals', [true true]}], 1, 'veltrin_batch:badTotals', 'input 5 (totals) must be true or false (1 or 0).'
%!   [b, {'totals', 0.5}],         1, 'veltrin_batch:badTotals', 'input 5 (totals)'
%!   [b, {'threads'}],             1, 'veltrin_batch:missingOptionValue', 'option ''threads'' (input 4 (option name)) has no value after it.'
%!   [b, {'threads', -1}],         1, 'veltrin_batch:badThreads', 'input 5 (threads) must be one whole number from 0 (automatic) to 4096 threads.'
%!   [b, {'threads', 2.5}],        1, 'veltrin_batch:badThreads', 'input 5 (threads)'
%!   [b, {'threads', [1 2]}],      1, 'veltrin_batch:badThreads', 'input 5 (threads)'
%!   [b, {'threads', '2'}],        1, 'veltrin_batch:badThreads', 'input 5 (threads)'
%! };
%! host_expect_errors (@veltrin_batch, cases);
%! [bits, it, ~, sat] = call (b{:});
%! assert ({bits, sat}, {zeros(6, 1), true});
%! assert (it >= 1);

%!test
%! % 'llr_sign', 'p0' negates every LLR by its sign bit: the outputs are bit
%! % for bit those for -llr, with and without iterations (where the totals
%! % are -llr itself: +0 for -0, the NaN's sign flipped); single LLRs give
%! % what double(llr) gives. Either form.
%! llr = [-2.25 0 -0 1.5 -Inf 0.75; Inf -1 3 -0 -NaN NaN]';
%! bits_of = @(x) typecast (x(:), "uint64");
%! for code = {veltrin_code(small_h ()), veltrin_code(logical (small_h ()), "matrix")}
%!   for limit = [0 2 50]
%!     want = cell (1, 4);
%!     [want{:}] = veltrin_batch (code{1}, -llr, limit);
%!     for given = {{llr, "llr_sign", "p0"}, {llr, "LLR_Sign", "P0"}, {single(-llr)}, {single(llr), "llr_sign", "p0"}}
%!       got = cell (1, 4);
%!       [got{:}] = veltrin_batch (code{1}, given{1}{1}, limit, given{1}{2:end});
%!       assert (isequaln (got, want), "limit %g", limit);
%!       if (limit == 0)
%!         assert (bits_of (got{3}), bits_of (-llr));
%!       end
%!     end
%!   end
%! end
%! assert (bits_of (-llr(3, 1)), bits_of (0));        % -(-0) is +0 ...
%! assert (bitxor (bits_of (-llr(6, 2)), bits_of (llr(6, 2))), bitshift (uint64 (1), 63));   % ... and -NaN keeps its payload
%! [b1, i1] = veltrin_batch (veltrin_code (small_h ()), llr, 50, "llr_sign", "p1");
%! [b2, i2] = veltrin_batch (veltrin_code (small_h ()), llr, 50);
%! assert ({b1, i1}, {b2, i2});

%!test
%! % Outputs are only what was asked for; one or none still decodes.
%! code = veltrin_code (small_h (), "matrix");
%! llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9; -1 -1 -1 -1 -1 -1]';
%! [bits, it] = veltrin_batch (code, llr, 50);
%! assert (veltrin_batch (code, llr, 50), bits);
%! veltrin_batch (code, llr, 50);
%! assert (ans, bits);
%! assert (bits, zeros (6, 2));

%!test
%! % 'totals', false: the third output is empty and the others are unchanged,
%! % in lanes (the lists of a 3-regular code, many words, threads) and word by
%! % word (the matrix form), with and without iterations.
%! H = ldpc_regular (96, 3, 6, 5);
%! llr = 2 * sin ((1:96)' * (1:40) * 0.37) - 0.5;
%! for code = {veltrin_code(H), veltrin_code(H, "matrix")}
%!   for limit = [0 20]
%!     [bits, it, totals, sat] = veltrin_batch (code{1}, llr, limit, "threads", 3);
%!     [b, i, t, s] = veltrin_batch (code{1}, llr, limit, "totals", false, "threads", 3);
%!     assert ({b, i, s}, {bits, it, sat});
%!     assert (size (t), [0 0]);
%!     assert (size (totals), size (llr));
%!     [~, ~, t] = veltrin_batch (code{1}, llr, limit, "totals", true);
%!     assert (t, totals);
%!   endfor
%! endfor

%!test
%! % The rules and schedules: each the same on every thread count and form
%! % of the matrix; normalized min-sum with scale 1 and offset min-sum with
%! % offset 0 are min-sum exactly; without the early stop every word runs
%! % the whole limit and SATISFIED still reports its final decisions;
%! % layered sum-product needs fewer iterations than flooding.
%! H = ldpc_regular (240, 3, 6, 3);
%! llr = 2 * (0.75 * veltrin_randn (5, 240, 24) - 1) / 0.75^2;
%! decoders = {{}, {'rule', 'min-sum'}, {'rule', 'normalized-min-sum', 'scale', 0.8}, ...
%!             {'rule', 'offset-min-sum', 'offset', 0.25}};
%! for form = {'lists', 'matrix'}
%!   code = veltrin_code (H, form{1});
%!   for d = 1:numel (decoders)
%!     for schedule = {'flooding', 'layered'}
%!       opt = [decoders{d}, {'schedule', schedule{1}}];
%!       [b1, i1, t1, s1] = veltrin_batch (code, llr, 30, opt{:}, 'threads', 1);
%!       [b3, i3, t3, s3] = veltrin_batch (code, llr, 30, opt{:}, 'threads', 3);
%!       assert ({b3, i3, t3, s3}, {b1, i1, t1, s1});
%!       [bf, if_, tf, sf] = veltrin_batch (code, llr, 7, opt{:}, 'early_stop', false);
%!       assert (if_, 7 * ones (1, 24));
%!       assert (sf, all (mod (double (H) * bf, 2) == 0, 1));
%!     end
%!   end
%!   [~, ~, tm] = veltrin_batch (code, llr, 30, 'rule', 'min-sum');
%!   [~, ~, tn] = veltrin_batch (code, llr, 30, 'rule', 'normalized-min-sum', 'scale', 1);
%!   [~, ~, to] = veltrin_batch (code, llr, 30, 'rule', 'offset-min-sum', 'offset', 0);
%!   assert ({tn, to}, {tm, tm});
%! end
%! [~, flooding] = veltrin_batch (veltrin_code (H), llr, 100);
%! [~, layered] = veltrin_batch (veltrin_code (H), llr, 100, 'schedule', 'layered');
%! assert (mean (layered) < 0.8 * mean (flooding));
