function [lists, args] = veltrin_lists(H, pad)
%VELTRIN_LISTS Padded 0-based check and bit lists of a parity-check matrix, for VELTRIN_NEW.
%   [LISTS, ARGS] = VELTRIN_LISTS(H) turns the M x N parity-check matrix H
%   (full or sparse, double, logical or integer, entries 0 and 1 only) into
%   the structure inputs of VELTRIN_NEW:
%
%     LISTS.check_lists   M x check_degree double; row i holds the 0-based
%                         bits of check i in ascending order, then the pad
%     LISTS.check_degree  largest number of bits of one check (0 if none)
%     LISTS.check_pad     the pad value
%     LISTS.bit_lists     bit_degree x N double; column j holds the 0-based
%                         checks of bit j in ascending order, then the pad
%     LISTS.bit_degree    largest number of checks of one bit (0 if none)
%     LISTS.bit_pad       the pad value
%     LISTS.num_checks    M
%     LISTS.num_bits      N
%
%   ARGS is the same in the order VELTRIN_NEW takes it after its first two
%   inputs, so that a decode reads
%      [bits, iters] = veltrin_new(max_iterations, llr, args{:});
%
%   [...] = VELTRIN_LISTS(H, PAD) pads with PAD instead of -1. PAD must be a
%   real number that is not a valid index of either list (a whole number from
%   0 to max(M, N) - 1) and not NaN.
%
%   A matrix with other entries than 0 and 1, or that is not a 2-D numeric or
%   logical matrix, raises veltrin_lists:notBinary.
%
%   Example:
%      H = [1 1 0 1; 0 1 1 0];
%      [L, args] = veltrin_lists(H);
%      L.check_lists          % [0 1 3; 1 2 -1]
%      L.bit_lists            % [0 0 1 0; -1 1 -1 -1]
%      llr = [2.1 -0.4 1.7 0.3];
%      [bits, iters] = veltrin_new(20, llr, args{:});
%
%   See also VELTRIN_NEW, VELTRIN_DENSE_INPUTS, ALIST_READ, LDPC_REGULAR.

if nargin < 1 || nargin > 2
  error('veltrin_lists:usage', 'usage: [lists, args] = veltrin_lists(H, pad)');
end
H = binary_matrix(H, 'veltrin_lists');
[n_checks, n_bits] = size(H);
if nargin < 2
  pad = -1;
end
if ~isnumeric(pad) || ~isscalar(pad) || ~isreal(pad) || isnan(pad) ...
    || (pad == floor(pad) && pad >= 0 && pad < max(n_checks, n_bits))
  error('veltrin_lists:pad', ...
        'veltrin_lists: PAD must be a real number that is not NaN and not an index from 0 to %d', ...
        max(n_checks, n_bits) - 1);
end
pad = double(pad);

% find walks H column by column, rows ascending within a column: that is
% already the order of the bit lists. A stable sort by row gives the check
% lists, bits ascending within a check.
[edge_check, edge_bit] = find(H);
edge_check = edge_check(:);
edge_bit = edge_bit(:);
bit_weight = full(sum(H ~= 0, 1))';
check_weight = full(sum(H ~= 0, 2));

bit_degree = max([0; bit_weight]);
bit_lists = pad * ones(bit_degree, n_bits);
bit_lists(sub2ind([bit_degree, n_bits], position_in_group(edge_bit, bit_weight), edge_bit)) = ...
    edge_check - 1;

[edge_check, by_check] = sort(edge_check);
edge_bit = edge_bit(by_check);
check_degree = max([0; check_weight]);
check_lists = pad * ones(n_checks, check_degree);
check_lists(sub2ind([n_checks, check_degree], edge_check, position_in_group(edge_check, check_weight))) = ...
    edge_bit - 1;

lists = struct('check_lists', check_lists, 'check_degree', check_degree, 'check_pad', pad, ...
               'bit_lists', bit_lists, 'bit_degree', bit_degree, 'bit_pad', pad, ...
               'num_checks', n_checks, 'num_bits', n_bits);
args = {check_lists, check_degree, pad, bit_lists, bit_degree, pad, n_checks, n_bits};
end

function pos = position_in_group(group, weight)
% 1-based position of each element within its run, for a sorted vector of
% group numbers whose group g has weight(g) elements.
first = cumsum([1; weight(:)]);
pos = (1:numel(group))' - first(group) + 1;
end

