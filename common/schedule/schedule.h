// The schedules the decoders run on a compiled code: what a call hands them
// (the code with its rule, the words, where the outputs go, the stop signal)
// and the one-word and lane-group runs. One word or several side by side
// (word_lanes), on the calling thread alone or on a team of threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/graph/tanner_graph.h"
#include "common/rule/rules.h"
#include "common/seam/interrupt.h"
#include "common/seam/status.h"

class worker_team;

/// A code ready to decode: its compiled graph and the rule it decodes with
/// (from compile_lists or compile_matrix), so that no caller can pair a graph
/// with another form's rule.
struct compiled_code {
    tanner_graph graph;
    code_rule rule = list_rule();
};

/// The schedules a run can take, named once. A new schedule is its pass (a
/// header of its own beside flooding.h), its name here, and its case in
/// run_schedule (schedule.cpp).
enum class schedule_kind {
    flooding,  ///< every check from the previous iteration's totals, then every bit
    layered,   ///< check after check in index order, each on the current totals (layered.h)
};

/// How a call may run. Only the schedule changes output bits.
struct engine_options {
    /// Threads for one call: 0 picks automatically (available_threads(), cut
    /// down so that each thread of a one-word call gets cells_per_thread
    /// cells); 1 runs on the caller's thread alone; any other count is used
    /// as given.
    int threads = 0;
    /// Exact shortcuts: no tanh where it returns exactly +-1, no logarithm for
    /// a zero product. Off only for measuring what they save.
    bool shortcuts = true;
    /// The order in which checks and bits are updated.
    schedule_kind schedule = schedule_kind::flooding;
    /// Stop a word once its decisions meet every check; false: run every word
    /// to the limit (the parity test then only sets `satisfied`, after the
    /// last iteration).
    bool early_stop = true;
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

/// Words that a batch makes and judges on the threads that decode them,
/// instead of reading their LLRs from an array and writing their decisions
/// to one: so that a sweep's words never pass through the host. Both calls
/// may come from any thread, for different words at once.
class word_feed {
public:
    /// Writes word k's n_bits channel LLRs into llr (which holds them until
    /// the word ends).
    virtual void make(std::size_t k, double* llr) = 0;
    /// Takes word k's n_bits decisions once the word has ended.
    virtual void decided(std::size_t k, const double* decisions) = 0;

protected:
    ~word_feed() = default;
};

/// Where a run writes, one column (or entry) per word, column-major.
struct batch_outputs {
    double* bits = nullptr;             ///< n_bits x n_words decisions (nullptr with a feed)
    double* iterations = nullptr;       ///< n_words counts
    double* totals = nullptr;           ///< n_bits x n_words total LLRs, or nullptr
    std::uint8_t* satisfied = nullptr;  ///< n_words flags (0 / 1), or nullptr
    /// Where lane groups (run_lanes) and the batch take their words' LLRs
    /// from and hand their decisions to, instead of the llr array and bits;
    /// nullptr for those. run_word takes its one word from its arguments.
    word_feed* feed = nullptr;
};

/// The outputs of words that run no iteration (a limit of 0, negative or
/// NaN), the one place that case is written: totals the channel LLRs, count
/// 0, not satisfied, and the bits +0.0 where out.bits is given (a one-word
/// call passes none: its bits keep what the caller put there).
///   llr  n_bits x n_words channel LLRs
void no_iteration(const double* llr, std::size_t n_bits, std::size_t n_words, const batch_outputs& out);

/// Fewest cells per thread for which the automatic choice splits one word
/// over one more thread.
inline constexpr std::uint32_t cells_per_thread = 8192;

/// Threads one word of `graph` runs on under `options`.
int word_threads(const tanner_graph& graph, const engine_options& options);

/// Cells whose tanh arguments (and then logarithm arguments) go through one
/// array call in the check pass: long enough for the vector kernels to run at
/// their long-array speed, short enough for the working arrays to stay in
/// the second-level cache. With lanes, each array call gets as many times
/// the arguments (measured a little faster on the 1008-bit code than the
/// same number of arguments).
inline constexpr std::uint32_t check_block_cells = 2048;

/// Words side by side in one lane group.
inline constexpr std::size_t word_lanes = 4;

/// Whether `graph` can run in lanes: every check plain (no irregular product
/// rule) and every cell starting from its bit's channel LLR (no q_first).
/// Other graphs go word by word.
bool lanes_fit(const tanner_graph& graph);

/// Working memory of one word (lanes = 1) or of one lane group (lanes =
/// word_lanes, the words interleaved element by element: element lanes * i +
/// l belongs to word l), for a run on `members` threads at once (each has its
/// own rule scratch). Taken from the host allocator on the calling thread;
/// reused word after word.
struct word_workspace {
    double* r = nullptr;                  ///< lanes x n_cells check-to-bit messages
    double* q_bit = nullptr;              ///< lanes x (n_bits + 1) bit totals, the last of each word 0.0
    double* llr = nullptr;                ///< lanes x n_bits channel LLRs (lanes > 1 only)
    signed char* check_parity = nullptr;  ///< n_checks parities (members > 1 only)
    rule_scratch* scratch = nullptr;      ///< one per member, lanes x a block of cells each
    /// Per lane n_bits doubles, lane after lane (lanes > 1 only): a word's
    /// LLRs as a feed makes them, then its decisions handed to the feed.
    double* lane_words = nullptr;
    /// Layered schedule only (else nullptr): per cell, how often its bit's
    /// list names its check (the times its message is in the bit's total; 0
    /// for a cell only a check list names), and lanes x the largest check's
    /// cells for a check's previous messages.
    std::uint32_t* cell_times = nullptr;
    double* previous = nullptr;
    int members = 1;
    std::size_t lanes = 1;
};

/// Allocates a workspace for `graph` and `schedule` on the calling thread
/// (throws host_out_of_memory when the host has no memory for it). Lanes > 1
/// needs members = 1.
word_workspace make_workspace(const tanner_graph& graph, std::size_t lanes, int members,
                              schedule_kind schedule = schedule_kind::flooding);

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

/// The words of a call, handed out one at a time to whichever lane frees up
/// first, on any thread. It takes cache lines of its own: every take writes
/// its counter.
class alignas(64) word_source {
public:
    explicit word_source(std::size_t n_words) : n_words_(n_words) {}

