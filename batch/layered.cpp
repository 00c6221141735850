// The layered schedule over a compiled graph, one word or four side by side
// in one group, a finished word's lane refilled with the next word.
#include "layered.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "common/blocks.h"
#include "common/check_update.h"
#include "common/host_alloc.h"

namespace {

/// Elements a group works through between two looks at the stop signal (as
/// the flooding schedule's cells per poll).
constexpr std::uint64_t elements_per_poll = std::uint64_t{1} << 16;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
/// The totals update of one check in four lanes, per AVX2 instruction the
/// scalar loop's subtract and add in its order: per cell of value bit b,
/// times[e] times total[b] = (total[b] - old) + fresh, then the cell's
/// message becomes fresh.
__attribute__((target("avx2"))) void add_back_avx2(double* total, double* r, const double* fresh,
                                                   const std::uint32_t* value_bit, const std::uint32_t* times,
                                                   std::uint32_t d)
{
    for (std::uint32_t e = 0; e < d; ++e) {
        double* t = total + word_lanes * std::size_t{value_bit[e]};
        const __m256d old = _mm256_loadu_pd(r + word_lanes * e);
        const __m256d now = _mm256_loadu_pd(fresh + word_lanes * e);
        __m256d sum = _mm256_loadu_pd(t);
        for (std::uint32_t n = 0; n < times[e]; ++n) sum = _mm256_add_pd(_mm256_sub_pd(sum, old), now);
        _mm256_storeu_pd(t, sum);
        _mm256_storeu_pd(r + word_lanes * e, now);
    }
}
#endif

/// One group's iterations, L lanes wide.
template <class Rule, std::size_t L>
class layered_group {
public:
    layered_group(const tanner_graph& g, const layered_plan& plan, const Rule& rule, double max_iterations,
                  bool early_stop, const double* llr, word_source& source, layered_workspace& ws,
                  const batch_outputs& out, stop_signal& stop, bool on_caller)
        : g_(g),
          plan_(plan),
          rule_(rule),
          max_iterations_(max_iterations),
          early_stop_(early_stop),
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
        for (std::size_t l = 0; l < L; ++l) active += refill(l) ? 1 : 0;
        while (active != 0) {
            if (stop_.poll(on_caller_) || !pass()) return false;
            for (std::size_t l = 0; l < L; ++l) {
                if (!busy_[l]) continue;
                // The count and stop rule of run_word, lane by lane; without
                // the early stop only the last pass needs the decisions.
                const bool last = !(static_cast<double>(count_[l] + 1) < max_iterations_);
                double* decisions = ws_.decisions + l * n_bits_;
                if (early_stop_ || last)
                    for (std::size_t j = 0; j < n_bits_; ++j) decisions[j] = hard_decision(ws_.total[L * j + l]);
                const bool satisfied = (early_stop_ || last) &&
                                       (g_.n_checks <= 0 || parity_satisfied(g_.parity_start, g_.parity_bit,
                                                                             g_.parity_term, decisions, g_.n_checks));
                if (satisfied && early_stop_) {
                    finish(l, static_cast<double>(count_[l] + 1), true);
                } else {
                    ++count_[l];
                    if (static_cast<double>(count_[l]) < max_iterations_) continue;
                    finish(l, static_cast<double>(count_[l]), satisfied);
                }
                if (!refill(l)) --active;
            }
        }
        return true;
    }

private:
    /// Puts the next word into lane l (messages 0.0, totals its channel
    /// LLRs, the unnamed-cell total 0.0); with no word left, parks the lane
    /// with totals of -inf (every incoming value +inf: no math call, no NaN).
    /// True when a word went in.
    bool refill(std::size_t l)
    {
        std::size_t k = 0;
        busy_[l] = source_.take(k);
        word_[l] = k;
        count_[l] = 0;
        const double* w = busy_[l] ? llr_ + k * n_bits_ : nullptr;
        const double parked = -std::numeric_limits<double>::infinity();
        for (std::uint32_t c = 0; c < g_.n_cells; ++c) ws_.r[L * c + l] = 0.0;
        for (std::size_t j = 0; j < n_bits_; ++j) ws_.total[L * j + l] = w ? w[j] : parked;
        ws_.total[L * n_bits_ + l] = 0.0;
        return busy_[l];
    }

    /// Writes lane l's word: its decisions, totals, count and flag.
    void finish(std::size_t l, double iterations, bool satisfied)
    {
        const std::size_t k = word_[l];
        if (n_bits_) std::memcpy(out_.bits + k * n_bits_, ws_.decisions + l * n_bits_, n_bits_ * sizeof(double));
        if (out_.totals)
            for (std::size_t j = 0; j < n_bits_; ++j) out_.totals[k * n_bits_ + j] = ws_.total[L * j + l];
        out_.iterations[k] = iterations;
        if (out_.satisfied) out_.satisfied[k] = satisfied ? 1 : 0;
    }

    /// One pass over every check; false when the stop signal ended it.
    bool pass()
    {
        const auto n_checks = static_cast<std::uint32_t>(g_.n_checks);
        std::uint64_t work = 0;
        for (std::uint32_t i = 0; i < n_checks; ++i) {
            const std::uint32_t c0 = g_.check_start[i];
            const std::uint32_t d = g_.check_start[i + 1] - c0;
            double* r = ws_.r + L * c0;
            const std::uint32_t* value_bit = g_.cell_value_bit + c0;
            messages(i, d, r, value_bit);
            add_back(r, value_bit, plan_.times + c0, d);
            work += L * d;
            if (i + 1 < n_checks && work >= elements_per_poll) {
                work = 0;
                if (stop_.poll(on_caller_)) return false;
            }
        }
        return true;
    }

