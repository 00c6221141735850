// Sum-product decoder for a code given as a parity-check matrix: the compile
// step (matrix to graph, for full or sparse, double or logical storage) and
// the one-word decoder built on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/graph/tanner_graph.h"
#include "common/schedule/schedule.h"
#include "common/seam/status.h"

/// How a matrix_view holds H.
enum class matrix_storage {
    full_double,     ///< values: n_checks x n_bits doubles, column-major
    full_logical,    ///< logicals: n_checks x n_bits bytes, column-major, nonzero = 1
    sparse_double,   ///< compressed columns: col_start, row_index, values
    sparse_logical,  ///< compressed columns: col_start, row_index, logicals (nonzero = 1)
};

/// A parity-check matrix H as the host holds it. Every storage decodes
/// exactly as the full double matrix of the same values: an unstored cell of a
/// sparse matrix is +0.0, a logical cell is 1.0 or 0.0.
struct matrix_view {
    int n_checks = 0;  ///< M, rows
    int n_bits = 0;    ///< N, columns
    matrix_storage kind = matrix_storage::full_double;
    const double* values = nullptr;          ///< full_double, sparse_double
    const std::uint8_t* logicals = nullptr;  ///< full_logical, sparse_logical
    /// Sparse only: n_bits + 1 offsets into row_index and the element array.
    const std::size_t* col_start = nullptr;
    /// Sparse only: the row of each stored element, ascending within a column.
    const std::size_t* row_index = nullptr;
};

/// Compiles H into `compiled`, with the rule of matrices (matrix_rule), on the
/// calling thread, from the host allocator: a
/// cell is an edge where H holds exactly 1.0, and every cell whose value can
/// change a parity enters the stopping test with its own value. Work and
/// memory grow with the stored elements, the bits and the checks that hold
/// an edge or a parity term (a sparse H is never made full).
///   q_init  n_checks x n_bits column-major starting bit-to-check values (only
///           the edge cells are read), or nullptr when every cell starts from
///           its bit's channel LLR
/// Returns num_checks / num_bits for negative dimensions, too_large for more
/// edges than the graph can address, out_of_memory with the bytes.
decode_status compile_matrix(const matrix_view& h, const double* q_init, compiled_code& compiled);

/// Decodes one word by LLR-domain belief propagation (tanh rule, flooding
/// schedule), stopping when every check holds or at the iteration limit.
/// A cell is an edge when H holds exactly 1.0; every cell enters the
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
///   options         threads and shortcuts; never change an output bit
///   extra           the totals and satisfied outputs, when wanted
/// Returns a fault, with nothing written, for negative dimensions, a matrix
/// with more edges than the compact graph can address, when the host's
/// interrupt state stopped the call, or when memory ran out.
decode_status decode_matrix(double ignored_scalar, const double* H, double max_iterations, const double* q_init,
                            double* bits, int n_checks, int n_bits, double* iterations, const double* llr,
                            const engine_options& options = {}, const optional_outputs& extra = {});
