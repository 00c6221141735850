function post_install(desc)
%POST_INSTALL Moves each module's help file next to the installed module.
%   Run by the package installer once the files are in place. The installer
%   puts the modules in the architecture folder and the .m files in the
%   package folder; help finds a module's text only in a .m file beside it.
%   Every module built from the package's manifest has its help file.

built = glob(fullfile(desc.archprefix, '*', '*.mex'));
if isempty(built)
  error('post_install:module', 'post_install: no module was built under %s', desc.archprefix);
end
for k = 1:numel(built)
  [folder, name] = fileparts(built{k});
  help_file = fullfile(desc.dir, [name '.m']);
  if exist(help_file, 'file') ~= 2
    error('post_install:help', 'post_install: module %s has no help file %s', name, help_file);
  end
  [ok, msg] = movefile(help_file, folder);
  if ~ok
    error('post_install:help', 'post_install: cannot move the help file of %s: %s', name, msg);
  end
end
end
