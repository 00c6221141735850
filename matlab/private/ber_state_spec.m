function spec = ber_state_spec(plan)
%BER_STATE_SPEC What a local sweep's state file records of its plan: what the counts depend on.
%   SPEC = BER_STATE_SPEC(PLAN) is PLAN without its code and label, with
%   the code's digest (BER_CODE_DIGEST) in field code_digest instead: a
%   large code would make every save slow, and the label does not change a
%   count.

spec = rmfield(plan, {'code', 'label', 'code_name'});
spec.code_digest = ber_code_digest(plan.code);
end
