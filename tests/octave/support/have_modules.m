function yes = have_modules()
%HAVE_MODULES True when both decoder modules are built and first on the path.
yes = exist('veltrin_new') == 3 && exist('veltrin') == 3; %#ok<EXIST>
end
