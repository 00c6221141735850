// The flooding schedule over a compiled Tanner graph: per check the update
// rule, per bit the totals and decisions, then the parity test; passes run on
// the calling thread or are handed out in chunks to a worker team.
#include "engine.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "check_update.h"
#include "host_alloc.h"
#include "threads.h"

namespace {

/// Cells one thread works through between two looks at the stop signal in a
/// long pass: a few milliseconds of work, so that even a code whose one
/// iteration takes minutes stops within a fraction of a second.
constexpr std::uint64_t cells_per_poll = std::uint64_t{1} << 16;

/// Items of a pass of n_items and `work` cells in total between two polls.
inline std::size_t items_per_poll(std::size_t n_items, std::uint64_t work)
{
    if (work <= cells_per_poll) return std::max<std::size_t>(n_items, 1);
    return static_cast<std::size_t>(std::max<std::uint64_t>(1, n_items * cells_per_poll / work));
}

/// Items per chunk handed to a member of a team: small enough (about 16
/// chunks per member) that members which run on take over the work of one the
/// system has paused, so a busy machine delays a pass by a chunk, not by a
/// share. Which member does an item never changes its result.
inline std::size_t work_chunk(std::size_t n_items, int members)
{
    return std::max<std::size_t>(16, n_items / (16 * static_cast<std::size_t>(std::max(members, 1))));
}

/// Checks tested on the calling thread before a team's parity pass: in most
/// unconverged iterations one of them already fails.
constexpr std::size_t parity_probe = 64;

/// Checks first .. last-1 in blocks of consecutive checks of at most
/// s.width cells together (a check is never cut): per block, half of each
/// cell's (message - bit value) into one array, the rule's tanh values in one
/// array call, the products check by check in each check's order, and the new
/// messages with one array call for their logarithms. Each element goes
/// through the same operations as in a check-by-check update, because the
/// array functions and the rule's shortcuts act element by element and a
/// check reads and writes only its own cells (and reads the bit totals, which
/// no check pass changes): so the messages are those of a pass over all tanh
/// values followed by a pass over all messages.
///   FirstDense  the cells' values come from g.q_first (first iteration of a
///               matrix decode with given starting values) instead of their
///               bits' totals
///   r  per-cell messages (in/out);  q_bit  n_bits + 1 bit totals, the last 0.0
template <class Rule, bool FirstDense>
inline void update_tanh_checks(const tanner_graph& g, std::uint32_t first, std::uint32_t last, double* r,
                               const double* q_bit, rule_scratch& s, const Rule& rule);

template <class Rule, bool FirstDense>
inline void update_checks(const tanner_graph& g, std::uint32_t first, std::uint32_t last, double* r,
                          const double* q_bit, rule_scratch& s, const Rule& rule)
{
    if constexpr (is_min_rule<Rule>) {
        for (std::uint32_t i = first; i < last; ++i) {
            const std::uint32_t c0 = g.check_start[i];
            const std::uint32_t d = g.check_start[i + 1] - c0;
            for (std::uint32_t e = 0; e < d; ++e) {
                const double q = FirstDense ? g.q_first[c0 + e] : q_bit[g.cell_value_bit[c0 + e]];
                s.t[e] = r[c0 + e] - q;
            }
            check_messages(g, i, rule, s, r + c0);
        }
    } else {
        update_tanh_checks<Rule, FirstDense>(g, first, last, r, q_bit, s, rule);
    }
}

/// update_checks of the tanh rule.
template <class Rule, bool FirstDense>
inline void update_tanh_checks(const tanner_graph& g, std::uint32_t first, std::uint32_t last, double* r,
                               const double* q_bit, rule_scratch& s, const Rule& rule)
{
    while (first < last) {
        const std::uint32_t c0 = g.check_start[first];
        std::uint32_t end = first + 1;
        while (end < last && g.check_start[end + 1] - c0 <= s.width) ++end;
        const std::uint32_t n = g.check_start[end] - c0;
        if (n != 0) {
            for (std::uint32_t e = 0; e < n; ++e) {
                const double q = FirstDense ? g.q_first[c0 + e] : q_bit[g.cell_value_bit[c0 + e]];
                s.t[e] = (r[c0 + e] - q) * 0.5;
            }
            rule.tanh_values(s, n);
            for (std::uint32_t i = first; i < end; ++i) {
                const std::uint32_t at = g.check_start[i] - c0;
                const std::uint32_t d = g.check_start[i + 1] - g.check_start[i];
                if (g.irregular_start && g.irregular_start[i] != g.irregular_start[i + 1]) {
                    const std::uint32_t f0 = g.irregular_start[i];
                    const irregular_factors f{g.irregular_start[i + 1] - f0, g.factor_cell + f0, g.factor_value + f0,
                                              g.cell_exclude + g.check_start[i]};
                    irregular_products(f, s.t + at, s.p + at, d);
                } else {
                    plain_products(s.t + at, s.p + at, d);
                }
            }
            rule.messages(s, n, r + c0);
        }
        first = end;
    }
}

/// Bit j: its messages summed in order from 0.0, plus its channel LLR, kept
/// as every cell's value for the next iteration and decided. The list decoder
/// forms col_sum + llr, the matrix decoder llr + col_sum: the same double
/// (where both are NaN, the compiler's choice of operand order decides which
/// NaN stays; a NaN total's sign and payload are not part of the result).
/// Cells that never receive a message hold 0.0 in a literal evaluation; they
/// are left out of bit_cell, which is exact because the sum starts at +0.0,
/// can never become -0.0, and x + 0.0 == x for every other x (NaN included).
inline void update_bit(const tanner_graph& g, std::uint32_t j, const double* r, const double* llr, double* q_bit,
                       double* decisions)
{
    double sum = 0.0;
    for (std::uint32_t c = g.bit_start[j]; c < g.bit_start[j + 1]; ++c) sum += r[g.bit_cell[c]];
    const double total = sum + llr[j];
    q_bit[j] = total;
    decisions[j] = hard_decision(total);
}

/// One word's iterations: the passes of the flooding schedule over the graph,
/// each on the calling thread alone or on the team.
template <class Rule>
class flooding {
public:
    flooding(const tanner_graph& g, const Rule& rule, const double* llr, word_workspace& ws, worker_team* team,
             stop_signal& stop, bool on_caller)
        : g_(g), rule_(rule), llr_(llr), ws_(ws), team_(team), stop_(stop), on_caller_(on_caller)
    {
    }

