// Many words of one compiled code in one call: words spread over the threads
// (four side by side per thread where every check of the code is plain, see
// batch/lanes.h, else one word per thread at a time), or, when the words are
// fewer than the threads and the code is long, each word split over all of
// them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/graph/tanner_graph.h"
#include "common/schedule/engine.h"
#include "common/seam/status.h"

/// Which decoder's rule a batch runs: the list decoder's (clip 1000, a NaN
/// product counts as +1) or the matrix decoder's (clip 50, a NaN product
/// gives a NaN message).
enum class code_form { lists, matrix };

/// Where a batch writes, one column (or entry) per word, column-major.
struct batch_outputs {
    double* bits = nullptr;             ///< n_bits x n_words decisions
    double* iterations = nullptr;       ///< n_words counts
    double* totals = nullptr;           ///< n_bits x n_words total LLRs, or nullptr
    std::uint8_t* satisfied = nullptr;  ///< n_words flags (0 / 1), or nullptr
};

/// Decodes words 0 .. n_words-1 of `llr` on `graph` (from compile_lists or
/// compile_matrix; a matrix graph compiled without q_init, so that each word's
/// cells start from its channel LLRs). Column k of every output is bit for bit
/// what the one-word decoder of `form` writes for column k of llr, for every
/// thread count and split; where no iteration runs its bits are +0.0, its
/// totals the channel LLRs.
///   max_iterations  limit, compared as a double with each word's count
///   llr             n_bits x n_words channel LLRs, column-major
///   options         threads (0: available_threads()) and shortcuts
/// Returns interrupted when the host's interrupt state stopped the call (the
/// outputs then hold some words and not others: the caller must discard them),
/// out_of_memory with the bytes when the working memory could not be had.
decode_status decode_batch(const tanner_graph& graph, code_form form, double max_iterations, const double* llr,
                           std::size_t n_words, const batch_outputs& out, const engine_options& options);
