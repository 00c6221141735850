% Tests of veltrin_demo: a tiny sweep runs end to end through veltrin_ber and
% writes its plot; the matrix form runs only for codes of at most 1e6 cells;
% the 1008-bit code also gets normalized min-sum and layered sum-product;
% without the standard code's file the built-in code runs; bad options and a
% missing module folder are refused.

%!function yes = have_sweep_modules()
%!  yes = exist('veltrin_batch') == 3 && exist('veltrin_awgn') == 3 && exist('veltrin_code') >= 2;
%!endfunction

%!testif ; have_sweep_modules()
%! png = [tempname() '.png'];
%! r = veltrin_demo('tiny', true, 'png', png, 'codes_dir', '');
%! assert(exist(png, 'file') == 2);
%! info = dir(png);
%! delete(png);
%! assert(info.bytes > 1000);
%! assert({r.decoder}, {'veltrin_new', 'veltrin'});
%! for k = 1:2
%!   p = r(k).points;
%!   assert([p.ebno_db], [1.5 3]);
%!   assert(all([p.words] >= 1 & [p.words] <= 6));
%!   assert([p.ber], [p.bit_errors] ./ ([p.words] * 200));
%!   assert(all([p.mean_iterations] >= 1 & [p.mean_iterations] <= 50));
%! end
%! % The same words reach both decoding rules.
%! assert(r(2).points(1).words, min(6, r(1).points(1).words));
%!testif ; have_sweep_modules() && ~isempty(shared_codes_dir())
%! % With the 1008-bit standard code, the table grows by its two forms and
%! % its two comparison decoders, drawn on the same words.
%! r = veltrin_demo('tiny', true, 'png', '', 'codes_dir', shared_codes_dir(), 'ebno', 3);
%! assert({r.code}, [repmat({'regular (3,6) N=200'}, 1, 2), repmat({'MACKAY_504_1008'}, 1, 4)]);
%! assert({r.decoder}, {'veltrin_new', 'veltrin', 'veltrin_new', 'veltrin', 'normalized-min-sum', ...
%!                      'layered sum-product'});
%! assert([r.n_bits], [200 200 1008 1008 1008 1008]);
%! assert(r(5).points.decoder.rule, 'normalized-min-sum');
%! assert(r(6).points.decoder.schedule, 'layered');
%!testif ; have_sweep_modules()
%! % A folder without the standard code's file: the built-in code instead.
%! empty = tempname();
%! mkdir(empty);
%! r = veltrin_demo('tiny', true, 'png', '', 'codes_dir', empty, 'ebno', 3);
%! rmdir(empty);
%! assert({r.code}, {'regular (3,6) N=200', 'regular (3,6) N=200', '802.11n N=648 R=1/2', '802.11n N=648 R=1/2'});
%! assert([r.n_bits; r.n_checks], [200 200 648 648; 100 100 324 324]);
%! assert([r(3:4).rate], [0.5 0.5]);
%!testif ; have_sweep_modules() && ~isempty(shared_codes_dir())
%! % A code of 2.1e9 cells gets the lists form only ('dense', 'auto').
%! r = veltrin_demo('tiny', true, 'png', '', 'codes_dir', shared_codes_dir(), 'ebno', 1, 'max_frames', 1, ...
%!                  'standard_code', 'DVB-S2_64800x32400.alist', 'codewords', 'zero');
%! assert({r.decoder}, {'veltrin_new', 'veltrin', 'veltrin_new'});
%! assert(r(3).n_bits, 64800);
%! assert(r(3).points.words, 1);
%!error id=veltrin_demo:badOption veltrin_demo('no_such_option', 1)
%!error id=veltrin_demo:badOption veltrin_demo('ebno')
%!error id=veltrin_demo:badOption veltrin_demo('max_frames', 0)
%!error id=veltrin_demo:badOption veltrin_demo('dense', 'maybe')
%!error id=veltrin_demo:modules veltrin_demo('module_dir', '/nonexistent/mex', 'tiny', true)
