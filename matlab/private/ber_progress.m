function progress = ber_progress(progress, m, plan, enabled)
%BER_PROGRESS Progress lines of a local sweep: every few seconds and once per finished point.
%   PROGRESS = BER_PROGRESS([], M, PLAN, ENABLED) starts the report and
%   PROGRESS = BER_PROGRESS(PROGRESS, M) continues it after each block,
%   with M from BER_MERGE. A point that has just stopped (or been skipped)
%   gets its line; the running point gets one every 3 s with its words,
%   frame errors, rates, speed and estimated time left, from its own speed
%   so far and the words its stopping rule still needs at its FER so far
%   ("starting" while it has no block done). A finished point's line says
%   what stopped it.
%   Nothing is printed when ENABLED is false.

if isempty(progress)
  progress = struct('plan', plan, 'enabled', logical(enabled), 'reported', false(size(m.complete)), ...
                    'last', tic);
end
if ~progress.enabled
  return;
end
plan = progress.plan;
finished = (m.complete | m.skipped) & ~progress.reported;
for p = find(finished)
  r = m.results(p);
  if m.skipped(p)
    fprintf('  Eb/N0 %6.2f dB: skipped (an earlier point has FER below %g)\n', r.ebno_db, plan.min_fer);
  else
    fprintf('  Eb/N0 %6.2f dB: %s, stopped by %s, done in %.1f s\n', r.ebno_db, summary(r), ...
            stop_text(r.stopped_by, plan), r.seconds);
  end
end
progress.reported = progress.reported | finished;
if ~isempty(m.next) && toc(progress.last) >= 3
  r = m.results(m.next(1));
  if r.words == 0
    fprintf('  Eb/N0 %6.2f dB: starting\n', r.ebno_db);
    progress.last = tic;
    return;
  end
  left = plan.max_words - r.words;
  if r.frame_errors > 0
    left = min(left, (plan.frame_errors - r.frame_errors) * r.words / r.frame_errors);
  end
  fprintf('  Eb/N0 %6.2f dB: %s, ETA %s\n', r.ebno_db, summary(r), duration(left / r.words_per_s));
  progress.last = tic;
end
end

function s = stop_text(why, plan)
% Why a point stopped, with the limit it met.
switch why
  case 'frame_errors'
    s = sprintf('%d frame errors', plan.frame_errors);
  case 'max_words'
    s = sprintf('max_words (%d)', plan.max_words);
  otherwise
    s = why;
end
end

function s = summary(r)
% Counts and rates of a point in one phrase.
s = sprintf('%d words, %d frame errors, BER %.3e, FER %.3e, %.3g it., %.0f words/s', r.words, r.frame_errors, ...
            r.ber, r.fer, r.mean_iterations, r.words_per_s);
end

function s = duration(seconds)
% A time span in the largest fitting unit.
if ~isfinite(seconds)
  s = '?';
elseif seconds < 120
  s = sprintf('%.0f s', seconds);
elseif seconds < 7200
  s = sprintf('%.0f min', seconds / 60);
else
  s = sprintf('%.1f h', seconds / 3600);
end
end
