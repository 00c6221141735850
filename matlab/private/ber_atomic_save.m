function ber_atomic_save(file, value)
%BER_ATOMIC_SAVE Writes a file so that readers see the old one or the new one, never half of one.
%   BER_ATOMIC_SAVE(FILE, STATE) saves the struct STATE as variable 'state'
%   of an uncompressed MAT file (-v6); BER_ATOMIC_SAVE(FILE, TEXT) writes the char TEXT. Either
%   goes to a temporary file in FILE's folder (same file system), is read
%   back and compared, then renamed onto FILE, which replaces it in one
%   step. A write that fails (a full disk, a folder that takes no files:
%   the host's save may end without an error and leave a short file) leaves
%   FILE as it was, removes the temporary file and raises
%   veltrin_ber:cannotWrite naming FILE.

[folder, name] = fileparts(file);
if isempty(folder)
  folder = '.';
end
temporary = fullfile(folder, sprintf('.%s.%s.tmp.mat', name, temporary_tag()));
try
  if ischar(value)
    fid = fopen(temporary, 'w');
    if fid < 0
      error('veltrin_ber:cannotWrite', 'cannot create a file in %s', folder);
    end
    written = fwrite(fid, value, 'char');
    closed = fclose(fid);
    if written ~= numel(value) || closed ~= 0 || ~strcmp(fileread(temporary), value)
      error('veltrin_ber:cannotWrite', 'the write did not complete (is the disk full?)');
    end
  else
    state = value;
    % Uncompressed: a state is rewritten after every block, and compressing
    % its frame-error lists would cost more than the decoding of a block.
    save(temporary, 'state', '-v6');
    back = load(temporary);
    if ~isfield(back, 'state') || ~same(back.state, state)
      error('veltrin_ber:cannotWrite', 'the file did not read back as written (is the disk full?)');
    end
  end
catch err
  remove(temporary);
  error('veltrin_ber:cannotWrite', 'veltrin_ber: cannot write %s, which is left as it was: %s', file, ...
        regexprep(err.message, '^veltrin_ber: ', ''));
end
[ok, message] = rename_path(temporary, file, true);
if ~ok
  remove(temporary);
  error('veltrin_ber:cannotWrite', 'veltrin_ber: cannot rename %s to %s, which is left as it was: %s', ...
        temporary, file, message);
end
end

function remove(file)
% Deletes FILE if it is there.
if exist(file, 'file') == 2
  delete(file);
end
end

function tag = temporary_tag()
% Unique among the processes that may write the same folder at once.
host = getenv('HOSTNAME');
tag = sprintf('%s.%d', regexprep(host, '[^A-Za-z0-9_-]', ''), process_id());
end

function yes = same(a, b)
% ISEQUALN(A, B) for the values a state holds, in time that grows with the
% numbers they hold rather than with their cells: the host's ISEQUALN walks
% a cell element by element, which took 0.2 s for a state of 4000 blocks,
% and a state is read back after every block.
if isstruct(a)
  yes = isstruct(b) && isequal(size(a), size(b)) && isequal(sort(fieldnames(a)), sort(fieldnames(b)));
  names = fieldnames(a);
  for k = 1:numel(a) * yes
    for f = 1:numel(names)
      if ~same(a(k).(names{f}), b(k).(names{f}))
        yes = false;
        return;
      end
    end
  end
elseif iscell(a) && ~isempty(a) && all(cellfun('isclass', a(:), 'double')) && all(cellfun('ndims', a(:)) == 2) ...
       && all(cellfun('size', a(:), 2) == size(a{1}, 2))
  % Cells of matrices of one width (a point's frame errors): their shapes,
  % then all their numbers at once.
  yes = iscell(b) && isequal(size(a), size(b)) && all(cellfun('isclass', b(:), 'double')) && ...
        isequal(cellfun('size', a, 1), cellfun('size', b, 1)) && isequal(cellfun('size', a, 2), cellfun('size', b, 2)) ...
        && isequal(cellfun('ndims', b), cellfun('ndims', a)) && isequaln(vertcat(a{:}), vertcat(b{:}));
elseif iscell(a)
  yes = iscell(b) && isequal(size(a), size(b));
  for k = 1:numel(a) * yes
    if ~same(a{k}, b{k})
      yes = false;
      return;
    end
  end
else
  yes = isequaln(a, b);
end
end
