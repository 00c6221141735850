## Tests of the sweep driver veltrin_ber: the stopping rule and the counts on
## hand-made stand-ins for the channel and the decoder, the intervals, save and
## resume (also after the process is killed), and, with the modules, counts
## that do not depend on the thread count or on how the words fall into blocks.
## Run through tests/octave/run_tests.m: run_tests ('', 'ber_test')

## Stand-in channel: row 1 holds the word index, row 2 the Eb/N0 point.
%!function llr = index_channel (n_bits, first, count, ebno, rate, seed, varargin)
%!  llr = zeros (n_bits, count);
%!  llr(1, :) = first + (0:count - 1);
%!  llr(2, :) = ebno;
%!endfunction

## Stand-in decoder: word w at Eb/N0 e has two wrong bits when mod (w, P) == 3
## with P = [7 50 1000 Inf 1](e + 1) (e = 4: every word wrong); it "meets every
## check" when mod (w, 2P) == 3, and takes mod (w, 4) + 1 iterations.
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

%!function r = stand_in_sweep (points, varargin)
%!  r = veltrin_ber (struct ('form', 'matrix', 'H', ones (1, 6)), points, 'rate', 0.5, 'progress', false, ...
%!                   'decode_fn', @index_decoder, 'channel_fn', @index_channel, varargin{:});
%!endfunction

%!function yes = have_sweep_modules ()
%!  yes = exist ('veltrin_batch') == 3 && exist ('veltrin_awgn') == 3 && exist ('veltrin_code') >= 2;
%!endfunction

## The counts that depend on the sweep alone (not the time fields).
%!function c = counted (r)
%!  c = rmfield (r, {'words_per_s', 'seconds'});
%!endfunction

%!test
%! ## The stopping rule, case by case: options, then per point the words and
%! ## frame errors (words with an error at the Eb/N0 of the point, see the
%! ## stand-in decoder). Point 0 errs at words 3, 10, 17, 24, 31, 38, ...
%! cases = {
%!   ## a point stops after the block at which frame_errors is reached
%!   {'block_size', 10, 'frame_errors', 5, 'max_words', 95}, [0 1 2], [40 95 95], [6 2 1]
%!   ## ... also when the block ends right at the error
%!   {'block_size', 4, 'frame_errors', 2, 'max_words', 100}, 0, 12, 2
%!   {'block_size', 7, 'frame_errors', 1, 'max_words', 100}, [0 1], [7 7], [1 1]
%!   ## the last block ends at max_words, also when that is less than a block
%!   {'block_size', 10, 'frame_errors', 100, 'max_words', 5}, [0 3], [5 5], [1 0]
%!   {'block_size', 30, 'frame_errors', 100, 'max_words', 61}, 1, 61, 2
%!   ## after a point with FER below min_fer the rest are skipped (0 words)
%!   {'block_size', 10, 'frame_errors', 5, 'max_words', 95, 'min_fer', 0.05}, [0 1 2 0], [40 95 0 0], [6 2 0 0]
%!   ## a point at FER exactly min_fer does not skip the next one
%!   {'block_size', 7, 'frame_errors', 100, 'max_words', 7, 'min_fer', 1/7}, [0 0], [7 7], [1 1]
%!   };
%! for k = 1:rows (cases)
%!   [options, points, words, frame_errors] = cases{k, :};
%!   r = stand_in_sweep (points, options{:});
%!   assert ([r.ebno_db], points);
%!   assert (isequal ([r.words], words), 'case %d: words %s', k, mat2str ([r.words]));
%!   assert (isequal ([r.frame_errors], frame_errors), 'case %d: frame errors %s', k, mat2str ([r.frame_errors]));
%!   assert ([r.bit_errors], 2 * frame_errors);
%!   run = words > 0;
%!   assert ([r(run).fer], frame_errors(run) ./ words(run));
%!   assert ([r(run).ber], 2 * frame_errors(run) ./ (6 * words(run)));
%!   assert (all (isnan ([r(~run).fer])));
%! end

