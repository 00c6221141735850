function [bits, iterations] = sum_product_reference(H, llr, max_iterations, clip)
%SUM_PRODUCT_REFERENCE Plain sum-product decoder, to check the modules against.
%   [BITS, ITERATIONS] = SUM_PRODUCT_REFERENCE(H, LLR, MAX_ITERATIONS, CLIP)
%   decodes the 1 x N LLRs (positive favours 1) with the 0/1 matrix H by the
%   flooding tanh rule, written as plainly as possible: t = tanh((r - q)/2)
%   per edge; each message -2 * atanh of the product of the other edges' t
%   of its check, taken in ascending bit order and saturated to +-CLIP when
%   the product lies beyond 1 - 1e-16 (1000 for veltrin_new, 50 for
%   veltrin); totals: the sum of a bit's messages in ascending check order,
%   plus its LLR;
%   decisions total >= 0; stop when H * bits = 0 mod 2. A whole
%   MAX_ITERATIONS >= 1 is assumed.

[n_checks, n_bits] = size(H);
[edge_check, edge_bit] = find(H);
q = llr(edge_bit)';
r = zeros(numel(edge_check), 1);
threshold = 10^-16;
for iterations = 1:max_iterations
  t = tanh((r - q) * 0.5);
  for i = 1:n_checks
    edges = find(edge_check == i)';
    for target = edges
      p = 1;
      for other = edges
        if other ~= target
          p = p * t(other);
        end
      end
      if p > 1 - threshold
        v = clip;
      elseif p < threshold - 1
        v = -clip;
      else
        v = 0.5 * log((1 + p) / (1 - p));
      end
      r(target) = -2 * v;
    end
  end
  col_sum = zeros(1, n_bits);
  for e = 1:numel(edge_check)   % edges run bit by bit, checks ascending
    col_sum(edge_bit(e)) = col_sum(edge_bit(e)) + r(e);
  end
  total = col_sum + llr;
  q = total(edge_bit)';
  bits = double(total >= 0);
  if ~any(mod(H * bits', 2))
    return;
  end
end
end