    /// Takes the next word into k; false when every word is taken.
    bool take(std::size_t& k)
    {
        k = next_.fetch_add(1, std::memory_order_relaxed);
        return k < n_words_;
    }

private:
    std::atomic<std::size_t> next_{0};
    std::size_t n_words_;
};

/// Runs iterations of the code's rule on one word until every check holds or
/// the limit is reached. The outputs are written only when the run was not
/// interrupted. Requires 0 < max_iterations.
///   options         the schedule and the rule's shortcuts (threads are the team's)
///   max_iterations  limit compared as a double with the count
///   llr             n_bits channel LLRs
///   ws              workspace of this word (one lane; ws.members threads when team is given)
///   bits            out: n_bits decisions of the last iteration
///   totals          out (nullable): n_bits total LLRs after the last iteration
///   team            threads to split the word over, or nullptr for this thread
///                   alone; given only on the calling thread
///   stop            the call's stop signal, polled between iterations and
///                   between chunks of long passes
///   on_caller       whether this runs on the calling thread (which may ask the host)
word_result run_word(const compiled_code& code, const engine_options& options, double max_iterations, const double* llr,
                     word_workspace& ws, double* bits, double* totals, worker_team* team, stop_signal& stop,
                     bool on_caller);

/// Decodes words taken from `source` in one lane group (ws.lanes words side
/// by side) until none is left: each lane runs its word's iterations until
/// the decisions meet every check or the limit is reached, writes that word's
/// outputs, and takes the next word while the other lanes carry on. Column k
/// of every output is what run_word writes for word k: every lane's elements
/// go through the same operations in the same order (the array math
/// functions, the rule's shortcuts and IEEE add, multiply, divide and compare
/// act element by element), and no lane's value ever enters another lane.
/// Requires lanes_fit(code.graph) and 0 < max_iterations.
///   llr  n_bits x n_words channel LLRs, column-major (not read with out.feed)
/// Returns false when the stop signal ended it (some outputs then unwritten).
bool run_lanes(const compiled_code& code, const engine_options& options, double max_iterations, const double* llr,
               word_source& source, word_workspace& ws, const batch_outputs& out, stop_signal& stop, bool on_caller);

/// One word from start to end: with no iteration (a limit of 0, negative or
/// NaN) no_iteration's outputs; else picks the threads, makes the team and the
/// workspace on the calling thread, runs the code's rule, and writes the
/// outputs. Returns interrupted (nothing written) or out_of_memory (with the
/// bytes).
decode_status decode_word(const compiled_code& code, double max_iterations, const double* llr, double* bits,
                          double* iterations, const optional_outputs& extra, const engine_options& options);
