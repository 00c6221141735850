% Tests of the sweep driver veltrin_ber: the stopping rule (exact to the
% word) and the counts on hand-made stand-ins for the channel and the
% decoder, the intervals, save, resume and extend, the state file's guards
% (replacing, a full disk, a truncated file, a second process), and, with the
% modules, counts that do not depend on the thread count or on how the words
% fall into blocks.
% Run through tests/octave/run_tests.m: run_tests ('', 'ber_test')

% Stand-in channel: row 1 holds the word index, row 2 the Eb/N0 point.
%!function llr = index_channel (n_bits, first, count, ebno, rate, seed, varargin)
%!  llr = zeros (n_bits, count);
%!  llr(1, :) = first + (0:count - 1);
%!  llr(2, :) = ebno;
%!endfunction

% Stand-in decoder: word w at Eb/N0 e has two wrong bits when mod (w, P) == 3
% with P = [7 50 1000 Inf 1](e + 1) (e = 4: every word wrong); it "meets every
% check" when mod (w, 2P) == 3, and takes mod (w, 4) + 1 iterations.
%!function [bits, iterations, totals, satisfied] = index_decoder (code, llr, max_iterations, varargin)
%!  period = [7 50 1000 Inf 1](llr(2, :) + 1);
%!  w = llr(1, :);
%!  wrong = mod (w, period) == 3 | period == 1;
%!  bits = zeros (size (llr));
%!  bits(1:2, :) = [wrong; wrong];
%!  iterations = mod (w, 4) + 1;
%!  totals = llr;
%!  satisfied = wrong & mod (w, 2 * period) == 3;
%!endfunction

% The stand-in decoder, adding the words it decodes to the global ber_test_words.
%!function varargout = counting_decoder (varargin)
%!  global ber_test_words;
%!  ber_test_words += columns (varargin{2});
%!  [varargout{1:nargout}] = index_decoder (varargin{:});
%!endfunction

%!function r = stand_in_sweep (points, varargin)
%!  r = veltrin_ber (struct ('form', 'matrix', 'H', ones (1, 6)), points, 'rate', 0.5, 'progress', false, ...
%!                   'decode_fn', @index_decoder, 'channel_fn', @index_channel, varargin{:});
%!endfunction

%!function yes = have_sweep_modules ()
%!  yes = exist ('veltrin_batch') == 3 && exist ('veltrin_awgn') == 3 && exist ('veltrin_code') >= 2;
%!endfunction

% The counts that depend on the sweep alone (not the time fields).
%!function c = counted (r)
%!  c = rmfield (r, {'words_per_s', 'seconds'});
%!endfunction

%!function remove_files (varargin)
%!  for f = varargin
%!    if (exist (f{1}, 'file') == 2)
%!      delete (f{1});
%!    end
%!  end
%!endfunction

%!test
%! % The stopping rule, case by case: options, then per point the words, the
%! % frame errors (words with an error at the Eb/N0 of the point, see the
%! % stand-in decoder) and what stopped it. Point 0 errs at words 3, 10, 17,
%! % 24, 31, 38, ...; point 1 at 3, 53, ...; point 2 at 3, 1003, ...
%! F = 'frame_errors';
%! W = 'max_words';
%! cases = {
%!   % a point stops at the word of its F-th frame error, whatever the block
%!   {'block_size', 10, F, 5, W, 95}, [0 1 2], [32 95 95], [5 2 1], {F, W, W}
%!   {'block_size', 4, F, 2, W, 100}, 0, 11, 2, {F}
%!   {'block_size', 7, F, 1, W, 100}, [0 1], [4 4], [1 1], {F, F}
%!   {'block_size', 32, F, 5, W, 100}, 0, 32, 5, {F}
%!   % the last block ends at max_words, also when that is less than a block
%!   {'block_size', 10, F, 100, W, 5}, [0 3], [5 5], [1 0], {W, W}
%!   {'block_size', 30, F, 100, W, 61}, 1, 61, 2, {W}
%!   % the F-th error on the last word: the frame errors stopped it
%!   {'block_size', 10, F, 5, W, 32}, 0, 32, 5, {F}
%!   % no error target
%!   {'block_size', 10, F, Inf, W, 25}, [0 4], [25 25], [4 25], {W, W}
%!   % after a point with FER below min_fer the rest are skipped (0 words)
%!   {'block_size', 10, F, 5, W, 95, 'min_fer', 0.05}, [0 1 2 0], [32 95 0 0], [5 2 0 0], {F, W, 'min_fer', 'min_fer'}
%!   % a point at FER exactly min_fer does not skip the next one
%!   {'block_size', 7, F, 100, W, 7, 'min_fer', 1/7}, [0 0], [7 7], [1 1], {W, W}
%!   };
%! for k = 1:rows (cases)
%!   [options, points, words, frame_errors, stopped_by] = cases{k, :};
%!   r = stand_in_sweep (points, options{:});
%!   assert ([r.ebno_db], points);
%!   assert (isequal ([r.words], words), 'case %d: words %s', k, mat2str ([r.words]));
%!   assert (isequal ([r.frame_errors], frame_errors), 'case %d: frame errors %s', k, mat2str ([r.frame_errors]));
%!   assert ({r.stopped_by}, stopped_by);
%!   assert ([r.bit_errors], 2 * frame_errors);
%!   run = words > 0;
%!   assert ([r(run).fer], frame_errors(run) ./ words(run));
%!   assert ([r(run).ber], 2 * frame_errors(run) ./ (6 * words(run)));
%!   assert (all (isnan ([r(~run).fer])));
%! end

