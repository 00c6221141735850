// Words per second of the batch decoder on every standard code: at each
// code's early-termination point (frame error rate about 1e-2) and at 0 dB
// with a limit of 50 iterations, on 1, 2, 4, 8 and all threads and the
// automatic count, beside a loop of one-word calls and a batch without lanes
// (one word at a time) on one thread. Prints figures only; every run's
// outputs are compared with the one-thread run's. The math kernels' path is
// fixed per process: run once as is and once with VELTRIN_KERNELS=scalar.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "batch/decode_batch.h"
#include "bench_support.h"
#include "common/math/exact_math_guard.h"
#include "common/threads/threads.h"
#include "sparse/decode_lists.h"
#include "standin.h"
#include "support/channel.h"
#include "support/codes.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Shared by every point, so word k of a given code at a given Eb/N0 is drawn from the same seed
// and index on each run and figures from separate processes describe the same words.
constexpr std::uint64_t frame_seed = 2026;

using bench::load_average;

/// Outputs of one batch run and its wall time.
struct run {
    std::vector<double> bits, iterations, totals;
    std::vector<std::uint8_t> satisfied;
    double seconds = 0.0;
};

bool same(const run& a, const run& b)
{
    return a.bits == b.bits && a.iterations == b.iterations && a.satisfied == b.satisfied &&
           std::memcmp(a.totals.data(), b.totals.data(), a.totals.size() * sizeof(double)) == 0;
}

// `llr` must hold n_bits * n_words values, word after word. Bits and totals come back in the same
// layout, while iterations and satisfied have one entry per word.
run batch_run(const compiled_code& g, const std::vector<double>& llr, std::size_t n_words, double limit, int threads,
              bool lanes = true)
{
    run r;
    const auto n = static_cast<std::size_t>(g.graph.n_bits) * n_words;
    r.bits.resize(n);
    r.totals.resize(n);
    r.iterations.resize(n_words);
    r.satisfied.resize(n_words);
    // The scope opens before the first clock reading and closes after the second, so its set-up
    // and teardown stay out of r.seconds. The output vectors are sized earlier for the same
    // reason.
    standin::call_scope scope;
    const auto start = clock_type::now();
    const decode_status s =
        decode_batch(g, limit, llr.data(), n_words,
                     {r.bits.data(), r.iterations.data(), r.totals.data(), r.satisfied.data()}, {threads, true, lanes});
    r.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    if (!s.ok()) std::printf("  (fault %d)\n", static_cast<int>(s.fault));
    return r;
}

