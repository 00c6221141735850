function [tally, claims] = ber_job_scan(job_dir, plan, tally)
%BER_JOB_SCAN The block counts and the claims of a Slurm sweep's job folder.
%   TALLY = BER_JOB_SCAN(JOB_DIR, PLAN, TALLY) adds to TALLY (as BER_MERGE
%   takes it; [] to start) every counts file of JOB_DIR/blocks it does not
%   hold yet, so that a task re-reading the folder after each block reads
%   each file once. A counts file p<point>_b<block>.txt holds the block's
%   counts as BER_BLOCK returns them: a line of its six counts, then one
%   line of four numbers per frame error; a file that does not hold that
%   many numbers raises veltrin_ber_collect:badCounts naming it.
%   [TALLY, CLAIMS] = ... also lists the claims: CLAIMS.blocks is a k x 2
%   matrix of [point block] rows, CLAIMS.owner a k x 1 cell with the Slurm
%   job id of the task that took each block.

n_points = numel(plan.ebno_db);
if isempty(tally)
  tally = ber_tally(n_points);
end
[found, names] = list_blocks(fullfile(job_dir, 'blocks'), 'p*_b*.txt', '^p(\d+)_b(\d+)\.txt$');
for k = 1:size(found, 1)
  p = found(k, 1);
  b = found(k, 2);
  if p > n_points || (b < size(tally.rows{p}, 1) && ~isnan(tally.rows{p}(b + 1, 1)))
    continue;
  end
  numbers = sscanf(fileread(fullfile(job_dir, 'blocks', names{k})), '%f')';
  if numel(numbers) < 6 || numel(numbers) ~= 6 + 4 * numbers(3)
    error('veltrin_ber_collect:badCounts', 'veltrin_ber_collect: %s holds no counts of a block', ...
          fullfile(job_dir, 'blocks', names{k}));
  end
  tally = ber_tally(tally, p, b, numbers(1:6), reshape(numbers(7:end), 4, [])');
end
if nargout > 1
  [claims.blocks, names] = list_blocks(fullfile(job_dir, 'claims'), 'p*_b*', '^p(\d+)_b(\d+)$');
  claims.owner = cell(numel(names), 1);
  for k = 1:numel(names)
    owner = fullfile(job_dir, 'claims', names{k}, 'owner');
    text = '';
    if exist(owner, 'file') == 2
      text = strtrim(fileread(owner));
    end
    claims.owner{k} = regexprep(text, '\s.*', '');
  end
end
end

function [blocks, names] = list_blocks(folder, pattern, expression)
% [point block] rows of the entries of FOLDER named p<point>_b<block>.
listing = dir(fullfile(folder, pattern));
names = {listing.name};
parts = regexp(names, expression, 'tokens', 'once');
keep = ~cellfun(@isempty, parts);
names = names(keep);
parts = parts(keep);
blocks = zeros(numel(names), 2);
for k = 1:numel(names)
  blocks(k, :) = [str2double(parts{k}{1}), str2double(parts{k}{2})];
end
end
