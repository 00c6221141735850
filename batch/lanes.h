// Four words of one code side by side: the flooding schedule of the one-word
// decoder run on four words at once, their messages interleaved cell by cell,
// so that the array math calls get four times the arguments and the
// products, divisions, sums and decisions run four lanes wide.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "batch/decode_batch.h"
#include "common/engine.h"
#include "common/tanner_graph.h"
#include "common/update_rule.h"

/// Words side by side in one lane group.
inline constexpr std::size_t word_lanes = 4;

/// plain_products on `word_lanes` interleaved checks of d cells: for each lane the
/// same multiplications in the same order as plain_products on that lane
/// alone (a running prefix, then the factors after the position).
///   t  word_lanes x d tanh values;  p  out: word_lanes x d products
inline void plain_products_lanes(const double* t, double* p, std::uint32_t d)
{
    double prefix[word_lanes] = {1.0, 1.0, 1.0, 1.0};
    for (std::uint32_t k = 0; k < d; ++k) {
        double product[word_lanes];
        for (std::size_t l = 0; l < word_lanes; ++l) product[l] = prefix[l];
        for (std::uint32_t m = k + 1; m < d; ++m)
            for (std::size_t l = 0; l < word_lanes; ++l) product[l] *= t[word_lanes * m + l];
        for (std::size_t l = 0; l < word_lanes; ++l) {
            p[word_lanes * k + l] = product[l];
            prefix[l] *= t[word_lanes * k + l];
        }
    }
}

/// Whether the lane loops run four lanes per AVX2 instruction: the CPU (and
/// its operating system) runs AVX2 code and VELTRIN_KERNELS=scalar is not set.
bool lanes_wide();

/// The four-lane loops of the tanh rule with NaN rule R, as the lane group
/// runs them: the AVX2 ones where lanes_wide(), else the plain ones. Every
/// one gives the bits of the plain one.
template <nan_rule R>
struct tanh_lane_loops {
    /// Half of (r - q) of n cells in every lane (cell e's q at q[word_lanes x value_bit[e]]).
    void (*cell_values)(const double* r, const double* q, const std::uint32_t* value_bit, std::uint32_t n, double* t);
    typename tanh_rule<R>::pack_function pack;                      ///< for tanh_rule::tanh_values
    void (*products)(const double* t, double* p, std::uint32_t d);  ///< plain_products_lanes
    typename tanh_rule<R>::message_pack_function message_pack;      ///< for tanh_rule::messages
    void (*ratios)(double* x, std::size_t n);                       ///< for tanh_rule::messages
};

/// The loops of this process.
template <nan_rule R>
tanh_lane_loops<R> tanh_lanes();

/// Whether `graph` can run in lanes: every check plain (no irregular product
/// rule) and every cell starting from its bit's channel LLR (no q_first).
/// Other graphs go word by word through the one-word schedule.
bool lanes_fit(const tanner_graph& graph);

/// Working memory of one lane group, from the host allocator on the calling
/// thread (throws host_out_of_memory); reused for every word it takes.
struct lane_workspace {
    double* r = nullptr;          ///< word_lanes x n_cells messages, r[lanes * cell + lane]
    double* q_bit = nullptr;      ///< word_lanes x (n_bits + 1) bit totals, interleaved likewise
    double* llr = nullptr;        ///< word_lanes x n_bits channel LLRs of the lanes' words
    double* decisions = nullptr;  ///< per lane n_bits decisions, lane after lane
    rule_scratch scratch;         ///< word_lanes x a block of cells
};

/// Allocates a lane group's workspace for `graph`.
lane_workspace make_lane_workspace(const tanner_graph& graph);

/// The words of a call, handed out one at a time to whichever lane frees up
/// first, on any thread.
class word_source {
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

/// Decodes words taken from `source` in one lane group until none is left:
/// each lane runs its word's iterations until the decisions meet every check
/// or the limit is reached, writes that word's outputs, and takes the next
/// word while the other lanes carry on. Column k of every output is what the
/// one-word decoder writes for word k: every lane's elements go through the
/// operations of the one-word schedule in the same order (the array math
/// functions, the rule's shortcuts and IEEE add, multiply, divide and compare
/// act element by element), and no lane's value ever enters another lane.
/// Requires lanes_fit(graph) and 0 < max_iterations.
///   early_stop as for run_word
///   llr        n_bits x n_words channel LLRs, column-major
///   ws         this group's workspace
///   stop       the call's stop signal, polled between iterations and
///              between blocks of long passes
///   on_caller  whether this runs on the calling thread (which may ask the host)
/// Returns false when the stop signal ended it (some outputs then unwritten).
template <class Rule>
bool run_lanes(const tanner_graph& graph, const Rule& rule, double max_iterations, bool early_stop, const double* llr,
               word_source& source, lane_workspace& ws, const batch_outputs& out, stop_signal& stop, bool on_caller);
