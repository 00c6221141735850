% Tests of veltrin_demo: a tiny sweep runs end to end and writes its plot;
% bad options and a missing module folder are refused.

%!testif ; have_modules()
%! png = [tempname() '.png'];
%! r = veltrin_demo('tiny', true, 'png', png, 'codes_dir', '');
%! assert(exist(png, 'file') == 2);
%! info = dir(png);
%! delete(png);
%! assert(info.bytes > 1000);
%! assert({r.decoder}, {'veltrin_new', 'veltrin'});
%! for k = 1:2
%!   assert(r(k).ebno, [1.5 3]);
%!   assert(all(r(k).frames >= 1 & r(k).frames <= 6));
%!   assert(r(k).ber, r(k).bit_errors ./ (r(k).frames * 200));
%!   assert(all(r(k).fer >= 0 & r(k).fer <= 1));
%!   assert(all(r(k).mean_iterations >= 1 & r(k).mean_iterations <= 50));
%! end
%! assert(r(2).frames, r(1).frames);          % both decoders see the same frames
%! assert(all(r(2).agree <= r(2).frames));
%!testif ; have_modules() && ~isempty(shared_codes_dir())
%! % With the standard code, the table grows by its two decoders.
%! r = veltrin_demo('tiny', true, 'png', '', 'codes_dir', shared_codes_dir(), 'ebno', 3);
%! assert({r.code}, {'regular (3,6) N=200', 'regular (3,6) N=200', 'MACKAY_504_1008', 'MACKAY_504_1008'});
%! assert([r.n_bits], [200 200 1008 1008]);
%!error id=veltrin_demo:option veltrin_demo('no_such_option', 1)
%!error id=veltrin_demo:option veltrin_demo('ebno')
%!error id=veltrin_demo:option veltrin_demo('max_frames', 0)
%!error id=veltrin_demo:option veltrin_demo('dense', 'maybe')
%!error id=veltrin_demo:modules veltrin_demo('module_dir', '/nonexistent/mex', 'tiny', true)
