// The lane group of the batch decoder: four words' flooding iterations side
// by side, a finished word's lane refilled with the next word.
#include "lanes.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/blocks.h"
#include "common/host_alloc.h"
#include "common/update_rule.h"

namespace {

constexpr std::size_t lanes = word_lanes;

/// Elements a lane group works through between two looks at the stop signal
/// (as the one-word schedule's cells per poll).
constexpr std::uint64_t elements_per_poll = std::uint64_t{1} << 16;

/// plain_products on `lanes` interleaved checks of d cells: for each lane the
/// same multiplications in the same order as plain_products on that lane
/// alone (a running prefix, then the factors after the position).
///   t  lanes x d tanh values;  p  out: lanes x d products
inline void plain_products_lanes(const double* t, double* p, std::uint32_t d)
{
    double prefix[lanes] = {1.0, 1.0, 1.0, 1.0};
    for (std::uint32_t k = 0; k < d; ++k) {
        double product[lanes];
        for (std::size_t l = 0; l < lanes; ++l) product[l] = prefix[l];
        for (std::uint32_t m = k + 1; m < d; ++m)
            for (std::size_t l = 0; l < lanes; ++l) product[l] *= t[lanes * m + l];
        for (std::size_t l = 0; l < lanes; ++l) {
            p[lanes * k + l] = product[l];
            prefix[l] *= t[lanes * k + l];
        }
    }
}

/// One lane group's iterations.
template <class Rule>
class lane_group {
public:
    lane_group(const tanner_graph& g, const Rule& rule, double max_iterations, const double* llr, word_source& source,
               lane_workspace& ws, const batch_outputs& out, stop_signal& stop, bool on_caller)
        : g_(g),
          rule_(rule),
          max_iterations_(max_iterations),
          llr_(llr),
          source_(source),
          ws_(ws),
          out_(out),
          stop_(stop),
          on_caller_(on_caller),
          n_bits_(static_cast<std::size_t>(g.n_bits))
    {
    }

    bool run()
    {
        std::size_t active = 0;
        for (std::size_t l = 0; l < lanes; ++l) active += refill(l) ? 1 : 0;
        while (active != 0) {
            if (stop_.poll(on_caller_) || !check_pass() || !bit_pass()) return false;
            for (std::size_t l = 0; l < lanes; ++l) {
                if (!busy_[l]) continue;
                const bool satisfied =
                    g_.n_checks <= 0 || parity_satisfied(g_.parity_start, g_.parity_bit, g_.parity_term,
                                                         ws_.decisions + l * n_bits_, g_.n_checks);
                // The count and stop rule of run_word, lane by lane.
                if (satisfied) {
                    finish(l, static_cast<double>(count_[l] + 1), true);
                } else {
                    ++count_[l];
                    if (static_cast<double>(count_[l]) < max_iterations_) continue;
                    finish(l, static_cast<double>(count_[l]), false);
                }
                if (!refill(l)) --active;
            }
        }
        return true;
    }

private:
    /// Puts the next word into lane l (messages 0.0, bit totals its channel
    /// LLRs, the unnamed-cell total 0.0); with no word left, parks the lane:
    /// totals and LLRs of -inf make every one of its tanh arguments +inf, so
    /// the lane takes the saturation test (true even with the shortcuts off)
    /// and the clip test, and costs no math call. True when a word went in.
    bool refill(std::size_t l)
    {
        std::size_t k = 0;
        busy_[l] = source_.take(k);
        word_[l] = k;
        count_[l] = 0;
        const double* w = busy_[l] ? llr_ + k * n_bits_ : nullptr;
        const double parked = -std::numeric_limits<double>::infinity();
        for (std::uint32_t c = 0; c < g_.n_cells; ++c) ws_.r[lanes * c + l] = 0.0;
        for (std::size_t j = 0; j < n_bits_; ++j) {
            const double x = w ? w[j] : parked;
            ws_.q_bit[lanes * j + l] = x;
            ws_.llr[lanes * j + l] = x;
        }
        ws_.q_bit[lanes * n_bits_ + l] = busy_[l] ? 0.0 : parked;
        return busy_[l];
    }

    /// Writes lane l's word: its decisions, totals, count and flag.
    void finish(std::size_t l, double iterations, bool satisfied)
    {
        const std::size_t k = word_[l];
        if (n_bits_) std::memcpy(out_.bits + k * n_bits_, ws_.decisions + l * n_bits_, n_bits_ * sizeof(double));
        if (out_.totals)
            for (std::size_t j = 0; j < n_bits_; ++j) out_.totals[k * n_bits_ + j] = ws_.q_bit[lanes * j + l];
        out_.iterations[k] = iterations;
        if (out_.satisfied) out_.satisfied[k] = satisfied ? 1 : 0;
    }

    /// Whether the stop signal, looked at once `work` elements have passed
    /// since the last look, asks to stop.
    bool stop_due(std::uint64_t& work)
    {
        if (work < elements_per_poll) return false;
        work = 0;
        return stop_.poll(on_caller_);
    }

