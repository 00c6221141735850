// The lane group of the batch decoder: four words' flooding iterations side
// by side, a finished word's lane refilled with the next word.
#include "lanes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/blocks.h"
#include "common/check_update.h"
#include "common/host_alloc.h"
#include "common/update_rule.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

constexpr std::size_t lanes = word_lanes;

/// Elements a lane group works through between two looks at the stop signal
/// (as the one-word schedule's cells per poll).
constexpr std::uint64_t elements_per_poll = std::uint64_t{1} << 16;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELTRIN_LANES_AVX2 1

// The same loops as above and in lane_group, four lanes per AVX2 instruction:
// explicit add, subtract, multiply, divide and compare intrinsics (never a
// fused multiply-add), each of which rounds lane by lane exactly as the
// scalar operation does, applied in the same order. Compiled for AVX2 by
// their target attribute and called only when the CPU has it (avx2_lanes).

/// Half of (message - bit value) of n cells, four lanes each.
__attribute__((target("avx2"))) void cell_values_avx2(const double* r, const double* q_bit,
                                                      const std::uint32_t* value_bit, std::uint32_t n, double* t)
{
    const __m256d half = _mm256_set1_pd(0.5);
    for (std::uint32_t e = 0; e < n; ++e) {
        const __m256d q = _mm256_loadu_pd(q_bit + lanes * value_bit[e]);
        _mm256_storeu_pd(t + lanes * e, _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(r + lanes * e), q), half));
    }
}

/// plain_products_lanes.
__attribute__((target("avx2"))) void plain_products_avx2(const double* t, double* p, std::uint32_t d)
{
    __m256d prefix = _mm256_set1_pd(1.0);
    for (std::uint32_t k = 0; k < d; ++k) {
        __m256d product = prefix;
        for (std::uint32_t m = k + 1; m < d; ++m) product = _mm256_mul_pd(product, _mm256_loadu_pd(t + lanes * m));
        _mm256_storeu_pd(p + lanes * k, product);
        prefix = _mm256_mul_pd(prefix, _mm256_loadu_pd(t + lanes * k));
    }
}

/// x[k] = (1 + x[k]) / (1 - x[k]) for k in 0..n-1, as
/// tanh_rule::plain_ratios (for tanh_rule::messages).
__attribute__((target("avx2"))) void ratios_avx2(double* x, std::size_t n)
{
    const __m256d one = _mm256_set1_pd(1.0);
    std::size_t k = 0;
    for (; k + lanes <= n; k += lanes) {
        const __m256d v = _mm256_loadu_pd(x + k);
        _mm256_storeu_pd(x + k, _mm256_div_pd(_mm256_add_pd(one, v), _mm256_sub_pd(one, v)));
    }
    for (; k < n; ++k) x[k] = (1.0 + x[k]) / (1.0 - x[k]);
}

/// For each mask of kept lanes (bit l: lane l kept), the lanes in order:
/// as pairs of 32-bit indices for moving doubles, and as 32-bit indices.
struct pack_table {
    std::int32_t doubles[16][8];
    std::int32_t indices[16][4];
};

constexpr pack_table make_pack_table()
{
    pack_table p{};
    for (int mask = 0; mask < 16; ++mask) {
        int i = 0;
        for (int l = 0; l < 4; ++l) {
            if (!(mask >> l & 1)) continue;
            p.doubles[mask][2 * i] = 2 * l;
            p.doubles[mask][2 * i + 1] = 2 * l + 1;
            p.indices[mask][i] = l;
            ++i;
        }
    }
    return p;
}

constexpr pack_table packing = make_pack_table();

