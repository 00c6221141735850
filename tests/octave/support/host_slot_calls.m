function host_slot_calls()
% HOST_SLOT_CALLS  Calls the decoder modules with 0 to 4 outputs and through errors.
%   Run under a memory checker: the host's output array has max(nargout, 1)
%   slots, so a module that fills a slot that was not asked for writes past it.
  H = [1 1 1 0 0 0; 0 0 1 1 1 0; 1 0 0 0 1 1; 0 1 0 1 0 1];
  llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9];
  [~, lists] = veltrin_lists(H);
  sparse_args = [{50, llr}, lists];
  dense_args = {0, H, 50, repmat(llr, 4, 1), llr};
  bad_sparse = sparse_args;
  bad_sparse{3}(1, 1) = 9;
  for round = 1:2
    veltrin_new(sparse_args{:});
    b1 = veltrin_new(sparse_args{:});
    [b2, i2] = veltrin_new(sparse_args{:});
    [b3, i3, t3] = veltrin_new(sparse_args{:});
    [b4, i4, t4, s4] = veltrin_new(sparse_args{:});
    veltrin(dense_args{:});
    d1 = veltrin(dense_args{:});
    [d2, j2] = veltrin(dense_args{:});
    [d3, j3, u3] = veltrin(dense_args{:});
    [d4, j4, u4, r4] = veltrin(dense_args{:});
    code = veltrin_code(H);
    veltrin_batch(code, llr', 50);
    c1 = veltrin_batch(code, llr', 50);
    [c2, k2] = veltrin_batch(code, llr', 50);
    [c3, k3, v3] = veltrin_batch(code, llr', 50, 'threads', 2);
    [c4, k4, v4, q4] = veltrin_batch(code, [llr', llr'], 50);
    if ~isequal(b1, b2, b3, b4, d1, d2, d3, d4, c1', c2', c3', c4(:, 2)', zeros(1, 6)) ...
        || ~isequal(i2, i3, i4, j2, j3, j4, k2, k3, k4(2)) || ~isequal(t3, t4, v3', v4(:, 1)') ...
        || ~isequal(u3, u4) || ~isequal(s4, r4, true) || ~isequal(q4, [true true])
      error('host_slot_calls:mismatch', 'the modules disagree');
    end
    % The words form: the words sent at 12 dB all decode to the zero word.
    words = struct('first_word', 5, 'count', 3, 'ebno_db', 12, 'rate', 0.5, 'seed', 1, 'punctured', 2);
    veltrin_batch(code, words, 50);
    w1 = veltrin_batch(code, words, 50);
    [w2, m2] = veltrin_batch(code, words, 50);
    [w3, m3, e3] = veltrin_batch(code, words, 50);
    [w4, m4, e4, p4] = veltrin_batch(code, words, 50, 'threads', 2);
    if ~isequal(w1, w2, w3, w4, zeros(1, 3)) || ~isequal(m2, m3, m4) || ~isequal(e3, e4, []) ...
        || ~isequal(p4, true(1, 3))
      error('host_slot_calls:mismatch', 'the words form disagrees');
    end
    expect_error(@() veltrin_batch(code, setfield(words, 'counted', 7), 50), 'veltrin_batch:badPositions');
    expect_error(@() veltrin_new(bad_sparse{:}), 'veltrin_new:indexOutOfRange');
    expect_error(@() veltrin_new(sparse_args{1:9}), 'veltrin_new:notEnoughInputs');
    expect_error(@() veltrin(dense_args{1:4}), 'veltrin:notEnoughInputs');
    expect_error(@() veltrin_batch(code, llr, 50), 'veltrin_batch:llrRows');
    expect_error(@() veltrin_batch(rmfield(code, 'form'), llr', 50), 'veltrin_batch:missingField');
  end
  printf('host_slot_calls: done\n');
end

function expect_error(f, identifier)
  try
    f();
  catch err
    if ~strcmp(err.identifier, identifier)
      error('host_slot_calls:wrongError', 'expected %s, got %s', identifier, err.identifier);
    end
    return;
  end
  error('host_slot_calls:noError', 'expected %s, got no error', identifier);
end
