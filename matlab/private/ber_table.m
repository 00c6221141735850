function ber_table(curves, fid)
%BER_TABLE Prints the results of one or more sweeps as one table.
%   BER_TABLE(CURVES), CURVES a struct array with fields label (text) and
%   results (as VELTRIN_BER returns them): a row per point with Eb/N0,
%   words, errors, BER and FER with their 95 % intervals, undetected errors,
%   mean iterations, words/s and what stopped the point (frame_errors,
%   max_words, min_fer for a skipped point, interrupted for one not
%   finished). BER_TABLE(CURVES, FID) writes to the open file FID instead of
%   the screen.

if nargin < 2
  fid = 1;
end
width = max([5, cellfun(@numel, {curves.label})]);
fprintf(fid, '\n%-*s %6s %10s %10s %8s %10s %23s %10s %23s %6s %8s %9s  %s\n', width, 'curve', 'Eb/N0', ...
        'words', 'bit err.', 'frm err.', 'BER', 'BER 95 % interval', 'FER', 'FER 95 % interval', 'undet.', ...
        'mean it.', 'words/s', 'stopped by');
for c = 1:numel(curves)
  for r = curves(c).results
    fprintf(fid, '%-*s %6.2f %10d %10d %8d %10.3e [%9.3e %9.3e] %10.3e [%9.3e %9.3e] %6d %8.2f %9.0f  %s\n', ...
            width, curves(c).label, r.ebno_db, r.words, r.bit_errors, r.frame_errors, r.ber, r.ber_interval, ...
            r.fer, r.fer_interval, r.undetected_errors, r.mean_iterations, r.words_per_s, r.stopped_by);
  end
end
end
