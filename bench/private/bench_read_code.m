function [H, code, rate, block] = bench_read_code(codes_dir, name, width)
%BENCH_READ_CODE A standard code of the codes folder, its rate and the words of a block.
%   [H, CODE, RATE, BLOCK] = BENCH_READ_CODE(CODES_DIR, NAME, WIDTH) reads the
%   alist file NAME of CODES_DIR: its parity-check matrix H, CODE =
%   VELTRIN_CODE(H), RATE = (N - GF2_RANK(H)) / N for its N bits, and BLOCK,
%   the words of about 2^20 bits (round(2^20 / N)) that a sweep block holds.
%   Where the file is not there it prints a line "NAME skipped: ... not
%   found", NAME padded to WIDTH characters as in the benchmark's table, and
%   returns every output empty.
%
%   Example (inside a benchmark of bench/):
%      [H, code, rate, block] = bench_read_code(codes_dir, 'MACKAY_504_1008.alist', 32);
%
%   See also BENCH_PATHS, ALIST_READ, VELTRIN_CODE, GF2_RANK.
[H, code, rate, block] = deal([]);
file = fullfile(codes_dir, name);
if exist(file, 'file') ~= 2
  fprintf('%-*s skipped: %s not found\n', width, name, file);
  return;
end
H = alist_read(file);
code = veltrin_code(H);
n_bits = columns(H);
rate = (n_bits - gf2_rank(H)) / n_bits;
block = round(2^20 / n_bits);
end