    /// Every check's new messages; false when the stop signal ended the pass.
    template <bool FirstDense>
    bool check_pass()
    {
        const auto n = static_cast<std::size_t>(g_.n_checks);
        return run_items(n, items_per_poll(n, g_.n_cells), [this](std::size_t first, std::size_t last, int member) {
            update_checks<Rule, FirstDense>(g_, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last),
                                            ws_.r, ws_.q_bit, ws_.scratch[member], rule_);
        });
    }

    /// Every bit's total and decision; false when stopped.
    bool bit_pass()
    {
        const auto n = static_cast<std::size_t>(g_.n_bits);
        const std::uint64_t work = std::uint64_t{g_.bit_start[n]} + n;
        return run_items(n, items_per_poll(n, work), [this](std::size_t first, std::size_t last, int) {
            for (std::size_t j = first; j < last; ++j)
                update_bit(g_, static_cast<std::uint32_t>(j), ws_.r, llr_, ws_.q_bit, ws_.decisions);
        });
    }

    /// The parity test, the running-sum rule over every stored check: 1 when
    /// the decisions meet every check, 0 when not, -1 when stopped. With a
    /// team the parities past the probe are computed in parallel (each check
    /// by one member, from the same decisions) and then summed in check order,
    /// which gives the same answer as the serial scan with its early stop.
    int parity_pass()
    {
        const auto n = static_cast<std::size_t>(g_.n_checks);
        const auto parity_of = [this](std::size_t i) {
            return compressed_check_parity(g_.parity_start, g_.parity_bit, g_.parity_term, ws_.decisions,
                                           static_cast<std::int64_t>(i));
        };
        std::int64_t running = 0;
        if (!team_ || n <= parity_probe) {
            const std::size_t per_poll = items_per_poll(n, g_.parity_start[n]);
            std::size_t until_poll = per_poll;
            for (std::size_t i = 0; i < n; ++i) {
                running += parity_of(i);
                if (running == 1) return 0;
                if (--until_poll == 0) {
                    if (i + 1 < n && stop_.poll(on_caller_)) return -1;
                    until_poll = per_poll;
                }
            }
            return running == 0 ? 1 : 0;
        }
        for (std::size_t i = 0; i < parity_probe; ++i) {
            running += parity_of(i);
            if (running == 1) return 0;
        }
        const std::size_t rest = n - parity_probe;
        const bool done =
            run_items(rest, items_per_poll(rest, g_.parity_start[n]), [&](std::size_t first, std::size_t last, int) {
                for (std::size_t i = first; i < last; ++i)
                    ws_.check_parity[parity_probe + i] = static_cast<signed char>(parity_of(parity_probe + i));
            });
        if (!done) return -1;
        for (std::size_t i = parity_probe; i < n; ++i) {
            running += ws_.check_parity[i];
            if (running == 1) return 0;
        }
        return running == 0 ? 1 : 0;
    }

private:
    /// body(first, last, member) over [0, n_items): on the team in chunks it
    /// hands out (of at most per_poll items), polling on the calling thread;
    /// alone in runs of per_poll items with a poll between runs. False when
    /// the stop signal ended it.
    template <class Body>
    bool run_items(std::size_t n_items, std::size_t per_poll, Body&& body)
    {
        // A chunk is also kept to a poll's worth of work, so that member 0,
        // which polls after each of its chunks, polls often on a huge code.
        if (team_)
            return team_->run_pass(n_items, std::min(work_chunk(n_items, team_->size()), per_poll), body,
                                   [this] { return stop_.poll(true); });
        for (std::size_t first = 0; first < n_items;) {
            const std::size_t last = n_items - first > per_poll ? first + per_poll : n_items;
            body(first, last, 0);
            first = last;
            if (first < n_items && stop_.poll(on_caller_)) return false;
        }
        return true;
    }

