function guard = ber_lock(target, caller)
%BER_LOCK Takes a sweep's state file or job folder for this process alone; the lock ends with the process.
%   GUARD = BER_LOCK(TARGET, CALLER) creates the folder TARGET.lock holding
%   a file owner with this host's name, the process id and the process's
%   start time, and returns an object that removes it when cleared (when
%   the calling function returns or fails, Ctrl-C included). The folder
%   comes into place by one rename, which fails while it exists, so of two
%   processes one gets it. A lock whose process is gone (killed, or its
%   machine restarted: no process of that id and start time on this host)
%   is taken over. Another live process's lock raises CALLER:locked naming
%   TARGET and the process; so does a lock from another host, whose process
%   this one cannot see (the message says which folder to delete once that
%   process is known to be gone).

lock = [target '.lock'];
me = owner_text();
for attempt = 1:3
  fresh = sprintf('%s.%s.new', lock, regexprep(me, '\s+', '.'));
  if exist(fresh, 'dir') ~= 7
    mkdir(fresh);
  end
  fid = fopen(fullfile(fresh, 'owner'), 'w');
  written = fid >= 0 && fprintf(fid, '%s\n', me) > 0;
  written = fid >= 0 && fclose(fid) == 0 && written && strcmp(read_owner(fresh), me);
  if ~written
    remove(fresh);
    error([caller ':cannotWrite'], '%s: cannot write the lock %s of %s (is the disk full?)', caller, fresh, target);
  end
  if move(fresh, lock)
    guard = onCleanup(@() release(lock, me));
    return;
  end
  remove(fresh);
  holder = read_owner(lock);
  if alive(holder)
    [host, pid] = parts(holder);
    error([caller ':locked'], ['%s: %s is in use by process %s on %s (lock %s); wait until it ends, or, if ' ...
                               'that process is known to be gone, delete the lock folder'], caller, target, pid, ...
          host, lock);
  end
  % A lock left by a process that is gone: moved aside first, so that of
  % two processes taking it over only one removes it.
  aside = sprintf('%s.%s.stale', lock, regexprep(me, '\s+', '.'));
  if move(lock, aside)
    remove(aside);
  end
end
error([caller ':locked'], '%s: cannot take the lock %s of %s', caller, lock, target);
end

function release(lock, me)
% Removes the lock if it is still this process's.
if strcmp(read_owner(lock), me)
  remove(lock);
end
end

function ok = move(from, to)
% Renames the folder FROM to TO; false where TO exists.
ok = rename_path(from, to, false);
end

function remove(folder)
% Deletes a lock folder and its owner file.
if exist(fullfile(folder, 'owner'), 'file') == 2
  delete(fullfile(folder, 'owner'));
end
if exist(folder, 'dir') == 7
  rmdir(folder);
end
end

function text = read_owner(lock)
% The owner line of a lock, '' when it cannot be read.
text = '';
file = fullfile(lock, 'owner');
if exist(file, 'file') == 2
  text = strtrim(fileread(file));
end
end

function [host, pid, started] = parts(text)
% Host, process id and start time of an owner line.
words = [strsplit(text, ' '), {'', '', ''}];
[host, pid, started] = words{1:3};
end

function yes = alive(holder)
% Whether the process of an owner line still runs (true when that cannot
% be known: another host, or no /proc).
[host, pid, started] = parts(holder);
if isempty(holder)
  yes = false;   % a lock being taken or removed right now: look again
  return;
end
if ~strcmp(host, host_name()) || exist('/proc/self/stat', 'file') ~= 2
  yes = true;
  return;
end
yes = strcmp(start_time(pid), started) && ~isempty(started);
end

function text = owner_text()
% This process: host, id and start time.
pid = sprintf('%d', process_id());
text = sprintf('%s %s %s', host_name(), pid, start_time(pid));
end

function name = host_name()
% This machine's name, without blanks.
if exist('OCTAVE_VERSION', 'builtin')
  name = gethostname();
else
  [~, name] = system('hostname');
end
name = regexprep(strtrim(name), '\s', '_');
if isempty(name)
  name = 'localhost';
end
end

function t = start_time(pid)
% The start time of process PID in clock ticks since boot (field 22 of
% /proc/PID/stat), which tells a reused process id from the original;
% '-' where /proc is not there, '' where the process is not.
t = '-';
if exist('/proc/self/stat', 'file') ~= 2
  return;
end
t = '';
file = sprintf('/proc/%s/stat', pid);
if exist(file, 'file') ~= 2
  return;
end
try
  text = fileread(file);
catch
  return;
end
% The command name in parentheses may hold blanks; the fields after it do not.
fields = strsplit(strtrim(text(find(text == ')', 1, 'last') + 1:end)), ' ');
if numel(fields) >= 20
  t = fields{20};
end
end
