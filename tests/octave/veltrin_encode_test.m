% Tests of the module veltrin_encode (and of veltrin_awgn given an encoder)
% loaded by the host: codewords equal to gf2_encode's Octave code bit for bit
% and satisfying every check, on generated codes and on the standard codes;
% random messages that depend on (seed, word) alone, for every split and
% thread count; the codewords sent with the channel's noise; the errors
% counted against them; shortened message bits; rejected inputs; the help
% file that stands in when the module is missing.

%!function yes = have_encode()
%! yes = exist('veltrin_encode') == 3 && exist('veltrin_awgn') == 3; %#ok<EXIST>
%!endfunction

%!function enc = quiet_encoder(H)
%! warning('off', 'gf2_encoder:infoPositions', 'local');
%! enc = gf2_encoder(H);
%!endfunction

%!function check_code(H, name, count)
%! % The module against the Octave code on random messages of H's encoder,
%! % given and drawn, and the parity of every codeword.
%! enc = quiet_encoder(H);
%! [c, u] = veltrin_encode(enc, 3, count, 11);
%! assert(isequal(size(c), [columns(H), count]) && isequal(size(u), [enc.n_info, count]), 'size: %s', name);
%! assert(isequal(c, gf2_encode(enc, u, 'octave')), 'random messages: %s', name);
%! assert(isequal(veltrin_encode(enc, u), c), 'given messages: %s', name);
%! assert(isequal(veltrin_encode(enc, logical(u)), c), 'logical messages: %s', name);
%! assert(~any(any(mod(H * c, 2))), 'parity: %s', name);
%! assert(isequal(c(enc.info_bits, :), u), 'message positions: %s', name);
%!endfunction

%!testif ; have_encode()
%! % Generated codes of every shape the encoder handles: chains with and
%! % without guessed bits, more than one round of path sums, rank-deficient
%! % and message positions in the tail, zero rows and columns, no checks.
%! m = 40;
%! stair = speye(m) + [sparse(1, m); speye(m - 1), sparse(m - 1, 1)];
%! dual = sparse([1, 17, m, 1:m-1, 2:m], [1, 1, 1, 2:m, 2:m], 1, m, m);
%! random_part = double(veltrin_rand(8, m, 60) < 0.08);
%! H1 = ldpc_regular(96, 3, 6, 1);
%! cases = {
%!   ldpc_regular(1008, 3, 6, 2),              'regular (3,6), 1008 bits', 150
%!   ldpc_regular(120, 4, 8, 3),               'regular (4,8)',            70
%!   [random_part, stair],                     'staircase parity',         64
%!   [random_part, dual],                      'dual-diagonal parity',     65
%!   [random_part, stair + sparse([30 35], [5 12], 1, m, m)], 'two rounds of path sums', 1
%!   [random_part, speye(m) + sparse(2:m, floor((2:m) / 2), 1, m, m)], 'a tree of parity bits', 129
%!   [H1; mod(H1(1, :) + H1(2, :), 2); H1(3, :)], 'a sum row and a repeated row', 63
%!   [eye(3), zeros(3, 3); zeros(1, 3), 1 1 1], 'message in the tail', 10
%!   [H1(:, 1:40), zeros(48, 3), H1(:, 41:end)], 'zero columns', 20
%!   [H1; zeros(2, 96)],                       'zero rows',                20
%!   double(veltrin_rand(4, 30, 50) < 0.3),    'dense random 30 x 50',     33
%!   eye(5),                                   'only the zero word',       3
%!   zeros(0, 5),                              'no checks',                3};
%! for t = 1:rows(cases)
%!   check_code(cases{t, :});
%! end

%!testif ; have_encode() && ~isempty(shared_codes_dir())
%! % The standard codes.
%! names = {'WIMAX_288_576.alist', 'MACKAY_504_1008.alist', 'IEEE802.11n_1944_972_R12.alist', ...
%!          '10GBPS-ETHERNET_1723_2048.alist', 'DVB-S2_64800x32400.alist'};
%! for t = 1:numel(names)
%!   H = alist_read(fullfile(shared_codes_dir(), names{t}));
%!   check_code(H, names{t}, 70 - 60 * (columns(H) > 10000));
%! end

%!testif ; have_encode() && exist('ldpc_standard', 'file') == 2
%! % One code of every built-in standard family (the message first).
%! cases = {'802.11n', '3/4', 1296; '802.16e', '2/3A', 672; 'dvb-s2', '3/5', 16200; '5g-nr', 1, 12; ...
%!          '5g-nr', 'bg2', 20};
%! for t = 1:rows(cases)
%!   [H, info] = ldpc_standard(cases{t, :});
%!   enc = quiet_encoder(H);
%!   assert(isequal(enc.info_bits, info.info_bits), info.name);
%!   check_code(H, info.name, 70);
%! end

