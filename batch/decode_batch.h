// Many words of one compiled code in one call: words spread over the threads
// (four side by side per thread where every check of the code is plain, see
// common/schedule/schedule.h, else one word per thread at a time), or, when the words are
// fewer than the threads and the code is long, each word split over all of
// them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/graph/tanner_graph.h"
#include "common/schedule/schedule.h"
#include "common/seam/status.h"

/// The two forms a code is given in: padded check and bit lists, or a
/// parity-check matrix.
enum class code_form { lists, matrix };

/// How a batch call may run. Only the schedule and the early stop change
/// output bits.
struct batch_options {
    int threads = 0;        ///< as engine_options::threads (0: available_threads())
    bool shortcuts = true;  ///< as engine_options::shortcuts
    /// Four words of a code with plain checks side by side on each thread.
    /// Off only for measuring what it saves.
    bool lanes = true;
    schedule_kind schedule = schedule_kind::flooding;  ///< as engine_options::schedule
    bool early_stop = true;                            ///< as engine_options::early_stop

    /// The settings of each word's or lane group's run.
    engine_options run() const { return {threads, shortcuts, schedule, early_stop}; }
};

/// Decodes words 0 .. n_words-1 of `llr` with `code` (from compile_lists or
/// compile_matrix; a matrix compiled without q_init, so that each word's cells
/// start from its channel LLRs) and its rule. Column k of every output is bit
/// for bit what the one-word decoder of the code's form writes for column k of
/// llr, for every thread count, lane width and split; where no iteration runs
/// (no_iteration) its bits are +0.0, its totals the channel LLRs. With
/// another rule (code.rule), schedule or without the early stop, column k is
/// what that decoder gives, for every thread count and lane width: a layered
/// word is never split over threads, words run in parallel.
///   max_iterations  limit, compared as a double with each word's count
///   llr             n_bits x n_words channel LLRs, column-major; not read
///                   with out.feed, which makes each word's LLRs on the
///                   thread that decodes it and takes its decisions (out.bits
///                   is then not written; +0.0 decisions where no iteration
///                   runs), with the same outputs as its words would give
///   options         threads, shortcuts, lanes
/// Returns interrupted when the host's interrupt state stopped the call (the
/// outputs then hold some words and not others: the caller must discard them),
/// out_of_memory with the bytes when the working memory could not be had.
decode_status decode_batch(const compiled_code& code, double max_iterations, const double* llr, std::size_t n_words,
                           const batch_outputs& out, const batch_options& options);
