function ber_atomic_save(file, value)
%BER_ATOMIC_SAVE Writes a file so that readers see the old one or the new one, never half of one.
%   BER_ATOMIC_SAVE(FILE, STATE) saves the struct STATE as variable 'state'
%   of a MAT file; BER_ATOMIC_SAVE(FILE, TEXT) writes the char TEXT. Either
%   goes to a temporary file in FILE's folder (same file system), then is
%   renamed onto FILE, which replaces it in one step.

[folder, name] = fileparts(file);
if isempty(folder)
  folder = '.';
end
temporary = fullfile(folder, sprintf('.%s.%s.tmp.mat', name, temporary_tag()));
if ischar(value)
  fid = fopen(temporary, 'w');
  if fid < 0
    error('veltrin_ber:cannotWrite', 'veltrin_ber: cannot write %s', temporary);
  end
  fwrite(fid, value, 'char');
  fclose(fid);
else
  state = value; %#ok<NASGU>
  save(temporary, 'state', '-v7');
end
if exist('OCTAVE_VERSION', 'builtin')
  [failed, message] = rename(temporary, file);
else
  [moved, message] = movefile(temporary, file, 'f');
  failed = ~moved;
end
if failed
  delete(temporary);
  error('veltrin_ber:cannotWrite', 'veltrin_ber: cannot rename %s to %s: %s', temporary, file, message);
end
end

function tag = temporary_tag()
% Unique among the processes that may write the same folder at once.
host = getenv('HOSTNAME');
if exist('OCTAVE_VERSION', 'builtin')
  pid = getpid();
else
  pid = feature('getpid');
end
tag = sprintf('%s.%d', regexprep(host, '[^A-Za-z0-9_-]', ''), pid);
end
