% Tests of the module veltrin_kernels loaded by the host: the struct it
% returns, the forced scalar path of a session started with
% VELTRIN_KERNELS=scalar, the decoders' identical outputs on both paths, its
% errors, and the help file that stands in when the module is missing.

%!function yes = have_kernels()
%! yes = exist('veltrin_kernels') == 3; %#ok<EXIST>
%!endfunction

%!function out = child_session(env, code)
%! % Runs CODE in a new Octave session with ENV prepended and this session's
%! % path; returns what it saved in the variable out of a scratch file.
%! scratch = [tempname() '.mat'];
%! dirs = strsplit(path(), pathsep());
%! script = sprintf('addpath(%s); %s save(''-binary'', ''%s'', ''out'');', ...
%!                  strjoin(cellfun(@(d) ['''' d ''''], dirs, 'UniformOutput', false), ','), code, scratch);
%! octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
%! [status, text] = system(sprintf('%s %s --no-gui --norc --eval "%s" 2>&1', env, octave, script));
%! assert(status, 0, text);
%! loaded = load(scratch);
%! delete(scratch);
%! out = loaded.out;
%!endfunction

%!testif ; have_kernels()
%! % One struct with the path and its reason; the vector path names the
%! % verified build and the passed self-check.
%! k = veltrin_kernels();
%! assert(isstruct(k) && isscalar(k));
%! assert(fieldnames(k), {'path'; 'reason'; 'parts'});
%! assert(isstruct(k.parts) && isequal(size(k.parts), [4 1]));
%! assert({k.parts.name}, {'math', 'lanes', 'channel', 'matrix'});
%! assert(k.parts(1).path, k.path);
%! assert(k.parts(2).path, k.parts(3).path);
%! assert(k.parts(2).path, k.parts(4).path);
%! assert(all(ismember({k.parts.path}, {'avx2', 'scalar'})));
%! assert(any(strcmp(k.path, {'avx2', 'scalar'})), k.path);
%! assert(ischar(k.reason) && ~isempty(k.reason));
%! if strcmp(k.path, 'avx2')
%!   assert(~isempty(strfind(k.reason, 'self-check passed')), k.reason);
%! end
%! assert(isequal(veltrin_kernels(), k));

%!testif ; have_kernels()
%! % A session started with VELTRIN_KERNELS=scalar takes the scalar path and
%! % says why; the decoders give it the same bits and iteration counts as
%! % this session (the vector path where this machine allows it).
%! H = [1 1 1 0 0 0; 0 0 1 1 1 0; 1 0 0 0 1 1; 0 1 0 1 0 1];
%! [~, args] = veltrin_lists(H);
%! llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9; 0.3 -0.2 0.1 -1.9 2.2 -0.05; ...
%!        -0.7 0.6 -0.4 0.35 -0.15 0.9; 12 -30 0.001 -0.002 7 -7];
%! code = ['out = struct(); out.k = veltrin_kernels(); ', ...
%!         'H = [1 1 1 0 0 0; 0 0 1 1 1 0; 1 0 0 0 1 1; 0 1 0 1 0 1]; [~, args] = veltrin_lists(H); ', ...
%!         'llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9; 0.3 -0.2 0.1 -1.9 2.2 -0.05; ', ...
%!         '-0.7 0.6 -0.4 0.35 -0.15 0.9; 12 -30 0.001 -0.002 7 -7]; ', ...
%!         'for w = 1:rows(llr), [out.bits{w}, out.it{w}] = veltrin_new(7, llr(w, :), args{:}); ', ...
%!         '[out.dbits{w}, out.dit{w}] = veltrin(0, H, 7, repmat(llr(w, :), 4, 1), llr(w, :)); end;'];
%! other = child_session('VELTRIN_KERNELS=scalar', code);
%! assert(other.k.path, 'scalar');
%! assert(other.k.reason, 'VELTRIN_KERNELS=scalar in the environment');
%! % Every part honours the setting, the channel, the batch's lanes and the
%! % matrix scan too.
%! assert({other.k.parts.path}, {'scalar', 'scalar', 'scalar', 'scalar'});
%! assert(all(strcmp({other.k.parts.reason}, 'VELTRIN_KERNELS=scalar in the environment')));
%! for w = 1:rows(llr)
%!   [bits, it] = veltrin_new(7, llr(w, :), args{:});
%!   [dbits, dit] = veltrin(0, H, 7, repmat(llr(w, :), 4, 1), llr(w, :));
%!   assert(isequal(bits, other.bits{w}) && isequal(it, other.it{w}), 'veltrin_new, word %d', w);
%!   assert(isequal(dbits, other.dbits{w}) && isequal(dit, other.dit{w}), 'veltrin, word %d', w);
%! end

%!testif ; have_kernels()
%! % More than one output is an error; inputs are accepted and never read.
%! try
%!   [a, b] = veltrin_kernels();
%!   error('no error for two outputs');
%! catch err
%!   assert(err.identifier, 'veltrin_kernels:tooManyOutputs');
%!   assert(~isempty(strfind(err.message, 'veltrin_kernels()')), err.message);
%! end
%! assert(isequal(veltrin_kernels(1, 'x'), veltrin_kernels()));

%!test
%! % The help file, run in place of the module, raises notBuilt with how to build.
%! here = fileparts(which('gf2_encoder'));
%! text = help(fullfile(here, 'help', 'veltrin_kernels.m'));
%! assert(~isempty(strfind(text, 'VELTRIN_KERNELS')));
%! expect_not_built({'veltrin_kernels'}, {});
