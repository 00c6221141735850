function ber_plot(curves, target)
%BER_PLOT BER and FER curves with their 95 % intervals, one colour and marker per curve.
%   BER_PLOT(CURVES, TARGET), CURVES a struct array with fields label and
%   results (as VELTRIN_BER returns them), draws BER (solid line, filled
%   markers) and FER (dashed line, open markers) against Eb/N0 on a log axis
%   with interval bars, one colour and one marker shape per curve, so that
%   curves that coincide (two decoders with the same counts) stay visible.
%   A point without errors has no place on a log axis; it is drawn as its
%   upper bound, a downward triangle at the top of its interval. The legend
%   sits outside the axes. TARGET true shows the figure; a file name writes
%   a PNG there instead.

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
fig = figure('visible', pick(to_file, 'off', 'on'), 'paperunits', 'inches', 'paperposition', [0 0 11 6]);
colours = lines(max(numel(curves), 1));
% Large to small, so that a later marker sits inside an earlier one.
shapes = {'o', 'x', 's', '+', 'd', '*'};
sizes = [10 9 8 8 7 7];
handles = [];
labels = {};
for c = 1:numel(curves)
  r = curves(c).results([curves(c).results.words] > 0);
  colour = colours(c, :);
  look = struct('colour', colour, 'shape', shapes{mod(c - 1, 6) + 1}, 'size', sizes(mod(c - 1, 6) + 1), ...
                'line', '-', 'fill', colour);
  [h, l] = draw(r, 'ber', look, ['BER ' curves(c).label]);
  handles = [handles, h]; %#ok<AGROW>
  labels = [labels, l]; %#ok<AGROW>
  look.line = '--';
  look.fill = 'none';
  [h, l] = draw(r, 'fer', look, ['FER ' curves(c).label]);
  handles = [handles, h]; %#ok<AGROW>
  labels = [labels, l]; %#ok<AGROW>
end
set(gca, 'yscale', 'log');
points = [];
for c = 1:numel(curves)
  points = [points, curves(c).results.ebno_db]; %#ok<AGROW>
end
if ~isempty(points)
  % A margin, so that the markers at the ends are not cut by the axes.
  margin = max(0.05 * (max(points) - min(points)), 0.1);
  xlim([min(points) - margin, max(points) + margin]);
end
hold off;
grid on;
xlabel('E_b/N_0 (dB)');
ylabel('error rate');
title('BPSK/AWGN. Bars: 95 % intervals; \nabla: upper bound of a point without errors', 'fontsize', 9);
if ~isempty(handles)
  legend(handles, labels, 'location', 'eastoutside', 'interpreter', 'none', 'fontsize', 8);
end
if to_file
  print(fig, device, '-r100', target);
  close(fig);
end
end

function [handles, labels] = draw(r, rate, look, label)
% One rate of one curve: the line through the points with errors, their
% interval bars, and the upper bounds of the points without errors.
colour = look.colour;
x = [r.ebno_db];
y = [r.(rate)];
interval = reshape([r.([rate '_interval'])], 2, []);
seen = y > 0;
line = semilogy(x(seen), y(seen), [look.line look.shape], 'color', colour, 'linewidth', 1.5, ...
                'markersize', look.size, 'markerfacecolor', look.fill);
hold on;
for k = find(seen)
  semilogy([x(k) x(k)], interval(:, k)', '-', 'color', colour, 'linewidth', 1);
end
bound = semilogy(x(~seen), interval(2, ~seen), 'v', 'color', colour, 'markersize', 8, 'linewidth', 1.5);
% The legend names the curve by its line, or by its bounds when no point has errors.
handles = line;
if ~any(seen)
  handles = bound;
end
labels = {label};
if isempty(x)
  handles = [];
  labels = {};
end
end
