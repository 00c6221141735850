function veltrin_stress(n_calls, n_warmup)
% VELTRIN_STRESS  Many mixed valid and invalid calls of both modules in one process.
%   VELTRIN_STRESS(N_CALLS, N_WARMUP) makes N_CALLS calls of veltrin_new and
%   veltrin, cycling through valid calls (all output counts, odd limits, NaN
%   LLRs) and calls that must raise a given error (arity, class, complexity,
%   storage, out-of-range entry, bad degree or count, short arrays). Every
%   valid call's outputs are checked and every invalid call must raise its
%   error. The resident memory (VmRSS) is read after N_WARMUP calls and at
%   the end and must not grow by more than the allowance below; a last valid
%   call must still give the result the first one gave. Fails with an error
%   on any violation; prints the call counts and the memory figures.
  if nargin < 1, n_calls = 100000; end
  if nargin < 2, n_warmup = min(5000, floor(n_calls / 5)); end
  % Growth of VmRSS allowed from the end of the warm-up to the end: a leak of
  % 40 bytes per call over 100 000 calls would exceed it.
  allowance_kb = 4096;

  code = stress_code();
  N = code.n_bits;
  M = code.n_checks;
  llr = stress_llr(N, 1);
  [first_bits, first_iterations] = call_lists(code, 20, llr);
  expect(isequal(first_bits, zeros(1, N)), 'the reference word did not decode to the all-zero codeword');
  expect(first_iterations >= 1 && first_iterations <= 20, 'reference iteration count out of range');

  n_valid = 0;
  n_errors = 0;
  rss_warm = NaN;
  for call = 1:n_calls
    if call == n_warmup + 1
      rss_warm = vm_rss_kb();
    end
    kind = mod(call - 1, 16);
    word = stress_llr(N, call);
    switch kind
      case 0  % list module, both outputs
        [bits, iterations] = call_lists(code, 20, word);
        check_outputs(bits, iterations, N, 20);
      case 1  % matrix module, both outputs
        [bits, iterations] = veltrin(call, code.H, 20, repmat(word, M, 1), word);
        check_outputs(bits, iterations, N, 20);
      case 2  % one output
        bits = call_lists(code, 3, word);
        check_outputs(bits, 0, N, 3);
      case 3  % no output: the bits land in ans
        veltrin(0, code.H, 2, repmat(word, M, 1), word);
        check_outputs(ans, 0, N, 2);
      case 4  % limit 0: no iteration
        [bits, iterations] = call_lists(code, 0, word);
        expect(isequal(bits, zeros(1, N)) && iterations == 0, 'a limit of 0 ran an iteration');
      case 5  % NaN LLRs and a fractional limit
        word(1:7:end) = NaN;
        [bits, iterations] = call_lists(code, 2.5, word);
        check_outputs(bits, iterations, N, 3);
      case 6
        expect_error(@() veltrin_new(20, word, code.check_lists), 2, 'veltrin_new:notEnoughInputs');
      case 7
        expect_error(@() veltrin(0, code.H, 20, repmat(word, M, 1), word), 5, 'veltrin:tooManyOutputs');
      case 8
        expect_error(@() call_lists(code, 20, int32(word)), 2, 'veltrin_new:notDouble');
      case 9
        expect_error(@() veltrin(0, code.H * (1 + 1i), 20, repmat(word, M, 1), word), 2, 'veltrin:complexInput');
      case 10
        expect_error(@() veltrin(0, sparse(code.H), 20, repmat(word, M, 1), word), 2, 'veltrin:sparseInput');
      case 11  % a list entry out of range by one
        broken = code;
        broken.check_lists(1 + mod(call, M), 1) = N;
        expect_error(@() call_lists(broken, 20, word), 2, 'veltrin_new:indexOutOfRange');
      case 12
        broken = code;
        broken.check_degree = 2.5;
        expect_error(@() call_lists(broken, 20, word), 2, 'veltrin_new:badDegree');
      case 13
        bad_counts = [-1, NaN, Inf, 2^31];
        broken = code;
        broken.n_bits = bad_counts(1 + mod(call, 4));
        expect_error(@() call_lists(broken, 20, word), 2, 'veltrin_new:badCount');
      case 14
        expect_error(@() veltrin(0, code.H, 20, repmat(word, M, 1), word(1:end-1)), 2, 'veltrin:arrayTooShort');
      case 15
        odd_scalars = {{}, 'a', [], true(0, 1)};
        expect_error(@() veltrin(0, code.H, odd_scalars{1 + mod(call, 4)}, repmat(word, M, 1), word), 2, ...
                     'veltrin:');
    end
    if kind <= 5
      n_valid = n_valid + 1;
    else
      n_errors = n_errors + 1;
    end
  end
  rss_end = vm_rss_kb();

  [last_bits, last_iterations] = call_lists(code, 20, llr);
  expect(isequal(last_bits, first_bits) && last_iterations == first_iterations, ...
         'the last valid call gave another result than the first');
  growth = rss_end - rss_warm;
  printf('veltrin_stress: %d calls (%d valid, %d raised the expected error); VmRSS after %d calls %d kB, at the end %d kB, growth %d kB\n', ...
         n_calls, n_valid, n_errors, n_warmup, rss_warm, rss_end, growth);
  expect(growth <= allowance_kb, sprintf('VmRSS grew by %d kB (allowed %d kB)', growth, allowance_kb));
