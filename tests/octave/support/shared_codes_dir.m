function [d, looked] = shared_codes_dir()
%SHARED_CODES_DIR Folder of the standard alist codes used by the tests, or '' when absent.
%   [D, LOOKED] = SHARED_CODES_DIR() looks when called, in this order:
%   $VELTRIN_CODES_DIR; the build's setting $VELTRIN_CONFIGURED_CODES_DIR
%   (CTest passes the CMake cache variable VELTRIN_CODES_DIR); the folder
%   shared/codes beside the project folder. The first variable that is set
%   decides, even when its folder is missing, so that a wrong setting shows
%   rather than being passed over. D is '' when that folder does not exist;
%   LOOKED is the folder tried, for "not found" messages.

project = fileparts(fileparts(fileparts(fileparts(mfilename('fullpath')))));
d = getenv('VELTRIN_CODES_DIR');
if isempty(d)
  d = getenv('VELTRIN_CONFIGURED_CODES_DIR');
end
if isempty(d)
  d = fullfile(fileparts(project), 'shared', 'codes');
end
looked = d;
if exist(d, 'dir') ~= 7
  d = '';
end
end
