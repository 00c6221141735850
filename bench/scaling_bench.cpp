// All-core figures against the machine's own ceiling: the batch decoder on T
// threads beside the same words decoded by T independent one-thread
// processes at the same time (each a forked child taking an even share of
// the words), at each standard code's early-termination point and at 0 dB
// with a fixed 50 iterations; and one long word split over T threads beside T
// one-thread one-word decodes at once. The two are timed alternately, repeat
// after repeat, so that the machine's load hits both alike; the table gives
// the median and the spread of each and the ratio of the medians.
#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "batch/decode_batch.h"
#include "common/math/exact_math_guard.h"
#include "common/threads/threads.h"
#include "sparse/decode_lists.h"
#include "standin.h"
#include "support/channel.h"
#include "support/codes.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr std::uint64_t frame_seed = 2026;

using bench::load_average;
using bench::seconds_since;

/// CPU seconds this process has used, all its threads (ended ones included).
double process_cpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/// Work of `n_items` items split into `parts` even, contiguous shares:
/// share p is [first(p), first(p + 1)).
std::size_t share_first(std::size_t n_items, int parts, int p)
{
    return n_items * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
}

/// What `parts` independent processes gave for the same work.
struct ceiling {
    double all_done = 0.0;  ///< items / (last end - first start): the work done by the processes at once
    double streams = 0.0;   ///< the sum of each process's items / its own seconds
    double cpu = 0.0;       ///< CPU seconds of the processes' work, summed
};

/// Runs work(p) in `parts` forked children at once, each child p after
/// prepare(p) (untimed) and only once every child is ready; work(p) does
/// items(p) items. The clock is the system's monotonic one, the same in
/// every process.
ceiling independent_processes(int parts, const std::function<void(int)>& prepare,
                              const std::function<void(int)>& work, const std::function<double(int)>& items)
{
    int ready[2], go[2], results[2];
    if (pipe(ready) != 0 || pipe(go) != 0 || pipe(results) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    std::vector<pid_t> children;
    for (int p = 0; p < parts; ++p) {
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            std::exit(1);
        }
        if (pid == 0) {
            close(ready[0]);
            close(go[1]);
            close(results[0]);
            prepare(p);
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            char start = 0;
            if (read(go[0], &start, 1) != 1) _exit(1);
            const double cpu = process_cpu();
            const double begin = std::chrono::duration<double>(clock_type::now().time_since_epoch()).count();
            work(p);
            const double end = std::chrono::duration<double>(clock_type::now().time_since_epoch()).count();
            const double times[4] = {static_cast<double>(p), begin, end, process_cpu() - cpu};
            if (write(results[1], times, sizeof times) != sizeof times) _exit(1);
            _exit(0);
        }
        children.push_back(pid);
    }
    close(ready[1]);
    close(go[0]);
    close(results[1]);
    for (int p = 0; p < parts; ++p) {
        char byte = 0;
        if (read(ready[0], &byte, 1) != 1) break;
    }
    // One byte per child: each starts as soon as it reads its own.
    const std::vector<char> start(static_cast<std::size_t>(parts), 1);
    if (write(go[1], start.data(), start.size()) != static_cast<ssize_t>(start.size())) std::perror("write");
    ceiling c;
    double first = 1e300, last = -1e300, total = 0.0;
    int reported = 0;
    for (int p = 0; p < parts; ++p) {
        double times[4];
        if (read(results[0], times, sizeof times) != sizeof times) break;
        const double n = items(static_cast<int>(times[0]));
        first = std::min(first, times[1]);
        last = std::max(last, times[2]);
        total += n;
        c.streams += n / (times[2] - times[1]);
        c.cpu += times[3];
        ++reported;
    }
    for (const pid_t pid : children) waitpid(pid, nullptr, 0);
    close(ready[0]);
    close(go[1]);
    close(results[0]);
    if (reported != parts) {
        std::printf("  (a child failed)\n");
        return {};
    }
    c.all_done = total / (last - first);
    return c;
}

/// Median, smallest and largest of a sample.
struct spread {
    double median = 0.0, low = 0.0, high = 0.0;
};

spread spread_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty()) return {};
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    return {median, v.front(), v.back()};
}

/// Prints the header of the rows below.
void print_header()
{
    std::printf("    %-12s %24s %24s %7s %24s %7s\n", "", "team  [low high]", "all done  [low high]", "ratio",
                "streams  [low high]", "ratio");
}

