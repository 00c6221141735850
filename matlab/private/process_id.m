function pid = process_id()
%PROCESS_ID The id of this Octave or MATLAB process, as a number.
%   PID = PROCESS_ID() is what the sweep's temporary names, locks and claims
%   use to tell processes apart.
if exist('OCTAVE_VERSION', 'builtin')
  pid = getpid();
else
  pid = feature('getpid');
end
end