%!test
%! % The example of the help text, full, logical and sparse alike.
%! H = [1 1 0 1; 0 1 1 0];
%! for Hx = {H, logical(H), sparse(H), uint8(H)}
%!   [L, args] = veltrin_lists(Hx{1});
%!   assert(L.check_lists, [0 1 3; 1 2 -1]);
%!   assert(L.bit_lists, [0 0 1 0; -1 1 -1 -1]);
%!   assert([L.check_degree, L.bit_degree, L.check_pad, L.bit_pad, L.num_checks, L.num_bits], ...
%!          [3 2 -1 -1 2 4]);
%!   assert(args, {L.check_lists, 3, -1, L.bit_lists, 2, -1, 2, 4});
%!   assert(isa(L.check_lists, 'double') && isa(L.bit_lists, 'double'));
%! end
%!test
%! % Round trip: each list alone rebuilds H, indices ascend, pads only trail.
%! irregular = double(veltrin_rand(3, 70, 150) < 0.05);
%! irregular(:, 7) = 0;
%! irregular(11, :) = 0;
%! cases = {ldpc_regular(600, 3, 6, 1), ldpc_regular(120, 4, 10, 2), irregular, sparse(irregular'), ...
%!          double(veltrin_rand(4, 9, 13) < 0.6)};
%! for t = 1:numel(cases)
%!   H = cases{t};
%!   [m, n] = size(H);
%!   L = veltrin_lists(H, -2);
%!   [i, k] = find(L.check_lists ~= -2);
%!   from_checks = sparse(i, L.check_lists(sub2ind(size(L.check_lists), i, k)) + 1, 1, m, n);
%!   [k, j] = find(L.bit_lists ~= -2);
%!   from_bits = sparse(L.bit_lists(sub2ind(size(L.bit_lists), k, j)) + 1, j, 1, m, n);
%!   assert(isequal(from_checks, sparse(H)) && isequal(from_bits, sparse(H)), 'case %d', t);
%!   is_pad = L.check_lists == -2;
%!   assert(all(all(diff(is_pad, 1, 2) >= 0)), 'check pads trail, case %d', t);
%!   assert(all(all(diff(L.check_lists, 1, 2) > 0 | is_pad(:, 2:end))), 'bits ascend, case %d', t);
%!   is_pad = L.bit_lists == -2;
%!   assert(all(all(diff(is_pad, 1, 1) >= 0)), 'bit pads trail, case %d', t);
%!   assert(all(all(diff(L.bit_lists, 1, 1) > 0 | is_pad(2:end, :))), 'checks ascend, case %d', t);
%!   assert([L.check_degree, L.bit_degree], full([max([0; sum(H, 2)]), max([0, sum(H, 1)])]));
%! end
%!test
%! % Empty and degenerate shapes: sizes as the module reads them.
%! %  H                       check_lists   check_degree  bit_lists  bit_degree
%! cases = {zeros(0, 0),     [0 0],        0,            [0 0],     0;
%!          zeros(3, 0),     [3 0],        0,            [0 0],     0;
%!          zeros(0, 4),     [0 0],        0,            [0 4],     0;
%!          zeros(2, 5),     [2 0],        0,            [0 5],     0;
%!          [0 0 1 0],       [1 1],        1,            [1 4],     1;
%!          [1; 1; 0],       [3 1],        1,            [2 1],     2};
%! for t = 1:rows(cases)
%!   [Hc, cs, cd, bs, bd] = cases{t, :};
%!   L = veltrin_lists(Hc);
%!   assert(size(L.check_lists), cs);
%!   assert(L.check_degree, cd);
%!   assert(size(L.bit_lists), bs);
%!   assert(L.bit_degree, bd);
%!   assert([L.num_checks, L.num_bits], size(Hc));
%! end
%!test
%! % A chosen pad fills both lists; an unused index value is a valid pad.
%! L = veltrin_lists([1 0 1; 0 1 0], 7);
%! assert(L.check_lists, [0 2; 1 7]);
%! assert(L.bit_lists, [0 1 0]);
%! assert([L.check_pad, L.bit_pad], [7 7]);
%! L = veltrin_lists([1 0 1; 0 1 0], 2.5);
%! assert(L.check_lists, [0 2; 1 2.5]);
%!error id=veltrin_lists:usage veltrin_lists()
%!error id=veltrin_lists:pad veltrin_lists(eye(3), 2)
%!error id=veltrin_lists:pad veltrin_lists(eye(3), NaN)
%!error id=veltrin_lists:pad veltrin_lists(eye(3), [1 2])
%!test
%! % Everything that is not a 0/1 matrix is refused with one identifier.
%! bad = {[1 2; 0 1], [1 NaN], [1 -1], [0.5 1], sparse([0 2]), [1i 0], ...
%!        ones(2, 2, 2), 'ab', {1}, [Inf 0]};
%! for t = 1:numel(bad)
%!   try
%!     veltrin_lists(bad{t});
%!     error('no error for case %d', t);
%!   catch err
%!     assert(err.identifier, 'veltrin_lists:notBinary');
%!   end
%! end
