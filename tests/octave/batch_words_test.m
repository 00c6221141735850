% Tests of the words form of veltrin_batch: a struct of words to send over
% the channel instead of their LLRs. Each word's wrong bits, iterations and
% flag equal, bit for bit, what the channel (veltrin_awgn), the decoder on
% its LLRs and counting the decisions give, for the all-zero word and random
% codewords, punctured, shortened and counted positions, lanes, word by word
% and one word split over threads, any thread count; and the errors.
% Run through tests/octave/run_tests.m: run_tests ('', 'batch_words_test')

%!function yes = have_modules ()
%!  yes = exist ('veltrin_batch') == 3 && exist ('veltrin_awgn') == 3 && exist ('gf2_encoder') >= 2;
%!endfunction

% What the words form must give for the words W (its fields as the module
% takes them), made the long way: the channel's LLRs, 0 at the punctured and
% -Inf at the shortened positions, the decoder, then per word the counted
% positions whose decision differs from the word sent.
%!function [wrong, iterations, satisfied] = separate_calls (code, w, limit, varargin)
%!  n = code_bits (code);
%!  if (isfield (w, 'encoder'))
%!    [llr, sent] = veltrin_awgn (n, w.first_word, w.count, w.ebno_db, w.rate, w.seed, w.encoder);
%!  else
%!    llr = veltrin_awgn (n, w.first_word, w.count, w.ebno_db, w.rate, w.seed);
%!    sent = false (n, w.count);
%!  end
%!  if (isfield (w, 'punctured'))
%!    llr(w.punctured, :) = 0;
%!  end
%!  if (isfield (w, 'shortened'))
%!    llr(w.shortened, :) = -Inf;
%!  end
%!  [bits, iterations, ~, satisfied] = veltrin_batch (code, llr, limit, varargin{:});
%!  counted = 1:n;
%!  if (isfield (w, 'counted'))
%!    counted = w.counted;
%!  end
%!  wrong = sum (bits(counted, :) != sent(counted, :), 1);
%!endfunction

%!function n = code_bits (code)
%!  if (strcmp (code.form, 'matrix'))
%!    n = columns (code.H);
%!  else
%!    n = double (code.num_bits);
%!  end
%!endfunction

%!testif ; have_modules ()
%! % The table: code, words (first word, count, Eb/N0, the optional fields),
%! % limit and decoder options; each row at 1, 2, 3 and automatic threads.
%! % The short code runs in lanes, in either form; with a check list that
%! % repeats an entry, word by word; the long code with fewer words than
%! % threads is split over them.
%! quiet = warning ('off', 'gf2_encoder:infoPositions');
%! H = ldpc_regular (240, 3, 6, 3);
%! long = ldpc_regular (6000, 3, 6, 1);
%! enc = gf2_encoder (H);
%! shortened_enc = enc;
%! shortened_enc.shortened = enc.info_bits([2 9 40]);
%! long_enc = gf2_encoder (long);
%! warning (quiet);
%! lists = veltrin_code (H);
%! matrix = veltrin_code (H, 'matrix');
%! irregular = lists;
%! irregular.check_lists(1, 2) = irregular.check_lists(1, 1);
%! words = @(first, count, ebno, varargin) struct ('first_word', first, 'count', count, 'ebno_db', ebno, ...
%!                                               'rate', 0.5, 'seed', 7, varargin{:});
%! rate_matched = {'punctured', [1 5 200], 'shortened', enc.info_bits([2 9 40]), ...
%!                 'counted', setdiff(enc.info_bits, enc.info_bits([2 9 40]))};
%! cases = {
%!   lists, words(0, 61, 1.5), 30, {}
%!   lists, words(2^40, 9, 2.5), 30, {}
%!   lists, words(3, 61, 1.5, 'encoder', enc), 30, {}
%!   lists, words(3, 61, 1.5, 'encoder', shortened_enc, rate_matched{:}), 30, {}
%!   lists, words(0, 37, 1.5, rate_matched{:}), 30, {'schedule', 'layered'}
%!   lists, words(5, 37, 1.2, 'counted', [4 4 100]), 12, {'rule', 'min-sum', 'early_stop', false}
%!   lists, words(5, 37, 1.2, 'encoder', enc), 0, {}
%!   lists, words(0, 0, 1.2, 'encoder', enc), 30, {}
%!   matrix, words(1, 23, 1.5), 30, {}
%!   matrix, words(1, 23, 1.5, 'encoder', shortened_enc, rate_matched{:}), 30, {}
%!   matrix, words(1, 23, 1.5, 'encoder', enc), 0, {}
%!   irregular, words(4, 29, 1.5), 30, {}
%!   irregular, words(4, 29, 1.5, 'encoder', shortened_enc, rate_matched{:}), 30, {}
%!   veltrin_code(long), words(11, 2, 1.1), 30, {}
%!   veltrin_code(long), words(11, 2, 1.1, 'encoder', long_enc, 'punctured', 1:50), 30, {}
%!   };
%! for c = 1:rows (cases)
%!   [code, w, limit, opt] = cases{c, :};
%!   [want{1:3}] = separate_calls (code, w, limit, opt{:});
%!   for threads = [1 2 3 0]
%!     [wrong, iterations, totals, satisfied] = veltrin_batch (code, w, limit, opt{:}, 'threads', threads);
%!     assert (isequal ({wrong, iterations, satisfied}, want), 'case %d, %d threads', c, threads);
%!     assert (totals, []);
%!     assert (class (wrong), 'double');
%!     assert (size (wrong), [1 w.count]);
%!   end
%! end
%! % The rows decode words with errors and words without (no row is blind to
%! % the counting), and the counted positions count a position as often as
%! % they list it.
%! wrong = veltrin_batch (lists, words(0, 61, 1.5), 30);
%! assert (any (wrong > 0) && any (wrong == 0));
%! twice = veltrin_batch (lists, words(5, 37, 1.2, 'counted', [100 100]), 0);
%! once = veltrin_batch (lists, words(5, 37, 1.2, 'counted', 100), 0);
%! assert (twice, 2 * once);

