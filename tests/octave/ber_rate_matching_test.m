% Tests of the sweep's counting over the information bits and of its rate
% matching: the bits counted on a hand-made case, the LLRs that punctured and
% shortened positions give the decoder on a small code, the rate of the
% noise, counts that do not depend on threads or blocks with random
% codewords, and the rejected options.

%!function yes = have_sweep_modules()
%! yes = exist('veltrin_batch') == 3 && exist('veltrin_awgn') == 3 && exist('veltrin_encode') == 3; %#ok<EXIST>
%!endfunction

% Stand-in channel: row 1 holds the word index.
%!function llr = index_channel(n_bits, first, count, varargin)
%!  llr = zeros(n_bits, count);
%!  llr(1, :) = first + (0:count - 1);
%!endfunction

% Stand-in decoder: word 3 decides bits 1 and 2 wrong (sent: all zero), word
% 4 bit 5, word 6 bits 2 and 6; every word "meets every check".
%!function [bits, iterations, totals, satisfied] = hand_decoder(code, llr, varargin)
%!  bits = zeros(size(llr));
%!  w = llr(1, :);
%!  bits([1 2], w == 3) = 1;
%!  bits(5, w == 4) = 1;
%!  bits([2 6], w == 6) = 1;
%!  iterations = ones(1, columns(llr));
%!  totals = llr;
%!  satisfied = true(1, columns(llr));
%!endfunction

% Stand-in decoder that keeps the LLRs it is given.
%!function [bits, iterations, totals, satisfied] = keeping_decoder(code, llr, varargin)
%!  global kept_llr
%!  kept_llr = [kept_llr, llr];
%!  bits = double(llr >= 0);
%!  iterations = ones(1, columns(llr));
%!  totals = llr;
%!  satisfied = true(1, columns(llr));
%!endfunction

%!test
%! % Counting over all positions or over the information positions, given
%! % or from the encoder (H = [I | A], A invertible: the message first).
%! H = [eye(3), [1 1 0; 0 1 1; 1 1 1]];
%! sweep = @(varargin) veltrin_ber(struct('form', 'matrix', 'H', H), 1, 'max_words', 8, 'block_size', 8, ...
%!                                 'progress', false, 'decode_fn', @hand_decoder, 'channel_fn', @index_channel, ...
%!                                 varargin{:});
%! warning('off', 'gf2_encoder:infoPositions', 'local');
%! % options, bit errors, frame errors, bits counted per word, counted
%! cases = {
%!   {},                                           5, 3, 6, 'all'
%!   {'count', 'all'},                             5, 3, 6, 'all'
%!   {'count', 'info', 'info_positions', [1 2 3]}, 3, 2, 3, 'info'
%!   {'count', 'info', 'info_positions', [6 5]},   2, 2, 2, 'info'
%!   {'count', 'info'},                            3, 2, 3, 'info'     % the encoder's: 1, 2, 3
%!   {'count', 'info', 'shortened', 2},            1, 1, 2, 'info'     % a shortened bit is not counted
%!   {'count', 'all', 'shortened', [2 3]},         3, 3, 4, 'all'};
%! for k = 1:rows(cases)
%!   [options, bit_errors, frame_errors, per_word, counted] = cases{k, :};
%!   r = sweep(options{:});
%!   assert(isequal([r.words, r.bit_errors, r.frame_errors, r.undetected_errors], ...
%!                  [8, bit_errors, frame_errors, frame_errors]), 'case %d', k);
%!   assert(abs(r.ber - bit_errors / (8 * per_word)) < eps, 'case %d', k);
%!   assert(strcmp(r.counted, counted), 'case %d', k);
%! end

%!testif ; have_sweep_modules()
%! % The decoder gets the channel's LLRs at the rate (K - S)/(N - P - S), 0
%! % at the punctured positions and -Inf at the shortened ones, for the
%! % all-zero word and for random codewords, whose shortened message bits
%! % are 0. H = [A | I]: K = 4, the message first.
%! global kept_llr
%! unwind_protect
%! H = [1 1 0 1 1 0 0 0; 0 1 1 1 0 1 0 0; 1 0 1 1 0 0 1 0; 1 1 1 0 0 0 0 1];
%! enc = gf2_encoder(H);
%! short = enc;
%! short.shortened = 2;
%! rate = (4 - 1) / (8 - 2 - 1);
%! for codewords = {'zero', 'random'}
%!   kept_llr = zeros(8, 0);
%!   veltrin_ber(veltrin_code(H), 1.5, 'max_words', 30, 'block_size', 12, 'seed', 4, 'progress', false, ...
%!               'punctured', [7 3], 'shortened', 2, 'codewords', codewords{1}, 'decode_fn', @keeping_decoder);
%!   if strcmp(codewords{1}, 'zero')
%!     expected = veltrin_awgn(8, 0, 30, 1.5, rate, 4);
%!   else
%!     expected = veltrin_awgn(8, 0, 30, 1.5, rate, 4, short);
%!     c = veltrin_encode(short, 0, 30, 4);
%!     assert(~any(c(2, :)) && any(c(1, :)) && ~any(any(mod(H * c, 2))));
%!   end
%!   expected([3 7], :) = 0;
%!   expected(2, :) = -Inf;
%!   assert(isequal(kept_llr, expected), codewords{1});
%! end
%! % A rate given is used as it is.
%! kept_llr = zeros(8, 0);
%! veltrin_ber(veltrin_code(H), 1.5, 'max_words', 5, 'seed', 4, 'progress', false, 'punctured', 7, ...
%!             'rate', 0.25, 'decode_fn', @keeping_decoder);
%! expected = veltrin_awgn(8, 0, 5, 1.5, 0.25, 4);
%! expected(7, :) = 0;
%! assert(isequal(kept_llr, expected));
%! unwind_protect_cleanup
%!   clear -global kept_llr
%! end_unwind_protect

