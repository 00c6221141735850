% The job-folder side of veltrin_ber's Slurm route without a cluster: sbatch
% and squeue are stand-in scripts first on PATH, and the test runs the tasks
% and the merge job itself. The batch scripts and the sbatch calls carry the
% options; the merge equals a local run; a lost block is listed as missing,
% resubmitted, and completes the sweep; counts past a point's stop are
% ignored; a requeued task takes back its own unfinished block; a second
% process cannot resubmit while the first holds the folder.
% (tests/slurm runs the same route on a real Slurm.)
% Run through tests/octave/run_tests.m: run_tests ('', 'ber_collect_test')

%!function yes = have_sweep_modules ()
%!  yes = exist ('veltrin_batch') == 3 && exist ('veltrin_awgn') == 3 && exist ('veltrin_code') >= 2;
%!endfunction

%!function c = counted (r)
%!  c = rmfield (r, {'words_per_s', 'seconds'});
%!endfunction

%!testif ; have_sweep_modules ()
%! work = tempname ();
%! mkdir (fullfile (work, 'bin'));
%! calls = fullfile (work, 'sbatch.calls');
%! fid = fopen (fullfile (work, 'bin', 'sbatch'), 'w');
%! fprintf (fid, '#!/bin/sh\necho "$@" >> %s\necho 4242\n', calls);
%! fclose (fid);
%! fid = fopen (fullfile (work, 'bin', 'squeue'), 'w');
%! fprintf (fid, '#!/bin/sh\nexit 0\n');
%! fclose (fid);
%! system (sprintf ('chmod +x %s/bin/sbatch %s/bin/squeue', work, work));
%! old_path = getenv ('PATH');
%! setenv ('PATH', [fullfile(work, 'bin') ':' old_path]);
%! unwind_protect
%!   code = veltrin_code (ldpc_regular (200, 3, 6, 4));
%!   points = [1 2];
%!   sweep = {'block_size', 20, 'frame_errors', 15, 'max_words', 200, 'seed', 3, 'progress', false};
%!   local = veltrin_ber (code, points, sweep{:});
%!   job = fullfile (work, 'job');
%!   r = veltrin_ber (code, points, sweep{:}, 'backend', 'slurm', 'job_dir', job, 'tasks', 3, ...
%!                    'cpus_per_task', 2, 'partition', 'short', 'time_limit', '0:10:00', 'sbatch_args', '--qos=low');
%!   assert (isempty (r));
%!   % The submission: the array size and extra options on the command line,
%!   % the rest in the script; then the merge job, after the array.
%!   call = strsplit (strtrim (fileread (calls)), "\n");
%!   assert (call, {sprintf('--parsable --array=0-2 --qos=low %s', fullfile (job, 'sweep.sbatch')), ...
%!                  sprintf('--parsable --dependency=afterany:4242 --qos=low %s', fullfile (job, 'merge.sbatch'))});
%!   script = fileread (fullfile (job, 'sweep.sbatch'));
%!   expected = {'#SBATCH --cpus-per-task=2', '#SBATCH --partition=short', '#SBATCH --time=0:10:00', ...
%!               '#SBATCH --requeue', 'export OMP_NUM_THREADS=2', sprintf('veltrin_ber(''run_task'', ''%s'')', job), ...
%!               sprintf('addpath(''%s'')', fileparts(which('veltrin_batch'))), ...
%!               sprintf('addpath(''%s'')', fileparts(which('veltrin_ber')))};
%!   for line = expected
%!     assert (! isempty (strfind (script, line{1})), 'the script lacks %s', line{1});
%!   end
%!   script = fileread (fullfile (job, 'merge.sbatch'));
%!   for line = {'#SBATCH --cpus-per-task=1', '#SBATCH --partition=short', ...
%!               sprintf('veltrin_ber(''run_merge'', ''%s'')', job)}
%!     assert (! isempty (strfind (script, line{1})), 'the merge script lacks %s', line{1});
%!   end
%!   % Nothing counted yet, no task alive: the first block of each point is missing.
%!   [r, state] = veltrin_ber_collect (job, 'progress', false);
%!   assert (! state.done);
%!   assert (state.missing, [1 0; 2 0]);
%!   assert ([r.words], [0 0]);
%!   % One task counts what the sweep needs; the merge equals the local run,
%!   % and the merge job writes it with its table and plot.
%!   veltrin_ber ('run_task', job);
%!   [r, state] = veltrin_ber_collect (job, 'progress', false);
%!   assert (state.done && isempty (state.missing) && isempty (state.running));
%!   assert (counted (r), counted (local));
%!   veltrin_ber ('run_merge', job);
%!   merged = load (fullfile (job, 'results.mat'));
%!   assert (counted (merged.results), counted (local));
%!   assert (merged.state.done);
%!   assert (! isempty (strfind (fileread (fullfile (job, 'results.txt')), 'frame_errors')));
%!   assert (exist (fullfile (job, 'results.png'), 'file') == 2);
%!   % Counts past a point's stop change nothing.
%!   copyfile (fullfile (job, 'blocks', 'p1_b0.txt'), fullfile (job, 'blocks', 'p1_b9.txt'));
%!   assert (counted (veltrin_ber_collect (job, 'progress', false)), counted (local));
%!   % A task that Slurm requeued takes back its own unfinished block (same
%!   % job id), and counts only that one.
%!   delete (fullfile (job, 'blocks', 'p2_b1.txt'));
%!   fid = fopen (fullfile (job, 'claims', 'p2_b1', 'owner'), 'w');
%!   fprintf (fid, '998 4242 1 node7 0\n');
%!   fclose (fid);
%!   blocks = dir (fullfile (job, 'blocks'));
%!   setenv ('SLURM_JOB_ID', '998');
%!   setenv ('SLURM_RESTART_COUNT', '1');
%!   setenv ('SLURMD_NODENAME', 'node8');
%!   veltrin_ber ('run_task', job);
%!   unsetenv ('SLURM_JOB_ID');
%!   unsetenv ('SLURM_RESTART_COUNT');
%!   unsetenv ('SLURMD_NODENAME');
%!   assert (numel (dir (fullfile (job, 'blocks'))), numel (blocks) + 1);
%!   assert (strtrim (fileread (fullfile (job, 'claims', 'p2_b1', 'owner'))), '998 - - node8 1');
%!   assert (counted (veltrin_ber_collect (job, 'progress', false)), counted (local));
%!   % A block whose task died and was not requeued: claimed, never counted.
%!   delete (fullfile (job, 'blocks', 'p2_b1.txt'));
%!   fid = fopen (fullfile (job, 'claims', 'p2_b1', 'owner'), 'w');
%!   fprintf (fid, '999 4242 1 node7 0\n');
%!   fclose (fid);
%!   [r, state] = veltrin_ber_collect (job, 'progress', false);
%!   assert (! state.done);
%!   assert (state.missing, [2 1]);
%!   assert (r(2).words, 20);                    % the merge stops at the gap
%!   % While another live process holds the folder (here a sleep, as if it
%!   % were resubmitting), or one on another host, resubmit is refused.
%!   [~, sleeper] = system ('sleep 60 > /dev/null 2>&1 & echo $!');
%!   sleeper = strtrim (sleeper);
%!   stat = fileread (sprintf ('/proc/%s/stat', sleeper));
%!   fields = strsplit (strtrim (stat(find (stat == ')', 1, 'last') + 1:end)), ' ');
%!   lock = fullfile (job, 'sweep.lock');
%!   for holder = {sprintf('%s %s %s', gethostname (), sleeper, fields{20}), 'elsewhere 1 1'}
%!     mkdir (lock);
%!     fid = fopen (fullfile (lock, 'owner'), 'w');
%!     fprintf (fid, '%s\n', holder{1});
%!     fclose (fid);
%!     try
%!       veltrin_ber_collect (job, 'resubmit', true, 'progress', false);
%!       error ('resubmitted while another process holds the folder');
%!     catch err
%!       assert (err.identifier, 'veltrin_ber:locked');
%!       assert (! isempty (strfind (err.message, 'is in use by process')), err.message);
%!     end
%!     confirm_recursive_rmdir (false, 'local');
%!     rmdir (lock, 's');
%!   end
%!   % Once the holder has ended, its lock is taken over.
%!   mkdir (lock);
%!   fid = fopen (fullfile (lock, 'owner'), 'w');
%!   fprintf (fid, '%s %s %s\n', gethostname (), sleeper, fields{20});
%!   fclose (fid);
%!   system (sprintf ('kill %s; while kill -0 %s 2>/dev/null; do sleep 0.05; done', sleeper, sleeper));
%!   % Resubmit: one task, the stale claim freed; the new task completes the sweep.
%!   [~, state] = veltrin_ber_collect (job, 'resubmit', true, 'progress', false);
%!   assert (exist (lock, 'dir'), 0);
%!   assert (state.jobs, {'4242', '4242'});
%!   calls_made = strsplit (strtrim (fileread (calls)), "\n");
%!   assert (! isempty (strfind (calls_made{3}, '--array=0-0')));
%!   assert (! isempty (strfind (calls_made{4}, '--dependency=afterany:4242')));
%!   assert (exist (fullfile (job, 'claims', 'p2_b1'), 'dir') != 7);
%!   veltrin_ber ('run_task', job);
%!   [r, state] = veltrin_ber_collect (job, 'progress', false);
%!   assert (state.done);
%!   assert (counted (r), counted (local));
%!   % Moved elsewhere (or copied off the cluster), the folder merges the same.
%!   moved = fullfile (work, 'moved');
%!   movefile (job, moved);
%!   assert (counted (veltrin_ber_collect (moved, 'progress', false)), counted (local));
%!   job = moved;
%!   % A folder that holds a sweep takes no other.
%!   try
%!     veltrin_ber (code, points, sweep{:}, 'backend', 'slurm', 'job_dir', job);
%!     error ('a second sweep was written into the same folder');
%!   catch err
%!     assert (err.identifier, 'veltrin_ber:jobDirInUse');
%!   end
%!   % Requeue off and no merge job: the script says so, sbatch is called once.
%!   job = fullfile (work, 'job_norequeue');
%!   delete (calls);
%!   veltrin_ber (code, points, sweep{:}, 'backend', 'slurm', 'job_dir', job, 'requeue', false, 'merge_job', false);
%!   assert (! isempty (strfind (fileread (fullfile (job, 'sweep.sbatch')), '#SBATCH --no-requeue')));
%!   assert (numel (strsplit (strtrim (fileread (calls)), "\n")), 1);
%!   assert (exist (fullfile (job, 'merge.sbatch'), 'file'), 0);
%! unwind_protect_cleanup
%!   setenv ('PATH', old_path);
%!   confirm_recursive_rmdir (false, 'local');
%!   rmdir (work, 's');
%! end_unwind_protect
