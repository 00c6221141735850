// Verification of the exact math replicas on this platform: compares the
// scalar and AVX2 replicas of tanh and log with the linked libm on many
// inputs, prints the libm's identity as a line for the table of verified
// builds (common/exact_math_guard.cpp), and with --sites finds inputs that
// tell the fused build from builds with one fusion undone. See tools/README.md.
#include <dlfcn.h>

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/math/exact_math_avx2.h"
#include "common/math/exact_math_guard.h"
#include "common/math/exact_math_replica.h"

namespace {

using namespace exact_math;

// Arguments are parsed in main, which then takes one of two paths. With a positive site count it
// runs the site search and exits with 0 whatever the search finds; otherwise it prints the libm
// probe, runs each argument family through both replicas and finishes with the self-check. Both
// paths split their work over plain threads that are joined before results are read, and both draw
// from generators with fixed seeds, so equal arguments give equal inputs. The exit status is 0
// when every comparison matched, 1 on a difference and 2 on bad arguments.
const char usage[] =
    "usage: exact_math_verify [--count N] [--threads T]   compare the replicas with the linked libm\n"
    "       exact_math_verify --sites N [--threads T]     find inputs that tell each fusion apart\n";

/// Prints where `code` lies: its library and offset, for objdump --start-address.
void print_location(const char* name, const void* code)
{
    Dl_info info;
    // dladdr returns 0 when no loaded object contains the address. Subtracting the load base turns
    // the run-time address into an offset that stays the same wherever the library is mapped.
    if (dladdr(code, &info) != 0 && info.dli_fname != nullptr)
        std::printf(
            "  %-6s %s + 0x%lx\n", name, info.dli_fname,
            static_cast<unsigned long>(static_cast<const char*>(code) - static_cast<const char*>(info.dli_fbase)));
    else
        std::printf("  %-6s %p (no library found)\n", name, code);
}

/// One family of arguments: a name and a way to draw one from a generator.
struct family {
    const char* name;
    bool is_log;
    // A plain function pointer is enough because the lambdas in the table capture nothing; all
    // state sits in the generator passed in.
    double (*draw)(std::mt19937_64&);
};

// Keeps the top 53 bits and scales by 2^-53, giving a uniform value in [0, 1) without rounding.
// The largest result is 1 - 2^-53, so 1 - unit(g) lies in (0, 1] and never hands log a zero.
double unit(std::mt19937_64& g) { return static_cast<double>(g() >> 11) * 0x1p-53; }

const family families[] = {
    {"tanh, |x| < 40 (decoder arguments)", false, [](std::mt19937_64& g) { return (unit(g) * 2 - 1) * 40; }},
    {"tanh, |x| < 2", false, [](std::mt19937_64& g) { return (unit(g) * 2 - 1) * 2; }},
    {"tanh, every exponent", false,
     [](std::mt19937_64& g) {
         // The mantissa lies in [0.5, 1.5) and the exponent in -1100..1099, which goes past both
         // ends of double: exponent -1100 gives zero and 1099 infinity, with subnormals near the
         // lower end.
         return std::ldexp(unit(g) + 0.5, static_cast<int>(g() % 2200) - 1100) * (g() & 1 ? 1 : -1);
     }},
    {"tanh, any bit pattern", false, [](std::mt19937_64& g) { return from_bits(g()); }},
    {"log, (0, 4000] (decoder ratios)", true, [](std::mt19937_64& g) { return (1 - unit(g)) * 4000; }},
    {"log, near 1", true, [](std::mt19937_64& g) { return 1 + (unit(g) * 2 - 1) * 0.07; }},
    {"log, every exponent", true,
     [](std::mt19937_64& g) { return std::ldexp(unit(g) + 0.5, static_cast<int>(g() % 2200) - 1100); }},
    {"log, any bit pattern", true, [](std::mt19937_64& g) { return from_bits(g()); }},
};

/// Counts differences of the replicas from the linked function on `count`
/// arguments of `f`, split over `threads` threads; prints the first few.
bool verify_family(const family& f, long long count, int threads, bool vector)
{
    std::atomic<long long> scalar_bad{0}, vector_bad{0};
    std::vector<std::thread> team;
    for (int t = 0; t < threads; ++t)
        team.emplace_back([&, t] {
            std::mt19937_64 g(0x5eed0000u + static_cast<unsigned>(t) * 7919u + (f.is_log ? 1u : 0u));
            std::vector<double> x(4096), y(4096);
            // Threads take blocks of 4096 in turn, so no counter is shared. With count 10000 and 2
            // threads, thread 0 does 0..4095 and 8192..9999, and thread 1 does 4096..8191. The
            // seed depends on the thread, so another thread count tests other inputs.
            for (long long done = t * 4096LL; done < count; done += 4096LL * threads) {
                const std::size_t n = static_cast<std::size_t>(std::min<long long>(4096, count - done));
                for (std::size_t i = 0; i < n; ++i) x[i] = f.draw(g);
                // The AVX2 kernels may run only when the CPU has the instructions; otherwise y is
                // neither filled nor read.
                if (vector) (f.is_log ? log_array_avx2 : tanh_array_avx2)(x.data(), y.data(), n);
                for (std::size_t i = 0; i < n; ++i) {
                    const double want = f.is_log ? std::log(x[i]) : std::tanh(x[i]);
                    const double scalar = f.is_log ? replica_log(x[i]) : replica_tanh(x[i]);
                    // Compares bit patterns because == would treat -0 and +0 as equal and a NaN as
                    // different from itself. The counter goes up on every difference, while only
                    // the first three across all threads are printed.
                    if (bits_of(scalar) != bits_of(want) && scalar_bad++ < 3)
                        std::printf("  scalar differs at %a: %a, linked %a\n", x[i], scalar, want);
                    if (vector && bits_of(y[i]) != bits_of(want) && vector_bad++ < 3)
                        std::printf("  vector differs at %a: %a, linked %a\n", x[i], y[i], want);
                }
            }
        });
    for (auto& t : team) t.join();
    std::printf("%-38s %12lld inputs: scalar %lld differences, vector %s\n", f.name, count, scalar_bad.load(),
                vector ? std::to_string(vector_bad.load()).c_str() : "not run (no AVX2+FMA)");
    // Without the vector run its counter stays 0, so the scalar result alone decides.
    return scalar_bad == 0 && vector_bad == 0;
}

/// The argument families in which a fusion site of the given function acts.
double draw_for_site(bool is_log, std::mt19937_64& g, long long i)
{
    // The index rotates through three ranges, so each gets about a third of the arguments: with a
    // count of 10, the first gets 4 and the others 3.
    if (is_log) {
        switch (i % 3) {
        case 0:
            return 1 + (unit(g) * 2 - 1) * 0.07;
        case 1:
            return (1 - unit(g)) * 4000;
        default:
            return std::ldexp(unit(g) + 0.5, static_cast<int>(g() % 2100) - 1050);
        }
    }
    switch (i % 3) {
    case 0:
        return (unit(g) * 2 - 1) * 1.1;
    case 1:
        return (unit(g) * 2 - 1) * 22;
    default:
        return (unit(g) * 2 - 1) * 0.6;
    }
}

/// For every fusion site, `count` arguments through the variant that computes
/// it unfused: how many differ from the linked function, and a few of them.
void find_sites(long long count, int threads)
{
    struct site {
        bool is_log;
        int index;
    };
    std::vector<site> sites;
    // The expm1 sites are exercised through the tanh variant, so these are compared with tanh and
    // not with expm1.
    for (int s = 0; s < expm1_site_count; ++s) sites.push_back({false, s});
    for (int s = 0; s < log_site_count; ++s) sites.push_back({true, s});
    std::vector<std::string> found(sites.size());
    std::vector<long long> hits(sites.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> team;
    for (int t = 0; t < threads; ++t)
        team.emplace_back([&] {
            // Each thread claims the next unclaimed site until none is left. An index goes to one
            // thread only, so hits[k] and found[k] need no lock.
            for (std::size_t k; (k = next++) < sites.size();) {
                const site s = sites[k];
                // Seeding by site rather than by thread makes a site's inputs independent of the
                // thread count and of which thread claims it.
                std::mt19937_64 g(0x517e0000u + static_cast<unsigned>(k));
                for (long long i = 0; i < count; ++i) {
                    const double x = draw_for_site(s.is_log, g, i);
                    const double variant =
                        s.is_log ? replica_log_unfused(x, s.index) : replica_tanh_unfused(x, s.index);
                    const double want = s.is_log ? std::log(x) : std::tanh(x);
                    if (bits_of(variant) == bits_of(want)) continue;
                    // Counts every difference but keeps only the first four arguments as text.
                    if (hits[k]++ < 4) {
                        char text[40];
                        std::snprintf(text, sizeof text, " %a,", x);
                        found[k] += text;
                    }
                }
            }
        });
    for (auto& t : team) t.join();
    for (std::size_t k = 0; k < sites.size(); ++k)
        std::printf("%s site %2d: %10lld of %lld differ;%s\n", sites[k].is_log ? "log " : "tanh", sites[k].index,
                    hits[k], count, found[k].c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    long long count = 100000000;
    long long sites = 0;
    int threads = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when the number is unknown.
    if (threads < 1) threads = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last, without its value, fails this test and ends in the usage message.
        if (i + 1 < argc && a == "--count") {
            count = std::atoll(argv[++i]);
        } else if (i + 1 < argc && a == "--sites") {
            sites = std::atoll(argv[++i]);
        } else if (i + 1 < argc && a == "--threads") {
            threads = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (sites > 0) {
        find_sites(sites, threads);
        return 0;
    }

    const guard_facts facts = gather_guard_facts();
    const libm_probe probe = probe_libm();
    const libm_identity& id = probe.identity;
    std::printf("linked libm (%s); its line for the table of verified builds:\n",
                id.found ? "code located" : "code NOT located");
    std::printf("    {\"<distribution, glibc version, CPU features>\", 0x%016" PRIx64 "u, 0x%016" PRIx64
                "u, 0x%016" PRIx64 "u,\n     0x%016" PRIx64 "u, 0x%lx, 0x%lx},\n",
                id.tanh, id.expm1, id.log, id.log_impl, probe.tanh_expm1_call, probe.log_dispatch);
    std::printf("resolved functions (objdump -d --start-address=<offset> <library>):\n");
    // The cast selects the double version among the overloads, whose address would otherwise be
    // ambiguous.
    print_location("tanh", reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::tanh)));
    print_location("expm1", reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::expm1)));
    print_location("log", reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::log)));
    const bool vector = facts.cpu_avx2_fma;
    bool all_equal = true;
    // verify_family stands left of && so that later families still run after one has failed.
    for (const family& f : families) all_equal = verify_family(f, count, threads, vector) && all_equal;
    if (vector) {
        const std::string failure = self_check(default_vector_kernels());
        std::printf("self-check (%zu inputs): %s\n", self_check_size(), failure.empty() ? "passed" : failure.c_str());
        all_equal = all_equal && failure.empty();
    }
    // Printed for information only; it does not affect the exit status.
    std::printf("guard now: %s\n", active_kernels().reason.c_str());
    std::printf("%s\n", all_equal ? "every result identical to the linked libm"
                                  : "DIFFERENCES FOUND: do not add this build to the table");
    return all_equal ? 0 : 1;
}
