function [H, info] = ldpc_standard(family, rate, n)
%LDPC_STANDARD Parity-check matrix of a standard LDPC code: IEEE 802.11n, 802.16e, DVB-S2, 5G NR.
%   [H, INFO] = LDPC_STANDARD(FAMILY, RATE, N) returns the sparse logical
%   M x N parity-check matrix H of the code that the standard FAMILY
%   defines at RATE and length N, and a struct INFO describing it. FAMILY
%   (any case):
%
%     '802.11n'  RATE '1/2', '2/3', '3/4', '5/6'; N 648, 1296 or 1944
%                (lifting size Z = N/24), IEEE Std 802.11 Annex F.
%     '802.16e'  RATE '1/2', '2/3A', '2/3B', '3/4A', '3/4B', '5/6'; N one of
%                576:96:2304 (Z = N/24). The shifts of the standard's
%                tables (for Z0 = 96) are scaled to Z as the standard says:
%                floor(s*Z/96), and mod(s, Z) for rate 2/3A.
%     'dvb-s2'   N 64800 (normal frames; RATE '1/4', '1/3', '2/5', '1/2',
%                '3/5', '2/3', '3/4', '4/5', '5/6', '8/9', '9/10') or 16200
%                (short frames; the same but 9/10), from the standard's
%                tables of parity-bit addresses (ETSI EN 302 307 Annexes B
%                and C), with the accumulator's staircase as parity part.
%                The short codes keep their standard names: 'short 1/4' has
%                K = 3240 (rate 1/5), see INFO.
%     '5g-nr'    RATE names the base graph (1, 2, 'bg1' or 'bg2'), N is the
%                lifting size Z, one of the 51 of 3GPP TS 38.212 Table
%                5.3.2-1 (a*2^j <= 384, a in 2, 3, 5, ..., 15); shifts
%                mod(V(i,j), Z) of the set of Z. H is the whole base graph
%                lifted: 46Z x 68Z (base graph 1), 42Z x 52Z (base graph 2).
%
%   A rate may be given as a number where that is unambiguous (0.5, 5/6;
%   not 2/3 for 802.16e). Aliases: 'wifi', 'wimax', 'dvbs2', 'nr'.
%
%   Every H has full GF(2) rank M, its parity part H(:, K+1:N) is square and
%   invertible, and a codeword carries its message in the first K = N - M
%   positions: dual-diagonal parity part for 802.11n and 802.16e (a column
%   of weight 3, then a staircase), the accumulator's staircase for DVB-S2
%   (H(r, K+r) = H(r+1, K+r) = 1), and for 5G NR the 4Z-column core of
%   base graph 1 or 2 followed by degree-one extension columns. Blocks are
%   lifted as LDPC_LIFT says (the identity with its columns rotated right,
%   the standards' direction); a file that rotates the blocks the other way,
%   as some public alist files of 802.16e codes do, holds H with the rows
%   and the columns of every block of Z in reverse order.
%
%   INFO fields: name, family, rate (the canonical name), n_bits (N),
%   n_checks (M), n_info (K), info_bits (the information positions, 1:K),
%   lifting_size (Z; [] for DVB-S2), base (the base matrix of shifts at
%   this Z, -1 for zero blocks; [] for DVB-S2), parity ('dual-diagonal',
%   'staircase' or 'nr-core'), and punctured: the positions a rate-matched
%   transmission never sends, for 5G NR the first 2Z columns (1:2*Z),
%   else empty. For 5G NR at a higher rate, the first (4 + E)*Z checks and
%   the first K + (4 + E)*Z positions form the code with E of the extension
%   block columns (E = 0 to 42 for base graph 1, 0 to 38 for base graph 2).
%
%   Example:
%      [H, info] = ldpc_standard('802.11n', '3/4', 1296);
%      size(H)                        % 324 x 1296
%      info.n_info                    % 972
%      [H, info] = ldpc_standard('5g-nr', 'bg2', 52);
%      info.punctured([1 end])        % 1 104
%
%   See also LDPC_LIFT, GF2_ENCODER, GF2_RANK, VELTRIN_CODE, ALIST_READ.

if nargin ~= 3
  error('ldpc_standard:usage', 'usage: [H, info] = ldpc_standard(family, rate, n)');
end
[family, rate, n] = text_arguments(family, rate, n);
spec = family_spec(family);
rate = rate_name(spec, rate);
n = code_length(spec, rate, n);
switch spec.name
  case '802.11n'
    Z = n / 24;
    base = ldpc_table_80211n(n, rate);
    parity = 'dual-diagonal';
    name = sprintf('802.11n N=%d R=%s', n, rate);
  case '802.16e'
    Z = n / 24;
    base = ldpc_table_80216e(rate);
    shifted = base > 0;
    if strcmp(rate, '2/3A')
      base(shifted) = mod(base(shifted), Z);
    else
      base(shifted) = floor(base(shifted) * Z / 96);
    end
    parity = 'dual-diagonal';
    name = sprintf('802.16e N=%d R=%s', n, rate);
  case 'dvb-s2'
    Z = [];
    base = [];
    frames = struct('f64800', 'normal', 'f16200', 'short');
    frame = frames.(sprintf('f%d', n));
    [H, n_info] = dvbs2_matrix(ldpc_table_dvbs2(frame, rate), n);
    parity = 'staircase';
    name = sprintf('DVB-S2 %s N=%d R=%s', frame, n, rate);
  case '5g-nr'
    Z = n;
    graph = sscanf(rate, 'bg%d');
    table = ldpc_table_nr(graph);
    sizes = [46 68; 42 52];
    base = -ones(sizes(graph, :));
    base(sub2ind(size(base), table(:, 1) + 1, table(:, 2) + 1)) = mod(table(:, 3 + nr_set(Z)), Z);
    parity = 'nr-core';
    name = sprintf('5G NR BG%d Z=%d', graph, Z);
end
if ~isempty(base)
  H = ldpc_lift(base, Z);
  n_info = size(H, 2) - size(H, 1);
end
if nargout > 1
  info = struct('name', name, 'family', spec.name, 'rate', rate, 'n_bits', size(H, 2), 'n_checks', size(H, 1), ...
                'n_info', n_info, 'info_bits', 1:n_info, 'lifting_size', Z, 'base', base, 'parity', parity, ...
                'punctured', zeros(1, 0));
  if strcmp(spec.name, '5g-nr')
    info.punctured = 1:2 * Z;
  end
end
end

function varargout = text_arguments(varargin)
% MATLAB string arguments as char rows.
varargout = varargin;
for k = 1:nargin
  if isstring(varargin{k}) && isscalar(varargin{k})
    varargout{k} = char(varargin{k});
  end
end
end

function spec = family_spec(family)
% The family's canonical name, its rates and its lengths (for 5G NR, the
% base graphs and the lifting sizes).
families = {
  '802.11n', {'802.11n', 'wifi'}, {'1/2', '2/3', '3/4', '5/6'}, [648 1296 1944]
  '802.16e', {'802.16e', 'wimax'}, {'1/2', '2/3A', '2/3B', '3/4A', '3/4B', '5/6'}, 576:96:2304
  'dvb-s2', {'dvb-s2', 'dvbs2'}, {'1/4', '1/3', '2/5', '1/2', '3/5', '2/3', '3/4', '4/5', '5/6', '8/9', '9/10'}, ...
  [64800 16200]
  '5g-nr', {'5g-nr', 'nr'}, {'bg1', 'bg2'}, nr_sizes()
  };