%!test
%! % The exact stop by hand: point 0 with 'frame_errors', 4 stops at word 24
%! % (errors at 3, 10, 17, 24; undetected at 3 and 17; iterations
%! % 1 2 3 4 1 2 ... over words 0..24, 61 in all), for every block size, the
%! % word-by-word run (block size 1) included.
%! for B = [1 3 7 10 24 25 26 100]
%!   r = stand_in_sweep (0, 'block_size', B, 'frame_errors', 4, 'max_words', 1000);
%!   assert ([r.words, r.frame_errors, r.bit_errors, r.undetected_errors], [25 4 8 2]);
%!   assert (r.mean_iterations, 61 / 25);
%!   assert (r.stopped_by, 'frame_errors');
%! end
%! r = stand_in_sweep (0, 'block_size', 10, 'frame_errors', 5, 'max_words', 95);
%! assert (r.seconds > 0 && r.words_per_s == r.words / r.seconds);

%!test
%! % 95 % Clopper-Pearson intervals: the closed forms at 0 and at n errors,
%! % and the interval holds the rate in between.
%! r = stand_in_sweep ([3 4 0], 'block_size', 40, 'frame_errors', 1000, 'max_words', 40);
%! n = 40;
%! assert (r(1).fer_interval, [0, 1 - 0.025^(1 / n)], 1e-12);
%! assert (r(1).ber_interval, [0, 1 - 0.025^(1 / (6 * n))], 1e-12);
%! assert (r(2).fer_interval, [0.025^(1 / n), 1], 1e-12);
%! assert (r(3).fer_interval(1) < r(3).fer && r(3).fer < r(3).fer_interval(2));
%! % for 6 errors in 40 trials, the tabulated exact interval
%! assert (r(3).fer_interval, [0.0571, 0.2984], 1e-4);