/// Prints one row: the team's figure, the two ceilings and the ratios.
void print_row(const std::string& label, const std::vector<double>& team, const std::vector<ceiling>& ceilings,
               const char* unit, const std::vector<double>& team_cpu)
{
    std::vector<double> done, streams;
    for (const ceiling& c : ceilings) {
        done.push_back(c.all_done);
        streams.push_back(c.streams);
    }
    const spread a = spread_of(team), d = spread_of(done), s = spread_of(streams);
    std::printf("    %-12s %8.1f [%6.0f %6.0f] %8.1f [%6.0f %6.0f] %7.3f %8.1f [%6.0f %6.0f] %7.3f  %s\n",
                label.c_str(), a.median, a.low, a.high, d.median, d.low, d.high, d.median > 0 ? a.median / d.median : 0.0,
                s.median, s.low, s.high, s.median > 0 ? a.median / s.median : 0.0, unit);
    // CPU time does not count the waits for a processor that a loaded machine
    // imposes, so it shows what the team spends beyond the processes' work.
    std::vector<double> cpu;
    for (const ceiling& c : ceilings) cpu.push_back(c.cpu);
    const spread tc = spread_of(team_cpu), pc = spread_of(cpu);
    std::printf("    %-12s CPU seconds: team %.4f, processes %.4f (medians), team / processes %.3f\n", "", tc.median,
                pc.median, pc.median > 0 ? tc.median / pc.median : 0.0);
}

/// A block of words of one code and the outputs a batch call writes.
struct word_block {
    std::vector<double> llr;
    std::size_t n_words = 0;
};

word_block make_block(const testdata::code& c, double ebn0, std::size_t n_words)
{
    word_block b;
    b.n_words = n_words;
    b.llr.reserve(static_cast<std::size_t>(c.n_bits) * n_words);
    for (std::size_t k = 0; k < n_words; ++k) {
        const std::vector<double> w = testdata::awgn_frame(c.n_bits, ebn0, c.rate, frame_seed, k);
        b.llr.insert(b.llr.end(), w.begin(), w.end());
    }
    return b;
}

/// Output arrays of a batch call over `n_words` words.
struct batch_space {
    std::vector<double> bits, iterations, totals;
    std::vector<std::uint8_t> satisfied;
    batch_space(std::size_t n_bits, std::size_t n_words)
        : bits(n_bits * n_words), iterations(n_words), totals(n_bits * n_words), satisfied(n_words)
    {
    }
    batch_outputs outputs(std::size_t n_bits, std::size_t first)
    {
        return {bits.data() + first * n_bits, iterations.data() + first, totals.data() + first * n_bits,
                satisfied.data() + first};
    }
};

/// The schedule of every batch call (--layered).
schedule_kind call_schedule = schedule_kind::flooding;

/// Words [first, last) of `b` in one batch call on `threads` threads.
bool decode_words(const compiled_code& code, const word_block& b, std::size_t first, std::size_t last, double limit,
                  int threads, batch_space& space)
{
    const auto n_bits = static_cast<std::size_t>(code.graph.n_bits);
    standin::call_scope scope;
    batch_options options;
    options.threads = threads;
    options.schedule = call_schedule;
    const decode_status s = decode_batch(code, limit, b.llr.data() + first * n_bits, last - first,
                                         space.outputs(n_bits, first), options);
    return s.ok();
}

