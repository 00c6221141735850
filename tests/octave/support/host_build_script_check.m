function host_build_script_check(out_dir)
% HOST_BUILD_SCRIPT_CHECK  Builds the modules with build_modules and decodes with them.
%   HOST_BUILD_SCRIPT_CHECK(OUT_DIR) runs build_modules(OUT_DIR), checks that
%   both modules and their help files are there and that calls resolve to
%   them, and decodes a small word with each; raises an error otherwise.
  build_modules(out_dir);
  for name = {'veltrin_new', 'veltrin'}
    for ext = {mexext(), 'm'}
      if ~exist(fullfile(out_dir, [name{1} '.' ext{1}]), 'file')
        error('host_build_script_check:missing', '%s.%s was not built', name{1}, ext{1});
      end
    end
  end
  addpath(out_dir);
  if ~strcmp(fileparts(which('veltrin_new')), out_dir) || ~strcmp(fileparts(which('veltrin')), out_dir)
    error('host_build_script_check:path', 'calls do not resolve to the modules just built');
  end
  H = [1 1 1 0 0 0; 0 0 1 1 1 0; 1 0 0 0 1 1; 0 1 0 1 0 1];
  llr = [-2.1 -1.7 0.4 -2.5 -1.2 -0.9];
  [~, lists] = veltrin_lists(H);
  [bits_new, it_new] = veltrin_new(50, llr, lists{:});
  [bits_dense, it_dense] = veltrin(0, H, 50, repmat(llr, 4, 1), llr);
  if ~isequal(bits_new, bits_dense, zeros(1, 6)) || it_new < 1 || it_dense < 1
    error('host_build_script_check:decode', 'the modules built by build_modules do not decode the word');
  end
  printf('host_build_script_check: both modules built and decode\n');
end
