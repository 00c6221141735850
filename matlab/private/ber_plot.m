function ber_plot(curves, target)
%BER_PLOT BER and FER curves with their 95 % intervals, one colour per curve.
%   BER_PLOT(CURVES, TARGET), CURVES a struct array with fields label and
%   results (as VELTRIN_BER returns them), draws BER (solid, circles) and
%   FER (dashed, squares) against Eb/N0 on a log axis with interval bars, one
%   colour per curve. A point without errors has no place on a log axis; it
%   is drawn as its upper bound, a downward triangle at the top of its
%   interval. The legend sits outside the axes. TARGET true shows the
%   figure; a file name writes a PNG there instead.

to_file = ischar(target);
is_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
device = '-dpng';
if is_octave && to_file
  warning('off', 'Octave:gnuplot-graphics');
  warning('off', 'print:nogs');
  if strcmp(graphics_toolkit(), 'gnuplot')
    device = '-dpngcairo';   % gnuplot's own PNG terminal: no Ghostscript needed
  end
end
fig = figure('visible', pick(to_file, 'off', 'on'), 'paperunits', 'inches', 'paperposition', [0 0 10 5.5]);
colours = lines(max(numel(curves), 1));
handles = [];
labels = {};
for c = 1:numel(curves)
  r = curves(c).results([curves(c).results.words] > 0);
  colour = colours(c, :);
  [h, l] = draw(r, 'ber', '-o', colour, ['BER ' curves(c).label]);
  handles = [handles, h]; %#ok<AGROW>
  labels = [labels, l]; %#ok<AGROW>
  [h, l] = draw(r, 'fer', '--s', colour, ['FER ' curves(c).label]);
  handles = [handles, h]; %#ok<AGROW>
  labels = [labels, l]; %#ok<AGROW>
end
set(gca, 'yscale', 'log');
hold off;
grid on;
xlabel('E_b/N_0 (dB)');
ylabel('error rate');
title('Sum-product decoding, BPSK over AWGN (bars: 95 % intervals; \nabla: upper bound of a point without errors)');
if ~isempty(handles)
  legend(handles, labels, 'location', 'eastoutside', 'interpreter', 'none');
end
if to_file
  print(fig, device, '-r100', target);
  close(fig);
end
end

function [handles, labels] = draw(r, rate, style, colour, label)
% One rate of one curve: the line through the points with errors, their
% interval bars, and the upper bounds of the points without errors.
x = [r.ebno_db];
y = [r.(rate)];
interval = reshape([r.([rate '_interval'])], 2, []);
seen = y > 0;
handles = [];
labels = {};
h = semilogy(x(seen), y(seen), style, 'color', colour, 'linewidth', 1.5, 'markersize', 7, ...
             'markerfacecolor', colour);
hold on;
if any(seen)
  handles = h;
  labels = {label};
end
for k = find(seen)
  semilogy([x(k) x(k)], interval(:, k)', '-', 'color', colour, 'linewidth', 1);
end
if any(~seen)
  h = semilogy(x(~seen), interval(2, ~seen), 'v', 'color', colour, 'markersize', 8, 'linewidth', 1.5);
  handles = [handles, h];
  labels = [labels, {[label ', no errors: upper bound']}];
end
end