%!test
%! % Resume and extend, case by case: a first run saves, a second one with
%! % other settings resumes it. The result equals a straight run with the
%! % second settings, and the resumed run decodes only the words the first
%! % one did not (the blocks it counted are not redone; a block that ended at
%! % a smaller max_words is completed, not redone).
%! global ber_test_words;
%! file = [tempname() '.mat'];
%! unwind_protect
%!   B = {'block_size', 10, 'decode_fn', @counting_decoder};
%!   cases = {
%!     % the same sweep again (nothing to do)
%!     {[0 1], 'frame_errors', 5, 'max_words', 95}, {[0 1], 'frame_errors', 5, 'max_words', 95}
%!     % points added after, before and between the saved ones
%!     {[0 1], 'frame_errors', 5, 'max_words', 95}, {[0 1 2], 'frame_errors', 5, 'max_words', 95}
%!     {[1 2], 'frame_errors', 5, 'max_words', 95}, {[0 1 3 2], 'frame_errors', 5, 'max_words', 95}
%!     % more words: a point stopped by max_words goes on, mid-block included
%!     {[1 2], 'frame_errors', 5, 'max_words', 95}, {[1 2], 'frame_errors', 5, 'max_words', 150}
%!     % more frame errors: a point stopped by them goes on from its stopping word
%!     {[0 1], 'frame_errors', 5, 'max_words', 95}, {[0 1], 'frame_errors', 8, 'max_words', 95}
%!     {[0 1], 'frame_errors', 5, 'max_words', 95}, {[0 1], 'frame_errors', Inf, 'max_words', 95}
%!     % all at once
%!     {[0 1], 'frame_errors', 5, 'max_words', 95}, {[4 0 1 2], 'frame_errors', 9, 'max_words', 201}
%!     };
%!   for k = 1:rows (cases)
%!     [first, second] = cases{k, :};
%!     remove_files (file);
%!     ber_test_words = 0;
%!     stand_in_sweep (first{:}, B{:}, 'save', file);
%!     words_first = ber_test_words;
%!     ber_test_words = 0;
%!     straight = stand_in_sweep (second{:}, B{:});
%!     words_straight = ber_test_words;
%!     ber_test_words = 0;
%!     resumed = stand_in_sweep (second{:}, B{:}, 'save', file, 'resume', true);
%!     assert (isequal (counted (resumed), counted (straight)), 'case %d', k);
%!     assert (ber_test_words == words_straight - words_first, 'case %d: %d words decoded', k, ber_test_words);
%!     % the state file now holds the second sweep, collected as it is
%!     assert (counted (veltrin_ber_collect (file, 'progress', false)), counted (straight));
%!   end
%!   % Changes a resume refuses, each named.
%!   refused = {
%!     {[4 0 1 2], 'frame_errors', 4, 'max_words', 201}, 'frame_errors'
%!     {[4 0 1 2], 'frame_errors', 9, 'max_words', 200}, 'max_words'
%!     {[4 0 2], 'frame_errors', 9, 'max_words', 201}, 'ebno_db'
%!     {[4 0 1 2], 'frame_errors', 9, 'max_words', 201, 'seed', 2}, 'seed'
%!     {[4 0 1 2], 'frame_errors', 9, 'max_words', 201, 'block_size', 11}, 'block_size'
%!     {[4 0 1 2], 'frame_errors', 9, 'max_words', 201, 'max_iterations', 20}, 'max_iterations'
%!     };
%!   for k = 1:rows (refused)
%!     [settings, name] = refused{k, :};
%!     try
%!       stand_in_sweep (settings{1}, B{:}, settings{2:end}, 'save', file, 'resume', true);
%!       error ('resumed a sweep that changes %s', name);
%!     catch err
%!       assert (err.identifier, 'veltrin_ber:resumeMismatch');
%!       assert (! isempty (strfind (err.message, sprintf ('its %s differs', name))), err.message);
%!     end
%!   end
%!   % ... also when only one cell of the code differs; its name does not count.
%!   sweep = {[4 0 1 2], 'rate', 0.5, 'progress', false, 'decode_fn', @index_decoder, 'channel_fn', ...
%!            @index_channel, B{:}, 'frame_errors', 9, 'max_words', 201, 'save', file, 'resume', true};
%!   try
%!     veltrin_ber (struct ('form', 'matrix', 'H', [1 1 1 0 1 1]), sweep{:});
%!     error ('resumed with another code');
%!   catch err
%!     assert (err.identifier, 'veltrin_ber:resumeMismatch');
%!     assert (! isempty (strfind (err.message, 'code')));
%!   end
%!   veltrin_ber (struct ('form', 'matrix', 'H', ones (1, 6), 'name', 'six'), sweep{:});
%! unwind_protect_cleanup
%!   clear -global ber_test_words;
%!   remove_files (file);
%! end_unwind_protect

% The stand-in decoder, counting its calls; it fails from call FAIL_AT + 1 on.
%!function varargout = failing_decoder (fail_at, varargin)
%!  global ber_test_calls;
%!  if (ber_test_calls >= fail_at)
%!    error ('stand-in decoder stopped');
%!  end
%!  ber_test_calls += 1;
%!  [varargout{1:nargout}] = index_decoder (varargin{:});
%!endfunction

