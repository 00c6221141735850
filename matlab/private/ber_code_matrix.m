function H = ber_code_matrix(code)
%BER_CODE_MATRIX The sparse 0/1 parity-check matrix of a code struct of either form.
%   H = BER_CODE_MATRIX(CODE) gives the M x N sparse double H whose ones are
%   the edges of CODE: for the lists form, the entries of each check's list
%   before its first pad (or NaN), 0-based; for the matrix form, the cells
%   equal to 1. Used for the rank and the encoder, never for decoding, so a
%   64800-bit code stays sparse.

if strcmp(code.form, 'matrix')
  H = sparse(double(code.H == 1));
  return;
end
n_checks = fix(double(code.num_checks(1)));
n_bits = fix(double(code.num_bits(1)));
degree = fix(double(code.check_degree(1)));
lists = double(code.check_lists);
pad = double(code.check_pad(1));
lists = reshape(lists(1:n_checks * degree), n_checks, degree);
% An entry counts when no pad (or NaN) comes before it in its row.
ended = cumsum(lists == pad | isnan(lists), 2) > 0;
[check, position] = find(~ended);
bits = fix(lists(sub2ind(size(lists), check, position)));
H = double(sparse(check, bits + 1, 1, n_checks, n_bits) > 0);
end
