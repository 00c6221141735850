function [ok, message] = rename_path(from, to, replace)
%RENAME_PATH Renames the file or folder FROM to TO in one step.
%   [OK, MESSAGE] = RENAME_PATH(FROM, TO, REPLACE) returns OK false and the
%   system's MESSAGE where the rename failed. With REPLACE true an existing
%   file TO is replaced (how the sweep puts a finished file in place); with
%   REPLACE false an existing TO is left alone and OK is false (how a lock or
%   a claim is taken: by the one process whose rename succeeds). Octave's
%   rename is one system call; MATLAB's movefile is the nearest it offers.
if ~replace && exist(to, 'file')
  ok = false;
  message = sprintf('%s exists', to);
  return;
end
if exist('OCTAVE_VERSION', 'builtin')
  [failed, message] = rename(from, to);
  ok = failed == 0;
elseif replace
  [ok, message] = movefile(from, to, 'f');
else
  [ok, message] = movefile(from, to);
end
end
