% Tests of ldpc_standard: the three standard codes the codes folder holds as
% alist files come out as those files; every family and rate (a sample of
% lengths and lifting sizes) passes the structural checks: size, GF(2)
% rank, the degree profile of the standard's tables and the parity part's
% shape that puts the message in the first K positions.

%!function check_parity(H, info)
%!  % The parity part H(:, K+1:N) has the family's shape, which makes it
%!  % invertible; its rank is also computed.
%!  [m, n] = size(H);
%!  k = info.n_info;
%!  P = H(:, k + 1:n);
%!  assert(size(P), [m m]);
%!  switch info.parity
%!    case 'staircase'
%!      assert(isequal(P, logical(speye(m) + sparse(2:m, 1:m - 1, 1, m, m))), info.name);
%!    case 'dual-diagonal'
%!      % Base: a column of weight 3 with the same shift first and last (the
%!      % sum of its blocks is the one permutation in between), then
%!      % zero-shift blocks on the diagonal and the one below.
%!      [mb, nb] = size(info.base);
%!      first = info.base(:, nb - mb + 1);
%!      used = find(first >= 0);
%!      assert(isequal(numel(used), 3), info.name);
%!      assert(isequal(used([1 3])', [1 mb]), info.name);
%!      assert(first(1) == first(mb), info.name);
%!      stair = -ones(mb, mb - 1);
%!      stair(sub2ind(size(stair), [1:mb - 1, 2:mb], [1:mb - 1, 1:mb - 1])) = 0;
%!      assert(isequal(info.base(:, nb - mb + 2:nb), stair), info.name);
%!    case 'nr-core'
%!      % The 4Z x 4Z core, then an identity on the extension rows alone.
%!      Z = info.lifting_size;
%!      assert(isequal(P(4 * Z + 1:m, 4 * Z + 1:m), logical(speye(m - 4 * Z))), info.name);
%!      assert(isequal(nnz(P(1:4 * Z, 4 * Z + 1:m)), 0), info.name);
%!      assert(isequal(gf2_rank(P(1:4 * Z, 1:4 * Z)), 4 * Z), info.name);
%!    otherwise
%!      error('unknown parity shape %s', info.parity);
%!  end
%!endfunction

%!function profile = degree_profile(weights)
%!  % [degree; count] of the weights, by ascending degree.
%!  degrees = unique(full(weights(:)))';
%!  profile = [degrees; arrayfun(@(d) sum(weights(:) == d), degrees)];
%!endfunction

%!testif ; ~isempty(shared_codes_dir())
%! % The alist files of the codes folder. The 802.16e file rotates its
%! % blocks the other way (row r of a block has its one in column r - s):
%! % it is H with the rows and columns of every block in reverse order.
%! d = shared_codes_dir();
%! H = ldpc_standard('802.11n', '1/2', 1944);
%! assert(isequal(logical(alist_read(fullfile(d, 'IEEE802.11n_1944_972_R12.alist'))), H));
%! H = ldpc_standard('dvb-s2', '1/2', 64800);
%! assert(isequal(logical(alist_read(fullfile(d, 'DVB-S2_64800x32400.alist'))), H));
%! H = ldpc_standard('802.16e', '1/2', 576);
%! Z = 24;
%! reversed = @(count) reshape(flipud(reshape(1:count, Z, [])), 1, []);
%! A = logical(alist_read(fullfile(d, 'WIMAX_288_576.alist')));
%! assert(isequal(A, H(reversed(rows(H)), reversed(columns(H)))));
%! assert(~isequal(A, H));

%!test
%! % 802.11n and 802.16e: family, rate, lengths, and the base's row-degree
%! % profile [degree; count] of the standard's table at each length (one
%! % for all lengths of 802.16e, whose scaling keeps the pattern).
%! cases = {'802.11n', '1/2', [648 1296 1944], {[7 8; 8 4], [7 8; 10 2], [7 8; 10 2]}
%!          '802.11n', '2/3', [648 1296 1944], {[11; 8], [11; 8], [11; 8]}
%!          '802.11n', '3/4', [648 1296 1944], {[14 15; 2 4], [14 15; 2 4], [14 15; 5 1]}
%!          '802.11n', '5/6', [648 1296 1944], {[22; 4], [21 22; 3 1], [19 20; 1 3]}
%!          '802.16e', '1/2', 576:96:2304, {[6 7; 8 4]}
%!          '802.16e', '2/3A', [576 1440 2304], {[10; 8]}
%!          '802.16e', '2/3B', [672 1536 2208], {[10 11; 7 1]}
%!          '802.16e', '3/4A', [768 1632 2112], {[14 15; 5 1]}
%!          '802.16e', '3/4B', [864 1728 2016], {[14 15; 2 4]}
%!          '802.16e', '5/6', [960 1824 1920], {[20; 4]}};
%! for t = 1:rows(cases)
%!   [family, rate, lengths, row_profiles] = cases{t, :};
%!   fraction = sscanf(rate, '%d/%d');
%!   for n = lengths
%!     [H, info] = ldpc_standard(family, rate, n);
%!     Z = n / 24;
%!     m = n - n * fraction(1) / fraction(2);
%!     assert(isequal([size(H), info.n_info, info.lifting_size], [m, n, n - m, Z]), info.name);
%!     assert(isequal(gf2_rank(H), m), info.name);
%!     base = info.base;
%!     assert(all(base(:) >= -1 & base(:) < Z), info.name);
%!     assert(isequal(full(sum(H, 1)), kron(sum(base >= 0, 1), ones(1, Z))), info.name);
%!     assert(isequal(full(sum(H, 2))', kron(sum(base >= 0, 2)', ones(1, Z))), info.name);
%!     assert(isequal(degree_profile(sum(base >= 0, 2)), row_profiles{min(end, find(n == lengths))}), info.name);
%!     check_parity(H, info);
%!   end
%! end

