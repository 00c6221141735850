function counts = ber_load_state(file, plan)
%BER_LOAD_STATE Block counts of a saved sweep, when it is the same sweep as PLAN.
%   COUNTS = BER_LOAD_STATE(FILE, PLAN) reads the state that VELTRIN_BER
%   saved in FILE. A missing file gives empty counts (nothing done yet); a
%   file of another sweep (any difference in what the counts depend on; the
%   code is compared by its digest, BER_CODE_DIGEST) raises
%   veltrin_ber:resumeMismatch naming what differs.

n_points = numel(plan.ebno_db);
counts = repmat({zeros(0, 6)}, 1, n_points);
if exist(file, 'file') ~= 2
  fprintf('veltrin_ber: no state in %s yet; starting the sweep.\n', file);
  return;
end
loaded = load(file);
if ~isfield(loaded, 'state') || ~isfield(loaded.state, 'plan') || ~isfield(loaded.state, 'counts')
  error('veltrin_ber:resumeMismatch', 'veltrin_ber: %s holds no sweep state', file);
end
saved = rmfield(loaded.state.plan, 'label');
wanted = rmfield(plan, {'label', 'code'});
wanted.code_digest = ber_code_digest(plan.code);
names = fieldnames(wanted);
for k = 1:numel(names)
  if ~isfield(saved, names{k}) || ~isequal(saved.(names{k}), wanted.(names{k}))
    error('veltrin_ber:resumeMismatch', 'veltrin_ber: %s holds another sweep (its %s differs); not resuming', ...
          file, names{k});
  end
end
counts = loaded.state.counts;
end
