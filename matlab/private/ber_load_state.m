function tally = ber_load_state(file, plan, opt)
%BER_LOAD_STATE The block counts a local sweep starts from: none, or those of its state file.
%   TALLY = BER_LOAD_STATE(FILE, PLAN, OPT) looks at the state file FILE
%   (OPT.save) before a sweep of PLAN writes it, with OPT.resume and
%   OPT.overwrite:
%     - no file: nothing counted yet (with 'resume', a line says so);
%     - 'resume': the file's counts, when it holds the same sweep or one
%       that this sweep extends: more Eb/N0 points (the file's points all
%       among them), a larger max_words or frame_errors; the points the
%       file holds continue from where they stopped. Any other difference
%       raises veltrin_ber:resumeMismatch naming the setting (the code is
%       compared by its digest, BER_CODE_DIGEST);
%     - 'overwrite': nothing counted; the file is replaced at the first save;
%     - neither: veltrin_ber:stateExists, saying whether the file holds this
%       sweep (give 'resume' or 'overwrite') or another (give 'overwrite'
%       or another file), so that no result is lost by a slip.
%   A file that cannot be read or does not hold a sweep's state (truncated,
%   corrupted, another kind of file) raises veltrin_ber:badState, unless
%   'overwrite' is given.

tally = ber_tally(numel(plan.ebno_db));
if exist(file, 'file') ~= 2
  if opt.resume
    fprintf('veltrin_ber: no state in %s yet; starting the sweep.\n', file);
  end
  return;
end
if opt.overwrite
  return;
end
saved = read_state(file);
% A state written before sweeps recorded their decoder was decoded with the default one.
if ~isfield(saved.plan, 'decoder')
  saved.plan.decoder = ber_decoder_of(struct());
end
[differs, extends] = compare(saved.plan, ber_state_spec(plan));
if ~opt.resume
  if isempty(differs) || extends
    error('veltrin_ber:stateExists', ['veltrin_ber: %s holds this sweep already%s; give ''resume'', true to ' ...
                                      'continue it or ''overwrite'', true to start it again'], file, ...
          pick(isempty(differs), '', sprintf(' (with another %s)', differs)));
  end
  error('veltrin_ber:stateExists', ['veltrin_ber: %s holds another sweep (its %s differs); give ''overwrite'', ' ...
                                    'true to replace it, or another ''save'' file'], file, differs);
end
if ~isempty(differs) && ~extends
  error('veltrin_ber:resumeMismatch', 'veltrin_ber: %s holds another sweep (its %s differs%s); not resuming', ...
        file, differs, hint(differs, saved.plan, plan));
end
% The points by value: the saved counts of each point go where it is now.
for p = 1:numel(plan.ebno_db)
  k = find(saved.plan.ebno_db == plan.ebno_db(p), 1);
  if ~isempty(k)
    tally.rows{p} = saved.tally.rows{k};
    tally.errors{p} = saved.tally.errors{k};
  end
end
end

function saved = read_state(file)
% The state in FILE, checked for the shape the sweep wrote.
try
  loaded = load(file);
catch err
  error('veltrin_ber:badState', ['veltrin_ber: cannot read the state file %s (%s); it is truncated or not a ' ...
                                 'sweep state; give ''overwrite'', true to replace it'], file, err.message);
end
problem = '';
if ~isfield(loaded, 'state') || ~isstruct(loaded.state) || ~isfield(loaded.state, 'plan') || ...
   ~isfield(loaded.state, 'tally') || ~isfield(loaded.state.plan, 'ebno_db')
  problem = 'it holds no sweep state';
else
  problem = check_tally(loaded.state.tally, numel(loaded.state.plan.ebno_db));
end
if ~isempty(problem)
  error('veltrin_ber:badState', ['veltrin_ber: the state file %s is corrupted (%s); give ''overwrite'', true ' ...
                                 'to replace it'], file, problem);
end
saved = loaded.state;
end

function problem = check_tally(tally, n_points)
% What is wrong with a loaded tally, '' when nothing.
problem = '';
if ~isstruct(tally) || ~isfield(tally, 'rows') || ~isfield(tally, 'errors') || ~iscell(tally.rows) || ...
   ~iscell(tally.errors) || numel(tally.rows) ~= n_points || numel(tally.errors) ~= n_points
  problem = 'its counts do not match its points';
  return;
end
for p = 1:n_points
  rows = tally.rows{p};
  if ~isnumeric(rows) || size(rows, 2) ~= 6 || ~iscell(tally.errors{p}) || numel(tally.errors{p}) ~= size(rows, 1)
    problem = sprintf('the counts of point %d are malformed', p);
    return;
  end
  for b = find(~isnan(rows(:, 1)))'
    e = tally.errors{p}{b};
    if ~isnumeric(e) || size(e, 2) ~= 4 || size(e, 1) ~= rows(b, 3)
      problem = sprintf('block %d of point %d has %d frame errors but %d listed', b - 1, p, rows(b, 3), size(e, 1));
      return;
    end
  end
end
end

function [differs, extends] = compare(saved, wanted)
% The first setting in which two sweeps differ ('' if none) and whether
% WANTED only extends SAVED (more points, more words, more frame errors).
differs = '';
extends = true;
names = union(fieldnames(saved), fieldnames(wanted));
for k = 1:numel(names)
  name = names{k};
  if isfield(saved, name) && isfield(wanted, name) && isequal(saved.(name), wanted.(name))
    continue;
  end
  if isempty(differs)
    differs = name;
  end
  ok = isfield(saved, name) && isfield(wanted, name);
  switch name
    case 'ebno_db'
      ok = ok && all(ismember(saved.ebno_db, wanted.ebno_db));
    case {'max_words', 'frame_errors'}
      ok = ok && wanted.(name) >= saved.(name);
    otherwise
      ok = false;
  end
  if ~ok
    differs = name;
    extends = false;
    return;
  end
end
end

function s = hint(name, saved, wanted)
% What a resume may change, after a setting it may change only one way; the
% two decoders, when they differ.
switch name
  case 'decoder'
    s = sprintf([': the file''s words were decoded with %s, this sweep asks for %s; give the same decoder ' ...
                 'options, or another ''save'' file'], ber_decoder_text(saved.decoder), ...
                ber_decoder_text(wanted.decoder));
  case 'ebno_db'
    s = ': points may be added, not removed';
  case {'max_words', 'frame_errors'}
    s = ': it may grow, not shrink';
  otherwise
    s = '';
end
end