%!test
%! % Save after every block, stop half-way (the decoder fails in the sixth
%! % block: point 0 took 4 blocks, point 1 one), resume: the counts equal
%! % those of a run without a stop, and no block is counted twice. The state
%! % file of an unfinished sweep collects as far as it goes.
%! file = [tempname() '.mat'];
%! unwind_protect
%!   sweep = {[0 1], 'block_size', 10, 'frame_errors', 5, 'max_words', 95};
%!   straight = stand_in_sweep (sweep{:});
%!   global ber_test_calls;
%!   ber_test_calls = 0;
%!   failing = @(varargin) failing_decoder (5, varargin{:});
%!   try
%!     stand_in_sweep (sweep{:}, 'save', file, 'decode_fn', failing);
%!     error ('the sweep did not stop');
%!   catch err
%!     assert (err.message, 'stand-in decoder stopped');
%!   end
%!   saved = load (file);
%!   assert (cellfun (@rows, saved.state.tally.rows), [4 1]);
%!   [partial, state] = veltrin_ber_collect (file, 'progress', false);
%!   assert ([partial.words], [32 10]);
%!   assert ({partial.stopped_by}, {'frame_errors', 'interrupted'});
%!   assert (! state.done && isequal (state.missing, [2 1]));
%!   ber_test_calls = 0;
%!   counting = @(varargin) failing_decoder (Inf, varargin{:});
%!   resumed = stand_in_sweep (sweep{:}, 'save', file, 'resume', true, 'decode_fn', counting);
%!   assert (counted (resumed), counted (straight));
%!   assert (ber_test_calls, 4 + 10 - 5);   % 4 + 10 blocks in all, 5 done before
%! unwind_protect_cleanup
%!   clear -global ber_test_calls;
%!   remove_files (file);
%! end_unwind_protect

%!test
%! % 'save' never replaces a state file by a slip: without 'resume' it asks
%! % for 'resume' or 'overwrite' (same sweep) or for 'overwrite' (another
%! % sweep); a truncated or corrupted file is refused, never taken as empty.
%! file = [tempname() '.mat'];
%! unwind_protect
%!   sweep = {[0 1], 'block_size', 10, 'frame_errors', 5, 'max_words', 95, 'save', file};
%!   first = stand_in_sweep (sweep{:});
%!   bytes = fileread (file);
%!   cases = {
%!     sweep, 'stateExists', 'holds this sweep already'
%!     [sweep, {'max_words', 99}], 'stateExists', 'holds this sweep already (with another max_words)'
%!     [sweep, {'seed', 3}], 'stateExists', 'holds another sweep (its seed differs)'
%!     [sweep, {'resume', true, 'overwrite', true}], 'badOption', 'not both'
%!     };
%!   for k = 1:rows (cases)
%!     [options, id, words] = cases{k, :};
%!     try
%!       stand_in_sweep (options{:});
%!       error ('case %d: the state file was replaced', k);
%!     catch err
%!       assert (err.identifier, ['veltrin_ber:' id]);
%!       assert (! isempty (strfind (err.message, words)), err.message);
%!     end
%!     assert (fileread (file), bytes);
%!   end
%!   other = stand_in_sweep (sweep{:}, 'seed', 3, 'overwrite', true);
%!   assert (counted (veltrin_ber_collect (file, 'progress', false)), counted (other));
%!   % Truncated, or a MAT file of something else: refused, with the file's name.
%!   for damage = {bytes(1:floor (end / 2)), 'not a MAT file'}
%!     fid = fopen (file, 'w');
%!     fwrite (fid, damage{1});
%!     fclose (fid);
%!     try
%!       stand_in_sweep (sweep{:}, 'resume', true);
%!       error ('a damaged state file was resumed');
%!     catch err
%!       assert (err.identifier, 'veltrin_ber:badState');
%!       assert (! isempty (strfind (err.message, file)));
%!     end
%!   end
%!   state = struct ('plan', struct ('ebno_db', [0 1]), 'tally', 7);
%!   save (file, 'state');
%!   try
%!     stand_in_sweep (sweep{:}, 'resume', true);
%!     error ('a corrupted state file was resumed');
%!   catch err
%!     assert (err.identifier, 'veltrin_ber:badState');
%!     assert (! isempty (strfind (err.message, 'corrupted')));
%!   end
%!   assert (counted (stand_in_sweep (sweep{:}, 'overwrite', true)), counted (first));
%! unwind_protect_cleanup
%!   remove_files (file);
%! end_unwind_protect

