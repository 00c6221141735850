// The layered schedule: checks in index order, each taking its bits' current
// totals minus its own previous messages, making its new messages with the
// rule and adding them back to the totals at once; one iteration is one pass
// over every check. One word at a time, or four side by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "batch/decode_batch.h"
#include "batch/lanes.h"
#include "common/engine.h"
#include "common/tanner_graph.h"

/// What every layered word of a call reads: per cell, how often its bit's
/// list names its check (the times its message is in the bit's total; 0 for
/// a cell only a check list names).
struct layered_plan {
    std::uint32_t* times = nullptr;
};

/// The plan of `graph`, from the host allocator on the calling thread.
layered_plan make_layered_plan(const tanner_graph& graph);

/// Working memory of one group of `lanes` words (1 or word_lanes), from the
/// host allocator on the calling thread; reused for every word it takes.
struct layered_workspace {
    std::size_t lanes = 1;
    double* r = nullptr;          ///< lanes x n_cells messages, r[lanes * cell + lane]
    double* total = nullptr;      ///< lanes x (n_bits + 1) running totals, the last 0.0
    double* decisions = nullptr;  ///< per lane n_bits decisions, lane after lane
    double* fresh = nullptr;      ///< lanes x max_check_cells new messages of one check
    rule_scratch scratch;         ///< lanes x max_check_cells
};

/// Allocates a group's workspace; `lanes` is word_lanes only where
/// lanes_fit(graph).
layered_workspace make_layered_workspace(const tanner_graph& graph, std::size_t lanes);

/// Decodes words taken from `source` in one group until none is left, each
/// lane with its own word, a finished lane refilled with the next word. Per
/// check i in order, per cell of value bit b in the check's order and per
/// lane: u = r - total[b] (total 0.0 for a cell only a check list names);
/// the rule's messages of the check from those u, exactly as the flooding
/// schedule forms them; then per cell whose bit's list names the check n
/// times, n times total[b] = (total[b] - r_old) + r_new. After each pass:
/// the decisions of the totals and the stop rule of run_word. No lane's
/// value enters another lane, and the AVX2 loops give the scalar ones' bits.
/// Requires 0 < max_iterations and a graph without starting values (q_first).
///   early_stop  as for run_word
/// Returns false when the stop signal ended it (some outputs then unwritten).
template <class Rule>
bool run_layered(const tanner_graph& graph, const layered_plan& plan, const Rule& rule, double max_iterations,
                 bool early_stop, const double* llr, word_source& source, layered_workspace& ws,
                 const batch_outputs& out, stop_signal& stop, bool on_caller);
