function one_word_decoder_checks(module, args, stuck_call, limit_at, llr_at)
% ONE_WORD_DECODER_CHECKS  A one-word decoder's limit and outputs, checked alike for veltrin and veltrin_new.
%   ONE_WORD_DECODER_CHECKS(MODULE, ARGS, STUCK_CALL, LIMIT_AT, LLR_AT) calls the
%   function handle MODULE with ARGS{:}, a call of a 6-bit word that converges,
%   whose iteration limit is ARGS{LIMIT_AT} and channel LLRs ARGS{LLR_AT}; and
%   with STUCK_CALL(LIMIT){:}, a call of a word that meets no check in LIMIT
%   iterations. It fails unless
%   - calls reach the compiled module, and its help (from the help file
%     beside it) opens with "NAME  Decode one LDPC word" and has a See also
%     line;
%   - the word is corrected (to zeros) in fewer iterations than its limit;
%   - a limit of zero or less (or NaN) runs no iteration: N zeros and 0, even
%     for the stuck word, whose channel decisions are all 1;
%   - the limit reaches the decoder unchanged: compared with the count, a
%     fraction allows the next whole number of iterations; a limit of any
%     real numeric or logical class and shape counts by its first element;
%   - one output, or none, gives the same row as output 1 of four outputs;
%   - the word as a row, a column, a longer vector or a matrix of exactly N
%     elements decodes alike (read in column-major order);
%   - outputs 3 and 4 are each bit's total LLR after the last iteration (the
%     decisions are its signs) and whether the decisions met every check: a
%     word that converges at the last allowed iteration and one that never
%     does both report the limit, and only output 4 tells them apart; a limit
%     of 0 or NaN runs no iteration and returns zeros, 0, the channel LLRs and
%     false.
%
%   Example (in a %!test block of veltrin_test.m):
%      one_word_decoder_checks(@veltrin, small_call(), @stuck_call, 3, 5);
%
%   See also HOST_EXPECT_ERRORS.
  name = func2str(module);
  [~, ~, ext] = fileparts(which(name));
  assert(ext, ['.', mexext()]);
  text = evalc(['help ', name]);
  assert(!isempty(strfind(text, [upper(name), '  Decode one LDPC word'])));
  assert(!isempty(strfind(text, 'See also')));

  [bits, iterations, totals, satisfied] = module(args{:});
  assert(bits, zeros(1, 6));
  assert(iterations >= 1 && iterations < args{limit_at});

  for limit = {0, -3, -0.5, NaN, -Inf}
    stuck = stuck_call(limit{1});
    [bits0, it0] = module(stuck{:});
    assert({bits0, it0}, {zeros(1, 3), 0});
  end
  cases = {0.5, 1; 1, 1; 2.4, 3; 2.5, 3; 3, 3; 7, 7; int32(50), 50; [3 100], 3; [4 1; 9 9], 4; true, 1; ...
           single(1.5), 2; single(2.5), 3; uint8(4), 4; uint8(2), 2; sparse(2), 2};
  for k = 1:rows(cases)
    stuck = stuck_call(cases{k, 1});
    [bits0, it0] = module(stuck{:});
    assert({bits0, it0}, {[1 1 1], cases{k, 2}});
  end
  stuck = stuck_call(int8(-3));
  [~, it0] = module(stuck{:});
  assert(it0, 0);

  assert(module(args{:}), bits);
  module(args{:});
  assert(ans, bits);

  llr = args{llr_at};
  for shaped = {llr(:), [llr, 7 7], [llr, 7 7]', reshape(llr, 2, 3), reshape(llr, 3, 2)}
    call = args;
    call(llr_at) = shaped;
    [bits2, iterations2] = module(call{:});
    assert(bits2, bits);
    assert(iterations2, iterations);
  end

  assert(size(totals), [1 6]);
  assert(bits, double(totals >= 0));
  assert(islogical(satisfied) && isscalar(satisfied) && satisfied);
  [bits1, iterations1, totals1] = module(args{:});
  assert({bits1, iterations1, totals1}, {bits, iterations, totals});
  at_limit = args;
  at_limit{limit_at} = iterations;
  [~, it_last, ~, sat_last] = module(at_limit{:});
  stuck = stuck_call(iterations);
  [~, it_stuck, ~, sat_stuck] = module(stuck{:});
  assert([it_last, it_stuck], [iterations, iterations]);
  assert([sat_last, sat_stuck], [true, false]);
  for limit = {0, NaN}
    none = args;
    none(limit_at) = limit;
    [bits0, it0, totals0, sat0] = module(none{:});
    assert({bits0, it0, totals0, sat0}, {zeros(1, 6), 0, llr, false});
  end
end
