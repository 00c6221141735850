// Figures of the exact math kernels, one thread: ns per element of the linked
// libm (the scalar path), the scalar replica and the AVX2 replica of tanh and
// log over arrays of 4096 arguments like the decoders' (fixed seed), called
// on the whole array and in pieces of 6 and 7 (one check's edges), and the
// ratio of libm to AVX2 measured side by side in this run. --smoke runs a few
// passes only.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "common/math/exact_math.h"
#include "common/math/exact_math_avx2.h"
#include "common/math/exact_math_guard.h"
#include "common/math/exact_math_replica.h"

namespace {

constexpr std::size_t array_length = 4096;

using array_function = void (*)(const double*, double*, std::size_t);

void libm_tanh(const double* x, double* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) y[i] = std::tanh(x[i]);
}

void libm_log(const double* x, double* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) y[i] = std::log(x[i]);
}

void replica_tanh_loop(const double* x, double* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) y[i] = exact_math::replica_tanh(x[i]);
}

void replica_log_loop(const double* x, double* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) y[i] = exact_math::replica_log(x[i]);
}

/// Calls f on consecutive pieces of `chunk` elements of x (the last one shorter).
void in_chunks(array_function f, const std::vector<double>& x, std::vector<double>& y, std::size_t chunk)
{
    for (std::size_t i = 0; i < x.size(); i += chunk) f(x.data() + i, y.data() + i, std::min(chunk, x.size() - i));
}

/// Median ns per element of `f` over `passes` passes of the array, called on
/// pieces of `chunk` elements; `sink` accumulates a result so that no pass
/// can be left out.
double ns_per_element(array_function f, const std::vector<double>& x, std::size_t chunk, int passes, double& sink)
{
    std::vector<double> y(x.size());
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(passes));
    in_chunks(f, x, y, chunk);  // warm the caches and the guard
    for (int p = 0; p < passes; ++p) {
        const auto start = std::chrono::steady_clock::now();
        in_chunks(f, x, y, chunk);
        const auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::nano>(stop - start).count() / static_cast<double>(x.size()));
        sink += y[static_cast<std::size_t>(p) % y.size()];
    }
    std::nth_element(times.begin(), times.begin() + passes / 2, times.end());
    return times[static_cast<std::size_t>(passes / 2)];
}

struct workload {
    const char* name;
    bool is_log;
    double (*draw)(std::mt19937_64&);
};

double unit(std::mt19937_64& g) { return static_cast<double>(g() >> 11) * 0x1p-53; }

const workload workloads[] = {
    {"tanh, x/2 of messages |x| < 40", false, [](std::mt19937_64& g) { return (unit(g) * 2 - 1) * 20; }},
    {"tanh, |x| < 2", false, [](std::mt19937_64& g) { return (unit(g) * 2 - 1) * 2; }},
    {"log, ratios (0, 4000]", true, [](std::mt19937_64& g) { return (1 - unit(g)) * 4000; }},
    {"log, ratios near 1", true, [](std::mt19937_64& g) { return 1 + (unit(g) * 2 - 1) * 0.06; }},
};

}  // namespace

int main(int argc, char** argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const int passes = smoke ? 5 : 2001;
    // One core: stay on the CPU the program starts on.
    const int cpu = sched_getcpu();
    if (cpu >= 0) bench::run_on_cpus({cpu});
    const exact_math::kernel_choice& choice = exact_math::active_kernels();
    const bool vector = exact_math::gather_guard_facts().cpu_avx2_fma;
    std::printf("exact math kernels, one thread on CPU %d of %u; arrays of %zu, median of %d passes\n", cpu,
                std::thread::hardware_concurrency(), array_length, passes);
    std::printf("guard: %s (%s)\n\n", choice.path == exact_math::kernel_path::avx2 ? "avx2" : "scalar",
                choice.reason.c_str());
    double sink = 0;
    // Whole arrays, then one call per check of degree 6 and 7 (the calls the
    // decoders make on the standard codes).
    for (const std::size_t chunk : {array_length, std::size_t{6}, std::size_t{7}}) {
        std::printf("calls of %zu elements:\n", chunk);
        std::printf("%-32s %10s %10s %10s %10s %12s\n", "arguments", "libm", "replica", "AVX2", "entry", "libm / AVX2");
        for (const workload& w : workloads) {
            std::mt19937_64 g(12345);
            std::vector<double> x(array_length);
            for (double& v : x) v = w.draw(g);
            const double libm = ns_per_element(w.is_log ? libm_log : libm_tanh, x, chunk, passes, sink);
            const double replica =
                ns_per_element(w.is_log ? replica_log_loop : replica_tanh_loop, x, chunk, passes, sink);
            const double entry = ns_per_element(w.is_log ? log_array : tanh_array, x, chunk, passes, sink);
            if (vector) {
                const double avx2 = ns_per_element(w.is_log ? exact_math::log_array_avx2 : exact_math::tanh_array_avx2,
                                                   x, chunk, passes, sink);
                std::printf("%-32s %7.2f ns %7.2f ns %7.2f ns %7.2f ns %11.2fx\n", w.name, libm, replica, avx2, entry,
                            libm / avx2);
            } else {
                std::printf("%-32s %7.2f ns %7.2f ns %10s %7.2f ns %12s\n", w.name, libm, replica, "-", entry, "-");
            }
        }
        std::printf("\n");
    }
    std::printf("(checksum %g)\n", sink);
    return 0;
}
