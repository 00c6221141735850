% Tests of the encoder and the alist writer on the standard codes, when their
% folder is present: the message length each code is published with, the
% [u p] layout where the parity part allows it, codewords that satisfy every
% check, an alist round trip; encoding times are printed, not asserted.

%!testif ; ~isempty(shared_codes_dir())
%! % File, message length K of the published code, whether the last N - K
%! % columns are its parity part (the message then comes first).
%! cases = {'WIMAX_288_576.alist',             288,   true
%!          'IEEE802.11n_1944_972_R12.alist',  972,   true
%!          'DVB-S2_64800x32400.alist',        32400, true
%!          '10GBPS-ETHERNET_1723_2048.alist', 1723,  false
%!          'MACKAY_504_1008.alist',           504,   false};
%! warning('off', 'gf2_encoder:infoPositions', 'local');
%! for t = 1:rows(cases)
%!   [name, k, first] = cases{t, :};
%!   H = alist_read(fullfile(shared_codes_dir(), name));
%!   n = columns(H);
%!   enc = gf2_encoder(H);
%!   assert(isequal([enc.n_info, enc.rank], [k, n - k]), 'length: %s', name);
%!   assert(gf2_rank(H) == n - k, 'rank: %s', name);
%!   if first
%!     assert(enc.systematic && isequal(enc.info_bits, 1:k), 'layout: %s', name);
%!   end
%!   u = double(veltrin_rand(t, k, 20) < 0.5);
%!   c = gf2_encode(enc, u);
%!   assert(isequal(size(c), [n, 20]), 'size: %s', name);
%!   assert(~any(any(mod(H * c, 2))), 'parity: %s', name);
%!   assert(isequal(c(enc.info_bits, :), u), 'message: %s', name);
%!   assert(nnz(c(enc.parity_bits, :)) > 0, 'zero parity: %s', name);
%! end

%!testif ; ~isempty(shared_codes_dir())
%! % alist_write then alist_read gives each standard code back.
%! d = shared_codes_dir();
%! files = dir(fullfile(d, '*.alist'));
%! assert(numel(files) >= 5);
%! for t = 1:numel(files)
%!   H = alist_read(fullfile(d, files(t).name));
%!   file = [tempname() '.alist'];
%!   unwind_protect
%!     alist_write(file, H);
%!     assert(isequal(alist_read(file), H), 'round trip: %s', files(t).name);
%!     alist_write(file, H, 'pad', false);
%!     assert(isequal(alist_read(file), H), 'round trip: %s', files(t).name);
%!   unwind_protect_cleanup
%!     delete(file);
%!   end_unwind_protect
%! end

%!testif ; ~isempty(shared_codes_dir())
%! % Encoding times per word for the 1944- and 64800-bit codes, one word per
%! % call and 100 words per call (preparation separately); printed only.
%! for name = {'IEEE802.11n_1944_972_R12.alist', 'DVB-S2_64800x32400.alist'}
%!   H = alist_read(fullfile(shared_codes_dir(), name{1}));
%!   t0 = tic;
%!   enc = gf2_encoder(H);
%!   t_prep = toc(t0);
%!   u = double(veltrin_rand(4, enc.n_info, 100) < 0.5);
%!   gf2_encode(enc, u(:, 1));
%!   t0 = tic;
%!   for w = 1:20
%!     c1 = gf2_encode(enc, u(:, w));
%!   end
%!   t_one = toc(t0) / 20;
%!   t0 = tic;
%!   c = gf2_encode(enc, u);
%!   t_batch = toc(t0) / 100;
%!   assert(c(:, 20), c1);
%!   printf('      %s: gf2_encoder %.2f s; per word %.3f ms (1 per call), %.3f ms (100 per call)\n', ...
%!          name{1}, t_prep, 1e3 * t_one, 1e3 * t_batch);
%! end

%!testif ; ~isempty(shared_codes_dir()) && exist('veltrin_awgn') == 3 && exist('veltrin_new') == 3
%! % Encoding against decoding for the 64800-bit code near its FER 1e-2
%! % point (1.0 dB here): words of seed 1 through veltrin_awgn, decoded by
%! % veltrin_new with up to 50 iterations; both times per word, printed only.
%! H = alist_read(fullfile(shared_codes_dir(), 'DVB-S2_64800x32400.alist'));
%! enc = gf2_encoder(H);
%! [~, args] = veltrin_lists(H);
%! n_words = 4;
%! u = double(veltrin_rand(5, enc.n_info, n_words) < 0.5);
%! c = zeros(enc.n_bits, n_words);
%! t0 = tic;
%! for w = 1:n_words
%!   c(:, w) = gf2_encode(enc, u(:, w));
%! end
%! t_encode = toc(t0) / n_words;
%! llr = veltrin_awgn(enc.n_bits, 0, n_words, 1.0, enc.rate, 1, c);
%! t0 = tic;
%! iterations = 0;
%! for w = 1:n_words
%!   [bits, it] = veltrin_new(50, llr(:, w), args{:});
%!   iterations = iterations + it;
%! end
%! t_decode = toc(t0) / n_words;
%! assert(~any(any(mod(H * c, 2))));
%! printf('      64800 bits at 1.0 dB: encode %.2f ms, decode %.1f ms (%.1f iterations) per word; encode / decode %.3f\n', ...
%!        1e3 * t_encode, 1e3 * t_decode, iterations / n_words, t_encode / t_decode);
