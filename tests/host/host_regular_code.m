function H = host_regular_code(n_bits)
% HOST_REGULAR_CODE  Parity-check matrix of a (3,6)-regular code with N_BITS bits.
%   H = HOST_REGULAR_CODE(N_BITS) stacks three bands of N_BITS/6 checks; each
%   band covers every bit once, in runs of six, the second and third with the
%   columns permuted at random (current state of rand). N_BITS is a multiple of 6.
  rows = n_bits / 6;
  band = zeros(rows, n_bits);
  for r = 1:rows
    band(r, 6 * (r - 1) + (1:6)) = 1;
  end
  H = [band; band(:, randperm(n_bits)); band(:, randperm(n_bits))];
end
