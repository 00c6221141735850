## Decoding through the host: both modules recover transmitted codewords of a
## (3,6)-regular code at an SNR where belief propagation converges, agree with
## each other on random codes, and decode a standard code when the code
## collection is available.
## Run with the built modules and tests/host on the path: test decode_host_test

## Lists of H for veltrin_new and the usual q_init for veltrin.
%!function [bits_new, it_new, bits_dense, it_dense] = decode_both (H, llr, limit, check_pad, bit_pad)
%!  [M, N] = size (H);
%!  [cl, cd, bl, bd] = host_code_lists (H, check_pad, bit_pad);
%!  [bits_new, it_new] = veltrin_new (limit, llr, cl, cd, check_pad, bl, bd, bit_pad, M, N);
%!  [bits_dense, it_dense] = veltrin (0, H, limit, repmat (llr, M, 1), llr);
%!endfunction

%!test
%! ## Random codewords of a (3,6)-regular code of 96 bits at Eb/N0 = 5 dB:
%! ## every word comes back exactly, well before the limit, and the channel
%! ## decisions alone were wrong in some bits.
%! rand ("state", 11);
%! randn ("state", 12);
%! H = host_regular_code (96);
%! channel_errors = 0;
%! for word = 1:8
%!   codeword = host_codeword (H);
%!   assert (mod (H * codeword', 2), zeros (rows (H), 1));
%!   llr = host_channel (codeword, 5, 0.5);
%!   channel_errors += sum ((llr >= 0) != codeword);
%!   [bits_new, it_new, bits_dense, it_dense] = decode_both (H, llr, 50, -1, -1);
%!   assert (bits_new, codeword);
%!   assert (bits_dense, codeword);
%!   assert (it_new < 50 && it_dense < 50);
%! end
%! assert (channel_errors > 0);

%!test
%! ## Both modules decide alike on random codes where both apply: every
%! ## check with two or more bits, LLRs too weak for a check product to reach
%! ## exactly +-1, pads of several kinds, bits in no check.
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
%! assert (converged > 0 && converged < 40);  # both outcomes were compared

%!testif ; exist (fullfile (getenv ("VELTRIN_CODES_DIR"), "MACKAY_504_1008.alist"), "file") == 2
%! ## A standard (3,6)-regular code of 1008 bits at Eb/N0 = 2.5 dB.
%! text = fileread (fullfile (getenv ("VELTRIN_CODES_DIR"), "MACKAY_504_1008.alist"));
%! lines = strsplit (text, "\n");
%! lines = lines(! strncmp (lines, "#", 1));
%! numbers = @(k) sscanf (lines{k}, "%f")';
%! dims = numbers (1);
%! N = dims(1);
%! M = dims(2);
%! H = zeros (M, N);
%! for j = 1:N
%!   checks = numbers (4 + j);
%!   H(checks(checks > 0), j) = 1;
%! end
%! assert (full (sum (H(:))), 3024);
%! rand ("state", 31);
%! randn ("state", 32);
%! codeword = host_codeword (H);
%! llr = host_channel (codeword, 2.5, 0.5);
%! [bits_new, it_new, bits_dense, it_dense] = decode_both (H, llr, 100, -1, -1);
%! assert (bits_new, codeword);
%! assert (bits_dense, codeword);
%! assert (it_new < 100 && it_dense < 100);