/// tanh_rule::plain_pack four elements at a time (d a multiple of four):
/// the saturation test |x| >= bound as an ordered compare (false for NaN, as
/// the scalar test), copysign(1, x) as the sign bit of x on 1.0, and the
/// kept arguments and their indices moved to the front of each group of four
/// by a permutation, which moves bits and changes none.
__attribute__((target("avx2"))) std::uint32_t pack_avx2(double* t, double* gathered, std::uint32_t* slot,
                                                        std::uint32_t d, double bound)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d limit = _mm256_set1_pd(bound);
    const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
    std::uint32_t n = 0;
    for (std::uint32_t e = 0; e < d; e += lanes) {
        const __m256d x = _mm256_loadu_pd(t + e);
        const __m256d saturated = _mm256_cmp_pd(_mm256_andnot_pd(sign, x), limit, _CMP_GE_OQ);
        _mm256_storeu_pd(t + e, _mm256_blendv_pd(x, _mm256_or_pd(_mm256_and_pd(x, sign), one), saturated));
        const int keep = ~_mm256_movemask_pd(saturated) & 15;
        const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(packing.doubles[keep]));
        _mm256_storeu_pd(gathered + n, _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(x), order)));
        const __m128i index = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(e)), step);
        const __m128i which = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packing.indices[keep]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(slot + n),
                         _mm_castps_si128(_mm_permutevar_ps(_mm_castsi128_ps(index), which)));
        n += static_cast<std::uint32_t>(__builtin_popcount(static_cast<unsigned>(keep)));
    }
    return n;
}

/// tanh_rule<R>::plain_message_pack four elements at a time (d a multiple
/// of four): the bounds tests as the scalar compares (to_clip's
/// !(x <= upper) is the unordered not-less-or-equal, propagate's x > upper
/// the ordered greater-than, x < lower and x == 0 ordered), the decided
/// messages by blends in the order of the tests, and the others moved as in
/// pack_avx2.
template <nan_rule R>
__attribute__((target("avx2"))) std::uint32_t message_pack_avx2(const double* p, double* message, double* gathered,
                                                                std::uint32_t* slot, std::uint32_t d,
                                                                const typename tanh_rule<R>::message_bounds& b)
{
    const __m256d upper = _mm256_set1_pd(b.upper);
    const __m256d lower = _mm256_set1_pd(b.lower);
    const __m256d high = _mm256_set1_pd(b.high);
    const __m256d low = _mm256_set1_pd(b.low);
    const __m256d zero_message = _mm256_set1_pd(-0.0);
    const __m256d zero = _mm256_setzero_pd();
    const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
    std::uint32_t n = 0;
    for (std::uint32_t e = 0; e < d; e += lanes) {
        const __m256d x = _mm256_loadu_pd(p + e);
        const __m256d is_zero = b.zero_skip ? _mm256_cmp_pd(x, zero, _CMP_EQ_OQ) : zero;
        const __m256d above =
            R == nan_rule::to_clip ? _mm256_cmp_pd(x, upper, _CMP_NLE_UQ) : _mm256_cmp_pd(x, upper, _CMP_GT_OQ);
        const __m256d below = _mm256_cmp_pd(x, lower, _CMP_LT_OQ);
        const __m256d decided = _mm256_blendv_pd(_mm256_blendv_pd(low, high, above), zero_message, is_zero);
        _mm256_storeu_pd(message + e, decided);
        const int keep = ~_mm256_movemask_pd(_mm256_or_pd(is_zero, _mm256_or_pd(above, below))) & 15;
        const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(packing.doubles[keep]));
        _mm256_storeu_pd(gathered + n, _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(x), order)));
        const __m128i index = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(e)), step);
        const __m128i which = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packing.indices[keep]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(slot + n),
                         _mm_castps_si128(_mm_permutevar_ps(_mm_castsi128_ps(index), which)));
        n += static_cast<std::uint32_t>(__builtin_popcount(static_cast<unsigned>(keep)));
    }
    return n;
}

/// Bits j0 .. j1-1 of the bit pass (lane_group::bit_pass).
__attribute__((target("avx2"))) void bit_totals_avx2(const tanner_graph& g, std::size_t j0, std::size_t j1,
                                                     const double* r, const double* llr, double* q_bit,
                                                     double* decisions, std::size_t n_bits, bool decide)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    for (std::size_t j = j0; j < j1; ++j) {
        __m256d sum = zero;
        for (std::uint32_t c = g.bit_start[j]; c < g.bit_start[j + 1]; ++c)
            sum = _mm256_add_pd(sum, _mm256_loadu_pd(r + lanes * std::size_t{g.bit_cell[c]}));
        const __m256d total = _mm256_add_pd(sum, _mm256_loadu_pd(llr + lanes * j));
        _mm256_storeu_pd(q_bit + lanes * j, total);
        if (!decide) continue;
        // hard_decision: 1.0 where total >= 0 (an ordered compare: NaN gives 0.0).
        alignas(32) double decided[lanes];
        _mm256_store_pd(decided, _mm256_and_pd(_mm256_cmp_pd(total, zero, _CMP_GE_OQ), one));
        for (std::size_t l = 0; l < lanes; ++l) decisions[l * n_bits + j] = decided[l];
    }
}