end

function code = stress_code()
  % A (3,6)-regular code of 96 bits, by Gallager's construction: the first
  % band of checks takes six consecutive bits each, the other two bands take
  % the bits in a fixed pseudo-random order (a linear congruential sequence,
  % so no random generator state is used or changed).
  n_bits = 96;
  per_band = n_bits / 6;
  H = zeros(3 * per_band, n_bits);
  x = 12345;
  for band = 0:2
    if band == 0
      order = 1:n_bits;
    else
      keys = zeros(1, n_bits);
      for j = 1:n_bits
        x = mod(69069 * x + 1, 2^32);
        keys(j) = x;
      end
      [~, order] = sort(keys);
    end
    for i = 1:per_band
      H(band * per_band + i, order(6 * (i - 1) + (1:6))) = 1;
    end
  end
  H = double(H > 0);  % a pair repeated within a band would have been set twice
  [M, N] = size(H);
  check_degree = max(sum(H, 2));
  bit_degree = max(sum(H, 1));
  check_lists = -ones(M, check_degree);
  for i = 1:M
    b = find(H(i, :)) - 1;
    check_lists(i, 1:numel(b)) = b;
  end
  bit_lists = -ones(bit_degree, N);
  for j = 1:N
    c = find(H(:, j)) - 1;
    bit_lists(1:numel(c), j) = c;
  end
  code = struct('H', H, 'n_checks', M, 'n_bits', N, 'check_lists', check_lists, 'check_degree', check_degree, ...
                'bit_lists', bit_lists, 'bit_degree', bit_degree);
end

function llr = stress_llr(n, seed)
  % LLRs of the all-zero codeword (negative favours 0) with a few bits
  % pulled the wrong way, different for every seed.
  llr = -3 * ones(1, n);
  wrong = 1 + mod(seed * [7, 31, 61], n);
  llr(wrong) = 1.5;
end

function varargout = call_lists(code, max_iterations, llr)
  [varargout{1:max(nargout, 1)}] = veltrin_new(max_iterations, llr, code.check_lists, code.check_degree, -1, ...
                                               code.bit_lists, code.bit_degree, -1, code.n_checks, code.n_bits);
end

function check_outputs(bits, iterations, n, max_iterations)
  expect(isa(bits, 'double') && isequal(size(bits), [1, n]), 'bits are not a 1 x N double row');
  expect(all(bits == 0 | bits == 1), 'a bit is neither 0 nor 1');
  expect(iterations >= 0 && iterations <= ceil(max_iterations) && iterations == fix(iterations), ...
         'iteration count out of range');
end

function expect_error(f, n_outputs, identifier)
  % F must raise an error whose identifier is IDENTIFIER or, when IDENTIFIER
  % ends with ':', starts with it.
  try
    out = cell(1, n_outputs);
    [out{:}] = f();
  catch err
    if identifier(end) == ':'
      ok = strncmp(err.identifier, identifier, numel(identifier));
    else
      ok = strcmp(err.identifier, identifier);
    end
    expect(ok, sprintf('expected error %s, got %s: %s', identifier, err.identifier, err.message));
    return;
  end
  error('veltrin_stress:noError', 'expected error %s, but the call returned', identifier);
end

function expect(condition, message)
  if ~condition
    error('veltrin_stress:failed', '%s', message);
  end
end

function kb = vm_rss_kb()
  status = fileread('/proc/self/status');
  token = regexp(status, 'VmRSS:\s*(\d+)', 'tokens', 'once');
  kb = str2double(token{1});
end
