// Sum-product decoder for a code given as a dense parity-check matrix.
#pragma once

#include "common/engine.h"
#include "common/status.h"

/// Decodes one word by LLR-domain belief propagation (tanh rule, flooding
/// schedule), stopping when every check holds or at the iteration limit.
/// A cell is an edge when H holds exactly 1.0 there; every cell enters the
/// parity test with its own value. Check-node outputs saturate at 50; a NaN
/// check product gives a NaN message.
///   ignored_scalar  accepted and never read
///   H               n_checks x n_bits, column-major
///   max_iterations  limit, compared as a double with the count
///   q_init          n_checks x n_bits column-major starting bit-to-check values
///                   (only the edge cells are read)
///   bits            out: n_bits decided bits; untouched when no iteration runs
///   n_checks        M, rows of H
///   n_bits          N, columns of H
///   iterations      out: number of iterations performed
///   llr             n_bits channel LLRs, positive favouring 1
/// Returns a fault, with nothing written, for negative dimensions or a matrix
/// with more edges than the compact graph can address. `options` (threads,
/// shortcuts) never changes an output bit.
decode_status decode_dense(double ignored_scalar, const double* H, double max_iterations,
                           const double* q_init, double* bits, int n_checks, int n_bits,
                           double* iterations, const double* llr,
                           const engine_options& options = {});