%!testif ; have_sweep_modules()
%! % With the decoders: rate-matched random codewords counted over the
%! % information bits give the same counts for any thread count and any
%! % split into blocks; at a high Eb/N0 every word decodes (the shortened
%! % bits at -Inf are decided 0 by both forms of the code).
%! H = ldpc_regular(240, 3, 6, 5);
%! warning('off', 'gf2_encoder:infoPositions', 'local');
%! enc = gf2_encoder(H);
%! options = {'codewords', 'random', 'count', 'info', 'punctured', enc.parity_bits(1:10), ...
%!            'shortened', enc.info_bits(1:20), 'frame_errors', 1e4, 'max_words', 90, 'progress', false};
%! run = @(varargin) rmfield(veltrin_ber(veltrin_code(H), [1 1.5], options{:}, varargin{:}), ...
%!                           {'words_per_s', 'seconds'});
%! one = run('threads', 1, 'block_size', 90);
%! assert(all([one.frame_errors] > 0) && all([one.bit_errors] > [one.frame_errors]));
%! assert(isequal(run('threads', 3, 'block_size', 7), one));
%! assert(isequal(run('block_size', 64), one));
%! for form = {'lists', 'matrix'}
%!   r = veltrin_ber(veltrin_code(H, form{1}), 7, options{:}, 'max_words', 40);
%!   assert(isequal([r.words, r.bit_errors, r.frame_errors], [40 0 0]), form{1});
%! end

%!testif ; have_sweep_modules() && exist('ldpc_standard', 'file') == 2
%! % A 5G NR code with its first 2Z columns punctured, counted over the
%! % information bits as given by ldpc_standard: at a high Eb/N0 every word
%! % decodes; at a low one the punctured bits make errors, which only the
%! % information bits count.
%! [H, info] = ldpc_standard('5g-nr', 'bg2', 10);
%! sweep = @(ebno) veltrin_ber(veltrin_code(H), ebno, 'codewords', 'random', 'count', 'info', ...
%!                             'info_positions', info.info_bits, 'punctured', info.punctured, 'max_words', 60, ...
%!                             'progress', false);
%! r = sweep(6);
%! assert(isequal([r.words, r.bit_errors, r.frame_errors], [60 0 0]) && strcmp(r.counted, 'info'));
%! r = sweep(-1);
%! assert(r.frame_errors > 0 && r.ber == r.bit_errors / (60 * info.n_info));

%!test
%! % Rejected options: the identifier says why and the message names the option.
%! H = [eye(3), [1 1 0; 0 1 1; 1 1 1]];
%! code = struct('form', 'matrix', 'H', H);
%! cases = {
%!   {'punctured', 0},                         'badPositions',     'punctured'
%!   {'punctured', 7},                         'badPositions',     'punctured'
%!   {'shortened', 1.5},                       'badPositions',     'shortened'
%!   {'info_positions', [2 2]},                'badPositions',     'info_positions'
%!   {'punctured', 'all'},                     'badOption',        'punctured'
%!   {'count', 'some'},                        'badOption',        'count'
%!   {'punctured', [1 4], 'shortened', 4},     'overlap',          'punctured'
%!   {'shortened', 4},                         'shortenedNotInfo', 'shortened'
%!   {'info_positions', [1 2], 'shortened', 3}, 'shortenedNotInfo', 'shortened'
%!   {'info_positions', 4:6, 'shortened', 4, 'codewords', 'random'}, 'shortenedNotInfo', 'random codewords'};
%! warning('off', 'gf2_encoder:infoPositions', 'local');
%! for k = 1:rows(cases)
%!   try
%!     veltrin_ber(code, 1, 'progress', false, 'max_words', 1, cases{k, 1}{:});
%!     error('no error for case %d', k);
%!   catch err
%!     assert(strcmp(err.identifier, ['veltrin_ber:' cases{k, 2}]), 'case %d: %s', k, err.identifier);
%!     assert(~isempty(strfind(err.message, cases{k, 3})), 'case %d: %s', k, err.message);
%!   end
%! end