    /// Every check's new messages in every lane, in blocks of whole checks
    /// (as update_checks in the one-word schedule); false when stopped.
    bool check_pass()
    {
        rule_scratch& s = ws_.scratch;
        const std::uint32_t width = s.width / lanes;  // cells per block
        const auto n_checks = static_cast<std::uint32_t>(g_.n_checks);
        std::uint64_t work = 0;
        for (std::uint32_t first = 0; first < n_checks;) {
            const std::uint32_t c0 = g_.check_start[first];
            std::uint32_t end = first + 1;
            while (end < n_checks && g_.check_start[end + 1] - c0 <= width) ++end;
            const std::uint32_t n = g_.check_start[end] - c0;
            if (n != 0) {
                const double* r = ws_.r + lanes * c0;
                for (std::uint32_t e = 0; e < n; ++e) {
                    const double* q = ws_.q_bit + lanes * g_.cell_value_bit[c0 + e];
                    for (std::size_t l = 0; l < lanes; ++l) s.t[lanes * e + l] = (r[lanes * e + l] - q[l]) * 0.5;
                }
                rule_.tanh_values(s, static_cast<std::uint32_t>(lanes * n));
                for (std::uint32_t i = first; i < end; ++i) {
                    const std::size_t at = lanes * (g_.check_start[i] - c0);
                    plain_products_lanes(s.t + at, s.p + at, g_.check_start[i + 1] - g_.check_start[i]);
                }
                rule_.messages(s, static_cast<std::uint32_t>(lanes * n), ws_.r + lanes * c0);
            }
            first = end;
            work += lanes * n;
            if (first < n_checks && stop_due(work)) return false;
        }
        return true;
    }

    /// Every bit's total and decision in every lane (as update_bit: the
    /// messages summed in order from 0.0, then the channel LLR); false when
    /// stopped.
    bool bit_pass()
    {
        std::uint64_t work = 0;
        for (std::size_t j = 0; j < n_bits_; ++j) {
            double sum[lanes] = {0.0, 0.0, 0.0, 0.0};
            for (std::uint32_t c = g_.bit_start[j]; c < g_.bit_start[j + 1]; ++c) {
                const double* r = ws_.r + lanes * std::size_t{g_.bit_cell[c]};
                for (std::size_t l = 0; l < lanes; ++l) sum[l] += r[l];
            }
            for (std::size_t l = 0; l < lanes; ++l) {
                const double total = sum[l] + ws_.llr[lanes * j + l];
                ws_.q_bit[lanes * j + l] = total;
                ws_.decisions[l * n_bits_ + j] = hard_decision(total);
            }
            work += lanes * (1 + std::uint64_t{g_.bit_start[j + 1]} - g_.bit_start[j]);
            if (j + 1 < n_bits_ && stop_due(work)) return false;
        }
        return true;
    }

    const tanner_graph& g_;
    const Rule& rule_;
    double max_iterations_;
    const double* llr_;
    word_source& source_;
    lane_workspace& ws_;
    const batch_outputs& out_;
    stop_signal& stop_;
    bool on_caller_;
    std::size_t n_bits_;
    bool busy_[lanes] = {};
    std::size_t word_[lanes] = {};
    // 64-bit, as run_word's count: a limit above 2^31 - 1 cannot overflow it.
    std::int64_t count_[lanes] = {};
};

}  // namespace

bool lanes_fit(const tanner_graph& g) { return !g.irregular_start && !g.q_first; }

lane_workspace make_lane_workspace(const tanner_graph& g)
{
    lane_workspace ws;
    const auto n_bits = static_cast<std::size_t>(g.n_bits);
    ws.r = host_array<double>(lanes * g.n_cells);
    ws.q_bit = host_array<double>(lanes * (n_bits + 1));
    ws.llr = host_array<double>(lanes * n_bits);
    ws.decisions = host_array<double>(lanes * n_bits);
    // A block of cells of the one-word schedule holds check_block_cells
    // arguments; here a quarter as many cells give as many arguments.
    const std::size_t cells =
        std::max<std::uint32_t>({g.max_check_cells, std::min<std::uint32_t>(g.n_cells, check_block_cells / lanes), 1});
    const std::size_t width = lanes * cells;
    double* values = host_array<double>(3 * width);
    ws.scratch = rule_scratch{values, values + width, values + 2 * width, host_array<std::uint32_t>(width),
                              static_cast<std::uint32_t>(width)};
    return ws;
}

template <class Rule>
bool run_lanes(const tanner_graph& g, const Rule& rule, double max_iterations, const double* llr, word_source& source,
               lane_workspace& ws, const batch_outputs& out, stop_signal& stop, bool on_caller)
{
    return lane_group<Rule>(g, rule, max_iterations, llr, source, ws, out, stop, on_caller).run();
}

template bool run_lanes(const tanner_graph&, const tanh_rule<nan_rule::to_clip>&, double, const double*, word_source&,
                        lane_workspace&, const batch_outputs&, stop_signal&, bool);
template bool run_lanes(const tanner_graph&, const tanh_rule<nan_rule::propagate>&, double, const double*, word_source&,
                        lane_workspace&, const batch_outputs&, stop_signal&, bool);
