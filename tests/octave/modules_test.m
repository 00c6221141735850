% Tests of the helpers together with the built modules: inputs made by
% veltrin_lists and veltrin_dense_inputs are what the modules expect, the
% list and the matrix decoder agree on them, and decoding with the channel
% LLR sign of the helpers corrects noisy codewords.

%!function llr = noisy_llr(c, ebno, rate, seed)
%! % BPSK (bit 1 -> +1) over AWGN; LLR = 2y/sigma^2, positive favours 1.
%! sigma2 = 1 / (2 * rate * 10^(ebno / 10));
%! llr = 2 * ((2 * c - 1) + sqrt(sigma2) * veltrin_randn(seed, size(c))) / sigma2;
%!endfunction

%!testif ; have_modules()
%! % Both modules give the same bits and iterations on the inputs the helpers
%! % make, for codes of several shapes, whatever form and pad the lists come
%! % from; the one designed difference is the saturation of a check message
%! % (2000 against 100) once a product of tanh values rounds to +-1, so a
%! % frame on which they differ must match the plain reference decoder with
%! % each module's own clip.
%! H3 = ldpc_regular(300, 3, 6, 7);
%! irregular = double(veltrin_rand(9, 40, 90) < 0.08);
%! irregular(:, sum(irregular, 1) == 0) = [];       % keep every bit in a check
%! irregular(sum(irregular, 2) < 2, :) = [];         % and every check on two bits
%! cases = {
%!   H3,                          1.5, 20, -1,   'regular (3,6)'
%!   ldpc_regular(240, 4, 8, 2),  2.0, 30, -1,   'regular (4,8)'
%!   logical(H3),                 1.0, 10, 1e9,  'logical H, pad 1e9'
%!   sparse([H3; zeros(1, 300)]), 1.5, 20, -7.5, 'a check with no bit'
%!   irregular,                   2.0, 25, -1,   'irregular'};
%! for t = 1:rows(cases)
%!   [H, ebno, max_it, pad, name] = cases{t, :};
%!   [~, args] = veltrin_lists(H, pad);
%!   enc = gf2_encoder(H);
%!   c = gf2_encode(enc, double(veltrin_rand(t, 30, enc.n_info) < 0.5));
%!   llr = noisy_llr(c, ebno, max(enc.rate, 0.1), 100 + t);
%!   same = 0;
%!   for f = 1:rows(c)
%!     [bits, it] = veltrin_new(max_it, llr(f, :), args{:});
%!     [H_full, q_init, llr_row] = veltrin_dense_inputs(H, llr(f, :));
%!     [bits_d, it_d] = veltrin(0, H_full, max_it, q_init, llr_row);
%!     assert(isequal(size(bits), size(bits_d), [1, columns(H)]), name);
%!     if isequal(bits, bits_d) && it == it_d
%!       same = same + 1;
%!     else
%!       [bits_r, it_r] = sum_product_reference(H, llr(f, :), max_it, 1000);
%!       assert(isequal(bits, bits_r) && it == it_r, '%s, frame %d: veltrin_new against the reference', name, f);
%!       [bits_r, it_r] = sum_product_reference(H, llr(f, :), max_it, 50);
%!       assert(isequal(bits_d, bits_r) && it_d == it_r, '%s, frame %d: veltrin against the reference', name, f);
%!     end
%!   end
%!   printf('      %-22s both modules alike on %d of %d frames\n', name, same, rows(c));
%!   assert(same >= 25, name);
%! end
%!testif ; have_modules()
%! % With the helpers' sign convention, noisy codewords at 4 dB come back as
%! % sent, and every stop before the limit is a word that satisfies H.
%! H = ldpc_regular(500, 3, 6, 3);
%! [~, args] = veltrin_lists(H);
%! enc = gf2_encoder(H);
%! c = gf2_encode(enc, double(veltrin_rand(4, 40, enc.n_info) < 0.5));
%! llr = noisy_llr(c, 4, enc.rate, 5);
%! raw_errors = sum(sum((llr >= 0) ~= c));
%! correct = 0;
%! for f = 1:rows(c)
%!   [bits, it] = veltrin_new(50, llr(f, :), args{:});
%!   correct = correct + isequal(bits, c(f, :));
%!   if it < 50
%!     assert(~any(mod(H * bits', 2)));
%!   end
%! end
%! assert(raw_errors > 0);        % the channel did flip bits
%! assert(correct >= 38);
%!testif ; have_modules()
%! % Degenerate shapes the helpers produce are accepted: no checks (bits from
%! % the channel alone), no bits, a bit in no check.
%! llr = [0.5 -1 0 -0.25];
%! [~, args] = veltrin_lists(zeros(0, 4));
%! [bits, it] = veltrin_new(10, llr, args{:});
%! assert([bits, it], [1 0 1 0 1]);
%! [Hf, q, l] = veltrin_dense_inputs(zeros(0, 4), llr);
%! [bits, it] = veltrin(0, Hf, 10, q, l);
%! assert([bits, it], [1 0 1 0 1]);
%! [~, args] = veltrin_lists(zeros(3, 0));
%! [bits, it] = veltrin_new(10, [], args{:});
%! assert(size(bits), [1 0]);
%! assert(it, 1);
%! H = [1 1 0 0; 0 1 1 0];
%! [~, args] = veltrin_lists(H);
%! [bits, it] = veltrin_new(10, [2 2 2 -3], args{:});
%! assert(bits, [1 1 1 0]);
%! [Hf, q, l] = veltrin_dense_inputs(H, [2 2 2 -3]);
%! assert(veltrin(0, Hf, 10, q, l), [1 1 1 0]);
