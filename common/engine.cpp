// The flooding schedule over a compiled Tanner graph: per check the tanh
// values and messages, per bit the totals and decisions, then the parity test.
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "host_alloc.h"

#ifdef VELTRIN_OPENMP
#include <omp.h>
#endif

namespace {

/// Constants of one call, fixed before the first iteration.
struct call_constants {
    double clip;
    double threshold;      ///< atanh_threshold(), computed once: the power function is pure
    double tanh_one;       ///< |x| >= tanh_one gives tanh(x) == +-1 exactly; +inf when off
    bool zero_log_skip;    ///< a zero product gives the message -0.0 without a logarithm
};

/// A bound at or above which tanh(x) == 1.0 and tanh(-x) == -1.0 in the math
/// library this call runs with, or +inf if the library does not round to 1 at
/// 24. Established here rather than taken as a constant, so it holds for
/// whichever tanh is linked; with tanh monotonic and odd, every |x| at or above
/// it gives exactly +-1, which makes the shortcut exact. The bisection narrows
/// the bound to within 1e-6 of the smallest such double (24 steps, about a
/// microsecond), so nearly every saturating argument takes the shortcut.
double tanh_saturation_bound()
{
    const auto saturates = [](double x) { return std::tanh(x) == 1.0 && std::tanh(-x) == -1.0; };
    double hi = 24.0;
    if (!saturates(hi)) return std::numeric_limits<double>::infinity();
    double lo = 16.0;
    if (saturates(lo)) return lo;
    for (int step = 0; step < 24; ++step) {
        const double mid = lo + (hi - lo) * 0.5;
        if (saturates(mid))
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

/// tanh(x), with the saturation shortcut. A NaN x fails the test and goes to tanh.
inline double tanh_value(double x, const call_constants& k)
{
    if (std::fabs(x) >= k.tanh_one) return std::copysign(1.0, x);
    return std::tanh(x);
}

/// The check-to-bit message of a product p: -2 x clipped_atanh(p).
/// For p = +-0 the formula is 0.5 x ln(1 / 1) = +0.0, so the message is -0.0;
/// the shortcut returns that without dividing or taking the logarithm.
template <nan_rule R>
inline double check_message(double p, const call_constants& k)
{
    if (k.zero_log_skip && p == 0.0) return -0.0;
    return clipped_atanh<R>(p, k.clip, k.threshold) * -2.0;
}

/// The products of a plain check (distinct cells, nothing after a pad): for
/// each position k, 1.0 times every t except t[k], multiplied left to right.
/// The running product of the first k factors is the same for every target
/// after position k-1, so it is formed once (a shared prefix is exact: it is
/// the very sequence of roundings a product from scratch goes through); each
/// product then continues with the factors after its own position, in order.
/// Dividing a full product by t[k] would round differently, so it is not done.
///   t  d tanh values;  p  out: d products;  d  cells of the check
inline void plain_products(const double* t, double* p, std::uint32_t d)
{
    double prefix = 1.0;
    for (std::uint32_t k = 0; k < d; ++k) {
        double product = prefix;
        for (std::uint32_t m = k + 1; m < d; ++m) product *= t[m];
        p[k] = product;
        prefix *= t[k];
    }
}

/// The products of a check whose list repeats a cell or has entries after a
/// pad: for each cell, 1.0 times the factor of every non-pad position in list
/// order, leaving out every position whose stored value equals the value the
/// cell's last writer excludes. A factor of a cell no walk to the first pad
/// writes is 0.0.
///   g  the graph;  i  the check;  t  its cells' tanh values;  p  out: products
inline void odd_products(const tanner_graph& g, std::uint32_t i, const double* t, double* p)
{
    const std::uint32_t c0 = g.check_start[i];
    const std::uint32_t d = g.check_start[i + 1] - c0;
    for (std::uint32_t k = 0; k < d; ++k) {
        const double exclude = g.cell_exclude[c0 + k];
        double product = 1.0;
        for (std::uint32_t f = g.odd_start[i]; f < g.odd_start[i + 1]; ++f) {
            if (g.factor_value[f] == exclude) continue;  // factors are never NaN: NaN entries are pads
            product *= g.factor_cell[f] < 0 ? 0.0 : t[g.factor_cell[f]];
        }
        p[k] = product;
    }
}

/// Check i: tanh of half of each cell's (message - bit value), then the new
/// messages. Only this check's cells are read or written, so checks are
/// independent and the result equals a pass over all tanh values followed by
/// a pass over all messages.
///   FirstDense  the cells' values come from g.q_first (first iteration of
///               the matrix decoder) instead of their bits' totals
///   r  per-cell messages (in/out);  q_bit  n_bits + 1 bit totals, the last 0.0
///   t, p  scratch of g.max_check_cells doubles each
template <nan_rule R, bool FirstDense>
inline void update_check(const tanner_graph& g, std::uint32_t i, double* r, const double* q_bit, double* t,
                         double* p, const call_constants& k)
{
    const std::uint32_t c0 = g.check_start[i];
    const std::uint32_t d = g.check_start[i + 1] - c0;
    if (d == 0) return;
    for (std::uint32_t e = 0; e < d; ++e) {
        const double q = FirstDense ? g.q_first[c0 + e] : q_bit[g.cell_q[c0 + e]];
        t[e] = tanh_value((r[c0 + e] - q) * 0.5, k);
    }
    if (g.odd_start && g.odd_start[i] != g.odd_start[i + 1])
        odd_products(g, i, t, p);
    else
        plain_products(t, p, d);
    for (std::uint32_t e = 0; e < d; ++e) r[c0 + e] = check_message<R>(p[e], k);
}

/// Bit j: its messages summed in order from 0.0, plus its channel LLR, kept
/// as every cell's value for the next iteration and decided. The list decoder
/// forms col_sum + llr, the matrix decoder llr + col_sum: the same double.
/// Cells that never receive a message hold 0.0 in a literal evaluation; they
/// are left out of bit_cell, which is exact because the sum starts at +0.0,
/// can never become -0.0, and x + 0.0 == x for every other x (NaN included).
inline void update_bit(const tanner_graph& g, std::uint32_t j, const double* r, const double* llr, double* q_bit,
                       double* bits)
{
    double sum = 0.0;
    for (std::uint32_t c = g.bit_start[j]; c < g.bit_start[j + 1]; ++c) sum += r[g.bit_cell[c]];
    const double total = sum + llr[j];
    q_bit[j] = total;
    bits[j] = hard_decision(total);
}

/// Threads for this call. An explicit count is used as given. The automatic
/// choice takes the OpenMP default (OMP_NUM_THREADS or all cores), cuts it
/// down so that each thread gets cells_per_thread cells, and then lets the
/// OpenMP runtime's dynamic adjustment cut it to what the machine has free
/// (libgomp subtracts the load average from the core count): on a busy
/// machine every barrier of an iteration would otherwise wait for a thread the
/// system has paused, which makes a call many times slower than on one
/// thread. A user who sets OMP_DYNAMIC decides that adjustment instead (false:
/// every thread the size allows). The caller's dynamic setting is restored
/// before returning, so the call leaves no trace in the host's OpenMP state.
int pick_threads(const tanner_graph& g, const engine_options& options)
{
#ifdef VELTRIN_OPENMP
    if (options.threads > 0) return options.threads;
    const auto by_size = static_cast<int>(std::min<std::uint32_t>(g.n_cells / cells_per_thread, 1024));
    const int wanted = std::min(omp_get_max_threads(), by_size);
    if (wanted <= 1) return 1;
    const int saved_dynamic = omp_get_dynamic();
    if (!std::getenv("OMP_DYNAMIC")) omp_set_dynamic(1);
    int granted = 1;
#pragma omp parallel num_threads(wanted)
    {
#pragma omp single
        granted = omp_get_num_threads();
    }
    omp_set_dynamic(saved_dynamic);
    return std::max(1, granted);
#else
    (void)g;
    (void)options;
    return 1;
#endif
}

/// Items per chunk handed to a thread: small enough (about 16 chunks per
/// thread) that threads which run on take over the work of one the system
/// has paused, so a busy machine delays a pass by a chunk, not by a share.
/// Which thread does an item never changes its result.
inline std::int64_t work_chunk(std::int64_t n_items, int threads)
{
    return std::max<std::int64_t>(16, n_items / (16 * std::max(threads, 1)));
}

/// One check pass over all checks on `threads` threads; each check is done by
/// one thread in the serial order of its own cells.
template <nan_rule R, bool FirstDense>
void check_pass(const tanner_graph& g, double* r, const double* q_bit, double* scratch, int threads,
                const call_constants& k)
{
    const auto n_checks = static_cast<std::int64_t>(g.n_checks);
    const std::size_t width = g.max_check_cells;
#ifdef VELTRIN_OPENMP
    if (threads > 1) {
        const std::int64_t chunk = work_chunk(n_checks, threads);
#pragma omp parallel num_threads(threads)
        {
            double* t = scratch + 2 * width * static_cast<std::size_t>(omp_get_thread_num());
#pragma omp for schedule(dynamic, chunk)
            for (std::int64_t i = 0; i < n_checks; ++i)
                update_check<R, FirstDense>(g, static_cast<std::uint32_t>(i), r, q_bit, t, t + width, k);
        }
        return;
    }
#else
    (void)threads;
#endif
    // One thread: no parallel construct at all, which would cost as much as a
    // small code's whole pass.
    for (std::int64_t i = 0; i < n_checks; ++i)
        update_check<R, FirstDense>(g, static_cast<std::uint32_t>(i), r, q_bit, scratch, scratch + width, k);
}

/// One bit pass over all bits.
void bit_pass(const tanner_graph& g, const double* r, const double* llr, double* q_bit, double* bits, int threads)
{
    const auto n_bits = static_cast<std::int64_t>(g.n_bits);
#ifdef VELTRIN_OPENMP
    if (threads > 1) {
        const std::int64_t chunk = work_chunk(n_bits, threads);
#pragma omp parallel for num_threads(threads) schedule(dynamic, chunk)
        for (std::int64_t j = 0; j < n_bits; ++j) update_bit(g, static_cast<std::uint32_t>(j), r, llr, q_bit, bits);
        return;
    }
#else
    (void)threads;
#endif
    for (std::int64_t j = 0; j < n_bits; ++j) update_bit(g, static_cast<std::uint32_t>(j), r, llr, q_bit, bits);
}

/// Checks tested on the calling thread before the parallel parity test: in
/// most unconverged iterations one of them already fails.
constexpr std::int64_t parity_probe = 64;

/// The parity test: the running-sum rule over every check. With several
/// threads the parities past the probe are computed in parallel (each check
/// by one thread, from the same bits) and then summed in check order, which
/// gives the same answer as the serial scan with its early stop.
///   check_parity  scratch of n_checks bytes (threads > 1 only)
bool parity_pass(const tanner_graph& g, const double* bits, signed char* check_parity, int threads)
{
    const auto parity_of = [&](std::int64_t i) {
        return compressed_check_parity(g.parity_start, g.parity_bit, g.parity_term, bits, i);
    };
    const std::int64_t n_checks = g.n_checks;
    if (threads <= 1 || n_checks <= parity_probe) return parity_scan(n_checks, parity_of);
    std::int64_t running = 0;
    for (std::int64_t i = 0; i < parity_probe; ++i) {
        running += parity_of(i);
        if (running == 1) return false;
    }
#ifdef VELTRIN_OPENMP
    const std::int64_t chunk = work_chunk(n_checks, threads);
#pragma omp parallel for num_threads(threads) schedule(dynamic, chunk)
#endif
    for (std::int64_t i = parity_probe; i < n_checks; ++i) check_parity[i] = static_cast<signed char>(parity_of(i));
    for (std::int64_t i = parity_probe; i < n_checks; ++i) {
        running += check_parity[i];
        if (running == 1) return false;
    }
    return running == 0;
}

}  // namespace

template <nan_rule R>
void run_flooding(const tanner_graph& g, double clip, double max_iterations, const double* llr, double* bits,
                  double* iterations, const engine_options& options)
{
    const call_constants k{clip, atanh_threshold(),
                           options.shortcuts ? tanh_saturation_bound() : std::numeric_limits<double>::infinity(),
                           options.shortcuts};
    const int threads = pick_threads(g, options);

    auto* r = static_cast<double*>(host_calloc(std::max<std::uint32_t>(g.n_cells, 1), sizeof(double)));
    auto* q_bit = static_cast<double*>(host_malloc((static_cast<std::size_t>(g.n_bits) + 1) * sizeof(double)));
    for (int j = 0; j < g.n_bits; ++j) q_bit[j] = llr[j];
    q_bit[g.n_bits] = 0.0;  // the value of cells that no bit list names
    auto* scratch = static_cast<double*>(
        host_malloc((2 * static_cast<std::size_t>(std::max<std::uint32_t>(g.max_check_cells, 1))) *
                    static_cast<std::size_t>(threads) * sizeof(double)));
    auto* check_parity = threads > 1 ? static_cast<signed char*>(host_malloc(static_cast<std::size_t>(g.n_checks)))
                                     : nullptr;

    // The count is 64-bit so that a limit above 2^31 - 1 cannot overflow it;
    // below that it is the same whole number as a 32-bit count.
    std::int64_t count = 0;
    for (;;) {
        if (count == 0 && g.q_first)
            check_pass<R, true>(g, r, q_bit, scratch, threads, k);
        else
            check_pass<R, false>(g, r, q_bit, scratch, threads, k);
        bit_pass(g, r, llr, q_bit, bits, threads);
        if (g.n_checks <= 0 || parity_pass(g, bits, check_parity, threads)) {
            *iterations = static_cast<double>(count + 1);
            return;
        }
        ++count;
        if (!(static_cast<double>(count) < max_iterations)) {
            *iterations = static_cast<double>(count);
            return;
        }
    }
}

template void run_flooding<nan_rule::to_clip>(const tanner_graph&, double, double, const double*, double*, double*,
                                              const engine_options&);
template void run_flooding<nan_rule::propagate>(const tanner_graph&, double, double, const double*, double*, double*,
                                                const engine_options&);