    const tanner_graph& g_;
    const Rule& rule_;
    const double* llr_;
    word_workspace& ws_;
    worker_team* team_;
    stop_signal& stop_;
    bool on_caller_;
};

}  // namespace

int word_threads(const tanner_graph& graph, const engine_options& options)
{
    if (options.threads > 0) return options.threads;
    const auto by_size = static_cast<int>(std::min<std::uint32_t>(graph.n_cells / cells_per_thread, 1024));
    return std::max(1, std::min(available_threads(), by_size));
}

word_workspace make_workspace(const tanner_graph& g, int members)
{
    word_workspace ws;
    ws.members = std::max(members, 1);
    ws.r = host_array<double>(g.n_cells);
    ws.q_bit = host_array<double>(static_cast<std::size_t>(g.n_bits) + 1);
    ws.decisions = host_array<double>(static_cast<std::size_t>(g.n_bits));
    if (ws.members > 1) ws.check_parity = host_array<signed char>(static_cast<std::size_t>(g.n_checks));
    const std::size_t width =
        std::max<std::uint32_t>({g.max_check_cells, std::min<std::uint32_t>(g.n_cells, check_block_cells), 1});
    const auto n_members = static_cast<std::size_t>(ws.members);
    ws.scratch = host_array<rule_scratch>(n_members);
    auto* values = host_array<double>(3 * width * n_members);
    auto* slots = host_array<std::uint32_t>(width * n_members);
    for (std::size_t m = 0; m < n_members; ++m) {
        double* mine = values + 3 * width * m;
        ws.scratch[m] =
            rule_scratch{mine, mine + width, mine + 2 * width, slots + width * m, static_cast<std::uint32_t>(width)};
    }
    return ws;
}

