function [H_full, q_init, llr_row] = veltrin_dense_inputs(H, llr)
%VELTRIN_DENSE_INPUTS Full parity-check matrix and starting messages for VELTRIN.
%   [H_FULL, Q_INIT, LLR_ROW] = VELTRIN_DENSE_INPUTS(H, LLR) takes an M x N
%   parity-check matrix H (full or sparse, double, logical or integer, entries
%   0 and 1 only) and the N channel LLRs of one received word (any shape; a
%   positive LLR favours bit 1) and returns what VELTRIN needs:
%
%     H_FULL   M x N full double copy of H
%     Q_INIT   M x N starting bit-to-check values: LLR(j) at every edge (i, j),
%              0 elsewhere (the cells off the edges are never read)
%     LLR_ROW  the LLRs as a 1 x N double row
%
%   so that a decode reads
%      [bits, iters] = veltrin(0, H_full, max_iterations, q_init, llr_row);
%
%   For many words of one code, keep H_FULL and build only Q_INIT anew:
%      q_init = H_full .* repmat(llr_row, size(H_full, 1), 1);
%   gives the same values wherever the LLRs are finite.
%
%   A matrix with other entries than 0 and 1 raises
%   veltrin_dense_inputs:notBinary; LLR of the wrong length or type raises
%   veltrin_dense_inputs:llr.
%
%   Example:
%      H = [1 1 0 1; 0 1 1 0];
%      [Hf, q, llr] = veltrin_dense_inputs(H, [2.1 -0.4 1.7 0.3]);
%      q                      % [2.1 -0.4 0 0.3; 0 -0.4 1.7 0]
%      [bits, iters] = veltrin(0, Hf, 20, q, llr);
%
%   See also VELTRIN, VELTRIN_LISTS, ALIST_READ.

if nargin ~= 2
  error('veltrin_dense_inputs:usage', 'usage: [H_full, q_init, llr_row] = veltrin_dense_inputs(H, llr)');
end
H = binary_matrix(H, 'veltrin_dense_inputs');
[n_checks, n_bits] = size(H);
if ~isnumeric(llr) || ~isreal(llr) || numel(llr) ~= n_bits
  error('veltrin_dense_inputs:llr', ...
        'veltrin_dense_inputs: LLR must be %d real numbers, one per column of H (got %d)', ...
        n_bits, numel(llr));
end
llr_row = reshape(double(full(llr)), 1, n_bits);
H_full = full(H);
[edge_check, edge_bit] = find(H);
q_init = zeros(n_checks, n_bits);
q_init(sub2ind([n_checks, n_bits], edge_check, edge_bit)) = llr_row(edge_bit);
end

%!test
%! H = [1 1 0 1; 0 1 1 0];
%! [Hf, q, llr] = veltrin_dense_inputs(sparse(H), [2.1; -0.4; 1.7; 0.3]);
%! assert(Hf, H);
%! assert(issparse(Hf), false);
%! assert(q, [2.1 -0.4 0 0.3; 0 -0.4 1.7 0]);
%! assert(llr, [2.1 -0.4 1.7 0.3]);
%!test
%! % Non-finite LLRs stay at their edges only; empty shapes pass through.
%! [~, q] = veltrin_dense_inputs(logical([1 0; 1 1]), [Inf NaN]);
%! assert(q, [Inf 0; Inf NaN]);
%! [Hf, q, llr] = veltrin_dense_inputs(zeros(0, 3), [1 2 3]);
%! assert(size(Hf), [0 3]);
%! assert(size(q), [0 3]);
%! assert(llr, [1 2 3]);
%! [Hf, q, llr] = veltrin_dense_inputs(zeros(2, 0), []);
%! assert(size(q), [2 0]);
%! assert(size(llr), [1 0]);
%!error id=veltrin_dense_inputs:usage veltrin_dense_inputs(eye(2))
%!error id=veltrin_dense_inputs:llr veltrin_dense_inputs(eye(2), [1 2 3])
%!error <LLR must be 2 real numbers> veltrin_dense_inputs(eye(2), [1 2 3])
%!error id=veltrin_dense_inputs:llr veltrin_dense_inputs(eye(2), 'ab')
%!error id=veltrin_dense_inputs:notBinary veltrin_dense_inputs([1 3], [1 2])
%!error <only 0 and 1; entry \(1, 2\) is 3> veltrin_dense_inputs([1 3], [1 2])
