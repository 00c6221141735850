function host_slot_calls()
% HOST_SLOT_CALLS  Calls both modules with 0, 1 and 2 outputs and through errors.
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
    veltrin(dense_args{:});
    d1 = veltrin(dense_args{:});
    [d2, j2] = veltrin(dense_args{:});
    if ~isequal(b1, b2, d1, d2, zeros(1, 6)) || i2 ~= j2
      error('host_slot_calls:mismatch', 'the modules disagree');
    end
    expect_error(@() veltrin_new(bad_sparse{:}), 'veltrin_new:indexOutOfRange');
    expect_error(@() veltrin_new(sparse_args{1:9}), 'veltrin_new:notEnoughInputs');
    expect_error(@() veltrin(dense_args{1:4}), 'veltrin:notEnoughInputs');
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