%!test
%! % A write that fails leaves the previous state intact and names the file:
%! % as root, a small tmpfs filled up before the next save (the host's save
%! % ends without an error there, leaving a short file); otherwise, a folder
%! % that takes no new files. Once there is room, the resume completes.
%! folder = tempname ();
%! mkdir (folder);
%! file = fullfile (folder, 'state.mat');
%! mounted = false;
%! unwind_protect
%!   as_root = getuid () == 0;
%!   if (as_root)
%!     mounted = system (sprintf ('mount -t tmpfs -o size=1m tmpfs %s 2>/dev/null', folder)) == 0;
%!   end
%!   if (as_root && ! mounted)
%!     printf ('  (no tmpfs could be mounted: the full-disk case is not run)\n');
%!     return;
%!   end
%!   sweep = {[4 0], 'block_size', 2000, 'frame_errors', Inf, 'save', file};
%!   stand_in_sweep (sweep{:}, 'max_words', 4000);
%!   bytes = fileread (file);
%!   if (mounted)
%!     % Room for the lock's owner file and a state of the same pages as the
%!     % last one, not for the next one, which has 2000 frame errors more.
%!     [~, avail] = system (sprintf ('df -k --output=avail %s | tail -n 1', folder));
%!     system (sprintf ('dd if=/dev/zero of=%s/filler bs=1k count=%d status=none 2>/dev/null', folder, ...
%!                      str2double (avail) - 4 - 4 * ceil (numel (bytes) / 4096)));
%!   else
%!     system (sprintf ('chmod a-w %s', folder));
%!   end
%!   try
%!     stand_in_sweep (sweep{:}, 'max_words', 8000, 'resume', true);
%!     error ('the save did not fail');
%!   catch err
%!     assert (err.identifier, 'veltrin_ber:cannotWrite');
%!     assert (! isempty (strfind (err.message, file)), err.message);
%!   end
%!   assert (fileread (file), bytes);
%!   assert (numel (dir (fullfile (folder, '.*.tmp.mat'))), 0);
%!   if (mounted)
%!     delete (fullfile (folder, 'filler'));
%!   else
%!     system (sprintf ('chmod u+w %s', folder));
%!   end
%!   resumed = stand_in_sweep (sweep{:}, 'max_words', 8000, 'resume', true);
%!   assert (counted (resumed), counted (stand_in_sweep (sweep{1:5}, 'max_words', 8000)));
%! unwind_protect_cleanup
%!   if (mounted)
%!     system (sprintf ('umount %s', folder));
%!   end
%!   system (sprintf ('chmod -R u+w %s; rm -rf %s', folder, folder));
%! end_unwind_protect

% The stand-in decoder, taking SECONDS longer over its call number CALL (0-based).
%!function varargout = slow_decoder (call, seconds, varargin)
%!  global ber_test_calls;
%!  if (ber_test_calls == call)
%!    pause (seconds);
%!  end
%!  ber_test_calls += 1;
%!  [varargout{1:nargout}] = index_decoder (varargin{:});
%!endfunction

