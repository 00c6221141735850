// The runs of schedule.h: the workspace, the no-iteration outputs, and the
// one-word and lane-group runs of the flooding schedule for the code's rule
// (each rule of code_rule is compiled here for one lane and for word_lanes).
#include "common/schedule/schedule.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <variant>

#include "common/math/vector_path.h"
#include "common/schedule/flooding.h"
#include "common/schedule/layered.h"
#include "common/seam/alloc.h"
#include "common/threads/threads.h"

namespace {

/// The run of one word (W = 1) or of one lane group with the pass template
/// `Pass` and `rule` (its shortcuts as asked).
template <template <class, std::size_t> class Pass, std::size_t W, class Rule>
bool run_pass(const tanner_graph& g, const Rule& base, const engine_options& options, double max_iterations,
              const double* llr, word_source& source, word_workspace& ws, const batch_outputs& out, worker_team* team,
              stop_signal& stop, bool on_caller)
{
    const Rule rule = base.with_shortcuts(options.shortcuts);
    const bool wide = W == word_lanes && vector_path::avx2();
    schedule_loop::lane_run run{g, ws, ws.llr, team, stop, on_caller, wide};
    Pass<Rule, W> pass(rule);
    return schedule_loop::lane_loop<W, Pass<Rule, W>>(run, pass, max_iterations, options.early_stop, llr, source, out)
        .run();
}

/// The run of W lanes with the code's rule and the schedule of `options`:
/// every rule of code_rule with every schedule is compiled here.
template <std::size_t W>
bool run_schedule(const compiled_code& code, const engine_options& options, double max_iterations, const double* llr,
                  word_source& source, word_workspace& ws, const batch_outputs& out, worker_team* team,
                  stop_signal& stop, bool on_caller)
{
    return std::visit(
        [&](const auto& rule) {
            switch (options.schedule) {
            case schedule_kind::flooding:
                return run_pass<flooding_pass, W>(code.graph, rule, options, max_iterations, llr, source, ws, out, team,
                                                  stop, on_caller);
            case schedule_kind::layered:
                return run_pass<layered_pass, W>(code.graph, rule, options, max_iterations, llr, source, ws, out, team,
                                                 stop, on_caller);
            }
            return false;  // never reached: every schedule has its case
        },
        code.rule);
}

}  // namespace

void no_iteration(const double* llr, std::size_t n_bits, std::size_t n_words, const batch_outputs& out)
{
    const std::size_t n = n_bits * n_words;
    if (out.bits) std::fill(out.bits, out.bits + n, 0.0);
    if (out.totals && n) std::memcpy(out.totals, llr, n * sizeof *out.totals);
    for (std::size_t k = 0; k < n_words; ++k) {
        out.iterations[k] = 0.0;
        if (out.satisfied) out.satisfied[k] = 0;
    }
}

int word_threads(const tanner_graph& graph, const engine_options& options)
{
    if (options.threads > 0) return options.threads;
    const auto by_size = static_cast<int>(std::min<std::uint32_t>(graph.n_cells / cells_per_thread, 1024));
    return std::max(1, std::min(available_threads(), by_size));
}

bool lanes_fit(const tanner_graph& g) { return !g.irregular_start && !g.q_first; }

