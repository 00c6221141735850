function enc = ber_code_encoder(code)
%BER_CODE_ENCODER The encoder of GF2_ENCODER for a sweep's code, without its warning on the message's place.
%   ENC = BER_CODE_ENCODER(CODE) prepares GF2_ENCODER's encoder of the
%   parity-check matrix of CODE (a code struct of either form, see
%   BER_CODE_MATRIX). Its warning gf2_encoder:infoPositions (the message is
%   not in the first positions) says nothing new to a sweep: where the
%   encoder puts the message does not matter to the counts, and its
%   info_bits say where it is.
%
%   Example:
%      enc = ber_code_encoder(plan.code);
%
%   See also GF2_ENCODER, BER_CODE_MATRIX, BER_RATE_MATCHING, BER_CONTEXT.

quiet = warning('off', 'gf2_encoder:infoPositions');
enc = gf2_encoder(ber_code_matrix(code));
warning(quiet);
end
