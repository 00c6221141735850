// What the benchmark programs measure with (see bench_support.h).
#include "bench_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>
#include <utility>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "common/schedule/blocks.h"
#include "common/threads/threads.h"
#include "dense/decode_matrix.h"
#include "sparse/decode_lists.h"
#include "standin.h"
#include "support/literal.h"
#include "support/literal_blocks.h"

namespace bench {
namespace {

using clock_type = std::chrono::steady_clock;

}  // namespace

// The mask applies to the calling thread, and on Linux threads it creates afterwards inherit it,
// so call this before a decoder starts its workers. Repeated CPU numbers have no effect, and an
// empty list returns false without a system call.
bool run_on_cpus(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) CPU_SET(cpu, &set);
    return !cpus.empty() && pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

bool for_each_standard_code(const std::string& only, const std::function<bool(const code& c, compiled_code& g)>& body)
{
    const std::vector<std::string> files = alist_files(codes_dir());
    if (files.empty()) {
        std::printf("%s\n", codes_not_found("any *.alist file").c_str());
        return false;
    }
    for (const std::string& path : files) {
        // The text is searched for, case-sensitively, in the path string that is also handed to
        // read_alist, before the file is read, so codes filtered out cost no parsing.
        if (!only.empty() && path.find(only) == std::string::npos) continue;
        const code c = read_alist(path);
        // `g` is declared after `scope` and is therefore destroyed before it, while the scope it
        // was compiled in is still open. Keep this order. `body` also runs inside this scope, so a
        // reference to `g` must not outlive the call.
        standin::call_scope scope;
        compiled_code g;
        if (!compile_code(c, g)) continue;
        if (!body(c, g)) break;
    }
    // True means that files were found, not that `body` ran: the filter may have matched none, or
    // none may have compiled.
    return true;
}

std::string load_average()
{
    // A file that does not open makes the extractions fail and leaves the strings empty, which is
    // the case tested below.
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one.empty() ? "unknown" : one + " " + five + " " + fifteen;
}

// The lookup needs the exact name, unlike the substring filter in for_each_standard_code; a
// shortened or differently cased name falls through to 2.0.
double early_point(const std::string& name)
{
    static const std::map<std::string, double> points = {
        {"WIMAX_288_576", 2.0},
        {"MACKAY_504_1008", 2.0},
        {"IEEE802.11n_1944_972_R12", 1.25},
        {"10GBPS-ETHERNET_1723_2048", 3.5},
        {"DVB-S2_64800x32400", 0.875},
    };
    const auto point = points.find(name);
    return point != points.end() ? point->second : 2.0;
}

// The bits start as zeros, so a call that faults before writing them would look like a correct
// frame to frame_error; read `ok` before trusting the bits. The peak is read after the clock,
// while the scope is still open.
outcome run_sparse(const code& c, const std::vector<double>& llr, double max_iterations, const engine_options& options)
{
    outcome o;
    o.bits.assign(static_cast<std::size_t>(c.n_bits), 0.0);
    standin::call_scope scope;
    const auto start = clock_type::now();
    const decode_status status =
        decode_lists(max_iterations, o.bits.data(), c.n_checks, c.n_bits, &o.iterations, llr.data(),
                     c.check_lists.data(), c.check_degree, -1.0, c.bit_lists.data(), c.bit_degree, -1.0, options);
    o.seconds = seconds_since(start);
    o.peak_bytes = scope.peak_bytes();
    o.ok = status.ok();
    return o;
}

// No status is taken from the literal decoder, so `ok` keeps its default of true and tells nothing
// about this run.
outcome run_literal_sparse(const code& c, const std::vector<double>& llr, double max_iterations)
{
    outcome o;
    o.bits.assign(static_cast<std::size_t>(c.n_bits), 0.0);
    standin::call_scope scope;
    const auto start = clock_type::now();
    literal_decode_lists(max_iterations, o.bits.data(), c.n_checks, c.n_bits, &o.iterations, llr.data(),
                         c.check_lists.data(), c.check_degree, -1.0, c.bit_lists.data(), c.bit_degree, -1.0);
    o.seconds = seconds_since(start);
    o.peak_bytes = scope.peak_bytes();
    return o;
}

outcome run_dense(const code& c, const std::vector<double>& q_init, const std::vector<double>& llr,
                  double max_iterations, const engine_options& options)
{
    outcome o;
    o.bits.assign(static_cast<std::size_t>(c.n_bits), 0.0);
    standin::call_scope scope;
    const auto start = clock_type::now();
    const decode_status status = decode_matrix(0.0, c.H.data(), max_iterations, q_init.data(), o.bits.data(),
                                               c.n_checks, c.n_bits, &o.iterations, llr.data(), options);
    o.seconds = seconds_since(start);
    o.peak_bytes = scope.peak_bytes();
    o.ok = status.ok();
    return o;
}

// Takes the same inputs as run_dense apart from the options, so the two outcomes can go straight
// to same_output. As in run_literal_sparse, `ok` is left at its default.
outcome run_literal_dense(const code& c, const std::vector<double>& q_init, const std::vector<double>& llr,
                          double max_iterations)
{
    outcome o;
    o.bits.assign(static_cast<std::size_t>(c.n_bits), 0.0);
    standin::call_scope scope;
    const auto start = clock_type::now();
    literal_decode_matrix(0.0, c.H.data(), max_iterations, q_init.data(), o.bits.data(), c.n_checks, c.n_bits,
                          &o.iterations, llr.data());
    o.seconds = seconds_since(start);
    o.peak_bytes = scope.peak_bytes();
    return o;
}

// A NaN counts as an error because it compares unequal to 0.0, while -0.0 does not. An outcome
// without bits gives false.
bool frame_error(const outcome& o)
{
    return std::any_of(o.bits.begin(), o.bits.end(), [](double b) { return b != 0.0; });
}

// Time, peak memory and `ok` are left out of the comparison. A NaN among the bits makes two
// outcomes differ even when both hold it in the same place.
bool same_output(const outcome& a, const outcome& b) { return a.iterations == b.iterations && a.bits == b.bits; }

// A count beyond the recorded frames is cut to their number, and no frames at all give 0.0 instead
// of a division by zero. Best times of 2, 4 and 9 ms give 3 ms for per_call(2) and 5 ms for
// per_call().
double kernel_result::per_call(std::size_t frames) const
{
    const std::size_t n = frames ? std::min(frames, best_seconds.size()) : best_seconds.size();
    double sum = 0.0;
    for (std::size_t f = 0; f < n; ++f) sum += best_seconds[f];
    return n ? sum / static_cast<double>(n) : 0.0;
}

// Counts come from the first repeat's outputs, so the sum covers one pass over the frames however
// many repeats were timed.
double kernel_result::iterations(std::size_t frames) const
{
    const std::size_t n = frames ? std::min(frames, outputs.size()) : outputs.size();
    double sum = 0.0;
    for (std::size_t f = 0; f < n; ++f) sum += outputs[f].iterations;
    return sum;
}

// `kernels`, `frames` and `reps` are parallel: entry k of each describes kernel k, and the sizes
// are not checked. The repeat loop is the outer one, which is what interleaves the kernels.
std::vector<kernel_result> time_side_by_side(const std::vector<kernel>& kernels, const std::vector<std::size_t>& frames,
                                             const std::vector<int>& reps, double budget)
{
    std::vector<double> spent(kernels.size(), 0.0);
    std::vector<kernel_result> results(kernels.size());
    int most = 0;
    for (std::size_t k = 0; k < kernels.size(); ++k) {
        // 1e300 is a start value that the first measured time replaces. It remains for a kernel
        // with reps[k] of 0, so per_call means nothing there.
        results[k].best_seconds.assign(frames[k], 1e300);
        results[k].outputs.resize(frames[k]);
        most = std::max(most, reps[k]);
    }
    for (int r = 0; r < most; ++r)
        for (std::size_t k = 0; k < kernels.size(); ++k) {
            // The budget is checked only between repeats. With a budget of 1 s and 0.4 s per
            // repeat, the sum reads 0.4, 0.8, then 1.2, so the third repeat still runs and the
            // fourth is skipped. The first repeat cannot be skipped by the budget, as nothing is
            // spent yet.
            if (r >= reps[k] || (budget > 0.0 && spent[k] > budget)) continue;
            for (std::size_t f = 0; f < frames[k]; ++f) {
                outcome o = kernels[k](f);
                // Only the seconds a kernel reports are charged, so work it does outside its timed
                // call does not use up the budget.
                spent[k] += o.seconds;
                results[k].best_seconds[f] = std::min(results[k].best_seconds[f], o.seconds);
                if (r == 0) results[k].outputs[f] = std::move(o);
            }
            ++results[k].repeats;
        }
    return results;
}

namespace {

/// A plain edge-list sum-product decode of one frame that hands every
/// iteration's tanh arguments (check-list order) to `sink(iteration, args)`.
/// Returns the iterations performed. It is part of the floor measurement, not
/// a reference: the literal decoders keep no argument arrays to hand over,
/// and their outputs, not these arguments, are what the decoders must match.
template <class Sink>
int plain_decode(const code& c, const std::vector<double>& llr, int max_iterations, Sink&& sink)
{
    const std::size_t E = c.n_edges;
    // `start` holds running sums of the check degrees: checks of 3 and 4 edges give 0, 3, 7, and
    // check i owns cells start[i] to start[i + 1] - 1. `bit_cells` is the inverse, listing each
    // bit's cells. The degrees must add up to n_edges, which sizes the cell arrays.
    std::vector<std::uint32_t> start(static_cast<std::size_t>(c.n_checks) + 1, 0), cell_bit(E);
    std::vector<std::vector<std::uint32_t>> bit_cells(static_cast<std::size_t>(c.n_bits));
    std::size_t max_d = 0;
    for (int i = 0; i < c.n_checks; ++i) {
        const auto& row = c.check_bits[static_cast<std::size_t>(i)];
        const std::uint32_t c0 = start[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < row.size(); ++k) {
            cell_bit[c0 + k] = static_cast<std::uint32_t>(row[k]);
            bit_cells[static_cast<std::size_t>(row[k])].push_back(static_cast<std::uint32_t>(c0 + k));
        }
        start[static_cast<std::size_t>(i) + 1] = c0 + static_cast<std::uint32_t>(row.size());
        max_d = std::max(max_d, row.size());
    }
    // With all messages `r` at zero and the totals equal to the channel values, the first
    // iteration's arguments are simply -llr / 2.
    std::vector<double> r(E, 0.0), x(E), t(max_d), p(max_d), total(llr), bits(llr.size());
    const double threshold = atanh_threshold();
    for (int it = 0; it < max_iterations; ++it) {
        // Every check works from the totals of the previous iteration, which change only after
        // this loop, so the order of the checks does not affect the result.
        for (int i = 0; i < c.n_checks; ++i) {
            const std::uint32_t c0 = start[static_cast<std::size_t>(i)];
            const std::uint32_t d = start[static_cast<std::size_t>(i) + 1] - c0;
            for (std::uint32_t e = 0; e < d; ++e) {
                // Subtracting the total from the cell's own message removes that message from the
                // bit's sum and negates the rest. The factor -2.0 below undoes the sign and the
                // halving: with two other inputs of -2 and -3 the arguments are 1 and 1.5, the
                // tanh product is about 0.689, and the unclipped message is about -1.69.
                x[c0 + e] = (r[c0 + e] - total[cell_bit[c0 + e]]) * 0.5;
                t[e] = std::tanh(x[c0 + e]);
            }
            // The cell's own factor is skipped, not divided out, because a tanh of zero would make
            // the division fail. A check with one edge gets the empty product 1.0.
            for (std::uint32_t e = 0; e < d; ++e) {
                double product = 1.0;
                for (std::uint32_t k = 0; k < d; ++k)
                    if (k != e) product *= t[k];
                p[e] = product;
            }
            // The clip matters because tanh rounds to 1 for large arguments, and the atanh of a
            // product of exactly 1 or -1 is infinite.
            for (std::uint32_t e = 0; e < d; ++e)
                r[c0 + e] = clipped_atanh<nan_rule::to_clip>(p[e], 1000.0, threshold) * -2.0;
        }
        // Called before the parity test, so the sink sees each iteration performed, the last
        // included, and the number of calls equals the returned count. `x` is overwritten in the
        // next iteration; a sink must copy what it wants to keep.
        sink(it, x);
        for (int j = 0; j < c.n_bits; ++j) {
            double sum = 0.0;
            for (std::uint32_t cell : bit_cells[static_cast<std::size_t>(j)]) sum += r[cell];
            total[static_cast<std::size_t>(j)] = sum + llr[static_cast<std::size_t>(j)];
            bits[static_cast<std::size_t>(j)] = hard_decision(total[static_cast<std::size_t>(j)]);
        }
        // Stops at the first check with odd parity. When all hold, `it` + 1 is returned because
        // `it` counts from zero.
        bool satisfied = true;
        for (int i = 0; i < c.n_checks && satisfied; ++i) {
            int parity = 0;
            for (int b : c.check_bits[static_cast<std::size_t>(i)]) parity ^= bits[static_cast<std::size_t>(b)] != 0.0;
            satisfied = parity == 0;
        }
        if (satisfied) return it + 1;
    }
    // Reached when the limit runs out with a check still unsatisfied, or when the limit is 0 and
    // nothing ran.
    return max_iterations;
}

/// Where the floor leaves a value of its output, so that its passes stay observable.
volatile double floor_sink = 0.0;

/// One floor pass: per check, tanh of each recorded argument, the
/// prefix-shared products, and the logarithm of each product's ratio.
void floor_pass(const std::uint32_t* start, int n_checks, const double* x, double* t, double* p, double* out)
{
    for (int i = 0; i < n_checks; ++i) {
        const std::uint32_t c0 = start[i];
        const std::uint32_t d = start[i + 1] - c0;
        for (std::uint32_t e = 0; e < d; ++e) t[e] = std::tanh(x[c0 + e]);
        // After this loop p[k] holds the product of the factors before k. For four edges that is
        // 1, t0, t0 t1, t0 t1 t2, at a cost of four multiplications.
        double prefix = 1.0;
        for (std::uint32_t k = 0; k < d; ++k) {
            p[k] = prefix;
            prefix *= t[k];
        }
        // Multiplies each later factor into all the products before it. For four edges, p[0] takes
        // t1, t2 and t3, p[1] takes t2 and t3, and p[2] takes t3: six more multiplications, and
        // every product then lacks just its own factor.
        for (std::uint32_t m = 1; m < d; ++m)
            for (std::uint32_t k = 0; k < m; ++k) p[k] *= t[m];
        // There is no clip here, so a product of exactly 1 gives infinity. That stays in `out`,
        // which does not feed a later pass.
        for (std::uint32_t e = 0; e < d; ++e) out[c0 + e] = 0.5 * std::log((1.0 + p[e]) / (1.0 - p[e]));
    }
}

}  // namespace

// Decodes every frame twice: the first run only counts iterations, which fixes the stride, and the
// second records. This relies on plain_decode performing the same iterations both times.
floor_arguments record_floor_arguments(const code& c, const std::vector<std::vector<double>>& frames,
                                       int max_iterations, std::size_t max_slices)
{
    floor_arguments args;
    args.n_edges = c.n_edges;
    std::size_t total = 0;
    const auto ignore = [](int, const std::vector<double>&) {};
    for (const auto& llr : frames) total += static_cast<std::size_t>(plain_decode(c, llr, max_iterations, ignore));
    args.iterations_seen = total;
    const std::size_t keep = std::max<std::size_t>(max_slices, 1);
    // Rounds up so that the limit holds: 100 iterations with at most 30 slices give a stride of 4
    // and keep iterations 0, 4, up to 96, which is 25 slices. A `max_slices` of 0 is treated as 1.
    const std::size_t stride = std::max<std::size_t>(1, (total + keep - 1) / keep);
    std::size_t seen = 0;
    for (const auto& llr : frames)
        plain_decode(c, llr, max_iterations, [&](int, const std::vector<double>& x) {
            // `seen` runs on across the frames, so the spacing is even over the whole set and
            // short decodes are not favoured. Each insertion adds n_edges values, as slices()
            // assumes.
            if (seen++ % stride == 0) args.values.insert(args.values.end(), x.begin(), x.end());
        });
    return args;
}

// `args` must have been recorded from the same code, since the slices are read with the offsets
// built here from its check degrees. `iterations` must be positive because the time is divided by
// it, and `repeats` must be at least 1 or the start value 1e300 is returned.
double floor_seconds_per_pass(const code& c, const floor_arguments& args, int iterations, int repeats)
{
    std::vector<std::uint32_t> start(static_cast<std::size_t>(c.n_checks) + 1, 0);
    std::size_t max_d = 0;
    for (int i = 0; i < c.n_checks; ++i) {
        const std::size_t d = c.check_bits[static_cast<std::size_t>(i)].size();
        start[static_cast<std::size_t>(i) + 1] = start[static_cast<std::size_t>(i)] + static_cast<std::uint32_t>(d);
        max_d = std::max(max_d, d);
    }
    // The extra element keeps the arrays non-empty, so out[0] can be read even for a code without
    // edges.
    std::vector<double> t(max_d + 1), p(max_d + 1), out(c.n_edges + 1, 0.0);
    const std::size_t slices = args.slices();
    // Must come before the timing loop, where the slice index is taken modulo this count.
    if (slices == 0) return 0.0;
    double best = 1e300;
    double sink = 0.0;
    for (int rep = 0; rep < repeats; ++rep) {
        const auto begin = clock_type::now();
        for (int k = 0; k < iterations; ++k) {
            // With 3 slices and 5 passes the slices used are 0, 1, 2, 0, 1.
            const double* x = args.values.data() + (static_cast<std::size_t>(k) % slices) * args.n_edges;
            floor_pass(start.data(), c.n_checks, x, t.data(), p.data(), out.data());
        }
        best = std::min(best, seconds_since(begin) / iterations);
        // Summed in an ordinary local after the clock is read, so the volatile store happens once,
        // outside the timed part.
        sink += out[0];
    }
    floor_sink = sink;
    return best;
}

int online_cores()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure and hardware_concurrency may give 0 when the number is unknown,
    // hence the floor of 1.
    return n > 0 ? static_cast<int>(n) : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int outputs_verdict(int mismatches)
{
    std::printf("%s\n", mismatches ? "outputs differ: see the MISMATCH lines above"
                                   : "all compared outputs identical (bits and iterations)");
    return mismatches ? 2 : 0;
}

void print_machine(const char* program)
{
    std::printf("%s\n", program);
    // getenv returns null for an unset variable, which must not reach %s; the print below
    // substitutes a word for it.
    const char* omp_env = std::getenv("OMP_NUM_THREADS");
    std::printf(
        "machine: %d online cores (hardware_concurrency %u), %d available to this process (affinity mask, "
        "OMP_NUM_THREADS=%s), load average %s\n",
        online_cores(), std::thread::hardware_concurrency(), available_threads(), omp_env ? omp_env : "unset",
        load_average().c_str());
    std::printf("build: %s, compiler %s\n\n", VELTRIN_BENCH_BUILD_TYPE, __VERSION__);
}

std::size_t max_rss_bytes()
{
    // Zero-initialised, so a failed getrusage would yield 0 instead of an indeterminate value.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // Linux reports kilobytes
}

// On false, `out` must not be used; for_each_standard_code skips the code in that case.
bool compile_code(const code& c, compiled_code& out)
{
    if (compile_lists(c.lists(), out).ok()) return true;
    std::printf("%s: the lists do not compile\n", c.name.c_str());
    return false;
}

}  // namespace bench
