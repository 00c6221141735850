// The flooding schedule both decoders run on their compiled graph: per check
// the update rule, per bit the totals and decisions, then the parity test;
// one word at a time, on the calling thread alone or on a team of threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "host_interrupt.h"
#include "status.h"
#include "tanner_graph.h"
#include "update_rule.h"

class worker_team;

/// How the engine may run a call. Neither setting changes any output bit.
struct engine_options {
    /// Threads for one call: 0 picks automatically (available_threads(), cut
    /// down so that each thread of a one-word call gets cells_per_thread
    /// cells); 1 runs on the caller's thread alone; any other count is used
    /// as given.
    int threads = 0;
    /// Exact shortcuts: no tanh where it returns exactly +-1, no logarithm for
    /// a zero product. Off only for measuring what they save.
    bool shortcuts = true;
    /// Batch calls: four words of a code with plain checks side by side on
    /// each thread (see batch/lanes.h). Off only for measuring what it saves.
    bool lanes = true;
};

/// The outputs a one-word decode writes besides the bits and the count, when
/// the caller asks for them.
struct optional_outputs {
    /// n_bits doubles: each bit's total LLR after the last iteration (its
    /// channel LLR when no iteration ran); nullptr when not wanted.
    double* totals = nullptr;
    /// Whether the call ended because the decisions met every check (true for
    /// a code without checks once an iteration ran; false at the limit or
    /// when no iteration ran); nullptr when not wanted.
    bool* satisfied = nullptr;
};

/// Fewest cells per thread for which the automatic choice splits one word
/// over one more thread.
inline constexpr std::uint32_t cells_per_thread = 8192;

/// Threads one word of `graph` runs on under `options`.
int word_threads(const tanner_graph& graph, const engine_options& options);

/// Cells whose tanh arguments (and then logarithm arguments) go through one
/// array call in the check pass: long enough for the vector kernels to run at
/// their long-array speed, short enough for the working arrays to stay in
/// the second-level cache.
inline constexpr std::uint32_t check_block_cells = 2048;

/// Working memory of one word's iterations, for a word run on `members`
/// threads at once (each has its own rule scratch). Taken from the host
/// allocator on the calling thread; reused word after word.
struct word_workspace {
    double* r = nullptr;                  ///< n_cells check-to-bit messages
    double* q_bit = nullptr;              ///< n_bits + 1 bit totals, the last 0.0
    double* decisions = nullptr;          ///< n_bits decided bits
    signed char* check_parity = nullptr;  ///< n_checks parities (members > 1 only)
    rule_scratch* scratch = nullptr;      ///< one per member
    int members = 1;
};

/// Allocates a workspace for `graph` on the calling thread (throws
/// host_out_of_memory when the host has no memory for it).
word_workspace make_workspace(const tanner_graph& graph, int members);

/// How the threads of a call learn that the host asked it to stop. Only the
/// calling thread asks the host (other threads must never call it); it raises
/// a flag that every thread reads between iterations.
class stop_signal {
public:
    /// On the calling thread: asks the host and raises the flag when an
    /// interrupt is pending. Elsewhere: reads the flag. Whether to stop.
    bool poll(bool on_caller)
    {
        if (on_caller && !raised_.load(std::memory_order_relaxed) && host_interrupt_pending())
            raised_.store(true, std::memory_order_relaxed);
        return raised_.load(std::memory_order_relaxed);
    }
    bool raised() const { return raised_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> raised_{false};
};

/// What one word's run ended with.
struct word_result {
    bool interrupted = false;  ///< stopped by the host: nothing was written
    double iterations = 0.0;   ///< iterations performed
    bool satisfied = false;    ///< it ended because the decisions met every check
};

/// Runs flooding iterations of `rule` on `graph` for one word until every
/// check holds or the limit is reached. The outputs are written only when the
/// run was not interrupted; with no iteration (a limit of 0, negative or NaN)
/// the bits are left as they are and the totals are the channel LLRs.
///   max_iterations  limit compared as a double with the count
///   llr             n_bits channel LLRs
///   ws              workspace of this word (ws.members threads when team is given)
///   bits            out: n_bits decisions of the last iteration
///   totals          out (nullable): n_bits total LLRs after the last iteration
///   team            threads to split the word over, or nullptr for this thread
///                   alone; given only on the calling thread
///   stop            the call's stop signal, polled between iterations and
///                   between chunks of long passes
///   on_caller       whether this runs on the calling thread (which may ask the host)
///   early_stop      false: every word runs the whole limit (the parity test
///                   then only sets `satisfied` after the last iteration)
template <class Rule>
word_result run_word(const tanner_graph& graph, const Rule& rule, double max_iterations, const double* llr,
                     word_workspace& ws, double* bits, double* totals, worker_team* team, stop_signal& stop,
                     bool on_caller, bool early_stop = true);

/// One word from start to end: picks the threads, makes the team and the
/// workspace on the calling thread, runs `rule`, and writes the outputs.
/// Returns interrupted (nothing written) or out_of_memory (with the bytes).
///   satisfied  out (nullable)
template <class Rule>
decode_status decode_word(const tanner_graph& graph, const Rule& rule, double max_iterations, const double* llr,
                          double* bits, double* iterations, double* totals, bool* satisfied,
                          const engine_options& options);
