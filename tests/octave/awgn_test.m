% Tests of the module veltrin_awgn loaded by the host: the same words for
% every split into calls and every thread count, the statistics of the LLRs,
% the codeword path, decoding its output, rejected inputs, and the help file
% that stands in when the module is missing.

%!function yes = have_awgn()
%! yes = exist('veltrin_awgn') == 3; %#ok<EXIST>
%!endfunction

%!testif ; have_awgn()
%! % One range of words in one call, then split into calls at the given word
%! % offsets and computed under other thread counts: bit-identical.
%! cases = {1008, 0,   60, [1 2 31 59]
%!          1001, 77,  25, [5 6]
%!          20001, 3,   6, [2]
%!          64800, 5,   3, [1 2]};
%! old = getenv('OMP_NUM_THREADS');
%! unwind_protect
%!   for t = 1:rows(cases)
%!     [n, first, count, cuts] = cases{t, :};
%!     setenv('OMP_NUM_THREADS', '1');
%!     whole = veltrin_awgn(n, first, count, 1.0, 0.5, 9);
%!     assert(size(whole), [n, count]);
%!     for threads = {'2', '4', '15'}
%!       setenv('OMP_NUM_THREADS', threads{1});
%!       assert(isequal(veltrin_awgn(n, first, count, 1.0, 0.5, 9), whole), 'n = %d, %s threads', n, threads{1});
%!       edges = [0, cuts, count];
%!       pieces = zeros(n, 0);
%!       for k = 1:numel(edges) - 1
%!         pieces = [pieces, veltrin_awgn(n, first + edges(k), edges(k + 1) - edges(k), 1.0, 0.5, 9)]; %#ok<AGROW>
%!       end
%!       assert(isequal(pieces, whole), 'n = %d split, %s threads', n, threads{1});
%!     end
%!   end
%! unwind_protect_cleanup
%!   setenv('OMP_NUM_THREADS', old);
%! end_unwind_protect

%!testif ; have_awgn()
%! % LLR = 2y/sigma^2 with y = -1 + sigma n: over 2e6 values the normalised
%! % noise has mean 0 and variance 1 within 5 standard errors (7.1e-4 and
%! % 1.0e-3); the noise does not depend on Eb/N0 (common random numbers),
%! % and another seed gives other noise.
%! ebno = [0, 2.5];
%! rate = 0.75;
%! z = zeros(2000, 1000, 2);
%! for p = 1:2
%!   sigma2 = 1 / (2 * rate * 10^(ebno(p) / 10));
%!   llr = veltrin_awgn(2000, 500, 1000, ebno(p), rate, 4);
%!   z(:, :, p) = (llr * sigma2 / 2 + 1) / sqrt(sigma2);
%! end
%! a = z(:, :, 1);
%! assert(abs(mean(a(:))) < 5 * 7.1e-4);
%! assert(abs(mean(a(:) .^ 2) - 1) < 5 * 1.0e-3);
%! assert(max(abs(a(:) - reshape(z(:, :, 2), [], 1))) < 1e-12);
%! other = veltrin_awgn(2000, 500, 1, 0, rate, 5);
%! assert(all(other ~= veltrin_awgn(2000, 500, 1, 0, rate, 4)));

