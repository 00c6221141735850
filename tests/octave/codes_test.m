% Tests of the encoder on the standard codes, when their folder is present:
% codewords satisfy every check and the message length is N minus the GF(2)
% rank, also for the rank-deficient 2048-bit code (rank 325 of 384 checks);
% the other ranks come from gf2_rank, whose own tests check it against a
% plain elimination.

%!testif ; ~isempty(shared_codes_dir())
%! % Code, known rank (0: compare with gf2_rank instead).
%! cases = {'10GBPS-ETHERNET_1723_2048.alist', 325
%!          'MACKAY_504_1008.alist',           0
%!          'WIMAX_288_576.alist',             0
%!          'IEEE802.11n_1944_972_R12.alist',  0};
%! d = shared_codes_dir();
%! for t = 1:rows(cases)
%!   [name, r] = cases{t, :};
%!   H = alist_read(fullfile(d, name));
%!   if r == 0
%!     r = gf2_rank(H);
%!   end
%!   enc = gf2_encoder(H);
%!   assert([enc.rank, enc.n_info], [r, columns(H) - r]);
%!   u = double(veltrin_rand(t, 40, enc.n_info) < 0.5);
%!   c = gf2_encode(enc, u);
%!   assert(~any(any(mod(H * c', 2))), name);
%!   assert(isequal(c(:, enc.info_bits), u), name);
%! end
%!testif ; ~isempty(shared_codes_dir())
%! % The 64800-bit code: encoder preparation and encoding times are printed.
%! H = alist_read(fullfile(shared_codes_dir(), 'DVB-S2_64800x32400.alist'));
%! t0 = tic;
%! enc = gf2_encoder(H);
%! t_prep = toc(t0);
%! u = double(veltrin_rand(3, 10, enc.n_info) < 0.5);
%! t0 = tic;
%! c = gf2_encode(enc, u);
%! t_enc = toc(t0);
%! assert(enc.rank, 32400);
%! assert(~any(any(mod(H * c', 2))));
%! printf('      gf2_encoder N = 64800: %.1f s; 10 codewords: %.2f s\n', t_prep, t_enc);
