function ber_plot(curves, target, code_name)
%BER_PLOT BER and FER curves with their 95 % intervals, one colour and marker per curve.
%   BER_PLOT(CURVES, TARGET, CODE_NAME), CURVES a struct array with fields
%   label and results (as VELTRIN_BER returns them), draws BER (solid line,
%   filled markers) and FER (dashed line, open markers) against Eb/N0 on a
%   log axis with interval bars, one colour and one marker shape per curve,
%   so that curves that coincide (two decoders with the same counts) stay
%   visible. The markers are small enough that the bars show beside them.
%   A point without errors has no place on a log axis; it is drawn as its
%   upper bound, a downward triangle at the top of its interval. The title
%   names the code (CODE_NAME: text, or a cell of texts for several). The
%   legend goes into the first corner of the axes (lower left, upper right,
%   lower right, upper left) where it covers no line, bar or marker, else
%   below the axes. TARGET true shows the figure; a file name writes a PNG
%   there instead.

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
fig = figure('visible', pick(to_file, 'off', 'on'), 'paperunits', 'inches', 'paperposition', [0 0 9 6]);
colours = lines(max(numel(curves), 1));
% Large to small, so that a later marker sits inside an earlier one.
shapes = {'o', 'x', 's', '+', 'd', '*'};
sizes = [4 4 3.5 3.5 3 3];
handles = [];
labels = {};
drawn = zeros(0, 2);   % every drawn point, to find a free corner for the legend
for c = 1:numel(curves)
  r = curves(c).results([curves(c).results.words] > 0);
  colour = colours(c, :);
  look = struct('colour', colour, 'shape', shapes{mod(c - 1, 6) + 1}, 'size', sizes(mod(c - 1, 6) + 1), ...
                'line', '-', 'fill', colour);
  [h, l, xy] = draw(r, 'ber', look, ['BER ' curves(c).label]);
  handles = [handles, h]; %#ok<AGROW>
  labels = [labels, l]; %#ok<AGROW>
  drawn = [drawn; xy]; %#ok<AGROW>
  look.line = '--';
  look.fill = 'none';
  [h, l, xy] = draw(r, 'fer', look, ['FER ' curves(c).label]);
  handles = [handles, h]; %#ok<AGROW>
  labels = [labels, l]; %#ok<AGROW>
  drawn = [drawn; xy]; %#ok<AGROW>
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
xlabel('E_b/N_0 (dB).   Bars: 95 % intervals; \nabla: upper bound of a point without errors');
ylabel('error rate');
if iscell(code_name)
  code_name = strjoin(unique(code_name, 'stable'), ', ');
end
% The name as it is written: no TeX subscripts from its underscores.
title([code_name ' over BPSK/AWGN'], 'fontsize', 10, 'interpreter', 'none');
if ~isempty(handles)
  where = legend_place(drawn, labels);
  legend(handles, labels, 'location', where, 'interpreter', 'none', 'fontsize', 8);
end
if to_file
  print(fig, device, '-r100', target);
  close(fig);
end
end

function [handles, labels, xy] = draw(r, rate, look, label)
% One rate of one curve: the line through the points with errors, their
% interval bars, and the upper bounds of the points without errors. XY
% holds points along everything drawn, in data units.
colour = look.colour;
x = [r.ebno_db];
y = [r.(rate)];
interval = reshape([r.([rate '_interval'])], 2, []);
seen = y > 0;
line = semilogy(x(seen), y(seen), [look.line look.shape], 'color', colour, 'linewidth', 1.2, ...
                'markersize', look.size, 'markerfacecolor', look.fill);
hold on;
xy = [x(:), y(:)];
xy = xy(seen, :);
for k = find(seen)
  semilogy([x(k) x(k)], interval(:, k)', '-', 'color', colour, 'linewidth', 1.5);
  xy = [xy; [x(k) x(k)]', interval(:, k)]; %#ok<AGROW>
end
% Points along the line between markers, evenly on the log axis.
xs = x(seen);
ys = log10(y(seen));
for k = 1:numel(xs) - 1
  t = linspace(0, 1, 30)';
  xy = [xy; xs(k) + t * (xs(k + 1) - xs(k)), 10 .^ (ys(k) + t * (ys(k + 1) - ys(k)))]; %#ok<AGROW>
end
bound = semilogy(x(~seen), interval(2, ~seen), 'v', 'color', colour, 'markersize', 4, 'linewidth', 1.2);
xy = [xy; x(~seen)', interval(2, ~seen)'];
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

function where = legend_place(xy, labels)
% The first corner of the axes where a legend of LABELS covers none of the
% points XY (data units), else 'southoutside'. The legend's size is
% estimated from its text at 8 points in the 9 x 6 inch figure.
xl = xlim();
yl = log10(ylim());
u = (xy(:, 1) - xl(1)) / (xl(2) - xl(1));
v = (log10(xy(:, 2)) - yl(1)) / (yl(2) - yl(1));
width = (0.45 + 0.065 * max(cellfun(@numel, labels))) / (0.775 * 9);
height = (0.1 + 0.17 * numel(labels)) / (0.815 * 6);
% Each corner's box, with some room around it for the markers' size.
corners = {'southwest', [0, 0]; 'northeast', [1 - width, 1 - height]; 'southeast', [1 - width, 0]; ...
           'northwest', [0, 1 - height]};
room = 0.03;
for k = 1:size(corners, 1)
  low = corners{k, 2} - room;
  if ~any(u >= low(1) & u <= low(1) + width + 2 * room & v >= low(2) & v <= low(2) + height + 2 * room)
    where = corners{k, 1};
    return;
  end
end
where = 'southoutside';
end