%!test
%! ## Undetected errors and mean iterations are summed over the same words.
%! r = stand_in_sweep (0, 'block_size', 10, 'frame_errors', 5, 'max_words', 95);
%! assert (r.undetected_errors, 3);          # words 3, 17, 31 of 0..39
%! assert (r.mean_iterations, 2.5);          # (1 + 2 + 3 + 4) / 4
%! assert (r.seconds > 0 && r.words_per_s == r.words / r.seconds);

%!test
%! ## 95 % Clopper-Pearson intervals: the closed forms at 0 and at n errors,
%! ## and the interval holds the rate in between.
%! r = stand_in_sweep ([3 4 0], 'block_size', 40, 'frame_errors', 1000, 'max_words', 40);
%! n = 40;
%! assert (r(1).fer_interval, [0, 1 - 0.025^(1 / n)], 1e-12);
%! assert (r(1).ber_interval, [0, 1 - 0.025^(1 / (6 * n))], 1e-12);
%! assert (r(2).fer_interval, [0.025^(1 / n), 1], 1e-12);
%! assert (r(3).fer_interval(1) < r(3).fer && r(3).fer < r(3).fer_interval(2));
%! ## for 6 errors in 40 trials, the tabulated exact interval
%! assert (r(3).fer_interval, [0.0571, 0.2984], 1e-4);

## The stand-in decoder, counting its calls; it fails from call FAIL_AT + 1 on.
%!function varargout = failing_decoder (fail_at, varargin)
%!  global ber_test_calls;
%!  if (ber_test_calls >= fail_at)
%!    error ('stand-in decoder stopped');
%!  end
%!  ber_test_calls += 1;
%!  [varargout{1:nargout}] = index_decoder (varargin{:});
%!endfunction

%!test
%! ## Save after every block, stop half-way (the decoder fails in the sixth
%! ## block: point 0 took 4 blocks, point 1 one), resume: the counts equal
%! ## those of a run without a stop, and no block is counted twice.
%! file = [tempname() '.mat'];
%! unwind_protect
%!   straight = stand_in_sweep ([0 1], 'block_size', 10, 'frame_errors', 5, 'max_words', 95);
%!   global ber_test_calls;
%!   ber_test_calls = 0;
%!   failing = @(varargin) failing_decoder (5, varargin{:});
%!   try
%!     stand_in_sweep ([0 1], 'block_size', 10, 'frame_errors', 5, 'max_words', 95, 'save', file, ...
%!                     'decode_fn', failing);
%!     error ('the sweep did not stop');
%!   catch err
%!     assert (err.message, 'stand-in decoder stopped');
%!   end
%!   saved = load (file);
%!   assert (cellfun (@rows, saved.state.counts), [4 1]);
%!   ber_test_calls = 0;
%!   counting = @(varargin) failing_decoder (Inf, varargin{:});
%!   resumed = stand_in_sweep ([0 1], 'block_size', 10, 'frame_errors', 5, 'max_words', 95, 'save', file, ...
%!                             'resume', true, 'decode_fn', counting);
%!   assert (counted (resumed), counted (straight));
%!   assert (ber_test_calls, 4 + 10 - 5);   # 4 + 10 blocks in all, 5 done before
%!   ## A state file of another sweep is refused.
%!   try
%!     stand_in_sweep ([0 1], 'block_size', 11, 'frame_errors', 5, 'max_words', 95, 'save', file, 'resume', true);
%!     error ('resumed another sweep');
%!   catch err
%!     assert (err.identifier, 'veltrin_ber:resumeMismatch');
%!     assert (! isempty (strfind (err.message, 'block_size')));
%!   end
%!   ## ... also when only one cell of the code differs.
%!   try
%!     veltrin_ber (struct ('form', 'matrix', 'H', [1 1 1 0 1 1]), [0 1], 'rate', 0.5, 'progress', false, ...
%!                  'decode_fn', @index_decoder, 'channel_fn', @index_channel, 'block_size', 10, ...
%!                  'frame_errors', 5, 'max_words', 95, 'save', file, 'resume', true);
%!     error ('resumed with another code');
%!   catch err
%!     assert (err.identifier, 'veltrin_ber:resumeMismatch');
%!     assert (! isempty (strfind (err.message, 'code')));
%!   end
%! unwind_protect_cleanup
%!   clear -global ber_test_calls;
%!   if (exist (file, 'file'))
%!     delete (file);
%!   end
%! end_unwind_protect