template <class Rule>
word_result run_word(const tanner_graph& g, const Rule& rule, double max_iterations, const double* llr,
                     word_workspace& ws, double* bits, double* totals, worker_team* team, stop_signal& stop,
                     bool on_caller, bool early_stop)
{
    const auto n_bits = static_cast<std::size_t>(g.n_bits);
    if (!(0 < max_iterations)) {
        if (totals && n_bits) std::memcpy(totals, llr, n_bits * sizeof *totals);
        return {};
    }
    std::fill(ws.r, ws.r + g.n_cells, 0.0);
    if (n_bits) std::memcpy(ws.q_bit, llr, n_bits * sizeof *ws.q_bit);
    ws.q_bit[n_bits] = 0.0;  // the value of cells that no bit list names
    flooding<Rule> word(g, rule, llr, ws, team, stop, on_caller);

    word_result result;
    // The count is 64-bit so that a limit above 2^31 - 1 cannot overflow it;
    // below that it is the same whole number as a 32-bit count.
    std::int64_t count = 0;
    for (;;) {
        if (stop.poll(on_caller)) return {true, 0.0, false};
        const bool passed =
            count == 0 && g.q_first ? word.template check_pass<true>() : word.template check_pass<false>();
        if (!passed || !word.bit_pass()) return {true, 0.0, false};
        // Without the early stop only the last pass needs the parity test.
        const bool last = !(static_cast<double>(count + 1) < max_iterations);
        const int parity = !early_stop && !last ? 0 : g.n_checks <= 0 ? 1 : word.parity_pass();
        if (parity < 0) return {true, 0.0, false};
        if (parity == 1 && early_stop) {
            result = {false, static_cast<double>(count + 1), true};
            break;
        }
        ++count;
        if (!(static_cast<double>(count) < max_iterations)) {
            result = {false, static_cast<double>(count), parity == 1};
            break;
        }
    }
    if (n_bits) std::memcpy(bits, ws.decisions, n_bits * sizeof *bits);
    if (totals && n_bits) std::memcpy(totals, ws.q_bit, n_bits * sizeof *totals);
    return result;
}

template <class Rule>
decode_status decode_word(const tanner_graph& g, const Rule& rule, double max_iterations, const double* llr,
                          double* bits, double* iterations, double* totals, bool* satisfied,
                          const engine_options& options)
{
    if (!(0 < max_iterations)) {
        if (totals && g.n_bits) std::memcpy(totals, llr, static_cast<std::size_t>(g.n_bits) * sizeof *totals);
        *iterations = 0.0;
        if (satisfied) *satisfied = false;
        return {};
    }
    try {
        const int threads = word_threads(g, options);
        std::optional<worker_team> team;
        if (threads > 1) team.emplace(threads);
        word_workspace ws = make_workspace(g, team ? team->size() : 1);
        stop_signal stop;
        const word_result r =
            run_word(g, rule, max_iterations, llr, ws, bits, totals, team ? &*team : nullptr, stop, true);
        if (r.interrupted) return decode_status{decode_fault::interrupted};
        *iterations = r.iterations;
        if (satisfied) *satisfied = r.satisfied;
        return {};
    } catch (const host_out_of_memory& e) {
        return decode_status{decode_fault::out_of_memory, -1, -1, e.bytes};
    }
}

#define VELTRIN_ENGINE_RULE(...)                                                                                   \
    template word_result run_word(const tanner_graph&, const __VA_ARGS__&, double, const double*, word_workspace&, \
                                  double*, double*, worker_team*, stop_signal&, bool, bool);
VELTRIN_FOR_EACH_RULE(VELTRIN_ENGINE_RULE)
#undef VELTRIN_ENGINE_RULE
template decode_status decode_word(const tanner_graph&, const tanh_rule<nan_rule::to_clip>&, double, const double*,
                                   double*, double*, double*, bool*, const engine_options&);
template decode_status decode_word(const tanner_graph&, const tanh_rule<nan_rule::propagate>&, double, const double*,
                                   double*, double*, double*, bool*, const engine_options&);
