// The layered schedule: checks in index order, each taking its bits' current
// totals minus its own previous messages, making its new messages with the
// rule and adding them back to the totals at once; one iteration is one pass
// over every check. For one word or W words side by side; a word's checks
// follow each other, so a word never splits over threads (words do).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/schedule/word_loop.h"

/// The vector form of the layered schedule's own loop, four words side by
/// side per AVX2 instruction (layered_avx2.cpp; called only where
/// vector_path::avx2() allows).
namespace layered_avx2 {
/// layered_pass::add_back for four lanes.
void add_back(double* total, const double* previous, const double* r, const std::uint32_t* value_bit,
              const std::uint32_t* times, std::uint32_t d);
}  // namespace layered_avx2

/// One iteration of the layered schedule with `Rule` on W lanes. Per check i
/// in order, in every lane: the rule's new messages of the check from the
/// incoming values u = r - total of its cells (total 0.0 for a cell only a
/// check list names; Rule::update_checks on the one check, reading ws.q_bit
/// as the totals: every element through the operations the rule applies in
/// the flooding schedule), then per cell of value bit b whose bit's list
/// names the check n times (ws.cell_times), n times total[b] = (total[b] -
/// previous message) + new message. The decisions are those of the totals
/// after the pass. Needs a workspace made for schedule_kind::layered. A word given
/// starting values (g.q_first) takes them as its cells' values in its first
/// pass, as in the flooding schedule.
template <class Rule, std::size_t W>
class layered_pass {
public:
    explicit layered_pass(const Rule& rule) : rule_(rule) {}

    /// One pass over every check; false when the stop signal ended it.
    /// `first`: the first iteration of a single word.
    bool iterate(schedule_loop::lane_run& run, bool first)
    {
        const tanner_graph& g = run.g;
        word_workspace& ws = run.ws;
        rule_scratch& s = ws.scratch[0];
        const auto n_checks = static_cast<std::uint32_t>(g.n_checks);
        const bool given_start = W == 1 && first && g.q_first;
        std::uint64_t work = 0;
        for (std::uint32_t i = 0; i < n_checks; ++i) {
            const std::uint32_t c0 = g.check_start[i];
            const std::uint32_t d = g.check_start[i + 1] - c0;
            double* const rb = ws.r + W * c0;
            if (d) std::memcpy(ws.previous, rb, W * d * sizeof(double));
            if (given_start)
                rule_.template update_checks<W, W == 1>(g, i, i + 1, ws.r, ws.q_bit, s, run.wide);
            else
                rule_.template update_checks<W, false>(g, i, i + 1, ws.r, ws.q_bit, s, run.wide);
            if (W == 4 && run.wide)
                layered_avx2::add_back(ws.q_bit, ws.previous, rb, g.cell_value_bit + c0, ws.cell_times + c0, d);
            else
                add_back(ws.q_bit, ws.previous, rb, g.cell_value_bit + c0, ws.cell_times + c0, d);
            work += W * d;
            if (i + 1 < n_checks && work >= schedule_loop::elements_per_poll) {
                work = 0;
                if (run.stop.poll(run.on_caller)) return false;
            }
        }
        return true;
    }

private:
    /// The totals update of one check's d cells in every lane: per cell e of
    /// value bit b, times[e] times total[b] = (total[b] - previous) + r.
    static void add_back(double* total, const double* previous, const double* r, const std::uint32_t* value_bit,
                         const std::uint32_t* times, std::uint32_t d)
    {
        for (std::uint32_t e = 0; e < d; ++e) {
            double* t = total + W * std::size_t{value_bit[e]};
            for (std::size_t l = 0; l < W; ++l)
                for (std::uint32_t n = 0; n < times[e]; ++n) t[l] = (t[l] - previous[W * e + l]) + r[W * e + l];
        }
    }

    const Rule& rule_;
};