void bench_batch(const testdata::code& c, const compiled_code& g, double ebn0, double limit, std::size_t n_words,
                 int threads, int repeats, const char* label)
{
    const word_block b = make_block(c, ebn0, n_words);
    const auto n_bits = static_cast<std::size_t>(c.n_bits);
    batch_space reference(n_bits, n_words), space(n_bits, n_words);
    decode_words(g, b, 0, n_words, limit, 1, reference);
    double iterations = 0.0;
    std::size_t errors = 0;
    for (std::size_t k = 0; k < n_words; ++k) {
        iterations += reference.iterations[k];
        for (std::size_t j = 0; j < n_bits; ++j)
            if (reference.bits[k * n_bits + j] != 0.0) {
                ++errors;
                break;
            }
    }
    std::printf("  %s: %.3f dB, %zu words a call, mean iterations %.2f, FER %.3g\n", label, ebn0, n_words,
                iterations / static_cast<double>(n_words),
                static_cast<double>(errors) / static_cast<double>(n_words));
    std::vector<double> team_rates, team_cpu;
    std::vector<ceiling> ceilings;
    bool same = true;
    for (int r = 0; r < repeats; ++r) {
        const ceiling c = independent_processes(
            threads,
            [&](int p) {
                // Each child's own copy of its share of the outputs, made
                // before the clock starts (the team's call writes pages that
                // are already there).
                const std::size_t first = share_first(n_words, threads, p);
                const std::size_t last = share_first(n_words, threads, p + 1);
                std::fill(space.bits.begin() + static_cast<std::ptrdiff_t>(first * n_bits),
                          space.bits.begin() + static_cast<std::ptrdiff_t>(last * n_bits), 0.0);
                std::fill(space.totals.begin() + static_cast<std::ptrdiff_t>(first * n_bits),
                          space.totals.begin() + static_cast<std::ptrdiff_t>(last * n_bits), 0.0);
            },
            [&](int p) {
                decode_words(g, b, share_first(n_words, threads, p), share_first(n_words, threads, p + 1), limit, 1,
                             space);
            },
            [&](int p) {
                return static_cast<double>(share_first(n_words, threads, p + 1) - share_first(n_words, threads, p));
            });
        const double cpu = process_cpu();
        const auto start = clock_type::now();
        decode_words(g, b, 0, n_words, limit, threads, space);
        const double seconds = seconds_since(start);
        team_cpu.push_back(process_cpu() - cpu);
        same = same && space.bits == reference.bits && space.iterations == reference.iterations &&
               space.satisfied == reference.satisfied;
        team_rates.push_back(static_cast<double>(n_words) / seconds);
        ceilings.push_back(c);
    }
    print_header();
    print_row(std::to_string(threads) + " threads", team_rates, ceilings, "words/s", team_cpu);
    if (!same) std::printf("    MISMATCH: the team's outputs differ from one thread's\n");
}

/// The CPUs this process may run on (its affinity mask).
std::vector<int> allowed_cpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

/// Nanoseconds one way for a cache line written on CPU `a` to be seen on CPU
/// `b`: half a round trip of a flag passed back and forth, averaged over up
/// to `trips` round trips after the first 100 (fewer when a tenth of a second
/// runs out first, as on a machine busy enough to deschedule one side); 0
/// when it cannot pin or runs out before the first 100.
double handoff_ns(int a, int b, int trips)
{
    struct alignas(64) line {
        std::atomic<int> turn{0};
    };
    line flag;
    std::atomic<bool> give_up{false};
    bool pinned_b = true;
    std::thread partner([&] {
        pinned_b = bench::run_on_cpus({b});
        for (int i = 0; i < trips; ++i) {
            while (flag.turn.load(std::memory_order_acquire) != 2 * i + 1)
                if (give_up.load(std::memory_order_relaxed)) return;
            flag.turn.store(2 * i + 2, std::memory_order_release);
        }
    });
    const bool pinned_a = bench::run_on_cpus({a});
    // The first trips wait for the partner to start and move to its CPU;
    // the clock starts after them.
    constexpr int warm_up = 100;
    const auto deadline = clock_type::now() + std::chrono::milliseconds(100);
    auto start = clock_type::now();
    int done = 0;
    for (; done < trips; ++done) {
        if (done == warm_up) start = clock_type::now();
        flag.turn.store(2 * done + 1, std::memory_order_release);
        std::uint32_t spins = 0;
        while (flag.turn.load(std::memory_order_acquire) != 2 * done + 2)
            if (++spins % 4096 == 0 && clock_type::now() > deadline) break;
        if (flag.turn.load(std::memory_order_acquire) != 2 * done + 2) break;
    }
    const double seconds = seconds_since(start);
    give_up.store(true, std::memory_order_relaxed);
    partner.join();
    if (!pinned_a || !pinned_b || done <= warm_up) return 0.0;
    return seconds * 1e9 / (done - warm_up) / 2.0;
}

