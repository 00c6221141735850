% The toolbox listing matlab/Contents.m names every function a user can call
% (the helpers in matlab/ and the modules, whose help files are in
% matlab/help/) exactly once, and nothing else; the Octave package's INDEX
% is made from it.

%!test
%! root = fileparts (fileparts (fileparts (which ("run_tests"))));
%! text = fileread (fullfile (root, "matlab", "Contents.m"));
%! listed = regexp (text, '(?m)^%   ([a-z][a-z0-9_]*) +- \S', "tokens");
%! listed = cellfun (@(t) t{1}, listed, "UniformOutput", false);
%! files = [dir(fullfile (root, "matlab", "*.m")); dir(fullfile (root, "matlab", "help", "*.m"))];
%! present = regexprep ({files.name}, '\.m$', "");
%! present(strcmp (present, "Contents")) = [];
%! assert (numel (unique (listed)), numel (listed));
%! missing = setdiff (present, listed);
%! absent = setdiff (listed, present);
%! assert (isempty (missing) && isempty (absent), "not listed: %s; listed but absent: %s",
%!         strjoin (missing, " "), strjoin (absent, " "));