/// Whether the AVX2 loops run: the CPU (and its operating system) runs AVX2
/// code, and VELTRIN_KERNELS=scalar, which makes a process run no vector
/// code at all, is not set.
bool avx2_lanes()
{
    static const bool wide = [] {
        const char* setting = std::getenv("VELTRIN_KERNELS");
        return __builtin_cpu_supports("avx2") && !(setting && std::strcmp(setting, "scalar") == 0);
    }();
    return wide;
}
#else
#define VELTRIN_LANES_AVX2 0
#endif

/// One lane group's iterations.
template <class Rule>
class lane_group {
public:
    lane_group(const tanner_graph& g, const Rule& rule, double max_iterations, bool early_stop, const double* llr,
               word_source& source, lane_workspace& ws, const batch_outputs& out, stop_signal& stop, bool on_caller)
        : g_(g),
          rule_(rule),
          max_iterations_(max_iterations),
          early_stop_(early_stop),
          llr_(llr),
          source_(source),
          ws_(ws),
          out_(out),
          stop_(stop),
          on_caller_(on_caller),
          n_bits_(static_cast<std::size_t>(g.n_bits))
    {
    }

    bool run()
    {
        std::size_t active = 0;
        for (std::size_t l = 0; l < lanes; ++l) active += refill(l) ? 1 : 0;
        while (active != 0) {
            // Without the early stop only a lane's last pass needs its decisions.
            decide_ = early_stop_;
            for (std::size_t l = 0; l < lanes; ++l)
                decide_ = decide_ || (busy_[l] && !(static_cast<double>(count_[l] + 1) < max_iterations_));
            if (stop_.poll(on_caller_) || !check_pass() || !bit_pass()) return false;
            for (std::size_t l = 0; l < lanes; ++l) {
                if (!busy_[l]) continue;
                // The count and stop rule of run_word, lane by lane.
                const bool last = !(static_cast<double>(count_[l] + 1) < max_iterations_);
                const bool satisfied =
                    (early_stop_ || last) &&
                    (g_.n_checks <= 0 || parity_satisfied(g_.parity_start, g_.parity_bit, g_.parity_term,
                                                          ws_.decisions + l * n_bits_, g_.n_checks));
                if (satisfied && early_stop_) {
                    finish(l, static_cast<double>(count_[l] + 1), true);
                } else {
                    ++count_[l];
                    if (static_cast<double>(count_[l]) < max_iterations_) continue;
                    finish(l, static_cast<double>(count_[l]), satisfied);
                }
                if (!refill(l)) --active;
            }
        }
        return true;
    }

private:
    /// Puts the next word into lane l (messages 0.0, bit totals its channel
    /// LLRs, the unnamed-cell total 0.0); with no word left, parks the lane:
    /// totals and LLRs of -inf make every one of its tanh arguments +inf, so
    /// the lane takes the saturation test (true even with the shortcuts off)
    /// and the clip test, and costs no math call. True when a word went in.
    bool refill(std::size_t l)
    {
        std::size_t k = 0;
        busy_[l] = source_.take(k);
        word_[l] = k;
        count_[l] = 0;
        const double* w = busy_[l] ? llr_ + k * n_bits_ : nullptr;
        const double parked = -std::numeric_limits<double>::infinity();
        for (std::uint32_t c = 0; c < g_.n_cells; ++c) ws_.r[lanes * c + l] = 0.0;
        for (std::size_t j = 0; j < n_bits_; ++j) {
            const double x = w ? w[j] : parked;
            ws_.q_bit[lanes * j + l] = x;
            ws_.llr[lanes * j + l] = x;
        }
        ws_.q_bit[lanes * n_bits_ + l] = busy_[l] ? 0.0 : parked;
        return busy_[l];
    }

