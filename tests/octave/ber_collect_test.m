## The job-folder side of veltrin_ber's Slurm route without a cluster: sbatch
## and squeue are stand-in scripts first on PATH, and the test runs the task
## itself. The batch script and the sbatch call carry the options; the merge
## equals a local run; a lost block is listed as missing, resubmitted, and
## completes the sweep; counts past a point's stop are ignored.
## (tests/slurm runs the same route on a real Slurm.)
## Run through tests/octave/run_tests.m: run_tests ('', 'ber_collect_test')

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
%!   ## The submission: the array size and extra options on the command line,
%!   ## the rest in the script.
%!   call = strtrim (fileread (calls));
%!   assert (call, sprintf ('--parsable --array=0-2 --qos=low %s', fullfile (job, 'sweep.sbatch')));
%!   script = fileread (fullfile (job, 'sweep.sbatch'));
%!   expected = {'#SBATCH --cpus-per-task=2', '#SBATCH --partition=short', '#SBATCH --time=0:10:00', ...
%!               'export OMP_NUM_THREADS=2', sprintf('veltrin_ber(''run_task'', ''%s'')', job), ...
%!               sprintf('addpath(''%s'')', fileparts(which('veltrin_batch'))), ...
%!               sprintf('addpath(''%s'')', fileparts(which('veltrin_ber')))};
%!   for line = expected
%!     assert (! isempty (strfind (script, line{1})), 'the script lacks %s', line{1});
%!   end
%!   ## Nothing counted yet, no task alive: the first block of each point is missing.
%!   [r, state] = veltrin_ber_collect (job, 'progress', false);
%!   assert (! state.done);
%!   assert (state.missing, [1 0; 2 0]);
%!   assert ([r.words], [0 0]);
%!   ## One task counts what the sweep needs; the merge equals the local run.
%!   veltrin_ber ('run_task', job);
%!   [r, state] = veltrin_ber_collect (job, 'progress', false);
%!   assert (state.done && isempty (state.missing) && isempty (state.running));
%!   assert (counted (r), counted (local));
%!   ## Counts past a point's stop change nothing.
%!   copyfile (fullfile (job, 'blocks', 'p1_b0.txt'), fullfile (job, 'blocks', 'p1_b9.txt'));
%!   assert (counted (veltrin_ber_collect (job, 'progress', false)), counted (local));
%!   ## A block whose task died: claimed, never counted.
%!   delete (fullfile (job, 'blocks', 'p2_b1.txt'));
%!   fid = fopen (fullfile (job, 'claims', 'p2_b1', 'owner'), 'w');
%!   fprintf (fid, '999 4242 1 node7\n');
%!   fclose (fid);
%!   [r, state] = veltrin_ber_collect (job, 'progress', false);
%!   assert (! state.done);
%!   assert (state.missing, [2 1]);
%!   assert (r(2).words, 20);                    # the merge stops at the gap
%!   ## Resubmit: one task, the stale claim freed; the new task completes the sweep.
%!   [~, state] = veltrin_ber_collect (job, 'resubmit', true, 'progress', false);
%!   assert (state.jobs, {'4242', '4242'});
%!   calls_made = strsplit (strtrim (fileread (calls)), "\n");
%!   assert (! isempty (strfind (calls_made{2}, '--array=0-0')));
%!   assert (exist (fullfile (job, 'claims', 'p2_b1'), 'dir') != 7);
%!   veltrin_ber ('run_task', job);
%!   [r, state] = veltrin_ber_collect (job, 'progress', false);
%!   assert (state.done);
%!   assert (counted (r), counted (local));
%!   ## Moved elsewhere (or copied off the cluster), the folder merges the same.
%!   moved = fullfile (work, 'moved');
%!   movefile (job, moved);
%!   assert (counted (veltrin_ber_collect (moved, 'progress', false)), counted (local));
%!   job = moved;
%!   ## A folder that holds a sweep takes no other.
%!   try
%!     veltrin_ber (code, points, sweep{:}, 'backend', 'slurm', 'job_dir', job);
%!     error ('a second sweep was written into the same folder');
%!   catch err
%!     assert (err.identifier, 'veltrin_ber:jobDirInUse');
%!   end
%! unwind_protect_cleanup
%!   setenv ('PATH', old_path);
%!   confirm_recursive_rmdir (false, 'local');
%!   rmdir (work, 's');
%! end_unwind_protect
