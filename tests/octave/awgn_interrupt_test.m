% Ctrl-C during a long veltrin_awgn call in a real Octave process: a child
% octave-cli on one thread starts a call of 1200 words of 64800 bits (about
% 600 MB of output, seconds of work); half a second into the call it gets
% SIGINT and must be gone within 1 s, without reaching the line after the
% call. The child is stopped by its PID, also when a check fails.

%!test
%! if exist('veltrin_awgn') ~= 3 %#ok<EXIST>
%!   printf('skipped: veltrin_awgn is not built\n');
%!   return;
%! end
%! folder = tempname();
%! mkdir(folder);
%! ready = fullfile(folder, 'ready');
%! log_file = fullfile(folder, 'log');
%! script = fullfile(folder, 'awgn_child.m');
%! f = fopen(script, 'w');
%! fprintf(f, 'addpath(''%s'');\n', fileparts(which('veltrin_awgn')));
%! fprintf(f, 'veltrin_awgn(8, 0, 1, 1, 0.5, 1);\n');     % loaded before the clock starts
%! fprintf(f, 'fclose(fopen(''%s'', ''w''));\n', ready);
%! fprintf(f, 'llr = veltrin_awgn(64800, 0, 1200, 1.0, 0.5, 1);\nexit(7);\n');
%! fclose(f);
%! octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
%! if ~exist(octave, 'file')
%!   octave = 'octave-cli';
%! end
%! command = sprintf(['cd ''%s'' && OMP_NUM_THREADS=1 exec ''%s'' --no-gui --no-init-file --no-site-file ', ...
%!                    '--quiet ''%s'' > ''%s'' 2>&1'], folder, octave, script, log_file);
%! pid = system(command, false, 'async');
%! seconds = Inf;
%! status = NaN;
%! unwind_protect
%!   started = tic();
%!   while ~exist(ready, 'file')
%!     [done, status] = waitpid(pid, WNOHANG());
%!     if done ~= 0
%!       pid = [];
%!       error('the child ended before the call: %s', fileread(log_file));
%!     end
%!     assert(toc(started) < 60, 'the child did not reach the call in 60 s');
%!     pause(0.02);
%!   end
%!   pause(0.5);
%!   [done, status] = waitpid(pid, WNOHANG());
%!   if done ~= 0
%!     pid = [];
%!     error('the call ended within 0.5 s, too soon to test the interrupt: %s', fileread(log_file));
%!   end
%!   kill(pid, SIG().INT);
%!   sent = tic();
%!   while toc(sent) < 1
%!     [done, status] = waitpid(pid, WNOHANG());
%!     if done == pid
%!       seconds = toc(sent);
%!       pid = [];
%!       break;
%!     end
%!     pause(0.01);
%!   end
%! unwind_protect_cleanup
%!   if ~isempty(pid)
%!     kill(pid, SIG().KILL);
%!     waitpid(pid);
%!   end
%!   log = '';
%!   if exist(log_file, 'file')
%!     log = fileread(log_file);
%!   end
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(folder, 's');
%! end_unwind_protect
%! printf('      veltrin_awgn, 1 thread: SIGINT ended the process after %.3f s\n', seconds);
%! assert(seconds < 1, 'the call outlived SIGINT by 1 s: %s', log);
%! assert(WIFEXITED(status) && WEXITSTATUS(status) == 1, 'status %d: %s', status, log);