    /// Writes lane l's word: its decisions, totals, count and flag.
    void finish(std::size_t l, double iterations, bool satisfied)
    {
        const std::size_t k = word_[l];
        if (n_bits_) std::memcpy(out_.bits + k * n_bits_, ws_.decisions + l * n_bits_, n_bits_ * sizeof(double));
        if (out_.totals)
            for (std::size_t j = 0; j < n_bits_; ++j) out_.totals[k * n_bits_ + j] = ws_.q_bit[lanes * j + l];
        out_.iterations[k] = iterations;
        if (out_.satisfied) out_.satisfied[k] = satisfied ? 1 : 0;
    }

    /// Whether the stop signal, looked at once `work` elements have passed
    /// since the last look, asks to stop.
    bool stop_due(std::uint64_t& work)
    {
        if (work < elements_per_poll) return false;
        work = 0;
        return stop_.poll(on_caller_);
    }

    /// Every check's new messages in every lane, in blocks of whole checks
    /// (as update_checks in the one-word schedule); false when stopped.
    bool check_pass()
    {
        if constexpr (is_min_rule<Rule>)
            return min_check_pass();
        else
            return tanh_check_pass();
    }

    /// check_pass of the min-sum family: check by check, each cell's
    /// r - q in every lane, then the rule's messages four lanes at a time.
    bool min_check_pass()
    {
        rule_scratch& s = ws_.scratch;
        const auto n_checks = static_cast<std::uint32_t>(g_.n_checks);
        std::uint64_t work = 0;
        for (std::uint32_t i = 0; i < n_checks; ++i) {
            const std::uint32_t c0 = g_.check_start[i];
            const std::uint32_t d = g_.check_start[i + 1] - c0;
            double* r = ws_.r + lanes * c0;
            const std::uint32_t* value_bit = g_.cell_value_bit + c0;
            if (wide_) {
                min_messages_wide(r, value_bit, d, s.t);
            } else {
                for (std::uint32_t e = 0; e < d; ++e) {
                    const double* q = ws_.q_bit + lanes * value_bit[e];
                    for (std::size_t l = 0; l < lanes; ++l) s.t[lanes * e + l] = r[lanes * e + l] - q[l];
                }
                rule_.plain_messages_lanes(s.t, r, d, lanes, s.p);
            }
            work += lanes * d;
            if (i + 1 < n_checks && stop_due(work)) return false;
        }
        return true;
    }

    /// check_pass of the tanh rule.
    bool tanh_check_pass()
    {
        rule_scratch& s = ws_.scratch;
        const std::uint32_t width = s.width / lanes;  // cells per block
        const auto n_checks = static_cast<std::uint32_t>(g_.n_checks);
        std::uint64_t work = 0;
        for (std::uint32_t first = 0; first < n_checks;) {
            const std::uint32_t c0 = g_.check_start[first];
            std::uint32_t end = first + 1;
            while (end < n_checks && g_.check_start[end + 1] - c0 <= width) ++end;
            const std::uint32_t n = g_.check_start[end] - c0;
            if (n != 0) {
                const double* r = ws_.r + lanes * c0;
                const std::uint32_t* value_bit = g_.cell_value_bit + c0;
                if (wide_) {
                    cell_values_wide(r, value_bit, n, s.t);
                } else {
                    for (std::uint32_t e = 0; e < n; ++e) {
                        const double* q = ws_.q_bit + lanes * value_bit[e];
                        for (std::size_t l = 0; l < lanes; ++l) s.t[lanes * e + l] = (r[lanes * e + l] - q[l]) * 0.5;
                    }
                }
                rule_.tanh_values(s, static_cast<std::uint32_t>(lanes * n), wide_ ? pack_wide : Rule::plain_pack);
                for (std::uint32_t i = first; i < end; ++i) {
                    const std::size_t at = lanes * (g_.check_start[i] - c0);
                    const std::uint32_t d = g_.check_start[i + 1] - g_.check_start[i];
                    if (wide_)
                        products_wide(s.t + at, s.p + at, d);
                    else
                        plain_products_lanes(s.t + at, s.p + at, d);
                }
                if (wide_)
                    rule_.messages(s, static_cast<std::uint32_t>(lanes * n), ws_.r + lanes * c0,
                                   message_pack_wide<Rule>, ratios_wide);
                else
                    rule_.messages(s, static_cast<std::uint32_t>(lanes * n), ws_.r + lanes * c0);
            }
            first = end;
            work += lanes * n;
            if (first < n_checks && stop_due(work)) return false;
        }
        return true;
    }

