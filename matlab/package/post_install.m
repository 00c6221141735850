function post_install(desc)
%POST_INSTALL Moves each module's help file next to the installed module.
%   Run by the package installer once the files are in place. The installer
%   puts the modules in the architecture folder and the .m files in the
%   package folder; help finds a module's text only in a .m file beside it.

for module = {'veltrin_new', 'veltrin'}
  built = glob(fullfile(desc.archprefix, '*', [module{1} '.mex']));
  if numel(built) ~= 1
    error('post_install:module', 'post_install: expected one %s.mex under %s, found %d', ...
          module{1}, desc.archprefix, numel(built));
  end
  [ok, msg] = movefile(fullfile(desc.dir, [module{1} '.m']), fileparts(built{1}));
  if ~ok
    error('post_install:help', 'post_install: cannot move the help file of %s: %s', module{1}, msg);
  end
end
end
