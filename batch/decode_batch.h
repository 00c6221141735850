// Many words of one compiled code in one call: words spread over the threads
// (four side by side per thread where every check of the code is plain, see
// batch/lanes.h, else one word per thread at a time), or, when the words are
// fewer than the threads and the code is long, each word split over all of
// them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/engine.h"
#include "common/status.h"
#include "common/tanner_graph.h"

/// Which decoder's rule a batch runs: the list decoder's (clip 1000, a NaN
/// product counts as +1) or the matrix decoder's (clip 50, a NaN product
/// gives a NaN message).
enum class code_form { lists, matrix };

/// The check-node rules a batch runs (see common/min_rule.h for the min-sum
/// family): the tanh rule of the code's form, min-sum, normalized min-sum
/// (scale x the smallest magnitude), offset min-sum (the smallest magnitude
/// less the offset, not below 0).
enum class check_rule { sum_product, min_sum, normalized_min_sum, offset_min_sum };

/// The order in which a batch updates checks and bits: flooding (every check,
/// then every bit) or layered (check after check, each on the current
/// totals; see batch/layered.h).
enum class schedule_kind { flooding, layered };

/// The decoder a batch runs; the defaults are the one-word modules' decoder.
struct decoder_settings {
    check_rule rule = check_rule::sum_product;
    double scale = 0.75;  ///< normalized_min_sum: in (0, 1]
    double offset = 0.5;  ///< offset_min_sum: finite, >= 0
    schedule_kind schedule = schedule_kind::flooding;
    bool early_stop = true;  ///< false: every word runs the whole limit
};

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
/// totals the channel LLRs. Under other `decoder` settings, column k is what
/// that rule and schedule give, for every thread count and lane width
/// (a layered word is never split over threads: words run in parallel).
///   max_iterations  limit, compared as a double with each word's count
///   llr             n_bits x n_words channel LLRs, column-major
///   options         threads (0: available_threads()) and shortcuts
/// Returns interrupted when the host's interrupt state stopped the call (the
/// outputs then hold some words and not others: the caller must discard them),
/// out_of_memory with the bytes when the working memory could not be had.
decode_status decode_batch(const tanner_graph& graph, code_form form, double max_iterations, const double* llr,
                           std::size_t n_words, const batch_outputs& out, const engine_options& options,
                           const decoder_settings& decoder = {});
