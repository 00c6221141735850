function [check_lists, check_degree, bit_lists, bit_degree] = host_code_lists(H, check_pad, bit_pad)
% HOST_CODE_LISTS  Padded 0-based index lists of the edges of H (cells equal to 1).
%   [CHECK_LISTS, CHECK_DEGREE, BIT_LISTS, BIT_DEGREE] = HOST_CODE_LISTS(H, CHECK_PAD, BIT_PAD)
%   gives the M x CHECK_DEGREE check lists (row i: the bits of check i in
%   ascending order, then CHECK_PAD) and the BIT_DEGREE x N bit lists (column
%   j: the checks of bit j, then BIT_PAD), with the degrees the longest lists.
  [n_checks, n_bits] = size(H);
  edges = (H == 1);
  check_degree = max([0; sum(edges, 2)]);
  bit_degree = max([0, sum(edges, 1)]);
  check_lists = repmat(check_pad, n_checks, check_degree);
  for i = 1:n_checks
    b = find(edges(i, :)) - 1;
    check_lists(i, 1:numel(b)) = b;
  end
  bit_lists = repmat(bit_pad, bit_degree, n_bits);
  for j = 1:n_bits
    c = find(edges(:, j)) - 1;
    bit_lists(1:numel(c), j) = c;
  end
end
