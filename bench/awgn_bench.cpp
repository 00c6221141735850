// Figures of the channel core: ns per LLR and LLRs/s of calls of about 2^20
// values (the sweep driver's block) for word lengths 1008 and 64800 on 1, 2,
// 4, 8 and all threads, beside the earlier form of the core kept here as the
// reference: one Philox call, log, sqrt, cos and sin per pair straight into
// the LLRs, chunks of at most 8192 bits of one word.
#include <Random123/philox.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The channel is a module source, not part of the core library the
// benchmarks link; its one source is compiled in here.
#include "awgn/channel.cpp"
#include "bench_support.h"

namespace {

/// The reference: the channel core as it was before the pipeline in blocks.
namespace reference {

// Draws two independent standard normals by the Box-Muller transform. The result depends only on
// seed, word and j, with no state kept between calls, so pairs can be made in any order and on any
// thread with the same values.
awgn::normal_pair noise_pair(std::uint64_t seed, std::uint64_t word, std::uint32_t j)
{
    using philox = r123::Philox4x32;
    // The word index is split over two 32-bit counter slots, so words beyond 2^32 still get
    // distinct counters; j takes the first slot.
    const philox::ctr_type counter = {{j, static_cast<std::uint32_t>(word), static_cast<std::uint32_t>(word >> 32), 0}};
    const philox::key_type key = {{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)}};
    const philox::ctr_type x = philox()(counter, key);
    // Two 32-bit outputs form 64 bits, and the shift keeps the top 53, as many as a double holds
    // exactly.
    const std::uint64_t a = ((std::uint64_t{x[1]} << 32) | x[0]) >> 11;
    const std::uint64_t b = ((std::uint64_t{x[3]} << 32) | x[2]) >> 11;
    // Adding 1 puts u1 in (0, 1], so the log never sees zero; a = 0 gives 2^-53, and the largest a
    // gives exactly 1 and a radius of 0. u2 needs no such step and stays in [0, 1).
    const double u1 = static_cast<double>(a + 1) * 0x1p-53;
    const double u2 = static_cast<double>(b) * 0x1p-53;
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double t = 6.283185307179586 * u2;
    return {r * std::cos(t), r * std::sin(t)};
}

// Writes the LLRs of pairs [first_pair, last_pair) of word w, where pair j covers bits 2j and 2j +
// 1. w counts from the start of the request and places the data; the noise uses the absolute index
// first_word + w. Calls on disjoint ranges write disjoint elements, so they can run at once.
void fill_pairs(const awgn::request& req, double sigma, double sigma2, std::size_t w, std::size_t first_pair,
                std::size_t last_pair, double* llr)
{
    const std::uint64_t word = req.first_word + w;
    double* out = llr + w * req.n_bits;
    const double* sent = req.codewords ? req.codewords + w * req.n_bits : nullptr;
    for (std::size_t j = first_pair; j < last_pair; ++j) {
        const awgn::normal_pair n = noise_pair(req.seed, word, static_cast<std::uint32_t>(j));
        const std::size_t b = 2 * j;
        // Bit 0 is sent as -1 and bit 1 as +1, so a positive LLR favours 1. Without codewords
        // every bit counts as 0.
        const double s0 = sent ? 2.0 * sent[b] - 1.0 : -1.0;
        // The order of operations matters, since main compares outputs bit for bit: multiplying by
        // a precomputed 2 / sigma2 could round differently.
        out[b] = (2.0 * (s0 + sigma * n.first)) / sigma2;
        // With an odd n_bits the last pair has only one bit to fill, and its second normal is
        // dropped.
        if (b + 1 < req.n_bits) {
            const double s1 = sent ? 2.0 * sent[b + 1] - 1.0 : -1.0;
            out[b + 1] = (2.0 * (s1 + sigma * n.second)) / sigma2;
        }
    }
}

void channel_llr(const awgn::request& req, double* llr)
{
    const double sigma2 = awgn::noise_variance(req.ebno_db, req.rate);
    const double sigma = std::sqrt(sigma2);
    const std::size_t pairs_per_chunk = 4096;
    const std::size_t pairs = (req.n_bits + 1) / 2;
    // Rounded up, so a chunk never spans two words: 64800 bits are 32400 pairs in 8 chunks, the
    // last with 3728 pairs, while 1008 bits fit in one.
    const std::size_t chunks_per_word = (pairs + pairs_per_chunk - 1) / pairs_per_chunk;
    const std::size_t n_chunks = chunks_per_word * req.n_words;
    // More threads than chunks would find no work, so the team is capped at the chunk count.
    worker_team team(static_cast<int>(std::min<std::size_t>(req.threads, n_chunks)));
    team.run_pass(
        n_chunks, 1,
        [&](std::size_t first, std::size_t last, int) {
            for (std::size_t c = first; c < last; ++c) {
                // Chunks are numbered word after word: with 8 per word, chunk 9 is word 1 from
                // pair 4096.
                const std::size_t w = c / chunks_per_word;
                const std::size_t pair = (c % chunks_per_word) * pairs_per_chunk;
                fill_pairs(req, sigma, sigma2, w, pair, std::min(pairs, pair + pairs_per_chunk), llr);
            }
        },
        [] { return host_interrupt_pending(); });
}

}  // namespace reference

using clock_type = std::chrono::steady_clock;

using bench::load_average;
using bench::seconds_since;

}  // namespace