%!testif ; have_encode()
%! % Word w's message depends on (seed, w) alone: one call equals calls of
%! % any split, at any thread count, and the messages are fair coins that
%! % change with the seed.
%! enc = quiet_encoder(ldpc_regular(300, 3, 6, 4));
%! [c, u] = veltrin_encode(enc, 1000, 200, 5, 'threads', 1);
%! for threads = [2 4 15]
%!   assert(isequal(veltrin_encode(enc, 1000, 200, 5, 'threads', threads), c));
%! end
%! edges = [0 1 63 64 65 130 200];
%! for k = 1:numel(edges) - 1
%!   words = edges(k) + 1:edges(k + 1);
%!   [piece, message] = veltrin_encode(enc, 1000 + edges(k), numel(words), 5);
%!   assert(isequal(piece, c(:, words)) && isequal(message, u(:, words)), 'split at %d', edges(k));
%! end
%! assert(abs(mean(u(:)) - 0.5) < 0.01);
%! [~, other] = veltrin_encode(enc, 1000, 200, 6);
%! assert(mean(other(:) ~= u(:)) > 0.45);
%! assert(isequal(size(veltrin_encode(enc, 0, 0, 5)), [300, 0]));

%!testif ; have_encode()
%! % With an encoder, veltrin_awgn sends the same codewords with the noise of
%! % the all-zero call: its LLRs equal veltrin_awgn given the codewords, bit
%! % for bit, and the codewords it returns are veltrin_encode's.
%! for n = [1008 1002]
%!   enc = quiet_encoder(ldpc_regular(n, 3, 6, 5));
%!   c = veltrin_encode(enc, 17, 90, 3);
%!   [llr, sent] = veltrin_awgn(n, 17, 90, 1.5, 0.5, 3, enc);
%!   assert(islogical(sent) && isequal(double(sent), c));
%!   assert(isequal(llr, veltrin_awgn(n, 17, 90, 1.5, 0.5, 3, c)));
%!   assert(isequal(veltrin_awgn(n, 17, 90, 1.5, 0.5, 3, enc), llr));
%!   zero = veltrin_awgn(n, 17, 90, 1.5, 0.5, 3);
%!   % Bits sent as 0 keep the all-zero call's LLRs; bits sent as 1 move by 4 / sigma^2.
%!   assert(isequal(llr(c == 0), zero(c == 0)));
%!   assert(max(abs(llr(c == 1) - zero(c == 1) - 4 * (2 * 0.5 * 10^0.15))) < 1e-9);
%! end

%!testif ; have_encode()
%! % 'compare' counts, per word, the positions where the decisions differ
%! % from the word's codeword (all, or the given positions), as sum(bits ~= c).
%! enc = quiet_encoder(ldpc_regular(200, 3, 6, 6));
%! c = veltrin_encode(enc, 40, 130, 2);
%! bits = c;
%! flips = veltrin_rand(3, 200, 130) < 0.05;
%! bits(flips) = 1 - bits(flips);
%! bits(7, 9) = 0.5;                        % differs from either bit
%! assert(isequal(veltrin_encode(enc, 40, 130, 2, 'compare', bits), sum(bits ~= c, 1)));
%! for positions = {[3 9 150], enc.info_bits, 200:-1:1, zeros(1, 0)}
%!   p = positions{1};
%!   assert(isequal(veltrin_encode(enc, 40, 130, 2, 'compare', bits, 'positions', p, 'threads', 3), ...
%!                  sum(bits(p, :) ~= c(p, :), 1)));
%! end
%! u = double(veltrin_rand(4, enc.n_info, 5) < 0.5);
%! assert(isequal(veltrin_encode(enc, u, 'compare', bits(:, 1:5)), sum(bits(:, 1:5) ~= gf2_encode(enc, u), 1)));

%!testif ; have_encode()
%! % The field shortened of the encoder keeps those message bits 0 in every
%! % random message (the other bits as without it).
%! enc = quiet_encoder(ldpc_regular(120, 3, 6, 7));
%! [c, u] = veltrin_encode(enc, 0, 80, 9);
%! short = enc;
%! short.shortened = enc.info_bits([1 5 9 30]);
%! [cs, us] = veltrin_encode(short, 0, 80, 9);
%! expected = u;
%! expected([1 5 9 30], :) = 0;
%! assert(isequal(us, expected) && isequal(cs, gf2_encode(enc, expected, 'octave')));
%! assert(isequal(veltrin_awgn(120, 0, 80, 1, 0.5, 9, short), veltrin_awgn(120, 0, 80, 1, 0.5, 9, cs)));
%! short.shortened = [];
%! assert(isequal(veltrin_encode(short, 0, 80, 9), c));