/// A loop of one-word calls on one thread, each compiling the lists again as
/// a module call does; seconds for all words.
double one_word_loop(const testdata::code& c, const std::vector<double>& llr, std::size_t n_words, double limit)
{
    std::vector<double> bits(static_cast<std::size_t>(c.n_bits));
    const auto start = clock_type::now();
    for (std::size_t k = 0; k < n_words; ++k) {
        // Here the scope sits inside the timed region: each word pays for its own set-up and
        // teardown, which batch_run pays once and does not count.
        standin::call_scope scope;
        double iterations = 0.0;
        // Word k starts at k * n_bits in `llr`. Each call overwrites `bits` and `iterations`,
        // since this loop yields only a time and its outputs are not compared.
        decode_lists(limit, bits.data(), c.n_checks, c.n_bits, &iterations, llr.data() + k * c.n_bits,
                     c.check_lists.data(), c.check_degree, -1.0, c.bit_lists.data(), c.bit_degree, -1.0, {1, true});
    }
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// `base` serves three purposes: its bits are what the other batch runs are compared with, its time
// is the numerator of the "vs 1" column, and its iteration total divides the time in every row.
// `n_words` must be at least 1, because the means divide by it.
void bench_point(const testdata::code& c, const compiled_code& g, double ebn0, double limit, std::size_t n_words,
                 const char* label, bool one_thread)
{
    std::vector<double> llr;
    llr.reserve(static_cast<std::size_t>(c.n_bits) * n_words);
    for (std::size_t k = 0; k < n_words; ++k) {
        const std::vector<double> w = testdata::awgn_frame(c.n_bits, ebn0, c.rate, frame_seed, k);
        llr.insert(llr.end(), w.begin(), w.end());
    }
    batch_run(g, llr, n_words, limit, 1);  // warm-up: first touch of the pages
    const run base = batch_run(g, llr, n_words, limit, 1);
    double total_iterations = 0.0;
    std::size_t errors = 0;
    for (std::size_t k = 0; k < n_words; ++k) {
        total_iterations += base.iterations[k];
        // The words are noisy copies of the all-zero codeword, so a nonzero bit is a wrong one.
        // The break counts words, not bits: three wrong bits in one word add one to `errors`.
        for (int j = 0; j < c.n_bits; ++j)
            if (base.bits[k * static_cast<std::size_t>(c.n_bits) + static_cast<std::size_t>(j)] != 0.0) {
                ++errors;
                break;
            }
    }
    const double loop_seconds = one_word_loop(c, llr, n_words, limit);
    std::printf("  %s: %.2f dB, %zu words, mean iterations %.2f, frame errors %zu (FER %.2g)\n", label, ebn0, n_words,
                total_iterations / static_cast<double>(n_words), errors,
                static_cast<double>(errors) / static_cast<double>(n_words));
    std::printf("    %-10s %12s %10s %16s %12s\n", "threads", "words/s", "vs 1", "ns/edge/iter", "same bits");
    // The last figure is seconds * 1e9 / (iterations * edges): 2 s for 10000 iterations over 5000
    // edges is 40 ns. The loop keeps no iteration count, so the one-thread batch's total stands in
    // for it.
    std::printf("    %-10s %12.1f %10s %16.2f %12s\n", "1-word loop", static_cast<double>(n_words) / loop_seconds, "",
                loop_seconds * 1e9 / (total_iterations * static_cast<double>(c.n_edges)), "");
    // Same words and one thread as `base`, with only `lanes` off. A ratio below 1 means that this
    // run took longer than `base`.
    const run by_word = batch_run(g, llr, n_words, limit, 1, false);
    std::printf("    %-10s %12.1f %9.2fx %16.2f %12s\n", "1 no lanes", static_cast<double>(n_words) / by_word.seconds,
                base.seconds / by_word.seconds,
                by_word.seconds * 1e9 / (total_iterations * static_cast<double>(c.n_edges)),
                same(by_word, base) ? "yes" : "NO");
    const int all = available_threads();
    // The available count is added only when the fixed list lacks it, so no row repeats: 6
    // available threads give 1, 2, 4, 8, 6, 0 and 4 give 1, 2, 4, 8, 0. The closing 0 asks for the
    // automatic count.
    std::vector<int> counts = {1};
    if (!one_thread) {
        counts.insert(counts.end(), {2, 4, 8});
        if (all != 1 && all != 2 && all != 4 && all != 8) counts.push_back(all);
        counts.push_back(0);
    }
    for (const int threads : counts) {
        // The one-thread row reuses `base` instead of running again, so its ratio is 1.00 by
        // construction.
        const run r = threads == 1 ? base : batch_run(g, llr, n_words, limit, threads);
        const std::string name = threads == 0 ? "automatic" : std::to_string(threads);
        std::printf("    %-10s %12.1f %9.2fx %16.2f %12s\n", name.c_str(), static_cast<double>(n_words) / r.seconds,
                    base.seconds / r.seconds, r.seconds * 1e9 / (total_iterations * static_cast<double>(c.n_edges)),
                    same(r, base) ? "yes" : "NO");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    standin::set_malloc_poison(false);  // fresh blocks as the hosts leave them (bench/README.md)
    bool smoke = false;
    bool one_thread = false;
    std::string only;
    std::size_t divisor = 1;
    for (int a = 1; a < argc; ++a) {
        if (!std::strcmp(argv[a], "--smoke"))
            smoke = true;
        else if (!std::strcmp(argv[a], "--quick"))
            divisor = 8;
        else if (!std::strcmp(argv[a], "--one-thread"))
            one_thread = true;
        else if (!std::strcmp(argv[a], "--only") && a + 1 < argc)
            only = argv[++a];
        else {
            // Reached by an unknown option and also by --only as the last argument, since a + 1 <
            // argc then fails and there is no text to take.
            std::printf(
                "usage: batch_bench [--quick] [--smoke] [--one-thread] [--only TEXT]\n"
                "  --quick       an eighth of the words\n  --smoke       one short run of the smallest code\n"
                "  --one-thread  one thread only\n  --only TEXT   only the codes whose name holds TEXT\n");
            return 2;
        }
    }
    const exact_math::kernel_choice& kernels = exact_math::active_kernels();
    std::printf("batch_bench: available_threads %d, load average at start %s\n", available_threads(),
                load_average().c_str());
    std::printf("kernels: %s (%s)\n", kernels.path == exact_math::kernel_path::avx2 ? "avx2" : "scalar",
                kernels.reason.c_str());
    const bool any = bench::for_each_standard_code(only, [&](const testdata::code& c, compiled_code& g) {
        // A code of 1944 bits gets 1024 words, or 128 with --quick; one of 64800 bits gets 256, or
        // 32. The smoke count is set after the division, so --smoke means 8 words with or without
        // --quick.
        std::size_t n_words = (c.n_bits > 20000 ? 256 : 1024) / divisor;
        if (smoke) n_words = 8;
        std::printf("\n%s: N %d, M %d, edges %zu, rate %.3f\n", c.name.c_str(), c.n_bits, c.n_checks, c.n_edges,
                    c.rate);
        bench_point(c, g, bench::early_point(c.name), 50.0, n_words, "early termination", one_thread);
        // Returning false ends the walk over the codes, so a smoke run measures just the first
        // code that passes the filter and compiles, and only at its early-termination point.
        if (smoke) return false;
        bench_point(c, g, 0.0, 50.0, n_words, "0 dB, limit 50", one_thread);
        return true;
    });
    // `any` is false only when no code files were found, which has already been reported. A filter
    // that matches nothing still gives true and reaches the closing line.
    if (!any) return 0;
    std::printf("\nload average at end %s\n", load_average().c_str());
    return 0;
}
