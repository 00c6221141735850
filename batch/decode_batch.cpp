// The batch decoder: one workspace per thread, words handed out one at a time
// to a worker team, four side by side in a lane group per thread where the
// graph allows (batch/lanes.h), else each run by the one-word schedule.
#include "decode_batch.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "common/host_alloc.h"
#include "common/min_rule.h"
#include "common/threads.h"
#include "common/update_rule.h"
#include "lanes.h"
#include "layered.h"

namespace {

/// Writes word k's count and flag.
inline void record(const batch_outputs& out, std::size_t k, const word_result& r)
{
    out.iterations[k] = r.iterations;
    if (out.satisfied) out.satisfied[k] = r.satisfied ? 1 : 0;
}

/// Every word when no iteration runs: bits +0.0, totals the channel LLRs.
void no_iteration(const tanner_graph& g, const double* llr, std::size_t n_words, const batch_outputs& out)
{
    const auto n = static_cast<std::size_t>(g.n_bits) * n_words;
    std::fill(out.bits, out.bits + n, 0.0);
    if (out.totals && n) std::memcpy(out.totals, llr, n * sizeof *out.totals);
    for (std::size_t k = 0; k < n_words; ++k) record(out, k, word_result{});
}

/// Words one after another, each split over a team of `threads`.
template <class Rule>
decode_status split_words(const tanner_graph& g, const Rule& rule, double max_iterations, bool early_stop,
                          const double* llr, std::size_t n_words, const batch_outputs& out, int threads)
{
    worker_team team(threads);
    word_workspace ws = make_workspace(g, team.size());
    stop_signal stop;
    const auto n_bits = static_cast<std::size_t>(g.n_bits);
    for (std::size_t k = 0; k < n_words; ++k) {
        const word_result r = run_word(g, rule, max_iterations, llr + k * n_bits, ws, out.bits + k * n_bits,
                                       out.totals ? out.totals + k * n_bits : nullptr, &team, stop, true, early_stop);
        if (r.interrupted) return decode_status{decode_fault::interrupted};
        record(out, k, r);
    }
    return {};
}

/// Words handed out one at a time to `threads` members, each with its own
/// workspace, with no barrier inside a word: a member takes the next word as
/// soon as it has finished one. Only member 0, the calling thread, asks the
/// host about an interrupt (between its iterations and, through the team,
/// while it waits); the others see the raised flag between iterations.
template <class Rule>
decode_status spread_words(const tanner_graph& g, const Rule& rule, double max_iterations, bool early_stop,
                           const double* llr, std::size_t n_words, const batch_outputs& out, int threads)
{
    worker_team team(threads);
    std::vector<word_workspace> ws;
    for (int m = 0; m < team.size(); ++m) ws.push_back(make_workspace(g, 1));
    stop_signal stop;
    const auto n_bits = static_cast<std::size_t>(g.n_bits);
    auto body = [&](std::size_t first, std::size_t last, int member) {
        for (std::size_t k = first; k < last; ++k) {
            if (stop.raised()) return;
            const word_result r = run_word(
                g, rule, max_iterations, llr + k * n_bits, ws[static_cast<std::size_t>(member)], out.bits + k * n_bits,
                out.totals ? out.totals + k * n_bits : nullptr, nullptr, stop, member == 0, early_stop);
            if (r.interrupted) return;
            record(out, k, r);
        }
    };
    const bool finished = team.run_pass(n_words, 1, body, [&] { return stop.poll(true); });
    if (!finished || stop.raised()) return decode_status{decode_fault::interrupted};
    return {};
}

/// Words handed out one at a time to the lanes of `threads` lane groups, one
/// per member, each with its own workspace; a member whose group runs out of
/// words leaves the pass while the others finish theirs. Interrupts as in
/// spread_words.
template <class Rule>
decode_status spread_lanes(const tanner_graph& g, const Rule& rule, double max_iterations, bool early_stop,
                           const double* llr, std::size_t n_words, const batch_outputs& out, int threads)
{
    worker_team team(threads);
    std::vector<lane_workspace> ws;
    for (int m = 0; m < team.size(); ++m) ws.push_back(make_lane_workspace(g));
    stop_signal stop;
    word_source source(n_words);
    // One item per member; a member that claims two runs the second group on
    // what the first left, which is nothing, so no word waits for a late one.
    auto body = [&](std::size_t first, std::size_t last, int member) {
        for (std::size_t item = first; item < last; ++item)
            if (!run_lanes(g, rule, max_iterations, early_stop, llr, source, ws[static_cast<std::size_t>(member)], out,
                           stop, member == 0))
                return;
    };
    const bool finished =
        team.run_pass(static_cast<std::size_t>(team.size()), 1, body, [&] { return stop.poll(true); });
    if (!finished || stop.raised()) return decode_status{decode_fault::interrupted};
    return {};
}

/// Words handed out one at a time to the lanes of `threads` layered groups
/// (four lanes where the graph allows, else one), one per member, each with
/// its own workspace. Interrupts as in spread_words.
template <class Rule>
decode_status spread_layered(const tanner_graph& g, const Rule& rule, double max_iterations, bool early_stop,
                             const double* llr, std::size_t n_words, const batch_outputs& out, int threads,
                             std::size_t lanes)
{
    worker_team team(threads);
    const layered_plan plan = make_layered_plan(g);
    std::vector<layered_workspace> ws;
    for (int m = 0; m < team.size(); ++m) ws.push_back(make_layered_workspace(g, lanes));
    stop_signal stop;
    word_source source(n_words);
    auto body = [&](std::size_t first, std::size_t last, int member) {
        for (std::size_t item = first; item < last; ++item)
            if (!run_layered(g, plan, rule, max_iterations, early_stop, llr, source,
                             ws[static_cast<std::size_t>(member)], out, stop, member == 0))
                return;
    };
    const bool finished =
        team.run_pass(static_cast<std::size_t>(team.size()), 1, body, [&] { return stop.poll(true); });
    if (!finished || stop.raised()) return decode_status{decode_fault::interrupted};
    return {};
}

template <class Rule>
decode_status run_batch(const tanner_graph& g, const Rule& rule, double max_iterations, const double* llr,
                        std::size_t n_words, const batch_outputs& out, const engine_options& options,
                        const decoder_settings& decoder)
{
    const int threads = options.threads > 0 ? options.threads : available_threads();
    const bool lanes = options.lanes && lanes_fit(g);
    const std::size_t groups = lanes ? (n_words + word_lanes - 1) / word_lanes : n_words;
    const int members = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), groups));
    const bool early_stop = decoder.early_stop;
    if (decoder.schedule == schedule_kind::layered)
        return spread_layered(g, rule, max_iterations, early_stop, llr, n_words, out, members, lanes ? word_lanes : 1);
    // A word is split only when there are not enough words for the threads
    // and the code is long enough for a split to pay (see word_threads).
    if (n_words < static_cast<std::size_t>(threads) && g.n_cells >= 2 * cells_per_thread) {
        return split_words(g, rule, max_iterations, early_stop, llr, n_words, out, word_threads(g, options));
    }
    if (lanes) return spread_lanes(g, rule, max_iterations, early_stop, llr, n_words, out, members);
    return spread_words(g, rule, max_iterations, early_stop, llr, n_words, out, members);
}