%!testif ; have_modules ()
%! % The errors of the words form, each naming its input.
%! code = veltrin_code (ldpc_regular (24, 3, 6, 1));
%! ok = struct ('first_word', 0, 'count', 2, 'ebno_db', 1, 'rate', 0.5, 'seed', 1);
%! with = @(field, value) setfield (ok, field, value);
%! quiet = warning ('off', 'gf2_encoder:infoPositions');
%! other = gf2_encoder (ldpc_regular (30, 3, 6, 1));
%! warning (quiet);
%! cases = {
%!   rmfield(ok, 'seed'), {}, 'missingField', 'seed'
%!   with('count', -1), {}, 'badIndex', 'count'
%!   with('first_word', 2^53), {}, 'badIndex', 'first_word + count - 1'
%!   with('rate', 0), {}, 'badRate', 'rate'
%!   with('ebno_db', Inf), {}, 'badValue', 'ebno_db'
%!   with('ebno_db', 4000), {}, 'badValue', 'noise variance'
%!   with('punctured', 25), {}, 'badPositions', 'field punctured of input 2'
%!   with('shortened', 1.5), {}, 'badPositions', 'entry 1 is 1.5'
%!   with('counted', [1 2; 3 4]), {}, 'badPositions', 'field counted'
%!   with('counted', int32(3)), {}, 'badPositions', 'real full double'
%!   with('encoder', other), {}, 'badSize', 'encodes words of 30 bits'
%!   with('encoder', 3), {}, 'notStruct', 'field encoder'
%!   with('count', 2^50), {}, 'outOfMemory', 'bytes for the outputs of 1125899906842624 words'
%!   ok, {'llr_sign', 'p0'}, 'optionNotApplicable', 'llr_sign'
%!   [ok ok], {}, 'notStruct', 'input 2'
%!   };
%! for c = 1:rows (cases)
%!   [w, opt, id, text] = cases{c, :};
%!   try
%!     veltrin_batch (code, w, 10, opt{:});
%!     error ('case %d: no error', c);
%!   catch err
%!     assert (strcmp (err.identifier, ['veltrin_batch:' id]), 'case %d: %s (%s)', c, err.message, err.identifier);
%!     assert (! isempty (strfind (err.message, text)), 'case %d: %s', c, err.message);
%!   end
%! end