valid = sprintf('''%s'', ', families{:, 1});
if ~ischar(family) || ~isrow(family)
  error('ldpc_standard:family', 'ldpc_standard: FAMILY must be a name, one of %s', valid(1:end - 2));
end
for k = 1:size(families, 1)
  if any(strcmpi(family, families{k, 2}))
    spec = struct('name', families{k, 1}, 'rates', {families{k, 3}}, 'lengths', families{k, 4});
    return;
  end
end
error('ldpc_standard:family', 'ldpc_standard: unknown FAMILY ''%s''; valid: %s', family, valid(1:end - 2));
end

function rate = rate_name(spec, rate)
% The canonical name of RATE: text in any case and spacing, or a number
% that matches one name alone (for 5G NR, the base graph 1 or 2).
valid = sprintf('''%s'', ', spec.rates{:});
valid = valid(1:end - 2);
if strcmp(spec.name, '5g-nr')
  if isnumeric(rate) && isscalar(rate) && any(rate == [1 2])
    rate = sprintf('bg%d', rate);
  end
  if ischar(rate) && any(strcmpi(rate, {'1', '2'}))
    rate = ['bg' rate];
  end
end
if isnumeric(rate) && isscalar(rate) && isreal(rate)
  values = cellfun(@(r) rate_value(r), spec.rates);
  hit = find(abs(values - rate) < 1e-9);
  if numel(hit) == 1
    rate = spec.rates{hit};
    return;
  elseif numel(hit) > 1
    error('ldpc_standard:rate', 'ldpc_standard: RATE %g is ambiguous for %s: one of %s', rate, spec.name, ...
          sprintf('''%s'' ', spec.rates{hit}));
  end
  error('ldpc_standard:rate', 'ldpc_standard: %s has no RATE %g; valid: %s', spec.name, rate, valid);
end
if ischar(rate) && isrow(rate)
  hit = find(strcmpi(strrep(rate, ' ', ''), spec.rates));
  if ~isempty(hit)
    rate = spec.rates{hit};
    return;
  end
  error('ldpc_standard:rate', 'ldpc_standard: %s has no RATE ''%s''; valid: %s', spec.name, rate, valid);
end
error('ldpc_standard:rate', 'ldpc_standard: RATE must be a name or a number; valid for %s: %s', spec.name, valid);
end

function value = rate_value(name)
% The number of a rate name ('2/3A' -> 2/3); NaN for a base graph.
parts = sscanf(name, '%d/%d');
value = NaN;
if numel(parts) == 2
  value = parts(1) / parts(2);
end
end

function n = code_length(spec, rate, n)
% N checked against the family's lengths (for 5G NR, the lifting sizes).
what = 'length N';
if strcmp(spec.name, '5g-nr')
  what = 'lifting size Z (third argument)';
end
if strcmp(spec.name, 'dvb-s2') && ischar(n) && any(strcmpi(n, {'normal', 'short'}))
  n = 64800 - 48600 * strcmpi(n, 'short');
end
if ~isnumeric(n) || ~isscalar(n) || ~isreal(n) || ~any(n == spec.lengths)
  lengths = sprintf('%d ', spec.lengths);
  if isnumeric(n) && isscalar(n)
    given = sprintf(' %g', n);
  else
    given = '';
  end
  error('ldpc_standard:length', 'ldpc_standard: %s has no %s%s; valid: %s', spec.name, what, given, ...
        strtrim(lengths));
end
n = double(n);
if strcmp(spec.name, 'dvb-s2') && n == 16200 && strcmp(rate, '9/10')
  error('ldpc_standard:rate', ['ldpc_standard: dvb-s2 short frames (N = 16200) have no RATE 9/10; valid: ' ...
                                '''1/4'' to ''8/9''']);
end
end

function sizes = nr_sizes()
% The lifting sizes of 5G NR, a*2^j <= 384, in ascending order.
sizes = unique(bsxfun(@times, [2 3 5 7 9 11 13 15]', 2 .^ (0:7)));
sizes = sizes(sizes <= 384)';
end

function set = nr_set(Z)
% The set index iLS (0 to 7) of lifting size Z: Z = a*2^j, a the set's odd
% number (2 for set 0).
a = Z;
while mod(a, 2) == 0 && a > 2
  a = a / 2;
end
set = find(a == [2 3 5 7 9 11 13 15]) - 1;
end

function [H, n_info] = dvbs2_matrix(rows, n)
% H of a DVB-S2 code from its address rows: bit 360*i + j (from 0) of the
% message enters the checks mod(x + j*q, M) for each address x of row i;
% parity bit r (from 0, column n_info + r) enters checks r and r + 1.
n_info = 360 * numel(rows);
m = n - n_info;
q = m / 360;
lengths = cellfun(@numel, strfind(rows, ' ')) + 1;
addresses = sscanf(sprintf('%s ', rows{:}), '%d');
first_bit = 360 * (repelem((1:numel(rows))', lengths(:)) - 1);
j = 0:359;
checks = mod(bsxfun(@plus, addresses, j * q), m);
bits = bsxfun(@plus, first_bit, j);
r = (0:m - 1)';
H = sparse([checks(:); r; r(2:end)] + 1, [bits(:); n_info + r; n_info + r(1:end - 1)] + 1, true, m, n);
end

%!test
%! % Sizes, K and the info fields of one code of each family.
%! cases = {'802.11n', '1/2', 648, [324 648], 324, 27
%!          'WiMAX', 5/6, 2304, [384 2304], 1920, 96
%!          'DVB-S2', '3/5', 16200, [6480 16200], 9720, []
%!          '5G-NR', 2, 15, [630 780], 150, 15};
%! for t = 1:rows(cases)
%!   [family, rate, n, sz, k, Z] = cases{t, :};
%!   [H, info] = ldpc_standard(family, rate, n);
%!   assert(issparse(H) && islogical(H));
%!   assert(size(H), sz);
%!   assert([info.n_bits, info.n_checks, info.n_info], [sz(2), sz(1), k]);
%!   assert(info.info_bits, 1:k);
%!   assert(info.lifting_size, Z);
%! end
%!test
%! % Names and numbers of rates; for 5G NR the punctured columns.
%! [~, a] = ldpc_standard('802.16e', '3/4b', 576);
%! assert(a.rate, '3/4B');
%! [~, a] = ldpc_standard('dvb-s2', 0.9, 'normal');
%! assert({a.rate, a.n_bits, a.n_info}, {'9/10', 64800, 58320});
%! [~, a] = ldpc_standard('nr', 'BG1', 384);
%! assert({a.name, a.punctured}, {'5G NR BG1 Z=384', 1:768});
%!error id=ldpc_standard:usage ldpc_standard('802.11n', '1/2')
%!error id=ldpc_standard:family ldpc_standard('802.11ac', '1/2', 648)
%!error <valid: '802.11n', '802.16e', 'dvb-s2', '5g-nr'> ldpc_standard('802.11ac', '1/2', 648)
%!error id=ldpc_standard:rate ldpc_standard('802.11n', '7/8', 648)
%!error <valid: '1/2', '2/3', '3/4', '5/6'> ldpc_standard('802.11n', '7/8', 648)
%!error <ambiguous> ldpc_standard('802.16e', 2/3, 576)
%!error id=ldpc_standard:rate ldpc_standard('dvb-s2', '9/10', 16200)
%!error id=ldpc_standard:length ldpc_standard('802.11n', '1/2', 600)
%!error <valid: 648 1296 1944> ldpc_standard('802.11n', '1/2', 600)
%!error <valid: 576 672 768> ldpc_standard('802.16e', '1/2', 577)
%!error <lifting size Z> ldpc_standard('5g-nr', 1, 17)
%!error id=ldpc_standard:rate ldpc_standard('5g-nr', 3, 16)