%!testif ; have_encode()
%! % Rejected inputs: each raises veltrin_encode:<reason> (or veltrin_awgn's)
%! % and names what is wrong.
%! enc = quiet_encoder(ldpc_regular(24, 3, 6, 8));
%! bad_row = enc; bad_row.solver.pivot_row(1) = 99;
%! stair = speye(12) + [sparse(1, 12); speye(11), sparse(11, 1)];
%! upper = quiet_encoder([double(veltrin_rand(2, 12, 12) < 0.3), stair]);
%! assert(nnz(upper.solver.earlier) > 0);
%! upper.solver.earlier = upper.solver.earlier';
%! twice = enc; twice.info_bits(2) = twice.info_bits(1);
%! short = enc; short.parity_bits = short.parity_bits(1:end - 1);
%! full_part = enc; full_part.info_part = full(full_part.info_part);
%! not_one = enc; not_one.info_part(find(not_one.info_part, 1)) = 2;
%! not_info = enc; not_info.shortened = enc.parity_bits(1);
%! no_solver = rmfield(enc, 'solver');
%! u = zeros(enc.n_info, 2);
%! cases = {
%!   @() veltrin_encode(enc),                          'notEnoughInputs', 'Usage'
%!   @() veltrin_encode(42, u),                        'notStruct',       'input 1 (enc)'
%!   @() veltrin_encode(no_solver, u),                 'missingField',    'solver'
%!   @() veltrin_encode(bad_row, u),                   'badEncoder',      'pivot_row'
%!   @() veltrin_encode(upper, u),                     'badEncoder',      'lower triangular'
%!   @() veltrin_encode(twice, u),                     'badEncoder',      'twice'
%!   @() veltrin_encode(short, u),                     'badEncoder',      'input 1 (enc)'
%!   @() veltrin_encode(full_part, u),                 'badEncoder',      'info_part'
%!   @() veltrin_encode(not_one, u),                   'badEncoder',      'must be 1'
%!   @() veltrin_encode(not_info, 0, 1, 1),            'badShortened',    'shortened'
%!   @() veltrin_encode(enc, [u; 0 0]),                'badSize',         'input 2 (u)'
%!   @() veltrin_encode(enc, u + 2),                   'notBinary',       'input 2 (u)'
%!   @() veltrin_encode(enc, -1, 1, 1),                'badIndex',        'first_word'
%!   @() veltrin_encode(enc, 0, 1.5, 1),               'badIndex',        'count'
%!   @() veltrin_encode(enc, 0, 1, 2^60),              'badIndex',        'seed'
%!   @() veltrin_encode(enc, 2^53, 2, 1),              'badIndex',        'last word'
%!   @() veltrin_encode(enc, 0, [1 2], 1),             'notScalar',       'count'
%!   @() veltrin_encode(enc, u, 'speed', 1),           'unknownOption',   'input 3'
%!   @() veltrin_encode(enc, u, 'threads'),            'missingOptionValue', 'threads'
%!   @() veltrin_encode(enc, u, 'threads', -1),        'badThreads',      'threads'
%!   @() veltrin_encode(enc, u, 'positions', 1),       'badOption',       'compare'
%!   @() veltrin_encode(enc, u, 'compare', zeros(24, 3)), 'badSize',      'compare'
%!   @() veltrin_encode(enc, u, 'compare', zeros(24, 2), 'positions', 25), 'badPositions', 'positions'
%!   @() veltrin_awgn(20, 0, 1, 1, 0.5, 1, enc),       'badSize',         'encodes words of 24 bits'};
%! for k = 1:rows(cases)
%!   [call, reason, words] = cases{k, :};
%!   try
%!     call();
%!     error('no error for case %d', k);
%!   catch err
%!     module = regexp(err.identifier, '^[a-z_]+', 'match', 'once');
%!     assert(any(strcmp(module, {'veltrin_encode', 'veltrin_awgn'})), 'case %d: %s', k, err.identifier);
%!     assert(strcmp(err.identifier, [module ':' reason]), 'case %d: %s', k, err.identifier);
%!     assert(~isempty(strfind(err.message, words)), 'case %d: %s', k, err.message);
%!   end
%! end
%! try
%!   [a, b] = veltrin_awgn(24, 0, 1, 1, 0.5, 1);
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'veltrin_awgn:tooManyOutputs');
%! end

%!test
%! % Without the module, its help file says how to build it.
%! expect_not_built({'veltrin_encode'}, {struct(), 0, 1, 1});