/// Prints how long a cache line takes from one of this process's CPUs to
/// another, over every pair (a split word's members hand each message and
/// total to another CPU once per iteration; independent processes never do).
void print_handoffs()
{
    const std::vector<int> cpus = allowed_cpus();
    std::vector<double> ns;
    for (std::size_t i = 0; i < cpus.size(); ++i)
        for (std::size_t j = i + 1; j < cpus.size(); ++j)
            if (const double t = handoff_ns(cpus[i], cpus[j], 4000); t > 0) ns.push_back(t);
    bench::run_on_cpus(cpus);  // the calling thread on all of them again
    if (ns.empty()) return;
    const spread h = spread_of(ns);
    const std::size_t near =
        static_cast<std::size_t>(std::count_if(ns.begin(), ns.end(), [&](double t) { return t < 2.0 * h.low; }));
    std::printf(
        "  cache-line handoff between two CPUs, one way, %zu pairs: median %.0f ns [lowest %.0f, highest %.0f];"
        " %zu pairs within twice the lowest\n",
        ns.size(), h.median, h.low, h.high, near);
}

/// One word split over `threads` threads, beside `threads` one-thread
/// one-word decodes at once; words per second.
void bench_one_word(const testdata::code& c, double ebn0, double limit, int threads, int repeats)
{
    const std::vector<double> llr = testdata::awgn_frame(c.n_bits, ebn0, c.rate, frame_seed, 0);
    const auto one_word = [&](int t, std::vector<double>& bits, double& iterations) {
        standin::call_scope scope;
        decode_lists(limit, bits.data(), c.n_checks, c.n_bits, &iterations, llr.data(), c.check_lists.data(),
                      c.check_degree, -1.0, c.bit_lists.data(), c.bit_degree, -1.0, {t, true});
    };
    std::vector<double> reference(static_cast<std::size_t>(c.n_bits)), bits(reference.size());
    double reference_iterations = 0.0, iterations = 0.0;
    one_word(1, reference, reference_iterations);
    std::printf("  one word (veltrin_new's decoder): %.3f dB, limit %.0f, %.0f iterations\n", ebn0, limit,
                reference_iterations);
    std::vector<double> team_rates, team_cpu, compile_seconds, alone_seconds;
    std::vector<ceiling> ceilings;
    bool same = true;
    for (int r = 0; r < repeats; ++r) {
        const ceiling processes = independent_processes(
            threads, [&](int) {}, [&](int) { one_word(1, bits, iterations); }, [](int) { return 1.0; });
        // The part of a call that does not split: compiling the lists. Timed
        // right after the processes, as the team's call is (its caches as cold).
        const auto compile_start = clock_type::now();
        {
            standin::call_scope scope;
            compiled_code compiled;
            compile_lists(c.lists(), compiled);
        }
        compile_seconds.push_back(seconds_since(compile_start));
        const auto alone_start = clock_type::now();
        one_word(1, bits, iterations);
        alone_seconds.push_back(seconds_since(alone_start));
        const double cpu = process_cpu();
        const auto start = clock_type::now();
        one_word(threads, bits, iterations);
        team_rates.push_back(1.0 / seconds_since(start));
        team_cpu.push_back(process_cpu() - cpu);
        ceilings.push_back(processes);
        same = same && bits == reference && iterations == reference_iterations;
    }
    print_header();
    print_row(std::to_string(threads) + " threads", team_rates, ceilings, "words/s", team_cpu);
    if (!same) std::printf("    MISMATCH: the split word's outputs differ from one thread's\n");
    // Amdahl's bound: the compile serial and the rest of a one-thread call
    // split perfectly, with no cost for handing data between CPUs.
    std::vector<double> done;
    for (const ceiling& e : ceilings) done.push_back(e.all_done);
    const double compile = spread_of(compile_seconds).median, alone = spread_of(alone_seconds).median;
    const double bound = 1.0 / (compile + (alone - compile) / threads), ceiling_rate = spread_of(done).median;
    std::printf(
        "  serial part: compiling the lists %.2f ms of a one-thread call's %.1f ms (medians); with it serial\n"
        "  and the rest split perfectly a call gives at most %.1f words/s, %.3f of 'all done'\n",
        compile * 1e3, alone * 1e3, bound, ceiling_rate > 0 ? bound / ceiling_rate : 0.0);
    print_handoffs();
}

}  // namespace

