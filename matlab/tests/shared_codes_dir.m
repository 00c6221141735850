function d = shared_codes_dir()
%SHARED_CODES_DIR Folder of the standard alist codes used by the tests, or '' when absent.
%   D = SHARED_CODES_DIR() is $VELTRIN_CODES_DIR when set, else the folder
%   shared/codes beside the project folder; '' when that folder does not exist.

d = getenv('VELTRIN_CODES_DIR');
if isempty(d)
  project = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  d = fullfile(fileparts(project), 'shared', 'codes');
end
if exist(d, 'dir') ~= 7
  d = '';
end
end