%!test
%! % The shift scaling of 802.16e: floor(s*Z/96), mod(s, Z) for 2/3A; at
%! % Z0 = 96 the table itself.
%! [~, top] = ldpc_standard('802.16e', '3/4B', 2304);
%! [~, small] = ldpc_standard('802.16e', '3/4B', 768);
%! shifted = top.base > 0;
%! assert(small.base(shifted), floor(top.base(shifted) * 32 / 96));
%! assert(small.base(~shifted), top.base(~shifted));
%! [~, top] = ldpc_standard('802.16e', '2/3A', 2304);
%! [~, small] = ldpc_standard('802.16e', '2/3A', 768);
%! assert(small.base(top.base >= 0), mod(top.base(top.base >= 0), 32));

%!test
%! % DVB-S2, every rate of both frames: K of the standard, the bit degrees
%! % (high degree d and its count, degree 3, the staircase's 2 and its last
%! % 1), for normal frames one check degree dc (dc - 1 for the first check).
%! cases = {64800, '1/4', 16200, 12, 5400, 4
%!          64800, '1/3', 21600, 12, 7200, 5
%!          64800, '2/5', 25920, 12, 8640, 6
%!          64800, '1/2', 32400, 8, 12960, 7
%!          64800, '3/5', 38880, 12, 12960, 11
%!          64800, '2/3', 43200, 13, 4320, 10
%!          64800, '3/4', 48600, 12, 5400, 14
%!          64800, '4/5', 51840, 11, 6480, 18
%!          64800, '5/6', 54000, 13, 5400, 22
%!          64800, '8/9', 57600, 4, 7200, 27
%!          64800, '9/10', 58320, 4, 6480, 30
%!          16200, '1/4', 3240, 12, 1440, []
%!          16200, '1/3', 5400, 12, 1800, []
%!          16200, '2/5', 6480, 12, 2160, []
%!          16200, '1/2', 7200, 8, 1800, []
%!          16200, '3/5', 9720, 12, 3240, []
%!          16200, '2/3', 10800, 13, 1080, []
%!          16200, '3/4', 11880, 12, 360, []
%!          16200, '4/5', 12600, 3, 0, []
%!          16200, '5/6', 13320, 13, 360, []
%!          16200, '8/9', 14400, 4, 1800, []};
%! for t = 1:rows(cases)
%!   [n, rate, k, d, n_high, dc] = cases{t, :};
%!   [H, info] = ldpc_standard('dvb-s2', rate, n);
%!   m = n - k;
%!   assert(isequal([size(H), info.n_info], [m, n, k]), info.name);
%!   assert(isequal(gf2_rank(H), m), info.name);
%!   expected = [d 3 2 1; n_high, k - n_high, m - 1, 1];
%!   expected = expected(:, expected(2, :) > 0);
%!   [~, order] = sort(expected(1, :));
%!   assert(isequal(degree_profile(sum(H, 1)), expected(:, order)), info.name);
%!   if ~isempty(dc)
%!     assert(isequal(degree_profile(sum(H, 2)), [dc - 1, dc; 1, m - 1]), info.name);
%!   end
%!   check_parity(H, info);
%! end

%!test
%! % 5G NR, both base graphs, one lifting size of each of the eight sets
%! % and the ends: 316 or 197 entries, rows 0-3 of weight 19 (base graph 1)
%! % or 8, 10, 8, 10 (base graph 2), each later row ending in its own
%! % extension column; the first 2Z positions punctured.
%! cases = {1, [46 68], 316, [19 19 19 19], [2 3 5 7 9 11 13 15 384 208]
%!          2, [42 52], 197, [8 10 8 10], [4 6 10 14 18 22 26 30 2 352]};
%! for t = 1:rows(cases)
%!   [graph, blocks, entries, first_rows, sizes] = cases{t, :};
%!   for Z = sizes
%!     [H, info] = ldpc_standard('5g-nr', graph, Z);
%!     assert(isequal([size(H), info.n_info, info.lifting_size], [blocks * Z, (blocks(2) - blocks(1)) * Z, Z]), info.name);
%!     assert(isequal(info.punctured, 1:2 * Z), info.name);
%!     base = info.base;
%!     assert(isequal(nnz(base >= 0), entries), info.name);
%!     assert(isequal(sum(base(1:4, :) >= 0, 2)', first_rows), info.name);
%!     for i = 5:blocks(1)
%!       assert(isequal(find(base(i, :) >= 0, 1, 'last'), blocks(2) - blocks(1) + i), info.name);
%!     end
%!     assert(isequal(full(sum(H, 1)), kron(sum(base >= 0, 1), ones(1, Z))), info.name);
%!     assert(isequal(gf2_rank(H), rows(H)), info.name);
%!     check_parity(H, info);
%!   end
%! end

%!test
%! % The shifts of 5G NR are V mod Z of the set of Z: the same base graph
%! % entries, other shifts, for two sizes of one set.
%! [~, a] = ldpc_standard('5g-nr', 1, 384);
%! [~, b] = ldpc_standard('5g-nr', 1, 24);
%! used = a.base >= 0;
%! assert(isequal(used, b.base >= 0));
%! assert(b.base(used), mod(a.base(used), 24));