int main(int argc, char** argv)
{
    standin::set_malloc_poison(false);  // fresh blocks as the hosts leave them (bench/README.md)
    bool smoke = false;
    bool one_word_only = false;
    std::string only;
    int threads = available_threads();
    int repeats = 5;
    std::size_t words = 1024;
    check_rule rule = check_rule::sum_product;
    const char* const rule_names[] = {"sum-product", "min-sum", "normalized-min-sum", "offset-min-sum"};
    for (int a = 1; a < argc; ++a) {
        if (!std::strcmp(argv[a], "--smoke")) {
            smoke = true;
        } else if (!std::strcmp(argv[a], "--only") && a + 1 < argc) {
            only = argv[++a];
        } else if (!std::strcmp(argv[a], "--threads") && a + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++a]));
        } else if (!std::strcmp(argv[a], "--repeats") && a + 1 < argc) {
            repeats = std::max(1, std::atoi(argv[++a]));
        } else if (!std::strcmp(argv[a], "--words") && a + 1 < argc) {
            words = static_cast<std::size_t>(std::max(1, std::atoi(argv[++a])));
        } else if (!std::strcmp(argv[a], "--rule") && a + 1 < argc) {
            const char* name = argv[++a];
            int k = 0;
            while (k < 4 && std::strcmp(rule_names[k], name) != 0) ++k;
            if (k == 4) {
                std::printf("scaling_bench: unknown rule %s\n", name);
                return 2;
            }
            rule = static_cast<check_rule>(k);
        } else if (!std::strcmp(argv[a], "--one-word")) {
            one_word_only = true;
        } else if (!std::strcmp(argv[a], "--layered")) {
            call_schedule = schedule_kind::layered;
        } else {
            std::printf(
                "usage: scaling_bench [--smoke] [--only TEXT] [--threads T] [--repeats R] [--words K] [--rule R] "
                "[--layered] [--one-word]\n"
                "  --only TEXT   only the codes whose name holds TEXT\n"
                "  --threads T   threads of the team and processes of the ceiling (default: available_threads)\n"
                "  --repeats R   alternate repeats of each figure (default 5)\n"
                "  --words K     words a call on codes up to 20000 bits (default 1024; 120 above)\n"
                "  --rule R      sum-product (default), min-sum, normalized-min-sum (scale 0.75) or offset-min-sum\n"
                "                (offset 0.5)\n"
                "  --layered     the layered schedule (default: flooding)\n"
                "  --one-word    only the one word split over the threads (codes above 20000 bits)\n");
            return 2;
        }
    }
    const exact_math::kernel_choice& kernels = exact_math::active_kernels();
    bench::print_machine("scaling_bench");
    std::printf("kernels: %s (%s)\n", kernels.path == exact_math::kernel_path::avx2 ? "avx2" : "scalar",
                kernels.reason.c_str());
    std::printf("decoder: %s, %s\n", rule_names[static_cast<int>(rule)],
                call_schedule == schedule_kind::layered ? "layered" : "flooding");
    std::printf(
        "team: one call on T threads. Ceiling: the same words split evenly over T one-thread processes started\n"
        "at once; 'all done' is the words over the time from the first start to the last end, 'streams' the sum\n"
        "of each process's words over its own time. Median [lowest highest] of %d alternate repeats; ratios of\n"
        "the medians.\n",
        smoke ? 1 : repeats);
    if (smoke) {
        const testdata::code c = testdata::seeded_regular_code(96, 3, 6, 1);
        standin::call_scope scope;
        compiled_code g;
        if (!compile_lists(c.lists(), g).ok()) return 1;
        bench_batch(c, g, 2.0, 20.0, 16, std::min(threads, 2), 1, "smoke");
        return 0;
    }
    const bool any = bench::for_each_standard_code(only, [&](const testdata::code& c, compiled_code& g) {
        g.rule = rule_in_form(g.rule, rule, 0.75, 0.5);
        const bool long_code = c.n_bits > 20000;
        const std::size_t n_words = long_code ? 120 : words;
        std::printf("\n%s: N %d, M %d, edges %zu; load average %s\n", c.name.c_str(), c.n_bits, c.n_checks, c.n_edges,
                    load_average().c_str());
        if (!one_word_only) {
            bench_batch(c, g, bench::early_point(c.name), 50.0, n_words, threads, repeats, "early termination");
            bench_batch(c, g, 0.0, 50.0, n_words, threads, repeats, "0 dB, limit 50");
        }
        if (long_code) bench_one_word(c, 0.0, 50.0, threads, repeats);
        return true;
    });
    if (!any) return 0;
    std::printf("\nload average at end %s\n", load_average().c_str());
    return 0;
}
