% Decoding through the host: both modules recover transmitted codewords of a
% (3,6)-regular code at an SNR where belief propagation converges, agree with
% each other on random codes, and decode a standard code when the code
% collection is available.
% Run through tests/octave/run_tests.m: run_tests ('', 'decode_test')

% Lists of H for veltrin_new (the check lists padded with CHECK_PAD, the bit
% lists with BIT_PAD) and the usual q_init for veltrin.
%!function [bits_new, it_new, bits_dense, it_dense] = decode_both (H, llr, limit, check_pad, bit_pad)
%!  [M, N] = size (H);
%!  [~, checks] = veltrin_lists (H, check_pad);
%!  [~, bits] = veltrin_lists (H, bit_pad);
%!  [bits_new, it_new] = veltrin_new (limit, llr, checks{1:3}, bits{4:6}, M, N);
%!  [bits_dense, it_dense] = veltrin (0, full (H), limit, repmat (llr, M, 1), llr);
%!endfunction

% A random codeword of H, its message drawn from SEED.
%!function c = random_codeword (H, seed)
%!  enc = gf2_encoder (H);
%!  c = gf2_encode (enc, double (veltrin_rand (seed, 1, enc.n_info) < 0.5));
%!endfunction

%!test
%! % Random codewords of a (3,6)-regular code of 96 bits at Eb/N0 = 5 dB:
%! % every word comes back exactly, well before the limit, and the channel
%! % decisions alone were wrong in some bits.
%! randn ("state", 12);
%! H = ldpc_regular (96, 3, 6, 11);
%! channel_errors = 0;
%! for word = 1:8
%!   codeword = random_codeword (H, word);
%!   assert (mod (H * codeword', 2), zeros (rows (H), 1));
%!   llr = veltrin_awgn (numel (codeword), word, 1, 5, 0.5, 12, codeword(:))';
%!   channel_errors += sum ((llr >= 0) != codeword);
%!   [bits_new, it_new, bits_dense, it_dense] = decode_both (H, llr, 50, -1, -1);
%!   assert (bits_new, codeword);
%!   assert (bits_dense, codeword);
%!   assert (it_new < 50 && it_dense < 50);
%! end
%! assert (channel_errors > 0);

%!test
%! % Both modules decide alike on random codes where both apply: every
%! % check with two or more bits, LLRs too weak for a check product to reach
%! % exactly +-1, pads of several kinds, bits in no check.
%! rand ("state", 21);
%! randn ("state", 22);
%! pads = {-1, -7.5, 1e6, 2^40};
%! converged = 0;
%! for trial = 1:40
%!   M = randi ([2 12]);
%!   N = randi ([M + 1, 3 * M + 4]);
%!   H = double (rand (M, N) < 0.35);
%!   for i = find (sum (H, 2) < 2)'
%!     H(i, randperm (N, 2)) = 1;
%!   end
%!   llr = 1.5 * randn (1, N);
%!   limit = randi ([1 25]);
%!   [bits_new, it_new, bits_dense, it_dense] = decode_both (H, llr, limit, pads{randi(4)}, pads{randi(4)});
%!   if (! isequal (bits_new, bits_dense) || it_new != it_dense)
%!     error ("trial %d (%d x %d, limit %d): the modules disagree", trial, M, N, limit);
%!   end
%!   converged += (it_new < limit);
%! end
%! assert (converged > 0 && converged < 40);  % both outcomes were compared

%!testif ; exist (fullfile (shared_codes_dir (), "MACKAY_504_1008.alist"), "file") == 2
%! % A standard (3,6)-regular code of 1008 bits at Eb/N0 = 2.5 dB.
%! H = alist_read (fullfile (shared_codes_dir (), "MACKAY_504_1008.alist"));
%! assert (full (sum (H(:))), 3024);
%! randn ("state", 32);
%! codeword = random_codeword (H, 31);
%! llr = veltrin_awgn (numel (codeword), 0, 1, 2.5, 0.5, 32, codeword(:))';
%! [bits_new, it_new, bits_dense, it_dense] = decode_both (H, llr, 100, -1, -1);
%! assert (bits_new, codeword);
%! assert (bits_dense, codeword);
%! assert (it_new < 100 && it_dense < 100);
