% The sweep's decoder options: the counts are those of VELTRIN_BATCH with the
% same options, the results, the saved state and the label record the
% decoder, a resume with another decoder is refused naming both, and bad
% values raise VELTRIN_BATCH's errors under veltrin_ber.

%!shared H, sweep
%! H = ldpc_regular (96, 3, 6, 2);
%! sweep = {[1 2.5], 'rate', 0.5, 'max_words', 64, 'block_size', 32, 'frame_errors', Inf, 'progress', false};

%!test
%! % Each decoder's counts: the block's words decoded by VELTRIN_BATCH with the options.
%! if exist ('veltrin_batch') ~= 3 || exist ('veltrin_awgn') ~= 3
%!   printf ('skipped: the modules are not built\n');
%!   return;
%! end
%! decoders = {{'rule', 'normalized-min-sum', 'scale', 0.625, 'schedule', 'layered'}, ...
%!             {'rule', 'offset-min-sum', 'offset', 0.25, 'early_stop', false}, {}};
%! for d = 1:numel (decoders)
%!   r = veltrin_ber (H, sweep{:}, decoders{d}{:});
%!   llr = veltrin_awgn (96, 0, 64, 2.5, 0.5, 1);
%!   [bits, it] = veltrin_batch (veltrin_code (H), llr, 50, decoders{d}{:});
%!   assert ([r(2).words, r(2).bit_errors, r(2).frame_errors], [64, sum(bits(:)), sum(any(bits, 1))]);
%!   assert (r(2).mean_iterations, mean (it));
%! end
%! assert (r(1).decoder, struct ('rule', 'sum-product', 'scale', 0.75, 'offset', 0.5, 'schedule', 'flooding', ...
%!                               'early_stop', true));

%!test
%! % The code's default rule, overridden by the option; the label names rule and schedule.
%! if exist ('veltrin_batch') ~= 3 || exist ('veltrin_awgn') ~= 3
%!   printf ('skipped: the modules are not built\n');
%!   return;
%! end
%! c = veltrin_code (H, 'rule', 'normalized-min-sum', 'scale', 0.5, 'name', 'tiny');
%! a = veltrin_ber (c, sweep{:});
%! b = veltrin_ber (veltrin_code (H, 'name', 'tiny'), sweep{:}, 'rule', 'normalized-min-sum', 'scale', 0.5);
%! assert (rmfield (a, {'seconds', 'words_per_s'}), rmfield (b, {'seconds', 'words_per_s'}));
%! assert (a(1).decoder.rule, 'normalized-min-sum');
%! o = veltrin_ber (c, sweep{:}, 'rule', 'min-sum');
%! assert (o(1).decoder.rule, 'min-sum');
%! png = [tempname() '.png'];
%! veltrin_ber (c, sweep{:}, 'schedule', 'layered', 'plot', png);
%! assert (exist (png, 'file') == 2);
%! delete (png);
%! plan_label = evalc ('veltrin_ber (c, sweep{1}, ''rate'', 0.5, ''max_words'', 8, ''schedule'', ''layered'')');
%! assert (! isempty (strfind (plan_label, 'tiny, normalized min-sum 0.5, layered')));

%!test
%! % The state records the decoder; a resume with another one is refused, naming both.
%! if exist ('veltrin_batch') ~= 3 || exist ('veltrin_awgn') ~= 3
%!   printf ('skipped: the modules are not built\n');
%!   return;
%! end
%! file = [tempname() '.mat'];
%! cleanup = onCleanup (@() delete (file));
%! veltrin_ber (H, sweep{:}, 'save', file, 'rule', 'min-sum');
%! saved = load (file);
%! assert (saved.state.plan.decoder.rule, 'min-sum');
%! try
%!   veltrin_ber (H, sweep{:}, 'save', file, 'resume', true, 'schedule', 'layered', 'rule', 'min-sum');
%!   error ('not refused');
%! catch err
%!   assert (err.identifier, 'veltrin_ber:resumeMismatch');
%!   assert (! isempty (strfind (err.message, 'rule min-sum, schedule flooding, early stop on')));
%!   assert (! isempty (strfind (err.message, 'rule min-sum, schedule layered, early stop on')));
%! end
%! r = veltrin_ber (H, sweep{:}, 'save', file, 'resume', true, 'rule', 'min-sum');
%! assert ([r.words], [64 64]);

%!error <rule> veltrin_ber (H, 1, 'rule', 'minsum')
%!error id=veltrin_ber:unknownRule veltrin_ber (H, 1, 'rule', 'minsum')
%!error id=veltrin_ber:badScale veltrin_ber (H, 1, 'rule', 'normalized-min-sum', 'scale', 2)
%!error id=veltrin_ber:badOffset veltrin_ber (H, 1, 'rule', 'offset-min-sum', 'offset', NaN)
%!error id=veltrin_ber:unknownSchedule veltrin_ber (H, 1, 'schedule', 'row')
%!error id=veltrin_ber:badEarlyStop veltrin_ber (H, 1, 'early_stop', 'no')
%!error id=veltrin_ber:optionNotApplicable veltrin_ber (H, 1, 'offset', 1)
%!error id=veltrin_ber:endlessRun veltrin_ber (H, 1, 'early_stop', false, 'max_iterations', Inf)
