// The host side of the encoder: reads the encoder struct that gf2_encoder
// prepares (a module input) into the core's 0-based arrays, with its checks.
#pragma once

#include "encode/encoder.h"
#include "host/args.h"

namespace encode {

/// The encoder struct `a` at `at` (fields n_bits, info_bits, parity_bits,
/// info_part and solver with pivot_row, pivot_col, guess_col, spare_row,
/// earlier, guess_part, spare_pivot_part, guess_from_residual; the optional
/// field shortened, codeword positions among info_bits whose message bits are
/// 0), checked so that the core can index every entry, in arrays from the
/// host's per-call memory. Errors (as `m`) notStruct, missingField, badCount,
/// notDouble, complexInput, sparseInput, badEncoder, badShortened, tooLarge;
/// throws host_out_of_memory.
encoder read_encoder(const host_args::module& m, const mxArray* a, const host_args::place& at);

}  // namespace encode