int main(int argc, char** argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const int cores = available_threads();
    const int repeats = smoke ? 1 : 15;
    std::printf("awgn channel core: cores available %d (hardware %u), load average %s\n", cores,
                std::thread::hardware_concurrency(), load_average().c_str());
    std::printf(
        "Calls of about 2^20 LLRs, seed 1, Eb/N0 1 dB, rate 0.5; best and median of %d repeats, the\n"
        "reference and the current core timed in turn within each repeat, each on its own output array.\n\n",
        repeats);
    std::printf("%6s %6s %7s | %9s %9s %9s | %9s %9s %9s | %9s | %7s %5s\n", "n_bits", "words", "threads", "ref best",
                "ref med", "ref MV/s", "new best", "new med", "new MV/s", "new fresh", "speedup", "equal");
    std::printf("%6s %6s %7s | %9s %9s %9s | %9s %9s %9s | %9s | %7s %5s\n", "", "", "", "ns/value", "ns/value", "",
                "ns/value", "ns/value", "", "ns/value", "(med)", "");

    std::vector<int> thread_counts = {1, 2, 4, 8};
    // The machine's full thread count joins the list unless it is already there, and counts above
    // it are then removed: 6 cores give 1, 2, 4, 6 and 16 give 1, 2, 4, 8, 16.
    if (cores > 8 || std::find(thread_counts.begin(), thread_counts.end(), cores) == thread_counts.end())
        thread_counts.push_back(cores);
    thread_counts.erase(std::remove_if(thread_counts.begin(), thread_counts.end(), [&](int t) { return t > cores; }),
                        thread_counts.end());
    if (smoke) thread_counts = {1, std::min(cores, 2)};
    for (const std::size_t n_bits : {std::size_t{1008}, std::size_t{64800}}) {
        awgn::request req;
        req.n_bits = n_bits;
        // Rounds 2^20 / n_bits to the nearest whole word: 1040 words of 1008 bits, 16 words of
        // 64800.
        req.n_words = smoke ? 2 : std::max<std::size_t>(1, ((std::size_t{1} << 20) + n_bits / 2) / n_bits);
        req.ebno_db = 1.0;
        req.rate = 0.5;
        req.seed = 1;
        const double values = static_cast<double>(n_bits * req.n_words);
        std::vector<double> ref_out(n_bits * req.n_words), new_out(n_bits * req.n_words);
        for (const int threads : thread_counts) {
            req.threads = threads;
            std::vector<double> ref_times, new_times, fresh_times;
            bool equal = true;
            for (int r = 0; r < repeats + 1; ++r) {
                // Each round moves on to words not used before, so its noise is new, yet all three
                // calls within a round share the same request and must agree.
                req.first_word = static_cast<std::uint64_t>(r) * req.n_words;
                auto start = clock_type::now();
                reference::channel_llr(req, ref_out.data());
                const double ref_seconds = seconds_since(start);
                start = clock_type::now();
                awgn::channel_llr(req, new_out.data());
                const double new_seconds = seconds_since(start);
                // As a host call does it: a new zeroed array each time.
                start = clock_type::now();
                // The clock is already running, so the cost of obtaining the memory is part of
                // this figure, unlike the two reused arrays.
                double* fresh = static_cast<double*>(std::calloc(new_out.size(), sizeof(double)));
                if (fresh) awgn::channel_llr(req, fresh);
                const double fresh_seconds = seconds_since(start);
                // Checked before the warm-up round is skipped, so that round counts too. One
                // mismatch or a failed calloc keeps the flag false for the rest of the row.
                equal = equal && std::memcmp(ref_out.data(), new_out.data(), ref_out.size() * sizeof(double)) == 0 &&
                        fresh && std::memcmp(fresh, new_out.data(), new_out.size() * sizeof(double)) == 0;
                std::free(fresh);
                if (r == 0 && !smoke) continue;  // the first repeat touches the pages and warms up
                ref_times.push_back(ref_seconds);
                new_times.push_back(new_seconds);
                fresh_times.push_back(fresh_seconds);
            }
            std::sort(ref_times.begin(), ref_times.end());
            std::sort(new_times.begin(), new_times.end());
            std::sort(fresh_times.begin(), fresh_times.end());
            // Seconds per call become wall-clock nanoseconds per LLR, so the figure falls as
            // threads help. With 15 sorted times, index 7 is the true median.
            const double fresh_median = fresh_times[fresh_times.size() / 2] / values * 1e9;
            const double ref_best = ref_times.front() / values * 1e9,
                         ref_median = ref_times[ref_times.size() / 2] / values * 1e9;
            const double new_best = new_times.front() / values * 1e9,
                         new_median = new_times[new_times.size() / 2] / values * 1e9;
            // 1e3 over ns per value gives millions per second: 2 ns is 500 MV/s. A speedup above 1
            // means the current core is faster.
            std::printf("%6zu %6zu %7d | %9.2f %9.2f %9.1f | %9.2f %9.2f %9.1f | %9.2f | %7.2f %5s\n", n_bits,
                        req.n_words, threads, ref_best, ref_median, 1e3 / ref_median, new_best, new_median,
                        1e3 / new_median, fresh_median, ref_median / new_median, equal ? "yes" : "NO");
        }
    }
    std::printf(
        "\n(MV/s: millions of LLRs per second at the median; new fresh: the current core into a new zeroed\n"
        "array each call (calloc, call, free), as a host call gets it; speedup: reference median over\n"
        "current median; equal: the outputs of all three, bit for bit, in every repeat)\n");
    std::printf("load average after: %s\n", load_average().c_str());
    return 0;
}
