// The flooding schedule: per iteration every check's new messages by the
// rule (from the bit totals of the previous iteration), then every bit's
// total; for one word or W words side by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/schedule/word_loop.h"

/// The vector form of the flooding schedule's own loops, four words side by
/// side per AVX2 instruction (flooding_avx2.cpp; called only where
/// vector_path::avx2() allows).
namespace flooding_avx2 {
/// Bits j0 .. j1-1 of the bit pass (flooding_pass::bit_totals) for four lanes.
void bit_totals(const tanner_graph& g, std::size_t j0, std::size_t j1, const double* r, const double* llr,
                double* q_bit);
}  // namespace flooding_avx2

/// One iteration of the flooding schedule with `Rule` on W lanes.
template <class Rule, std::size_t W>
class flooding_pass {
public:
    explicit flooding_pass(const Rule& rule) : rule_(rule) {}

    /// Every check's new messages, then every bit's total (whose hard
    /// decision is the bit's decision); false when the stop signal ended a pass. `first`: the first iteration
    /// of a single word, whose cells start from g.q_first when it is given.
    bool iterate(schedule_loop::lane_run& run, bool first)
    {
        const bool passed = W == 1 && first && run.g.q_first ? check_pass<W == 1>(run) : check_pass<false>(run);
        return passed && bit_pass(run);
    }

private:
    /// Every check's new messages in every lane, in blocks of whole checks of
    /// at most a scratch's width (Rule::update_checks); false when stopped.
    template <bool FirstDense>
    bool check_pass(schedule_loop::lane_run& run)
    {
        const tanner_graph& g = run.g;
        const auto n = static_cast<std::size_t>(g.n_checks);
        return run.run_items(n, W * std::uint64_t{g.n_cells}, [&](std::size_t first, std::size_t last, int member) {
            rule_scratch& s = run.ws.scratch[member];
            schedule_loop::for_each_block(
                g, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last),
                static_cast<std::uint32_t>(s.width / W), [&](std::uint32_t b0, std::uint32_t b1) {
                    rule_.template update_checks<W, FirstDense>(g, b0, b1, run.ws.r, run.ws.q_bit, s, run.wide);
                });
        });
    }

    /// Every bit's total in every lane; false when stopped.
    bool bit_pass(schedule_loop::lane_run& run)
    {
        const tanner_graph& g = run.g;
        const auto n = static_cast<std::size_t>(g.n_bits);
        const std::uint64_t work = W * (std::uint64_t{g.bit_start[n]} + n);
        return run.run_items(n, work, [&](std::size_t j0, std::size_t j1, int) {
            if (W == 4 && run.wide)
                flooding_avx2::bit_totals(g, j0, j1, run.ws.r, run.llr, run.ws.q_bit);
            else
                bit_totals(g, j0, j1, run.ws.r, run.llr, run.ws.q_bit);
        });
    }

    /// Bits j0 .. j1-1 of every lane: the bit's messages summed in order from
    /// 0.0, plus its channel LLR, kept as every cell's value for the next
    /// iteration (and for the decision). The list decoder forms col_sum + llr, the
    /// matrix decoder llr + col_sum: the same double (where both are NaN, the
    /// compiler's choice of operand order decides which NaN stays; a NaN
    /// total's sign and payload are not part of the result). Cells that never
    /// receive a message hold 0.0 in a literal evaluation; they are left out
    /// of bit_cell, which is exact because the sum starts at +0.0, can never
    /// become -0.0, and x + 0.0 == x for every other x (NaN included).
    static void bit_totals(const tanner_graph& g, std::size_t j0, std::size_t j1, const double* r, const double* llr,
                           double* q_bit)
    {
        for (std::size_t j = j0; j < j1; ++j) {
            double sum[W];
            for (std::size_t l = 0; l < W; ++l) sum[l] = 0.0;
            for (std::uint32_t c = g.bit_start[j]; c < g.bit_start[j + 1]; ++c) {
                const double* m = r + W * std::size_t{g.bit_cell[c]};
                for (std::size_t l = 0; l < W; ++l) sum[l] += m[l];
            }
            for (std::size_t l = 0; l < W; ++l) q_bit[W * j + l] = sum[l] + llr[W * j + l];
        }
    }

    const Rule& rule_;
};
