function c = host_codeword(H)
% HOST_CODEWORD  A random codeword of the binary code with parity-check matrix H.
%   C = HOST_CODEWORD(H) is a 1 x N row of 0s and 1s with mod(H * C', 2) all
%   zero: H is brought to reduced row echelon form over GF(2), the free bits
%   are drawn with the current state of rand and the pivot bits solved.
  [n_checks, n_bits] = size(H);
  A = logical(mod(H, 2));
  pivots = zeros(1, 0);
  r = 0;
  for col = 1:n_bits
    if r == n_checks
      break;
    end
    p = find(A(r + 1:n_checks, col), 1);
    if isempty(p)
      continue;
    end
    r = r + 1;
    A([r, r + p - 1], :) = A([r + p - 1, r], :);
    others = find(A(:, col));
    others(others == r) = [];
    A(others, :) = xor(A(others, :), repmat(A(r, :), numel(others), 1));
    pivots(end + 1) = col;
  end
  free = setdiff(1:n_bits, pivots);
  c = zeros(1, n_bits);
  c(free) = rand(1, numel(free)) < 0.5;
  for k = 1:numel(pivots)
    c(pivots(k)) = mod(sum(A(k, free) .* c(free)), 2);
  end
end