    /// Every bit's total and decision in every lane (as update_bit: the
    /// messages summed in order from 0.0, then the channel LLR); false when
    /// stopped.
    bool bit_pass()
    {
        std::uint64_t work = 0;
        if (wide_) {
            // In runs of bits of about a poll's worth of work.
            for (std::size_t j0 = 0; j0 < n_bits_;) {
                std::size_t j1 = j0;
                while (j1 < n_bits_ && work < elements_per_poll) {
                    work += lanes * (1 + std::uint64_t{g_.bit_start[j1 + 1]} - g_.bit_start[j1]);
                    ++j1;
                }
                bit_totals_wide(j0, j1);
                j0 = j1;
                if (j0 < n_bits_ && stop_due(work)) return false;
            }
            return true;
        }
        for (std::size_t j = 0; j < n_bits_; ++j) {
            double sum[lanes] = {0.0, 0.0, 0.0, 0.0};
            for (std::uint32_t c = g_.bit_start[j]; c < g_.bit_start[j + 1]; ++c) {
                const double* r = ws_.r + lanes * std::size_t{g_.bit_cell[c]};
                for (std::size_t l = 0; l < lanes; ++l) sum[l] += r[l];
            }
            for (std::size_t l = 0; l < lanes; ++l) {
                const double total = sum[l] + ws_.llr[lanes * j + l];
                ws_.q_bit[lanes * j + l] = total;
                if (decide_) ws_.decisions[l * n_bits_ + j] = hard_decision(total);
            }
            work += lanes * (1 + std::uint64_t{g_.bit_start[j + 1]} - g_.bit_start[j]);
            if (j + 1 < n_bits_ && stop_due(work)) return false;
        }
        return true;
    }

#if VELTRIN_LANES_AVX2
    void cell_values_wide(const double* r, const std::uint32_t* value_bit, std::uint32_t n, double* t) const
    {
        cell_values_avx2(r, ws_.q_bit, value_bit, n, t);
    }
    static void products_wide(const double* t, double* p, std::uint32_t d) { plain_products_avx2(t, p, d); }
    static void ratios_wide(double* x, std::size_t n) { ratios_avx2(x, n); }
    template <class R>
    static std::uint32_t message_pack_wide(const double* p, double* message, double* gathered, std::uint32_t* slot,
                                           std::uint32_t d, const typename R::message_bounds& b)
    {
        return message_pack_avx2<R::nan>(p, message, gathered, slot, d, b);
    }
    /// The min-sum family's messages of one check of d cells in every lane,
    /// from r - q formed four lanes per instruction into `values`.
    void min_messages_wide(double* r, const std::uint32_t* value_bit, std::uint32_t d, double* values) const
    {
        min_messages_avx2(rule_, r, ws_.q_bit, value_bit, d, values, r);
    }
    static std::uint32_t pack_wide(double* t, double* gathered, std::uint32_t* slot, std::uint32_t d, double bound)
    {
        return pack_avx2(t, gathered, slot, d, bound);
    }
    void bit_totals_wide(std::size_t j0, std::size_t j1)
    {
        bit_totals_avx2(g_, j0, j1, ws_.r, ws_.llr, ws_.q_bit, ws_.decisions, n_bits_, decide_);
    }
    static bool wide_available() { return avx2_lanes(); }
#else
    // Never called: wide_ is false without the vector loops.
    void cell_values_wide(const double*, const std::uint32_t*, std::uint32_t, double*) const {}
    static void products_wide(const double*, double*, std::uint32_t) {}
    static void ratios_wide(double*, std::size_t) {}
    template <class R>
    static std::uint32_t message_pack_wide(const double*, double*, double*, std::uint32_t*, std::uint32_t,
                                           const typename R::message_bounds&)
    {
        return 0;
    }
    void min_messages_wide(double*, const std::uint32_t*, std::uint32_t, double*) const {}
    static std::uint32_t pack_wide(double*, double*, std::uint32_t*, std::uint32_t, double) { return 0; }
    void bit_totals_wide(std::size_t, std::size_t) {}
    static bool wide_available() { return false; }
#endif

