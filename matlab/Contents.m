% veltrin: exact sum-product LDPC decoders for MATLAB and GNU Octave
% Version 0.1.0
%
% Decoders (compiled modules)
%   veltrin_new          - Decode one word; the code as padded 0-based index lists.
%   veltrin              - Decode one word; the code as a dense parity-check matrix.
%   veltrin_batch        - Decode many words of one code at once, over the cores.
%
% Channel (compiled module)
%   veltrin_awgn         - Channel LLRs of BPSK words over AWGN, reproducible word by word.
%
% Encoding (compiled module)
%   veltrin_encode       - Codewords of many words per call, of given or reproducible random messages.
%
% Math kernels and vector loops (compiled module)
%   veltrin_kernels      - Which math kernels and vector loops the modules use in this session, and why.
%
% Decoder inputs
%   veltrin_code         - The lists or matrix form of a parity-check matrix, for veltrin_batch.
%   veltrin_lists        - Padded check and bit lists of a parity-check matrix.
%   veltrin_dense_inputs - Full parity-check matrix and starting messages.
%
% Codes
%   alist_read           - Read a parity-check matrix from an alist file.
%   alist_write          - Write a parity-check matrix as an alist file.
%   ldpc_regular         - Random (dv, dc)-regular parity-check matrix.
%   ldpc_lift            - Quasi-cyclic parity-check matrix from a base matrix and a lifting size.
%   ldpc_standard        - Standard codes: IEEE 802.11n, 802.16e, DVB-S2, 5G NR.
%   gf2_rank             - Rank of a binary matrix over GF(2).
%   gf2_encoder          - Systematic encoder over GF(2) for any parity-check matrix.
%   gf2_encode           - Codewords from messages, with an encoder from gf2_encoder.
%
% Random numbers
%   veltrin_rand         - Reproducible uniform random numbers.
%   veltrin_randn        - Reproducible standard normal random numbers.
%
% Error rates
%   veltrin_ber          - Bit and frame error rates over BPSK/AWGN, local or on Slurm.
%   veltrin_ber_collect  - Merge, check and resubmit the blocks of a Slurm sweep; read a local state file.
%   veltrin_demo         - Error rates of both decoders with a plot.
%
% Building
%   build_modules        - Build the compiled modules from the sources with mex.
%
% The compiled modules are built by build_modules, by CMake (cmake -S . -B build
% && cmake --build build) or when the Octave package is installed. The LLR
% sign: positive when bit 1 is the more likely.