/// run_batch with the min-sum family's rule of kind K, NaN rule R.
template <nan_rule R>
decode_status run_min_batch(const tanner_graph& g, double limit, double max_iterations, const double* llr,
                            std::size_t n_words, const batch_outputs& out, const engine_options& options,
                            const decoder_settings& d)
{
    switch (d.rule) {
    case check_rule::normalized_min_sum:
        return run_batch(g, min_rule<min_kind::normalized, R>(limit, d.scale, d.offset), max_iterations, llr, n_words,
                         out, options, d);
    case check_rule::offset_min_sum:
        return run_batch(g, min_rule<min_kind::offset, R>(limit, d.scale, d.offset), max_iterations, llr, n_words, out,
                         options, d);
    default:
        return run_batch(g, min_rule<min_kind::plain, R>(limit, d.scale, d.offset), max_iterations, llr, n_words, out,
                         options, d);
    }
}

}  // namespace

decode_status decode_batch(const tanner_graph& g, code_form form, double max_iterations, const double* llr,
                           std::size_t n_words, const batch_outputs& out, const engine_options& options,
                           const decoder_settings& decoder)
{
    if (n_words == 0) return {};
    if (!(0 < max_iterations)) {
        no_iteration(g, llr, n_words, out);
        return {};
    }
    try {
        const bool lists = form == code_form::lists;
        if (decoder.rule != check_rule::sum_product) {
            // The largest message of the form's tanh rule, 2 x clip.
            const double limit = (lists ? list_rule(false).clip() : matrix_rule(false).clip()) * 2.0;
            if (lists)
                return run_min_batch<nan_rule::to_clip>(g, limit, max_iterations, llr, n_words, out, options, decoder);
            return run_min_batch<nan_rule::propagate>(g, limit, max_iterations, llr, n_words, out, options, decoder);
        }
        if (lists)
            return run_batch(g, list_rule(options.shortcuts), max_iterations, llr, n_words, out, options, decoder);
        return run_batch(g, matrix_rule(options.shortcuts), max_iterations, llr, n_words, out, options, decoder);
    } catch (const host_out_of_memory& e) {
        return decode_status{decode_fault::out_of_memory, -1, -1, e.bytes};
    }
}