    const tanner_graph& g_;
    const Rule& rule_;
    double max_iterations_;
    bool early_stop_;
    bool decide_ = true;  ///< this pass's bit pass writes the decisions
    const double* llr_;
    word_source& source_;
    lane_workspace& ws_;
    const batch_outputs& out_;
    stop_signal& stop_;
    bool on_caller_;
    std::size_t n_bits_;
    bool wide_ = wide_available();  ///< the AVX2 loops run (same values, four lanes per instruction)
    bool busy_[lanes] = {};
    std::size_t word_[lanes] = {};
    // 64-bit, as run_word's count: a limit above 2^31 - 1 cannot overflow it.
    std::int64_t count_[lanes] = {};
};

}  // namespace

bool lanes_fit(const tanner_graph& g) { return !g.irregular_start && !g.q_first; }

namespace {

/// tanh_lane_loops::cell_values without vector instructions.
void plain_cell_values(const double* r, const double* q_bit, const std::uint32_t* value_bit, std::uint32_t n, double* t)
{
    for (std::uint32_t e = 0; e < n; ++e) {
        const double* q = q_bit + lanes * value_bit[e];
        for (std::size_t l = 0; l < lanes; ++l) t[lanes * e + l] = (r[lanes * e + l] - q[l]) * 0.5;
    }
}

}  // namespace

template <nan_rule R>
tanh_lane_loops<R> tanh_lanes()
{
#if VELTRIN_LANES_AVX2
    if (avx2_lanes()) return {cell_values_avx2, pack_avx2, plain_products_avx2, message_pack_avx2<R>, ratios_avx2};
#endif
    return {plain_cell_values, tanh_rule<R>::plain_pack, plain_products_lanes, tanh_rule<R>::plain_message_pack,
            tanh_rule<R>::plain_ratios};
}

template tanh_lane_loops<nan_rule::to_clip> tanh_lanes();
template tanh_lane_loops<nan_rule::propagate> tanh_lanes();

bool lanes_wide()
{
#if VELTRIN_LANES_AVX2
    return avx2_lanes();
#else
    return false;
#endif
}

lane_workspace make_lane_workspace(const tanner_graph& g)
{
    lane_workspace ws;
    const auto n_bits = static_cast<std::size_t>(g.n_bits);
    ws.r = host_array<double>(lanes * g.n_cells);
    ws.q_bit = host_array<double>(lanes * (n_bits + 1));
    ws.llr = host_array<double>(lanes * n_bits);
    ws.decisions = host_array<double>(lanes * n_bits);
    // A block of check_block_cells cells, as in the one-word schedule: four
    // times its arguments per array call (measured a little faster on the
    // 1008-bit code than the same number of arguments).
    const std::size_t cells =
        std::max<std::uint32_t>({g.max_check_cells, std::min<std::uint32_t>(g.n_cells, check_block_cells), 1});
    const std::size_t width = lanes * cells;
    double* values = host_array<double>(3 * width);
    ws.scratch = rule_scratch{values, values + width, values + 2 * width, host_array<std::uint32_t>(width),
                              static_cast<std::uint32_t>(width)};
    return ws;
}

template <class Rule>
bool run_lanes(const tanner_graph& g, const Rule& rule, double max_iterations, bool early_stop, const double* llr,
               word_source& source, lane_workspace& ws, const batch_outputs& out, stop_signal& stop, bool on_caller)
{
    return lane_group<Rule>(g, rule, max_iterations, early_stop, llr, source, ws, out, stop, on_caller).run();
}

#define VELTRIN_LANES_RULE(...)                                                                                 \
    template bool run_lanes(const tanner_graph&, const __VA_ARGS__&, double, bool, const double*, word_source&, \
                            lane_workspace&, const batch_outputs&, stop_signal&, bool);
VELTRIN_FOR_EACH_RULE(VELTRIN_LANES_RULE)
#undef VELTRIN_LANES_RULE