%!test
%! ## The plot, into a PNG, also with a point without errors (its upper bound).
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
%! ## With the modules: the counts are the same for 1 and 3 threads and for
%! ## any split of the same words into blocks (the points stop at max_words),
%! ## for the all-zero and for random codewords.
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
%! ## Random codewords go through the encoder and the channel consistently: at
%! ## 8 dB every word decodes to the codeword sent; the matrix form of the
%! ## same code gives the same counts.
%! H = ldpc_regular (200, 3, 6, 3);
%! r = veltrin_ber (veltrin_code (H), 8, 'codewords', 'random', 'max_words', 50, 'progress', false);
%! assert ([r.words, r.bit_errors, r.frame_errors], [50 0 0]);
%! assert (r.mean_iterations >= 1);
%! lists = veltrin_ber (veltrin_code (H), 1.5, 'max_words', 40, 'progress', false);
%! matrix = veltrin_ber (veltrin_code (H, 'matrix'), 1.5, 'max_words', 40, 'progress', false);
%! assert ([matrix.frame_errors, matrix.bit_errors], [lists.frame_errors, lists.bit_errors]);

%!testif ; have_sweep_modules ()
%! ## Kill a sweep (SIGKILL, in its own process) while it saves after every
%! ## block, then resume it here: the counts equal those of a straight run.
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
%!   pause (0.3);
%!   system (sprintf ('kill -KILL %d', pid));
%!   system (sprintf ('while kill -0 %d 2>/dev/null; do sleep 0.05; done', pid));
%!   saved = load (file);
%!   done_before = sum (cellfun (@(c) rows (c), saved.state.counts));
%!   assert (done_before >= 1 && done_before < 90, sprintf ('killed after %d of 90 blocks', done_before));
%!   code = veltrin_code (ldpc_regular (400, 3, 6, 2));
%!   resumed = veltrin_ber (code, [0.5 1 1.5], sweep{:}, 'save', file, 'resume', true);
%!   straight = veltrin_ber (code, [0.5 1 1.5], sweep{:});
%!   assert (counted (resumed), counted (straight));
%! unwind_protect_cleanup
%!   system (sprintf ('kill -KILL %d 2>/dev/null', pid));
%!   for f = {file, log}
%!     if (exist (f{1}, 'file'))
%!       delete (f{1});
%!     end
%!   end
%! end_unwind_protect

## Errors: each names the input or option.
%!error <usage: results = veltrin_ber> veltrin_ber (ones (2, 4))
%!error id=veltrin_ber:badCode veltrin_ber (struct ('form', 'graph'), 1)
%!error id=veltrin_ber:badCode veltrin_ber (struct ('form', 'lists', 'num_bits', 4), 1)
%!error id=veltrin_ber:badPoints veltrin_ber (struct ('form', 'matrix', 'H', ones (1, 4)), [1 NaN])
%!error <option 'max_words' must be> stand_in_sweep (0, 'max_words', 0)
%!error <option 'block_size' must be> stand_in_sweep (0, 'block_size', 2.5)
%!error <option 'codewords' must be> stand_in_sweep (0, 'codewords', 'ones')
%!error <option 'seed' must be> stand_in_sweep (0, 'seed', 2^32)
%!error <unknown option 'frames'> stand_in_sweep (0, 'frames', 10)
%!error <name/value pairs> stand_in_sweep (0, 'max_words')
%!error <'resume' needs the state file> stand_in_sweep (0, 'resume', true)
%!error <backend 'slurm' needs 'job_dir'> stand_in_sweep (1, 'backend', 'slurm')
%!error id=veltrin_ber_collect:noSweep veltrin_ber_collect (tempname ())
