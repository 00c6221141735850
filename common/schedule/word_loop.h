// What every schedule shares: the poll interval, the chunks of a pass, the
// parity test with its running sum, the count-and-stop rule, and the loop
// that keeps W lanes busy with words (W = 1: one word). A schedule supplies
// one iteration, its pass, and reuses the rest (see flooding.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "common/schedule/blocks.h"
#include "common/schedule/schedule.h"
#include "common/threads/threads.h"

namespace schedule_loop {

/// Elements (cells, bits, parity terms: one per lane each) a thread works
/// through between two looks at the stop signal in a long pass: a few
/// milliseconds of work, so that even a code whose one iteration takes
/// minutes stops within a fraction of a second.
inline constexpr std::uint64_t elements_per_poll = std::uint64_t{1} << 16;

/// Items of a pass of n_items and `work` elements in total between two polls.
inline std::size_t items_per_poll(std::size_t n_items, std::uint64_t work)
{
    if (work <= elements_per_poll) return std::max<std::size_t>(n_items, 1);
    return static_cast<std::size_t>(std::max<std::uint64_t>(1, n_items * elements_per_poll / work));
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
inline constexpr std::size_t parity_probe = 64;

/// Checks first .. last-1 in blocks of consecutive checks of at most `width`
/// cells together (a check is never cut; one wider than `width` is a block of
/// its own): block(first_check, end_check) for each block, in order.
template <class Block>
inline void for_each_block(const tanner_graph& g, std::uint32_t first, std::uint32_t last, std::uint32_t width,
                           Block&& block)
{
    while (first < last) {
        const std::uint32_t c0 = g.check_start[first];
        std::uint32_t end = first + 1;
        while (end < last && g.check_start[end + 1] - c0 <= width) ++end;
        block(first, end);
        first = end;
    }
}

/// The count-and-stop rule, after an iteration of a word whose count (the
/// iterations before this one) is `count`: a word whose decisions met every
/// check ends with count + 1 iterations; otherwise the count grows and the
/// word ends when it is no longer below the limit (compared as a double). The
/// count is 64-bit so that a limit above 2^31 - 1 cannot overflow it; below
/// that it is the same whole number as a 32-bit count. Returns whether the
/// word ends, with its iterations.
inline bool word_ends(bool satisfied, std::int64_t& count, double max_iterations, double& iterations)
{
    if (satisfied) {
        iterations = static_cast<double>(count + 1);
        return true;
    }
    ++count;
    if (static_cast<double>(count) < max_iterations) return false;
    iterations = static_cast<double>(count);
    return true;
}

/// What a schedule's pass works with: one word's or one lane group's state,
/// the threads and the stop signal.
struct lane_run {
    const tanner_graph& g;
    word_workspace& ws;
    const double* llr;  ///< lanes x n_bits channel LLRs of the lanes' words (interleaved)
    worker_team* team;  ///< threads of one word (one lane only), or nullptr
    stop_signal& stop;
    bool on_caller;
    bool wide;  ///< the vector forms run (word_lanes lanes, vector code allowed)

    /// body(first, last, member) over [0, n_items), a pass of `work`
    /// elements: on the team in chunks it hands out (of at most a poll's
    /// worth), polling on the calling thread; alone in runs of a poll's worth
    /// with a poll between runs. False when the stop signal ended it.
    template <class Body>
    bool run_items(std::size_t n_items, std::uint64_t work, Body&& body)
    {
        const std::size_t per_poll = items_per_poll(n_items, work);
        // A chunk is also kept to a poll's worth of work, so that member 0,
        // which polls after each of its chunks, polls often on a huge code.
        if (team)
            return team->run_pass(n_items, std::min(work_chunk(n_items, team->size()), per_poll), body,
                                  [this] { return stop.poll(true); });
        for (std::size_t first = 0; first < n_items;) {
            const std::size_t last = n_items - first > per_poll ? first + per_poll : n_items;
            body(first, last, 0);
            first = last;
            if (first < n_items && stop.poll(on_caller)) return false;
        }
        return true;
    }

    /// The parity test of one word's decisions over every stored check: 1
    /// when the decisions meet every check (also without checks), 0 when not,
    /// -1 when stopped. The decision of bit j is hard_decision of its total,
    /// totals[stride * j], formed where the test reads it (the decisions are
    /// never stored: an output takes them from the same totals). With a team
    /// the parities past the probe are computed in parallel (each check by one
    /// member, from the same totals) and then summed in check order, which
    /// gives the same answer as the serial scan with its early stop.
    int parity(const double* totals, std::size_t stride)
    {
        const auto n = static_cast<std::size_t>(std::max(g.n_checks, 0));
        const auto is_one = [totals, stride](std::uint32_t j) { return hard_decision(totals[stride * j]) != 0.0; };
        const auto parity_of = [&](std::size_t i) {
            return compressed_check_parity(g.parity_start, g.parity_bit, g.parity_term, is_one,
                                           static_cast<std::int64_t>(i));
        };
        running_parity running;
        if (!team || n <= parity_probe) {
            const std::size_t per_poll = items_per_poll(n, ws.lanes * std::uint64_t{g.parity_start[n]});
            std::size_t until_poll = per_poll;
            for (std::size_t i = 0; i < n; ++i) {
                if (!running.add(parity_of(i))) return 0;
                if (--until_poll == 0) {
                    if (i + 1 < n && stop.poll(on_caller)) return -1;
                    until_poll = per_poll;
                }
            }
            return running.holds() ? 1 : 0;
        }
        for (std::size_t i = 0; i < parity_probe; ++i)
            if (!running.add(parity_of(i))) return 0;
        const std::size_t rest = n - parity_probe;
        const bool done = run_items(rest, g.parity_start[n], [&](std::size_t first, std::size_t last, int) {
            for (std::size_t i = first; i < last; ++i)
                ws.check_parity[parity_probe + i] = static_cast<signed char>(parity_of(parity_probe + i));
        });
        if (!done) return -1;
        for (std::size_t i = parity_probe; i < n; ++i)
            if (!running.add(ws.check_parity[i])) return 0;
        return running.holds() ? 1 : 0;
    }
};

/// The words of `source` through W lanes: each lane starts its word (messages
/// 0.0, bit totals its channel LLRs), the pass runs one iteration on every
/// lane at once, then each busy lane takes the parity test and the
/// count-and-stop rule, and a finished lane writes its word's outputs and
/// takes the next word. `Pass` has `bool iterate(lane_run&, bool first)` (one
/// iteration of every lane; `first`: the first of a single lane's word; false
/// when stopped), leaving each lane's totals in ws.q_bit.
template <std::size_t W, class Pass>
class lane_loop {
public:
    ///   early_stop  false: every word runs to the limit, and the parity test
    ///               runs only after a word's last iteration (for `satisfied`)
    lane_loop(lane_run& run, Pass& pass, double max_iterations, bool early_stop, const double* words,
              word_source& source, const batch_outputs& out)
        : run_(run),
          pass_(pass),
          max_iterations_(max_iterations),
          early_stop_(early_stop),
          words_(words),
          source_(source),
          out_(out),
          n_bits_(static_cast<std::size_t>(run.g.n_bits))
    {
    }

    /// Runs until every word is done; false when the stop signal ended it
    /// (the words not finished then have no outputs).
    bool run()
    {
        std::size_t active = 0;
        for (std::size_t l = 0; l < W; ++l) active += refill(l) ? 1 : 0;
        while (active != 0) {
            if (run_.stop.poll(run_.on_caller) || !pass_.iterate(run_, W == 1 && count_[0] == 0)) return false;
            for (std::size_t l = 0; l < W; ++l) {
                if (!busy_[l]) continue;
                int parity = 0;
                if (early_stop_ || last(l)) {
                    parity = run_.parity(run_.ws.q_bit + l, W);
                    if (parity < 0) return false;
                }
                double iterations = 0.0;
                if (!word_ends(early_stop_ && parity == 1, count_[l], max_iterations_, iterations)) continue;
                finish(l, iterations, parity == 1);
                if (!refill(l)) --active;
            }
        }
        return true;
    }

private:
    /// Whether lane l's next iteration is its word's last one at the limit.
    bool last(std::size_t l) const { return !(static_cast<double>(count_[l] + 1) < max_iterations_); }

    /// Puts the next word into lane l (messages 0.0, bit totals its channel
    /// LLRs, from the words or, in a group, made by the feed, the
    /// unnamed-cell total 0.0). With no word left, a lane of a
    /// group is parked: totals and LLRs of -inf make every one of its tanh
    /// arguments +inf, whose tanh is 1 (by the saturation test, true even
    /// with the shortcuts off, or by the vector form's array call), so its
    /// products take the clip test and it costs no logarithm. True when a
    /// word went in.
    bool refill(std::size_t l)
    {
        std::size_t k = 0;
        busy_[l] = source_.take(k);
        word_[l] = k;
        count_[l] = 0;
        if (W == 1 && !busy_[l]) return false;  // nothing runs beside it
        word_workspace& ws = run_.ws;
        const double* w = busy_[l] ? word(l, k) : nullptr;
        const double parked = -std::numeric_limits<double>::infinity();
        if constexpr (W == 1) {
            std::fill(ws.r, ws.r + run_.g.n_cells, 0.0);
            if (n_bits_) std::memcpy(ws.q_bit, w, n_bits_ * sizeof *ws.q_bit);
            ws.q_bit[n_bits_] = 0.0;
            run_.llr = w;
        } else {
            for (std::uint32_t c = 0; c < run_.g.n_cells; ++c) ws.r[W * c + l] = 0.0;
            for (std::size_t j = 0; j < n_bits_; ++j) {
                const double x = w ? w[j] : parked;
                ws.q_bit[W * j + l] = x;
                ws.llr[W * j + l] = x;
            }
            ws.q_bit[W * n_bits_ + l] = busy_[l] ? 0.0 : parked;
        }
        return busy_[l];
    }

    /// Word k's channel LLRs for lane l. A group's feed makes them in the
    /// lane's part of ws.lane_words, which refill copies before the word's
    /// first iteration.
    const double* word(std::size_t l, std::size_t k)
    {
        if (W == 1 || !out_.feed) return words_ + k * n_bits_;
        double* made = run_.ws.lane_words + l * n_bits_;
        out_.feed->make(k, made);
        return made;
    }

    /// Writes lane l's word: its decisions (the hard decisions of its
    /// totals, handed to the feed in a group that has one), totals, count and
    /// flag.
    void finish(std::size_t l, double iterations, bool satisfied)
    {
        const std::size_t k = word_[l];
        const word_workspace& ws = run_.ws;
        const bool fed = W > 1 && out_.feed;
        double* const bits = fed ? ws.lane_words + l * n_bits_ : out_.bits + k * n_bits_;
        for (std::size_t j = 0; j < n_bits_; ++j) bits[j] = hard_decision(ws.q_bit[W * j + l]);
        if (fed) out_.feed->decided(k, bits);
        if (out_.totals) {
            if constexpr (W == 1) {
                if (n_bits_) std::memcpy(out_.totals + k * n_bits_, ws.q_bit, n_bits_ * sizeof(double));
            } else {
                for (std::size_t j = 0; j < n_bits_; ++j) out_.totals[k * n_bits_ + j] = ws.q_bit[W * j + l];
            }
        }
        out_.iterations[k] = iterations;
        if (out_.satisfied) out_.satisfied[k] = satisfied ? 1 : 0;
    }

    lane_run& run_;
    Pass& pass_;
    double max_iterations_;
    bool early_stop_;
    const double* words_;
    word_source& source_;
    const batch_outputs& out_;
    std::size_t n_bits_;
    bool busy_[W] = {};
    std::size_t word_[W] = {};
    std::int64_t count_[W] = {};
};

}  // namespace schedule_loop
