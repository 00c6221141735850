function results = veltrin_ber(code, ebno_db, varargin)
%VELTRIN_BER Bit and frame error rates of a code over BPSK/AWGN, reproducible, resumable, local or on Slurm.
%   RESULTS = VELTRIN_BER(CODE, EBNO_DB) sends words of CODE (a struct from
%   VELTRIN_CODE, lists or matrix form; a parity-check matrix is taken as
%   VELTRIN_CODE(H)) over a BPSK channel with white Gaussian noise at each
%   Eb/N0 point of EBNO_DB (dB), decodes them with VELTRIN_BATCH and counts
%   the errors. RESULTS = VELTRIN_BER(CODE, EBNO_DB, NAME, VALUE, ...) sets
%   the options below.
%
%   The driver makes the LLRs itself with VELTRIN_AWGN, in the decoders' sign
%   (positive when bit 1 is the more likely value; LLR = 2y/sigma^2 with bit
%   b sent as 2b - 1, sigma^2 = 1/(2*R*10^(EbN0/10))), so the sign can never
%   be the wrong one.
%
%   Words and blocks: word w (0-based) of point p receives the noise
%   VELTRIN_AWGN(N, w, 1, EBNO_DB(p), RATE, SEED), the same seed at every
%   point. Block b of a point holds words b*B ... (b+1)*B - 1 (the last one
%   ends at max_words). A point stops exactly at the word, in word order,
%   that makes its 'frame_errors'-th frame error, or at 'max_words' words:
%   the words decoded after it in the same block are not counted. Once a
%   point's FER is below 'min_fer', the later points are skipped. The counts
%   therefore depend on (code, points, seed, the stopping rule, the
%   iteration limit, the codewords, the positions counted, punctured and
%   shortened) alone: they are the same for any block
%   size, thread count, number of Slurm tasks or machines, and for a
%   resumed run and an uninterrupted one.
%
%   Options:
%     'max_iterations'  iteration limit of the decoder (50)
%     'block_size'      B, words per block (about 2^20/N: it depends on N
%                       only, since a state file's blocks are counted in
%                       it). Where a block holds fewer words than the
%                       decoder's threads take at once (16 words of the
%                       64800-bit code), several consecutive blocks go into
%                       one call of VELTRIN_BATCH, 16 words per thread;
%                       each keeps its own counts
%     'seed'            seed of the noise (and of random codewords) (1)
%     'frame_errors'    frame errors at which a point stops; Inf: no error
%                       target (100)
%     'max_words'       words after which a point stops (1e6)
%     'min_fer'         skip the later points once a FER is below this (0)
%     'rate'            R of the noise formula ((N - rank H)/N over GF(2);
%                       with rate matching see 'shortened')
%     'codewords'       'zero' (the all-zero word) or 'random' (random
%                       messages through GF2_ENCODER, drawn, encoded and sent
%                       by VELTRIN_AWGN in one call: word w's message depends
%                       on (seed, w) alone, see VELTRIN_ENCODE) ('zero')
%     'count'           the bits the error counts and the BER cover: 'all'
%                       (every position) or 'info' (the information
%                       positions, as published curves count them); the
%                       shortened positions are never counted ('all')
%     'info_positions'  the information positions (1-based), e.g.
%                       info.info_bits of a standard code; by default those
%                       of GF2_ENCODER (where random codewords carry the
%                       message) ([])
%     'punctured'       positions never sent: the decoder gets LLR 0 there ([])
%     'shortened'       information positions fixed at 0 and known to the
%                       receiver: never sent, the decoder gets LLR -Inf (a
%                       certain 0) there, and random messages hold 0 there
%                       ([]). With rate matching, the default 'rate' is
%                       (K - S)/(N - P - S): the information bits a word
%                       carries over the bits sent (S shortened, P punctured)
%     'threads'         decoder threads ([]: automatic)
%     'save'            file that holds the state, rewritten after every
%                       block (once a write takes longer, no sooner than
%                       ten times its own time after the last one, so that
%                       saving costs at most a tenth of a long sweep;
%                       always after a point's last block and when the
%                       sweep fails). It goes to a temporary file in the
%                       same folder, is read back, then renamed, so a kill
%                       or a full disk never leaves half a file: a failed
%                       write raises veltrin_ber:cannotWrite and the file
%                       stays as it was. An existing file is refused
%                       (veltrin_ber:stateExists) unless 'resume' or
%                       'overwrite' is given; while a sweep runs, its file is
%                       locked (FILE.lock; a second process gets
%                       veltrin_ber:locked; the lock of a process that is
%                       gone is taken over) ('')
%     'resume'          true: continue from the 'save' file, without redoing
%                       its blocks. It must hold the same sweep, or one this
%                       one extends: more Eb/N0 points, a larger max_words or
%                       frame_errors (its points go on from where they
%                       stopped; the counts equal one straight run). Other
%                       changes raise veltrin_ber:resumeMismatch naming the
%                       setting; a truncated or corrupted file raises
%                       veltrin_ber:badState (false)
%     'overwrite'       true: replace the 'save' file, whatever it holds
%                       (false)
%     'progress'        a line every few seconds with the point's ETA, a
%                       line per point and a table at the end (true)
%     'plot'            false, true (a figure) or a PNG file name (false)
%     'label'           name of the curves in the plot and table
%                       ('<code name>, <rule>, <schedule>': the code's field
%                       name, as VELTRIN_CODE(H, 'name', NAME) sets it, else
%                       '(N, K) code'; e.g. 'sum-product, flooding' or
%                       'normalized min-sum 0.75, layered')
%     'rule', 'scale', 'offset', 'schedule', 'early_stop'
%                       the decoder, as for VELTRIN_BATCH (defaults: the
%                       code's default rule, else 'sum-product'; 0.75; 0.5;
%                       'flooding'; true). The counts depend on it: RESULTS
%                       and the state file record it (field decoder), and a
%                       resume with another decoder is refused
%                       (veltrin_ber:resumeMismatch naming both decoders).
%                       Bad values raise VELTRIN_BATCH's errors as
%                       veltrin_ber:<reason> (unknownRule, badScale, ...).
%     'backend'         'local' or 'slurm' ('local')
%     'decode_fn', 'channel_fn'  stand-ins for VELTRIN_BATCH and VELTRIN_AWGN
%                       with their calling conventions, for tests (local only)
%   Ctrl-C stops a local sweep between or inside blocks; with 'save', a
%   resumed run continues after the last block that was saved.
%   Slurm options (backend 'slurm'):
%     'job_dir'         folder on a file system every node sees (required)
%     'tasks'           size of the job array (10)
%     'cpus_per_task'   CPUs of each task; it decodes on that many threads (1)
%     'partition'       partition to submit to ('': the cluster's default)
%     'time_limit'      time limit of each task, in Slurm's form ('')
%     'sbatch_args'     further sbatch options, text or a cell of texts ('')
%     'wait'            true: wait for the job and return its results (false)
%     'requeue'         true: the tasks are requeueable (sbatch --requeue):
%                       a task whose node is lost runs again elsewhere and
%                       counts only the blocks that have no counts yet;
%                       false: --no-requeue, the lost blocks are left for
%                       VELTRIN_BER_COLLECT(..., 'resubmit', true) (true)
%     'merge_job'       true: also submit a merge job that runs once the
%                       array has ended (--dependency=afterany) and writes
%                       results.mat, results.txt and results.png into
%                       'job_dir' (true)
%
%   RESULTS is a struct array, one element per point, with fields ebno_db,
%   words, bit_errors, frame_errors, ber, fer, ber_interval and fer_interval
%   (95 % Clopper-Pearson intervals [low high]; the BER one treats bits as
%   independent trials, which errors within a word are not, so it is
%   narrower than the truth), undetected_errors (words whose decisions met
%   every check yet differ from the word sent), mean_iterations, words_per_s
%   seconds (time spent on the point's blocks, summed over Slurm tasks) and
%   stopped_by, what stopped the point: 'frame_errors', 'max_words',
%   'min_fer' (skipped) or 'interrupted' (not finished; 'running' in
%   VELTRIN_BER_COLLECT while a task counts one of its blocks); and decoder,
%   the struct of rule, scale, offset, schedule and early_stop the words
%   were decoded with. A skipped point has 0 words and NaN rates. The field
%   counted is the 'count' option ('all' or 'info'): bit_errors and ber are
%   over those positions.
%
%   With backend 'slurm', the driver writes the sweep (sweep.mat, with the
%   folders of the modules and the toolbox) and a batch script (sweep.sbatch)
%   into 'job_dir', submits a job array with sbatch and returns empty
%   RESULTS (or, with 'wait', the merged results). Each task takes blocks
%   one at a time (a claim folder per block makes sure no two tasks take the
%   same one) and writes one counts file per block, atomically. Merge them,
%   see what is missing and resubmit it with VELTRIN_BER_COLLECT(JOB_DIR).
%   The tasks call VELTRIN_BER('run_task', JOB_DIR), the merge job
%   VELTRIN_BER('run_merge', JOB_DIR).
%
%   Example:
%      [H, name] = alist_read('MACKAY_504_1008.alist');
%      code = veltrin_code(H, 'name', name);
%      r = veltrin_ber(code, 1:0.5:3, 'frame_errors', 50, 'plot', 'curve.png', 'save', 'mackay.mat');
%      % later: two more points and more words at the last ones
%      r = veltrin_ber(code, 1:0.5:4, 'frame_errors', 50, 'max_words', 1e7, 'save', 'mackay.mat', 'resume', true);
%      semilogy([r.ebno_db], [r.fer])
%
%   See also VELTRIN_BER_COLLECT, VELTRIN_BATCH, VELTRIN_AWGN, VELTRIN_CODE,
%   VELTRIN_DEMO.

if nargin == 2 && (ischar(code) || isa(code, 'string')) && any(strcmp(code, {'run_task', 'run_merge'}))
  if strcmp(code, 'run_task')
    ber_task(char(ebno_db));
  else
    ber_merge_job(char(ebno_db));
  end
  results = [];
  return;
end
if nargin < 2
  error('veltrin_ber:notEnoughInputs', 'usage: results = veltrin_ber(code, ebno_db, name, value, ...)');
end
opt = ber_options('veltrin_ber', varargin, option_table());
if (opt.resume || opt.overwrite) && isempty(opt.save)
  error('veltrin_ber:badOption', ['veltrin_ber: options ''resume'' and ''overwrite'' need the state file given ' ...
                                  'by ''save''']);
end
if opt.resume && opt.overwrite
  error('veltrin_ber:badOption', ['veltrin_ber: give ''resume'' (continue the state file) or ''overwrite'' ' ...
                                  '(replace it), not both']);
end
slurm = strcmp(opt.backend, 'slurm');
if slurm && isempty(opt.job_dir)
  error('veltrin_ber:badOption', 'veltrin_ber: backend ''slurm'' needs ''job_dir'', a folder every node sees');
end
if slurm && (~isempty(opt.decode_fn) || ~isempty(opt.channel_fn) || ~isempty(opt.save))
  error('veltrin_ber:badOption', ['veltrin_ber: backend ''slurm'' keeps its state in ''job_dir''; ' ...
                                  '''save'', ''decode_fn'' and ''channel_fn'' are for local runs']);
end
[plan, encoder] = ber_plan(code, ebno_db, opt);

if slurm
  [job, lock] = ber_job_setup(plan, opt);
  ber_slurm_submit(job, 'all');
  clear lock;
  results = [];
  if opt.wait
    results = veltrin_ber_collect(opt.job_dir, 'wait', true, 'progress', opt.progress);
  end
else
  results = run_local(plan, opt, encoder);
end
if ~isequal(opt.plot, false) && ~isempty(results)
  ber_plot(struct('label', plan.label, 'results', results), opt.plot, plan.code_name);
end
end

function table = option_table()
% The options of veltrin_ber: name, default, check, what a valid value is.
whole = @(x, low) isnumeric(x) && isscalar(x) && isreal(x) && x >= low && x == floor(x) && isfinite(x);
flag = @(x) (islogical(x) || isnumeric(x)) && isscalar(x) && (x == 0 || x == 1);
text = @(x) ischar(x) && (isempty(x) || isrow(x));
positions = @(x) isnumeric(x) && isreal(x) && (isempty(x) || isvector(x));
table = {
  'max_iterations', 50, @(x) isnumeric(x) && isscalar(x) && isreal(x) && x > 0, 'a number above 0'
  'block_size', [], @(x) whole(x, 1), 'a whole number of words >= 1'
  'seed', 1, @(x) whole(x, 0) && x < 2^32, 'a whole number from 0 to 2^32-1'
  'frame_errors', 100, @(x) whole(x, 1) || (isnumeric(x) && isscalar(x) && x == Inf), 'a whole number >= 1 or Inf'
  'max_words', 1e6, @(x) whole(x, 1) && x <= 2^53, 'a whole number >= 1'
  'min_fer', 0, @(x) isnumeric(x) && isscalar(x) && isreal(x) && x >= 0 && x <= 1, 'a number from 0 to 1'
  'rate', [], @(x) isnumeric(x) && isscalar(x) && isreal(x) && x > 0 && x <= 1, 'a number in (0, 1]'
  'codewords', 'zero', @(x) ischar(x) && any(strcmpi(x, {'zero', 'random'})), '''zero'' or ''random'''
  'count', 'all', @(x) ischar(x) && any(strcmpi(x, {'all', 'info'})), '''all'' or ''info'''
  'info_positions', [], positions, 'a vector of positions from 1 to N'
  'punctured', [], positions, 'a vector of positions from 1 to N'
  'shortened', [], positions, 'a vector of positions from 1 to N'
  'threads', [], @(x) whole(x, 1), 'a whole number >= 1'
  'save', '', text, 'a file name'
  'resume', false, flag, 'true or false'
  'overwrite', false, flag, 'true or false'
  'progress', true, flag, 'true or false'
  'plot', false, @(x) flag(x) || (text(x) && ~isempty(x)), 'true, false or a PNG file name'
  'label', '', text, 'text'
  'backend', 'local', @(x) ischar(x) && any(strcmp(x, {'local', 'slurm'})), '''local'' or ''slurm'''
  'job_dir', '', text, 'a folder name'
  'tasks', 10, @(x) whole(x, 1), 'a whole number >= 1'
  'cpus_per_task', 1, @(x) whole(x, 1), 'a whole number >= 1'
  'partition', '', text, 'a partition name'
  'time_limit', '', text, 'a time limit in Slurm''s form, e.g. ''2:00:00'''
  'sbatch_args', '', @(x) text(x) || iscellstr(x), 'text or a cell of texts'
  'wait', false, flag, 'true or false'
  'requeue', true, flag, 'true or false'
  'merge_job', true, flag, 'true or false'
  'rule', [], @(x) true, 'a rule name'
  'scale', [], @(x) true, 'a scale'
  'offset', [], @(x) true, 'an offset'
  'schedule', [], @(x) true, 'a schedule name'
  'early_stop', [], @(x) true, 'true or false'
  'decode_fn', [], @(x) isa(x, 'function_handle'), 'a function handle called as veltrin_batch is'
  'channel_fn', [], @(x) isa(x, 'function_handle'), 'a function handle called as veltrin_awgn is'
  };
end

function results = run_local(plan, opt, encoder)
% Counts the blocks the merge asks for, several in one call where a block
% holds fewer words than the decoder's threads take at once, saving after
% each call (see keep); the state file is this process's alone while it
% runs.
tally = ber_tally(numel(plan.ebno_db));
state = struct('file', opt.save, 'saved', [], 'last', [], 'cost', 0, 'pending', false);
if ~isempty(opt.save)
  lock = ber_lock(opt.save, 'veltrin_ber'); %#ok<NASGU> released when this function ends
  tally = ber_load_state(opt.save, plan, opt);
  state.saved = struct('plan', ber_state_spec(plan), 'label', plan.label, 'code_name', plan.code_name, 'tally', []);
end
ctx = ber_context(plan, opt.threads, opt.decode_fn, opt.channel_fn, encoder);
progress = [];
[m, scan] = ber_merge(plan, tally, false);
try
  while true
    progress = ber_progress(progress, m, plan, opt.progress);
    if m.done
      break;
    end
    [p, b] = deal(m.next(1), m.next(2));
    % The rest of a block that a run with a smaller max_words ended early.
    from = 0;
    if b < size(tally.rows{p}, 1) && ~isnan(tally.rows{p}(b + 1, 1))
      from = tally.rows{p}(b + 1, 1);
    end
    [rows, errors] = ber_block(ctx, p, b, from, ber_call_blocks(ctx, plan, m.results(p), tally.rows{p}, b, from));
    % The blocks in order, up to the one where the point stops: the words
    % after it are not counted, so the state holds what a block-by-block run
    % holds, whatever the number of blocks per call.
    for k = 1:size(rows, 1)
      tally = ber_tally(tally, p, b + k - 1, rows(k, :), errors{k});
      [m, scan] = ber_merge(plan, tally, false, scan);
      if m.complete(p)
        break;
      end
    end
    state = keep(state, tally, m.complete(p));
  end
catch err
  % What was counted since the last save is kept before the error goes on.
  if state.pending
    try
      keep(state, tally, true);
    catch
    end
  end
  rethrow(err);
end
m = ber_merge(plan, tally);
results = m.results;
if opt.progress
  ber_table(struct('label', plan.label, 'results', results));
end
end

function state = keep(state, tally, force)
% Writes the state file after a call, unless it has grown so large that
% writing it would take more than a tenth of the time since the last write:
% a state is rewritten and read back whole (it holds every block), so
% writing it after every block would cost more per block the more blocks a
% sweep has done. FORCE writes it in any case (a point's last block, an
% error). The sweep's end is a point's last block.
if isempty(state.file)
  return;
end
state.pending = true;
if force || isempty(state.last) || toc(state.last) >= 10 * state.cost
  state.saved.tally = tally;
  started = tic();
  ber_atomic_save(state.file, state.saved);
  state.cost = toc(started);
  state.last = tic();
  state.pending = false;
end
end