    /// The totals of one check's cells in every lane: per cell of value bit
    /// b, times[e] times total[b] = (total[b] - old) + fresh; then the cell's
    /// message becomes fresh.
    void add_back(double* r, const std::uint32_t* value_bit, const std::uint32_t* times, std::uint32_t d)
    {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        if constexpr (L == word_lanes) {
            if (wide_) {
                add_back_avx2(ws_.total, r, ws_.fresh, value_bit, times, d);
                return;
            }
        }
#endif
        for (std::uint32_t e = 0; e < d; ++e) {
            double* t = ws_.total + L * value_bit[e];
            for (std::size_t l = 0; l < L; ++l) {
                const double old = r[L * e + l];
                const double fresh = ws_.fresh[L * e + l];
                for (std::uint32_t n = 0; n < times[e]; ++n) t[l] = (t[l] - old) + fresh;
                r[L * e + l] = fresh;
            }
        }
    }

    /// Check i's new messages into ws_.fresh in every lane, from the
    /// incoming values r - total of its d cells (into the scratch).
    void messages(std::uint32_t i, std::uint32_t d, const double* r, const std::uint32_t* value_bit)
    {
        rule_scratch& s = ws_.scratch;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        if constexpr (L == word_lanes && is_min_rule<Rule>) {
            if (wide_) {
                min_messages_avx2(rule_, r, ws_.total, value_bit, d, s.t, ws_.fresh);
                return;
            }
        }
#endif
        if constexpr (L == word_lanes && !is_min_rule<Rule>) {
            // (r - total) x 0.5 at once: the operations of u = r - total, then u x 0.5.
            const std::uint32_t n = static_cast<std::uint32_t>(L * d);
            tanh_loops_.cell_values(r, ws_.total, value_bit, d, s.t);
            rule_.tanh_values(s, n, tanh_loops_.pack);
            tanh_loops_.products(s.t, s.p, d);
            rule_.messages(s, n, ws_.fresh, tanh_loops_.message_pack, tanh_loops_.ratios);
        } else {
            for (std::uint32_t e = 0; e < d; ++e) {
                const double* t = ws_.total + L * value_bit[e];
                for (std::size_t l = 0; l < L; ++l) s.t[L * e + l] = r[L * e + l] - t[l];
            }
            if constexpr (L == 1)
                check_messages(g_, i, rule_, s, ws_.fresh);
            else
                rule_.plain_messages_lanes(s.t, ws_.fresh, d, L, s.p);
        }
    }

    const tanner_graph& g_;
    const layered_plan& plan_;
    const Rule& rule_;
    double max_iterations_;
    bool early_stop_;
    const double* llr_;
    word_source& source_;
    layered_workspace& ws_;
    const batch_outputs& out_;
    stop_signal& stop_;
    bool on_caller_;
    std::size_t n_bits_;
    bool wide_ = lanes_wide();  ///< the AVX2 loops run (same values, four lanes per instruction)
    /// The tanh rule's four-lane loops (unused by other rules).
    tanh_lane_loops<Rule::nan> tanh_loops_ = tanh_lanes<Rule::nan>();
    bool busy_[L] = {};
    std::size_t word_[L] = {};
    // 64-bit, as run_word's count: a limit above 2^31 - 1 cannot overflow it.
    std::int64_t count_[L] = {};
};

}  // namespace

layered_plan make_layered_plan(const tanner_graph& g)
{
    layered_plan plan;
    plan.times = host_array<std::uint32_t>(std::max<std::uint32_t>(g.n_cells, 1));
    std::fill(plan.times, plan.times + g.n_cells, 0u);
    const auto n_bits = static_cast<std::size_t>(g.n_bits);
    for (std::uint32_t c = 0; c < g.bit_start[n_bits]; ++c) ++plan.times[g.bit_cell[c]];
    return plan;
}

layered_workspace make_layered_workspace(const tanner_graph& g, std::size_t lanes)
{
    layered_workspace ws;
    ws.lanes = lanes;
    const auto n_bits = static_cast<std::size_t>(g.n_bits);
    ws.r = host_array<double>(lanes * g.n_cells);
    ws.total = host_array<double>(lanes * (n_bits + 1));
    ws.decisions = host_array<double>(lanes * n_bits);
    const std::size_t width = lanes * std::max<std::uint32_t>(g.max_check_cells, 1);
    ws.fresh = host_array<double>(width);
    double* values = host_array<double>(3 * width);
    ws.scratch = rule_scratch{values, values + width, values + 2 * width, host_array<std::uint32_t>(width),
                              static_cast<std::uint32_t>(width)};
    return ws;
}

template <class Rule>
bool run_layered(const tanner_graph& g, const layered_plan& plan, const Rule& rule, double max_iterations,
                 bool early_stop, const double* llr, word_source& source, layered_workspace& ws,
                 const batch_outputs& out, stop_signal& stop, bool on_caller)
{
    if (ws.lanes == word_lanes)
        return layered_group<Rule, word_lanes>(g, plan, rule, max_iterations, early_stop, llr, source, ws, out, stop,
                                               on_caller)
            .run();
    return layered_group<Rule, 1>(g, plan, rule, max_iterations, early_stop, llr, source, ws, out, stop, on_caller)
        .run();
}

#define VELTRIN_LAYERED_RULE(...)                                                                                  \
    template bool run_layered(const tanner_graph&, const layered_plan&, const __VA_ARGS__&, double, bool,          \
                              const double*, word_source&, layered_workspace&, const batch_outputs&, stop_signal&, \
                              bool);
VELTRIN_FOR_EACH_RULE(VELTRIN_LAYERED_RULE)
#undef VELTRIN_LAYERED_RULE
