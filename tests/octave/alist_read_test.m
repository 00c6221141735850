% Tests of alist_read: a small hand-written code in its accepted spellings,
% every kind of malformed file, and the standard codes when their folder is
% present.

%!shared base, H_small
%! % Checks: {1 2 3}, {3 4 5}, {1 5 6}; bit lists padded with 0.
%! base = {'# small code, 6 bits and 3 checks', '6 3', '2 3', '2 1 2 1 2 1', '3 3 3', ...
%!         '1 3', '1 0', '1 2', '2 0', '2 3', '3 0', '1 2 3', '3 4 5', '1 5 6'};
%! H_small = sparse([1 1 1 0 0 0; 0 0 1 1 1 0; 1 0 0 0 1 1]);

%!function file = write_alist(lines, eol)
%! if nargin < 2
%!   eol = "\n";
%! end
%! file = [tempname() '.alist'];
%! fid = fopen(file, 'w');
%! fprintf(fid, '%s', strjoin(lines, eol), eol);
%! fclose(fid);
%!endfunction

%!function id = read_error(lines)
%! file = write_alist(lines);
%! id = '';
%! try
%!   alist_read(file);
%! catch err
%!   id = err.identifier;
%! end
%! delete(file);
%!endfunction

%!test
%! % Accepted spellings of the same code: padded or not, comments and blank
%! % lines anywhere, CRLF line ends, tabs, a list of weight 0 written as 0.
%! unpadded = base;
%! unpadded([7 9 11]) = {'1', '2', '3'};
%! spaced = [base(1:5), {'', '  # a comment between groups', ''}, base(6:end), {'', ''}];
%! tabbed = strrep(base, ' ', sprintf('\t'));
%! cases = {base, "\n", 'padded';  unpadded, "\n", 'unpadded';  spaced, "\n", 'comments, blanks';
%!          base, "\r\n", 'CRLF';  tabbed, "\n", 'tabs'};
%! for t = 1:rows(cases)
%!   file = write_alist(cases{t, 1}, cases{t, 2});
%!   [H, name] = alist_read(file);
%!   delete(file);
%!   [~, expected_name] = fileparts(file);   % the code's name: the file's, without folder and extension
%!   assert(name, expected_name);
%!   assert(issparse(H), cases{t, 3});
%!   assert(isequal(H, H_small), 'wrong matrix: %s', cases{t, 3});
%! end
%!test
%! % Zero weights: bit 4 in no check, written as a 0.
%! file = write_alist({'4 2', '1 2', '1 1 1 0', '2 1', '1', '1', '2', '0', '1 2', '3'});
%! H = alist_read(file);
%! delete(file);
%! assert(full(H), [1 1 0 0; 0 0 1 0]);
%!test
%! % No bits and no checks.
%! file = write_alist({'0 0', '0 0'});
%! H = alist_read(file);
%! delete(file);
%! assert(size(H), [0 0]);
%!test
%! % Malformed files: each edit of the base file and the error it must raise.
%! %  line  new text (or {} to delete the line)   identifier
%! cases = {
%!    2,  '6 3x',            'syntax'
%!    7,  '-1 0',            'syntax'
%!    7,  '1.0 0',           'syntax'
%!    14, {},                'truncated'
%!    2,  '6 3 1',           'layout'
%!    3,  '2',               'layout'
%!    4,  '2 1 2 1 2 1 3',   'layout'
%!    3,  '3 3',             'maxWeight'
%!    3,  '2 4',             'maxWeight'
%!    4,  '2 1 2 1 2 2',     'edgeCount'
%!    7,  '1 0 0',           'listLength'
%!    7,  '1 3',             'weight'
%!    6,  '1',               'weight'
%!    7,  '0 1',             'padding'
%!    7,  '4 0',             'indexRange'
%!    12, '1 2 7',           'indexRange'
%!    6,  '1 1',             'repeatedIndex'
%!    12, '1 2 2',           'repeatedIndex'
%!    7,  '2 0',             'listMismatch'
%!    12, '1 2 4',           'listMismatch'
%!    15, '1 2',             'layout'};
%! for t = 1:rows(cases)
%!   [line, text, reason] = cases{t, :};
%!   lines = base;
%!   if iscell(text)
%!     lines(line) = [];
%!   else
%!     lines{line} = text;
%!   end
%!   id = read_error(lines);
%!   assert(strcmp(id, ['alist_read:' reason]), 'case %d (line %d ''%s''): got ''%s''', ...
%!          t, line, strjoin(cellstr(text), ''), id);
%! end
%!test
%! % Files that end early, at every kind of place.
%! ends = {{}, {'6'}, {'6 3'}, {'6 3', '2 3'}, {'6 3', '2 3', '2 1 2'}, base(1:4), base(1:10)};
%! for t = 1:numel(ends)
%!   assert(strcmp(read_error(ends{t}), 'alist_read:truncated'), 'ending %d', t);
%! end
%!test
%! % Messages name the line and the bit or check.
%! lines = base;
%! lines{7} = '2 0';
%! file = write_alist(lines);
%! msg = '';
%! try
%!   alist_read(file);
%! catch err
%!   msg = err.message;
%! end
%! delete(file);
%! assert(~isempty(strfind(msg, 'line 12: check 1 lists bit 2, but line 7: bit 2 does not list check 1')), msg);
%!error id=alist_read:open alist_read('/nonexistent/none.alist')
%!error id=alist_read:usage alist_read(3)

%!testif ; ~isempty(shared_codes_dir())
%! % Every standard code reads as a line-by-line reader sees its bit lists,
%! % with the weights its lists give. The read time is printed.
%! d = shared_codes_dir();
%! files = dir(fullfile(d, '*.alist'));
%! assert(numel(files) > 0);
%! for k = 1:numel(files)
%!   file = fullfile(d, files(k).name);
%!   t0 = tic;
%!   H = alist_read(file);
%!   seconds = toc(t0);
%!   assert(isequal(H, alist_reference(file)), files(k).name);
%!   assert(all(nonzeros(H) == 1));
%!   printf('      %-34s %6d x %6d, %7d edges, read in %.2f s\n', files(k).name, rows(H), columns(H), ...
%!          nnz(H), seconds);
%! end
