// The batch decoder: one workspace per thread, words handed out one at a time
// to a worker team, four side by side in a lane group per thread where the
// graph allows (run_lanes), else each run one word at a time (run_word).
#include "decode_batch.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "common/seam/alloc.h"
#include "common/threads/threads.h"

namespace {

/// Writes word k's count and flag.
inline void record(const batch_outputs& out, std::size_t k, const word_result& r)
{
    out.iterations[k] = r.iterations;
    if (out.satisfied) out.satisfied[k] = r.satisfied ? 1 : 0;
}

/// One member's place for a fed word taken one at a time: its LLRs, then its
/// decisions, n_bits each (nullptr without a feed).
class fed_words {
public:
    fed_words(const batch_outputs& out, std::size_t n_bits, int members)
        : out_(out),
          n_bits_(n_bits),
          room_(out.feed ? host_array<double>(2 * n_bits * static_cast<std::size_t>(members)) : nullptr)
    {
    }

    /// Word k's LLRs for `member`: from `llr`, or made by the feed.
    const double* llr(const double* llr, std::size_t k, int member) const
    {
        if (!out_.feed) return llr + k * n_bits_;
        double* made = mine(member);
        out_.feed->make(k, made);
        return made;
    }
    /// Where `member` writes word k's decisions.
    double* bits(std::size_t k, int member) const
    {
        return out_.feed ? mine(member) + n_bits_ : out_.bits + k * n_bits_;
    }
    /// Hands word k's decisions to the feed, if there is one.
    void decided(std::size_t k, int member) const
    {
        if (out_.feed) out_.feed->decided(k, mine(member) + n_bits_);
    }

private:
    double* mine(int member) const { return room_ + 2 * n_bits_ * static_cast<std::size_t>(member); }

    const batch_outputs& out_;
    std::size_t n_bits_;
    double* room_;
};

/// Words one after another, each split over a team of `threads`.
decode_status split_words(const compiled_code& code, double max_iterations, const double* llr, std::size_t n_words,
                          const batch_outputs& out, int threads, const engine_options& options)
{
    // The team first: its threads come up while the caller allocates.
    worker_team team(threads);
    word_workspace ws = make_workspace(code.graph, 1, team.size(), options.schedule);
    stop_signal stop;
    const auto n_bits = static_cast<std::size_t>(code.graph.n_bits);
    const fed_words fed(out, n_bits, 1);
    for (std::size_t k = 0; k < n_words; ++k) {
        const word_result r = run_word(code, options, max_iterations, fed.llr(llr, k, 0), ws, fed.bits(k, 0),
                                       out.totals ? out.totals + k * n_bits : nullptr, &team, stop, true);
        if (r.interrupted) return decode_status{decode_fault::interrupted};
        fed.decided(k, 0);
        record(out, k, r);
    }
    return {};
}

/// Words handed out one at a time to `threads` members, each with its own
/// workspace, with no barrier inside a word: a member takes the next word as
/// soon as it has finished one. Only member 0, the calling thread, asks the
/// host about an interrupt (between its iterations and, through the team,
/// while it waits); the others see the raised flag between iterations.
decode_status spread_words(const compiled_code& code, double max_iterations, const double* llr, std::size_t n_words,
                           const batch_outputs& out, int threads, const engine_options& options)
{
    // The team first, as in split_words.
    worker_team team(threads);
    std::vector<word_workspace> ws;
    for (int m = 0; m < team.size(); ++m) ws.push_back(make_workspace(code.graph, 1, 1, options.schedule));
    stop_signal stop;
    const auto n_bits = static_cast<std::size_t>(code.graph.n_bits);
    const fed_words fed(out, n_bits, team.size());
    start_handshake handshake(team.size());
    auto body = [&](std::size_t first, std::size_t last, int member) {
        handshake.before_chunk(member);
        for (std::size_t k = first; k < last; ++k) {
            if (stop.raised()) return;
            const word_result r = run_word(code, options, max_iterations, fed.llr(llr, k, member),
                                           ws[static_cast<std::size_t>(member)], fed.bits(k, member),
                                           out.totals ? out.totals + k * n_bits : nullptr, nullptr, stop, member == 0);
            if (r.interrupted) return;
            fed.decided(k, member);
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
decode_status spread_lanes(const compiled_code& code, double max_iterations, const double* llr, std::size_t n_words,
                           const batch_outputs& out, int threads, const engine_options& options)
{
    // The team first, as in split_words.
    worker_team team(threads);
    std::vector<word_workspace> ws;
    for (int m = 0; m < team.size(); ++m) ws.push_back(make_workspace(code.graph, word_lanes, 1, options.schedule));
    stop_signal stop;
    word_source source(n_words);
    // One item per member; a member that claims two runs the second group on
    // what the first left, which is nothing, so no word waits for a late one.
    start_handshake handshake(team.size());
    auto body = [&](std::size_t first, std::size_t last, int member) {
        handshake.before_chunk(member);
        for (std::size_t item = first; item < last; ++item)
            if (!run_lanes(code, options, max_iterations, llr, source, ws[static_cast<std::size_t>(member)], out, stop,
                           member == 0))
                return;
    };
    const bool finished =
        team.run_pass(static_cast<std::size_t>(team.size()), 1, body, [&] { return stop.poll(true); });
    if (!finished || stop.raised()) return decode_status{decode_fault::interrupted};
    return {};
}

decode_status run_batch(const compiled_code& code, double max_iterations, const double* llr, std::size_t n_words,
                        const batch_outputs& out, const batch_options& options)
{
    const tanner_graph& g = code.graph;
    const int threads = options.threads > 0 ? options.threads : available_threads();
    // A word is split only when there are not enough words for the threads
    // and the code is long enough for a split to pay (see word_threads); a
    // layered word never is.
    if (options.schedule == schedule_kind::flooding && n_words < static_cast<std::size_t>(threads) &&
        g.n_cells >= 2 * cells_per_thread) {
        return split_words(code, max_iterations, llr, n_words, out, word_threads(g, options.run()), options.run());
    }
    if (options.lanes && lanes_fit(g)) {
        const std::size_t groups = (n_words + word_lanes - 1) / word_lanes;
        const int members = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), groups));
        return spread_lanes(code, max_iterations, llr, n_words, out, members, options.run());
    }
    const int members = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), n_words));
    return spread_words(code, max_iterations, llr, n_words, out, members, options.run());
}

}  // namespace

decode_status decode_batch(const compiled_code& code, double max_iterations, const double* llr, std::size_t n_words,
                           const batch_outputs& out, const batch_options& options)
{
    if (n_words == 0) return {};
    try {
        if (!(0 < max_iterations)) {
            no_iteration(llr, static_cast<std::size_t>(code.graph.n_bits), n_words, out);
            if (out.feed) {
                // Every fed word's decisions are then +0.0.
                const auto n_bits = static_cast<std::size_t>(code.graph.n_bits);
                double* zeros = host_array<double>(std::max<std::size_t>(n_bits, 1));
                std::fill(zeros, zeros + n_bits, 0.0);
                for (std::size_t k = 0; k < n_words; ++k) out.feed->decided(k, zeros);
            }
            return {};
        }
        return run_batch(code, max_iterations, llr, n_words, out, options);
    } catch (const host_out_of_memory& e) {
        return decode_status{decode_fault::out_of_memory, -1, -1, e.bytes};
    }
}
