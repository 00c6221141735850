% Ctrl-C and SIGTERM during a module call in a real Octave process: each of
% the three decoder modules (and the batch's words form) is started in a
% child octave-cli on a call that would run for hours (a limit of 1e9
% iterations on words that never meet their checks); 3 s into the call the child gets the signal and must be gone
% within 2 s, on 1 and on 4 threads. The 64800-bit standard code is used when
% the standard codes are present, else a generated code of the same length.
% Every child is stopped by its PID, also when a check fails.
% Run through tests/octave/run_tests.m: run_tests ('', 'interrupt_test')

% Writes the child's script: load the code, make the words, touch READY,
% then make the call.
%!function script = child_script (folder, module, ready)
%!  modules = fileparts (which (strtok (module)));
%!  toolbox = fileparts (which ("ldpc_regular"));
%!  codes = shared_codes_dir ();
%!  alist = fullfile (codes, "DVB-S2_64800x32400.alist");
%!  script = fullfile (folder, "interrupt_child.m");
%!  f = fopen (script, "w");
%!  fprintf (f, "addpath ('%s'); addpath ('%s');\n", modules, toolbox);
%!  if ! isempty (codes) && exist (alist, "file")
%!    fprintf (f, "H = alist_read ('%s');\n", alist);
%!  else
%!    fprintf (f, "H = ldpc_regular (64800, 3, 6, 1);\n");
%!  end
%!  % Noise only: LLRs of mean -0.1 and spread 0.5, far below any threshold.
%!  fprintf (f, "llr = 0.5 * veltrin_randn (1, size (H, 2), 8) - 0.1;\n");
%!  switch (module)
%!    case "veltrin_new"
%!      fprintf (f, "[~, args] = veltrin_lists (H); call = @() veltrin_new (1e9, llr(:, 1)', args{:});\n");
%!    case "veltrin"
%!      % A dense H of the full code would take 16 GB: its first 2000 checks
%!      % over the 4000 bits they touch most.
%!      fprintf (f, "H = full (double (ldpc_regular (4000, 3, 6, 2))); llr = llr(1:4000, 1)';\n");
%!      fprintf (f, "call = @() veltrin (0, H, 1e9, repmat (llr, rows (H), 1), llr);\n");
%!    case "veltrin_batch"
%!      fprintf (f, "code = veltrin_code (H); call = @() veltrin_batch (code, llr, 1e9);\n");
%!    case "veltrin_batch words"
%!      % Words sent at -10 dB: as hopeless, made and counted in the call.
%!      fprintf (f, ["code = veltrin_code (H); words = struct ('first_word', 0, 'count', 8, 'ebno_db', -10, " ...
%!                   "'rate', 0.5, 'seed', 1); call = @() veltrin_batch (code, words, 1e9);\n"]);
%!  end
%!  fprintf (f, "fclose (fopen ('%s', 'w'));\n", ready);
%!  fprintf (f, "call ();\nexit (7);\n");
%!  fclose (f);
%!endfunction

% Starts the child, waits until it is in the call, lets it run 3 s, sends
% SIGNAL and returns the seconds until it was gone (Inf when it outlived the
% 2 s) and its wait status.
%!function [seconds, status, log] = interrupt_child (module, threads, signal)
%!  folder = tempname ();
%!  mkdir (folder);
%!  ready = fullfile (folder, "ready");
%!  log_file = fullfile (folder, "log");
%!  script = child_script (folder, module, ready);
%!  octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
%!  if ! exist (octave, "file")
%!    octave = "octave-cli";
%!  end
%!  command = sprintf ("cd '%s' && OMP_NUM_THREADS=%d exec '%s' --no-gui --no-init-file --no-site-file --quiet '%s' > '%s' 2>&1",
%!                     folder, threads, octave, script, log_file);
%!  pid = system (command, false, "async");
%!  seconds = Inf;
%!  status = NaN;
%!  unwind_protect
%!    started = tic ();
%!    while ! exist (ready, "file")
%!      [done, status] = waitpid (pid, WNOHANG ());
%!      if done != 0
%!        pid = [];
%!        error ("the child ended before the call: %s", fileread (log_file));
%!      end
%!      assert (toc (started) < 120, "the child did not reach the call in 120 s");
%!      pause (0.05);
%!    end
%!    pause (3);
%!    [done, status] = waitpid (pid, WNOHANG ());
%!    if done != 0
%!      pid = [];
%!      error ("the call ended by itself: %s", fileread (log_file));
%!    end
%!    kill (pid, signal);
%!    sent = tic ();
%!    while toc (sent) < 2
%!      [done, status] = waitpid (pid, WNOHANG ());
%!      if done == pid
%!        seconds = toc (sent);
%!        pid = [];
%!        break;
%!      end
%!      pause (0.01);
%!    end
%!  unwind_protect_cleanup
%!    if ! isempty (pid)
%!      kill (pid, SIG ().KILL);
%!      waitpid (pid);
%!    end
%!    log = "";
%!    if exist (log_file, "file")
%!      log = fileread (log_file);
%!    end
%!    confirm_recursive_rmdir (false, "local");
%!    rmdir (folder, "s");
%!  end_unwind_protect
%!endfunction

%!test
%! % SIGINT (Ctrl-C) ends a script at once, as in Octave's own loops: the
%! % interpreter's interrupt unwinds through the module, and the process
%! % ends with status 1 without reaching the line after the call. SIGTERM
%! % ends the process as promptly as without the call (the call never
%! % returns, which would exit with status 7).
%! if isempty (which ("veltrin_batch"))
%!   printf ("skipped: the modules are not built\n");
%!   return;
%! end
%! exited_with = @(status, code) WIFEXITED (status) && WEXITSTATUS (status) == code;
%! interrupted = @(status) exited_with (status, 1);
%! not_returned = @(status) ! exited_with (status, 7);
%! signals = {"SIGINT", SIG().INT, interrupted
%!            "SIGTERM", SIG().TERM, not_returned};
%! for k = 1:rows (signals)
%!   [name, signal, ended_as_it_should] = signals{k, :};
%!   for module = {"veltrin_new", "veltrin", "veltrin_batch", "veltrin_batch words"}
%!     for threads = [1 4]
%!       [seconds, status, log] = interrupt_child (module{1}, threads, signal);
%!       printf ("%s, %d threads: %s ended the process after %.3f s\n", module{1}, threads, name, seconds);
%!       assert (seconds < 2, "%s on %d threads outlived %s by 2 s: %s", module{1}, threads, name, log);
%!       assert (ended_as_it_should (status), "%s after %s: status %d: %s", module{1}, name, status, log);
%!     end
%!   end
%! end