%!testif ; have_awgn()
%! % Given codewords, a bit of value 1 is sent as +1 with the same noise:
%! % its LLR is 4/sigma^2 above the all-zero call's; bits of value 0 are
%! % unchanged. Double and logical-valued codewords, one row vector word.
%! warning('off', 'gf2_encoder:infoPositions', 'local');
%! H = ldpc_regular(600, 3, 6, 2);
%! enc = gf2_encoder(H);
%! u = double(veltrin_rand(3, enc.n_info, 4) < 0.5);
%! c = gf2_encode(enc, u);
%! assert(size(c), [600, 4]);
%! sigma2 = 1 / (2 * 0.5 * 10^(1.5 / 10));
%! zero = veltrin_awgn(600, 10, 4, 1.5, 0.5, 1);
%! sent = veltrin_awgn(600, 10, 4, 1.5, 0.5, 1, c);
%! assert(sent(c == 0), zero(c == 0));
%! assert(sent(c == 1), zero(c == 1) + 4 / sigma2, 1e-12 * max(abs(zero(:))));
%! assert(veltrin_awgn(600, 11, 1, 1.5, 0.5, 1, c(:, 2)'), sent(:, 2));
%! assert(veltrin_awgn(600, 10, 4, 1.5, 0.5, 1, logical(c)), sent);

%!testif ; have_awgn() && have_modules()
%! % The channel's sign is the decoders': at 3 dB every noisy codeword of a
%! % (3,6)-regular code decodes back to itself; with the other sign (-llr)
%! % a zero word decodes to something else.
%! warning('off', 'gf2_encoder:infoPositions', 'local');
%! H = ldpc_regular(1200, 3, 6, 8);
%! [~, args] = veltrin_lists(H);
%! enc = gf2_encoder(H);
%! c = gf2_encode(enc, double(veltrin_rand(6, enc.n_info, 5) < 0.5));
%! llr = veltrin_awgn(1200, 0, 5, 3.0, enc.rate, 2, c);
%! for w = 1:5
%!   bits = veltrin_new(50, llr(:, w), args{:});
%!   assert(bits(:), c(:, w));
%! end
%! zero = veltrin_awgn(1200, 0, 1, 3.0, enc.rate, 2);
%! assert(any(veltrin_new(50, -zero, args{:})));

%!testif ; have_awgn()
%! % Rejected calls: identifier and a part of the message naming the input.
%! ok = {8, 0, 2, 1.0, 0.5, 3};
%! with = @(k, v) [ok(1:k - 1), {v}, ok(k + 1:end)];
%! cases = {
%!   ok(1:5),                       'notEnoughInputs', 'Usage'
%!   [ok, {zeros(8, 2)}, {1}],      'tooManyInputs',   'at most 7'
%!   with(1, -1),                   'badCount',        'n_bits'
%!   with(2, 2^53 + 2),             'badIndex',        'first_word'
%!   with(2, uint64(2^53) + 1),     'badIndex',        'input 2 (first_word) must be a whole number from 0 to 2^53; it is 9007199254740993'
%!   with(6, uint64(2^53) + 1),     'badIndex',        'input 6 (seed) must be a whole number from 0 to 2^53; it is 9007199254740993'
%!   with(6, intmax('int64')),      'badIndex',        'it is 9223372036854775807'
%!   with(2, -intmax('int64')),     'badIndex',        'it is -9223372036854775807'
%!   with(4, intmax('uint64')),     'badValue',        'input 4 (ebno_db) must be finite and, in an integer class, within -2^53 .. 2^53'
%!   {166, 886186, 2^44, 1, 0.5, 3},        'outOfMemory', '23362423066984448 bytes'
%!   {2147483647, 0, 2048, 1, 0.5, 3},      'outOfMemory', '35184372072448 bytes'
%!   with(3, 1.5),                  'badIndex',        'count'
%!   with(6, NaN),                  'badIndex',        'seed'
%!   with(4, Inf),                  'badValue',        'ebno_db'
%!   with(5, 0),                    'badRate',         'rate'
%!   with(5, 2),                    'badRate',         'rate'
%!   with(1, [8 8]),                'notScalar',       '2 elements'
%!   with(4, 'x'),                  'notScalar',       'char'
%!   with(4, 1 + 2i),               'complexInput',    'ebno_db'
%!   [ok, {zeros(8, 3)}],           'badSize',         'it has 24'
%!   [ok, {2 * ones(8, 2)}],        'notBinary',       'entry (1, 1) is 2'
%!   [ok, {sparse(zeros(8, 2))}],   'sparseInput',     'codewords'
%!   [ok, {int8(zeros(8, 2))}],     'notDouble',       'codewords'};
%! for t = 1:rows(cases)
%!   [args, reason, text] = cases{t, :};
%!   try
%!     veltrin_awgn(args{:});
%!     error('no error for case %d (%s)', t, reason);
%!   catch err
%!     assert(err.identifier, ['veltrin_awgn:' reason]);
%!     assert(~isempty(strfind(err.message, text)), 'case %d: %s', t, err.message);
%!   end
%! end
%! try
%!   [a, b] = veltrin_awgn(ok{:});
%!   error('no error for two outputs');
%! catch err
%!   assert(err.identifier, 'veltrin_awgn:tooManyOutputs');
%! end
%! % Integer classes are read exactly: 2^53 itself is taken, as in double.
%! assert(veltrin_awgn(8, uint64(2^53), 1, 1, 0.5, int64(2^53)), veltrin_awgn(8, 2^53, 1, 1, 0.5, 2^53));

%!test
%! % The help file: the sign and its conversion are stated, and run in place
%! % of the module it raises notBuilt with how to build.
%! here = fileparts(which('gf2_encoder'));
%! text = help(fullfile(here, 'help', 'veltrin_awgn.m'));
%! assert(~isempty(strfind(text, 'POSITIVE WHEN BIT VALUE 1')));
%! assert(~isempty(strfind(text, '-LLR')));
%! expect_not_built({'veltrin_awgn'}, {8, 0, 1, 1, 0.5, 1});
