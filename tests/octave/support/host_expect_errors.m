function host_expect_errors(module, cases)
% HOST_EXPECT_ERRORS  Runs a table of calls that must each raise a given error.
%   HOST_EXPECT_ERRORS(MODULE, CASES) calls the function handle MODULE once per
%   row of the cell array CASES = {inputs, n_outputs, identifier, text; ...}
%   with INPUTS{:} and N_OUTPUTS outputs, and fails unless the call raises an
%   error with exactly IDENTIFIER whose message contains TEXT.
  for k = 1:size(cases, 1)
    [inputs, n_outputs, identifier, text] = cases{k, :};
    raised = false;
    try
      if n_outputs == 0
        module(inputs{:});
      else
        out = cell(1, n_outputs);
        [out{:}] = module(inputs{:});
      end
    catch err
      raised = true;
    end
    if ~raised
      error('host_expect_errors:noError', 'case %d (%s): the call raised no error', k, identifier);
    end
    if ~strcmp(err.identifier, identifier)
      error('host_expect_errors:wrongIdentifier', 'case %d: expected %s, got %s: %s', k, identifier, ...
            err.identifier, err.message);
    end
    if isempty(strfind(err.message, text))
      error('host_expect_errors:wrongMessage', 'case %d (%s): message "%s" lacks "%s"', k, identifier, ...
            err.message, text);
    end
  end
end
