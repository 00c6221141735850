// Sum-product decoder for a code given as padded check and bit lists.
#pragma once

#include "common/engine.h"
#include "common/status.h"

/// Decodes one word by LLR-domain belief propagation (tanh rule, flooding
/// schedule), stopping when every check holds or at the iteration limit.
/// Check-node outputs saturate at 1000; a NaN check product counts as +1.
///   max_iterations  limit, compared as a double with the count (2.5 allows 3;
///                   0, negative or NaN allow none)
///   bits            out: n_bits decided bits (0.0 / 1.0); untouched when no
///                   iteration runs
///   num_checks      M, number of checks
///   num_bits        N, number of bits
///   iterations      out: number of iterations performed
///   llr             n_bits channel LLRs, positive favouring 1
///   check_lists     M x check_degree column-major: row i lists the 0-based bits
///                   of check i, filled up with check_pad
///   check_degree    list positions per check (whole, >= 0)
///   check_pad       pad value of the check lists (NaN makes every entry a pad)
///   bit_lists       bit_degree x N column-major: column j lists the 0-based
///                   checks of bit j, filled up with bit_pad
///   bit_degree      list positions per bit (whole, >= 0)
///   bit_pad         pad value of the bit lists
/// Returns a fault, with nothing written, for an input that cannot be decoded
/// safely (negative counts, bad degrees, an indexed entry out of range); the
/// caller guarantees the array lengths. `options` (threads, shortcuts) never
/// changes an output bit.
decode_status decode_sparse(double max_iterations, double* bits, int num_checks, int num_bits,
                            double* iterations, const double* llr, const double* check_lists,
                            double check_degree, double check_pad, const double* bit_lists,
                            double bit_degree, double bit_pad,
                            const engine_options& options = {});
