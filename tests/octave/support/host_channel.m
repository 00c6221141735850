function llr = host_channel(codeword, ebn0_db, rate)
% HOST_CHANNEL  LLRs of a codeword sent as BPSK over an AWGN channel.
%   LLR = HOST_CHANNEL(CODEWORD, EBN0_DB, RATE) sends bit b as 2b - 1, adds
%   Gaussian noise (current state of randn) of the deviation that gives
%   Eb/N0 = EBN0_DB at code rate RATE, and returns 2y / sigma^2, which is
%   positive when bit value 1 is the more likely.
  sigma = sqrt(1 / (2 * rate * 10^(ebn0_db / 10)));
  y = (2 * codeword - 1) + sigma * randn(size(codeword));
  llr = 2 * y / sigma^2;
end