%!test
%! % Progress: a point that has no block done says "starting" (here point 1,
%! % due for a line 3 s after the last one, when point 0's last block ends); a
%! % finished point's line and the table's rows say what stopped it; the
%! % default label is "<code name>, <rule>, <schedule>", the name '(N, K) code'
%! % without one.
%! global ber_test_calls;
%! ber_test_calls = 0;
%! unwind_protect
%!   slow = @(varargin) slow_decoder (3, 3.2, varargin{:});
%!   text = evalc ("stand_in_sweep ([0 1], 'block_size', 10, 'frame_errors', 5, 'max_words', 95, 'progress', true, 'decode_fn', slow);");
%!   assert (! isempty (regexp (text, 'Eb/N0 +1\.00 dB: starting')), text);
%!   assert (isempty (strfind (text, 'NaN')), text);
%!   assert (! isempty (regexp (text, 'Eb/N0 +0\.00 dB: 32 words.*stopped by 5 frame errors')), text);
%!   assert (! isempty (regexp (text, 'Eb/N0 +1\.00 dB: 95 words.*stopped by max_words \(95\)')), text);
%!   assert (! isempty (regexp (text, '\(6, 3\) code, sum-product, flooding +0\.00 .* frame_errors\n')), text);
%!   assert (! isempty (regexp (text, '\(6, 3\) code, sum-product, flooding +1\.00 .* max_words\n')), text);
%!   text = evalc (["veltrin_ber (struct ('form', 'matrix', 'H', ones (1, 6), 'name', 'six'), 0, 'rate', 0.5, " ...
%!                  "'decode_fn', @index_decoder, 'channel_fn', @index_channel, 'max_words', 10);"]);
%!   assert (! isempty (strfind (text, 'six, sum-product, flooding')), text);
%! unwind_protect_cleanup
%!   clear -global ber_test_calls;
%! end_unwind_protect

%!test
%! % The plot, into a PNG, also with a point without errors (its upper bound).
%! png = [tempname() '.png'];
%! unwind_protect
%!   stand_in_sweep ([0 3], 'block_size', 10, 'max_words', 40, 'plot', png);
%!   info = dir (png);
%!   assert (info.bytes > 2000);
%! unwind_protect_cleanup
%!   if (exist (png, 'file'))
%!     delete (png);
%!   end
%! end_unwind_protect

%!testif ; have_sweep_modules ()
%! % With the modules: the counts are the same for 1 and 3 threads and for
%! % any split of the same words into blocks (the points stop at max_words),
%! % for the all-zero and for random codewords.
%! code = veltrin_code (ldpc_regular (200, 3, 6, 3));
%! for codewords = {'zero', 'random'}
%!   run = @(varargin) counted (veltrin_ber (code, [1 2], 'frame_errors', 1000, 'max_words', 60, ...
%!                                           'codewords', codewords{1}, 'progress', false, varargin{:}));
%!   one = run ('threads', 1, 'block_size', 60);
%!   assert (all ([one.frame_errors] > 0));
%!   assert (run ('threads', 3, 'block_size', 60), one);
%!   assert (run ('threads', 3, 'block_size', 7), one);
%!   assert (run ('block_size', 13), one);
%! end

%!testif ; have_sweep_modules ()
%! % With the modules, the batch sends, decodes and counts each block's words
%! % in one call; a channel given as a function of its own takes the route of
%! % separate calls (the channel's LLRs, rate matching, the decoder,
%! % counting the decisions). Both give the same counts and state files,
%! % block by block and frame error by frame error, for the all-zero word
%! % and random codewords, with and without rate matching, for 1 and 3
%! % threads, with points that stop at a frame error inside a block.
%! H = ldpc_regular (240, 3, 6, 3);
%! code = veltrin_code (H);
%! separate = @(varargin) veltrin_awgn (varargin{:});
%! matched = {'punctured', [2 7 100], 'shortened', [], 'count', 'info'};
%! sweeps = {
%!   {'codewords', 'zero'}
%!   {'codewords', 'random'}
%!   [{'codewords', 'random'}, matched]
%!   {'codewords', 'zero', 'punctured', 1:9, 'count', 'info'}
%!   };
%! quiet = warning ('off', 'gf2_encoder:infoPositions');
%! enc = gf2_encoder (H);
%! warning (quiet);
%! info = setdiff (enc.info_bits, [2 7 100]);
%! sweeps{3}{6} = info([3 50 90]);
%! files = {[tempname() '.mat'], [tempname() '.mat']};
%! unwind_protect
%!   for s = 1:numel (sweeps)
%!     for threads = [1 3]
%!       opt = [sweeps{s}, {'block_size', 25, 'frame_errors', 30, 'max_words', 150, 'seed', 4, ...
%!                          'progress', false, 'threads', threads, 'overwrite', true}];
%!       fused = veltrin_ber (code, [1 1.5 2], opt{:}, 'save', files{1});
%!       calls = veltrin_ber (code, [1 1.5 2], opt{:}, 'save', files{2}, 'channel_fn', separate);
%!       assert (isequal (counted (fused), counted (calls)), 'sweep %d, %d threads', s, threads);
%!       assert (any ([fused.frame_errors] > 0), 'sweep %d counts no errors', s);
%!       a = load (files{1});
%!       b = load (files{2});
%!       % The blocks' counts and frame errors; the last column is the time.
%!       strip = @(rows) cellfun (@(r) r(:, 1:5), rows, 'UniformOutput', false);
%!       assert (isequal (strip (a.state.tally.rows), strip (b.state.tally.rows)), 'sweep %d', s);
%!       assert (isequal (a.state.tally.errors, b.state.tally.errors), 'sweep %d', s);
%!       assert (isequal (rmfield (a.state, 'tally'), rmfield (b.state, 'tally')), 'sweep %d', s);
%!     end
%!   end
%! unwind_protect_cleanup
%!   remove_files (files{:});
%! end_unwind_protect

%!testif ; have_sweep_modules ()
%! % Where a block holds fewer words than the batch's threads take at once,
%! % the driver decodes several blocks in one call (here 5-word blocks, 16
%! % words per thread). The counts and the state file, block by block and
%! % frame error by frame error, are those of one block per call (a decoder
%! % given as a function handle of its own gets one block per call), for 1
%! % and 3 threads: the blocks after a point's stop are not kept. The same
%! % holds for a resume that completes a block ended early at a smaller
%! % max_words (block 6 after its word 32) and goes on from there.
%! code = veltrin_code (ldpc_regular (200, 3, 6, 3));
%! one_block = @(varargin) veltrin_batch (varargin{:});
%! files = {[tempname() '.mat'], [tempname() '.mat']};
%! strip = @(rows) cellfun (@(r) r(:, 1:5), rows, 'UniformOutput', false);
%! unwind_protect
%!   for threads = [1 3]
%!     sweep = {[1 2 2.5], 'block_size', 5, 'frame_errors', 12, 'max_words', 200, 'seed', 3, 'progress', false, ...
%!              'threads', threads, 'overwrite', true};
%!     grouped = veltrin_ber (code, sweep{:}, 'save', files{1});
%!     single = veltrin_ber (code, sweep{:}, 'save', files{2}, 'decode_fn', one_block);
%!     assert (isequal (counted (grouped), counted (single)), '%d threads', threads);
%!     assert ({grouped.stopped_by}, {'frame_errors', 'frame_errors', 'max_words'});
%!     a = load (files{1});
%!     b = load (files{2});
%!     assert (isequal (strip (a.state.tally.rows), strip (b.state.tally.rows)), '%d threads', threads);
%!     assert (isequal (a.state.tally.errors, b.state.tally.errors), '%d threads', threads);
%!     % Resumed from 33 words: the same state again.
%!     first = sweep;
%!     first{7} = 33;
%!     veltrin_ber (code, first{:}, 'save', files{1});
%!     resumed = veltrin_ber (code, sweep{1:end - 2}, 'save', files{1}, 'resume', true);
%!     assert (isequal (counted (resumed), counted (single)), '%d threads, resumed', threads);
%!     a = load (files{1});
%!     assert (isequal (strip (a.state.tally.rows), strip (b.state.tally.rows)), '%d threads, resumed', threads);
%!     assert (isequal (a.state.tally.errors, b.state.tally.errors), '%d threads, resumed', threads);
%!   end
%! unwind_protect_cleanup
%!   remove_files (files{:});
%! end_unwind_protect

%!testif ; have_sweep_modules ()
%! % Random codewords go through the encoder and the channel consistently: at
%! % 8 dB every word decodes to the codeword sent; the matrix form of the
%! % same code gives the same counts.
%! H = ldpc_regular (200, 3, 6, 3);
%! r = veltrin_ber (veltrin_code (H), 8, 'codewords', 'random', 'max_words', 50, 'progress', false);
%! assert ([r.words, r.bit_errors, r.frame_errors], [50 0 0]);
%! assert (r.mean_iterations >= 1);
%! lists = veltrin_ber (veltrin_code (H), 1.5, 'max_words', 40, 'progress', false);
%! matrix = veltrin_ber (veltrin_code (H, 'matrix'), 1.5, 'max_words', 40, 'progress', false);
%! assert ([matrix.frame_errors, matrix.bit_errors], [lists.frame_errors, lists.bit_errors]);

%!testif ; have_sweep_modules ()
%! % A sweep in its own process holds its state file: a second process
%! % gets veltrin_ber:locked, and the file is not touched. Kill the sweep
%! % (SIGKILL) while it saves after every block: its lock dies with it, and
%! % the resume here gives the counts of a straight run.
%! file = [tempname() '.mat'];
%! log = [tempname() '.log'];
%! sweep = {'block_size', 20, 'frame_errors', 1e4, 'max_words', 600, 'seed', 9, 'progress', false};
%! script = sprintf (["addpath ('%s'); addpath ('%s'); code = veltrin_code (ldpc_regular (400, 3, 6, 2)); " ...
%!                    "veltrin_ber (code, [0.5 1 1.5], 'block_size', 20, 'frame_errors', 1e4, 'max_words', 600, " ...
%!                    "'seed', 9, 'progress', false, 'threads', 1, 'save', '%s');"], ...
%!                   fileparts (which ('veltrin_ber')), fileparts (which ('veltrin_batch')), file);
%! [~, pid] = system (sprintf ("octave-cli --no-gui --norc --quiet --eval \"%s\" > %s 2>&1 & echo $!", script, log));
%! pid = str2double (pid);
%! unwind_protect
%!   alive = @() system (sprintf ('kill -0 %d 2>/dev/null', pid)) == 0;
%!   while (exist (file, 'file') != 2 && alive ())
%!     pause (0.02);
%!   end
%!   assert (alive (), 'the sweep process ended before it was killed:\n%s', fileread (log));
%!   code = veltrin_code (ldpc_regular (400, 3, 6, 2));
%!   try
%!     veltrin_ber (code, [0.5 1 1.5], sweep{:}, 'save', file, 'resume', true);
%!     error ('a second process resumed a state file in use');
%!   catch err
%!     assert (err.identifier, 'veltrin_ber:locked');
%!     assert (! isempty (strfind (err.message, sprintf ('%s is in use by process %d', file, pid))), err.message);
%!   end
%!   assert (alive (), 'the sweep process ended before it was killed:\n%s', fileread (log));
%!   system (sprintf ('kill -KILL %d', pid));
%!   system (sprintf ('while kill -0 %d 2>/dev/null; do sleep 0.05; done', pid));
%!   saved = load (file);
%!   done_before = sum (cellfun (@(c) rows (c), saved.state.tally.rows));
%!   assert (done_before >= 1 && done_before < 90, sprintf ('killed after %d of 90 blocks', done_before));
%!   assert (exist ([file '.lock'], 'dir') == 7);   % left behind by the killed process
%!   resumed = veltrin_ber (code, [0.5 1 1.5], sweep{:}, 'save', file, 'resume', true);
%!   straight = veltrin_ber (code, [0.5 1 1.5], sweep{:});
%!   assert (counted (resumed), counted (straight));
%! unwind_protect_cleanup
%!   system (sprintf ('kill -KILL %d 2>/dev/null', pid));
%!   remove_files (file, log);
%! end_unwind_protect

% Errors: each names the input or option.
%!error <usage: results = veltrin_ber> veltrin_ber (ones (2, 4))
%!error id=veltrin_ber:badCode veltrin_ber (struct ('form', 'graph'), 1)
%!error id=veltrin_ber:badCode veltrin_ber (struct ('form', 'lists', 'num_bits', 4), 1)
%!error id=veltrin_ber:badPoints veltrin_ber (struct ('form', 'matrix', 'H', ones (1, 4)), [1 NaN])
%!error <rank 3\); .* is it transposed\? H\.' \(3 x 6\) would be a code of rate 0\.5$> veltrin_ber ([eye(3), ones(3)]', 1)
%!error <give 'rate'$> veltrin_ber (eye (4), 1)
%!error <option 'max_words' must be> stand_in_sweep (0, 'max_words', 0)
%!error <option 'block_size' must be> stand_in_sweep (0, 'block_size', 2.5)
%!error <option 'codewords' must be> stand_in_sweep (0, 'codewords', 'ones')
%!error <option 'seed' must be> stand_in_sweep (0, 'seed', 2^32)
%!error <unknown option 'frames'> stand_in_sweep (0, 'frames', 10)
%!error <name/value pairs> stand_in_sweep (0, 'max_words')
%!error <'resume' and 'overwrite' need the state file> stand_in_sweep (0, 'resume', true)
%!error <option 'frame_errors' must be a whole number> stand_in_sweep (0, 'frame_errors', -Inf)
%!error <backend 'slurm' needs 'job_dir'> stand_in_sweep (1, 'backend', 'slurm')
%!error id=veltrin_ber_collect:noSweep veltrin_ber_collect (tempname ())