word_workspace make_workspace(const tanner_graph& g, std::size_t lanes, int members, schedule_kind schedule)
{
    word_workspace ws;
    ws.members = std::max(members, 1);
    ws.lanes = std::max<std::size_t>(lanes, 1);
    const auto n_bits = static_cast<std::size_t>(g.n_bits);
    // Every array on lines of its own (host_lined_array): the vector loops
    // load and store them 32 bytes at a time.
    ws.r = host_lined_array<double>(ws.lanes * g.n_cells);
    ws.q_bit = host_lined_array<double>(ws.lanes * (n_bits + 1));
    if (ws.lanes > 1) {
        ws.llr = host_lined_array<double>(ws.lanes * n_bits);
        ws.lane_words = host_lined_array<double>(ws.lanes * n_bits);
    }
    if (ws.members > 1) ws.check_parity = host_lined_array<signed char>(static_cast<std::size_t>(g.n_checks));
    const std::size_t width =
        ws.lanes *
        std::max<std::uint32_t>({g.max_check_cells, std::min<std::uint32_t>(g.n_cells, check_block_cells), 1});
    // Each member's arrays start on a line of their own, so that members
    // never write to one line: the elements of each array per member,
    // rounded up to whole lines.
    const auto lined = [](std::size_t count, std::size_t size) {
        const std::size_t per_line = cache_line / size;
        return (count + per_line - 1) / per_line * per_line;
    };
    const std::size_t stride = lined(width, sizeof(double));
    const std::size_t slot_stride = lined(width, sizeof(std::uint32_t));
    const std::size_t kept_stride = lined(width, 1);
    const auto n_members = static_cast<std::size_t>(ws.members);
    ws.scratch = host_array<rule_scratch>(n_members);
    auto* values = host_lined_array<double>(3 * stride * n_members);
    auto* slots = host_lined_array<std::uint32_t>(slot_stride * n_members);
    auto* kept = host_lined_array<std::uint8_t>(kept_stride * n_members);
    for (std::size_t m = 0; m < n_members; ++m) {
        double* mine = values + 3 * stride * m;
        ws.scratch[m] = rule_scratch{mine,
                                     mine + stride,
                                     mine + 2 * stride,
                                     slots + slot_stride * m,
                                     kept + kept_stride * m,
                                     static_cast<std::uint32_t>(width)};
    }
    if (schedule == schedule_kind::layered) {
        ws.cell_times = host_lined_array<std::uint32_t>(std::max<std::uint32_t>(g.n_cells, 1));
        std::fill(ws.cell_times, ws.cell_times + g.n_cells, 0u);
        for (std::uint32_t c = 0; c < g.bit_start[n_bits]; ++c) ++ws.cell_times[g.bit_cell[c]];
        ws.previous = host_lined_array<double>(ws.lanes * std::max<std::uint32_t>(g.max_check_cells, 1));
    }
    return ws;
}

word_result run_word(const compiled_code& code, const engine_options& options, double max_iterations, const double* llr,
                     word_workspace& ws, double* bits, double* totals, worker_team* team, stop_signal& stop,
                     bool on_caller)
{
    word_source one(1);
    double iterations = 0.0;
    std::uint8_t satisfied = 0;
    const batch_outputs out{bits, &iterations, totals, &satisfied};
    const bool finished = run_schedule<1>(code, options, max_iterations, llr, one, ws, out, team, stop, on_caller);
    if (!finished) return {true, 0.0, false};
    return {false, iterations, satisfied != 0};
}

bool run_lanes(const compiled_code& code, const engine_options& options, double max_iterations, const double* llr,
               word_source& source, word_workspace& ws, const batch_outputs& out, stop_signal& stop, bool on_caller)
{
    return run_schedule<word_lanes>(code, options, max_iterations, llr, source, ws, out, nullptr, stop, on_caller);
}

decode_status decode_word(const compiled_code& code, double max_iterations, const double* llr, double* bits,
                          double* iterations, const optional_outputs& extra, const engine_options& options)
{
    const tanner_graph& g = code.graph;
    if (!(0 < max_iterations)) {
        std::uint8_t satisfied = 0;
        no_iteration(llr, static_cast<std::size_t>(std::max(g.n_bits, 0)), 1,
                     {nullptr, iterations, extra.totals, &satisfied});
        if (extra.satisfied) *extra.satisfied = false;
        return {};
    }
    try {
        // A layered word runs on one thread: its checks follow each other.
        const int threads = options.schedule == schedule_kind::layered ? 1 : word_threads(g, options);
        // The team first: its threads come up while the caller allocates.
        std::optional<worker_team> team;
        if (threads > 1) team.emplace(threads);
        word_workspace ws = make_workspace(g, 1, team ? team->size() : 1, options.schedule);
        stop_signal stop;
        const word_result r =
            run_word(code, options, max_iterations, llr, ws, bits, extra.totals, team ? &*team : nullptr, stop, true);
        if (r.interrupted) return decode_status{decode_fault::interrupted};
        *iterations = r.iterations;
        if (extra.satisfied) *extra.satisfied = r.satisfied;
        return {};
    } catch (const host_out_of_memory& e) {
        return decode_status{decode_fault::out_of_memory, -1, -1, e.bytes};
    }
}
