// The vector form of the tanh rule (see tanh_avx2 in update_rule.h): the
// scalar loops of tanh_rule and plain_products<4>, four lanes per AVX2
// instruction and fused into three walks over a block's cells, compiled for
// AVX2 by their target attribute.
#include "common/rule/update_rule.h"

#include "common/math/vector_path.h"

#if VELTRIN_AVX2_LOOPS
#include <immintrin.h>

namespace {

constexpr std::size_t lanes = 4;

/// Cells ahead whose bit totals cell_values fetches early when they outgrow
/// the cache (see tanh_avx2::cell_values).
constexpr std::uint32_t prefetch_cells = 24;

/// For each mask of kept lanes (bit l: lane l kept): the kept lanes in lane
/// order (`pack`, as pairs of 32-bit indices for moving doubles), the
/// inverse order (`unpack`: kept lane l takes entry rank(l), the number of
/// kept lanes below l), and the mask as whole lanes (`lane`).
struct lane_tables {
    std::int32_t pack[16][8];
    std::int32_t unpack[16][8];
    std::int64_t lane[16][4];
    std::uint32_t count[16];  ///< the kept lanes
};

constexpr lane_tables make_lane_tables()
{
    lane_tables p{};
    for (int mask = 0; mask < 16; ++mask) {
        int i = 0;
        for (int l = 0; l < 4; ++l) {
            if (!(mask >> l & 1)) continue;
            p.pack[mask][2 * i] = 2 * l;
            p.pack[mask][2 * i + 1] = 2 * l + 1;
            p.unpack[mask][2 * l] = 2 * i;
            p.unpack[mask][2 * l + 1] = 2 * i + 1;
            p.lane[mask][l] = -1;
            ++i;
        }
        p.count[mask] = static_cast<std::uint32_t>(i);
    }
    return p;
}

constexpr lane_tables tables = make_lane_tables();

/// Moves the kept lanes of x (bit l of `keep`: lane l kept) to packed + n in
/// lane order, by a permutation, which moves bits and changes none; returns
/// n plus their count. It writes four entries, so up to 3 past the new count
/// (never past packed + n + 3).
__attribute__((target("avx2"), always_inline)) inline std::uint32_t pack_lanes(__m256d x, int keep, double* packed,
                                                                               std::uint32_t n)
{
    const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tables.pack[keep]));
    _mm256_storeu_pd(packed + n, _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(x), order)));
    return n + tables.count[keep];
}

/// The inverse of pack_lanes: the four doubles at `packed` (which
/// pack_lanes wrote, so all four are set values) moved so that each kept
/// lane l holds entry rank(l), by a permutation, which moves bits and
/// changes none. The other lanes hold entry 0: the caller keeps only the
/// kept lanes (by the mask tables.lane[keep]).
__attribute__((target("avx2"), always_inline)) inline __m256d unpack_lanes(int keep, const double* packed)
{
    const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tables.unpack[keep]));
    return _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(_mm256_loadu_pd(packed)), order));
}

/// What products_pack does with each product x of a block (cell e of the
/// block): the bounds tests and the decided message, the ratio and its
/// packing (see tanh_avx2::products_pack).
template <nan_rule R>
struct product_sink {
    __m256d one, upper, lower, high, low, zero_message, zero;
    bool zero_skip;
    double* message;
    double* ratios;
    std::uint8_t* kept;
    std::uint32_t n = 0;  ///< ratios packed so far

    __attribute__((target("avx2"))) explicit product_sink(const message_bounds& b, double* message_, double* ratios_,
                                                          std::uint8_t* kept_)
        : one(_mm256_set1_pd(1.0)),
          upper(_mm256_set1_pd(b.upper)),
          lower(_mm256_set1_pd(b.lower)),
          high(_mm256_set1_pd(b.high)),
          low(_mm256_set1_pd(b.low)),
          zero_message(_mm256_set1_pd(-0.0)),
          zero(_mm256_setzero_pd()),
          zero_skip(b.zero_skip),
          message(message_),
          ratios(ratios_),
          kept(kept_)
    {
    }

    __attribute__((target("avx2"), always_inline)) inline void take(__m256d x, std::uint32_t e)
    {
        const __m256d is_zero = zero_skip ? _mm256_cmp_pd(x, zero, _CMP_EQ_OQ) : zero;
        const __m256d above =
            R == nan_rule::to_clip ? _mm256_cmp_pd(x, upper, _CMP_NLE_UQ) : _mm256_cmp_pd(x, upper, _CMP_GT_OQ);
        const __m256d below = _mm256_cmp_pd(x, lower, _CMP_LT_OQ);
        _mm256_storeu_pd(message + lanes * e,
                         _mm256_blendv_pd(_mm256_blendv_pd(low, high, above), zero_message, is_zero));
        const int keep = ~_mm256_movemask_pd(_mm256_or_pd(is_zero, _mm256_or_pd(above, below))) & 15;
        kept[e] = static_cast<std::uint8_t>(keep);
        n = pack_lanes(_mm256_div_pd(_mm256_add_pd(one, x), _mm256_sub_pd(one, x)), keep, ratios, n);
    }
};

/// The products of a check of D cells (t: its four-lane tanh values), each
/// handed to the sink in cell order, with the factors held in registers:
/// the same multiplications in the same order as the loop of any degree.
template <std::uint32_t D, nan_rule R>
__attribute__((target("avx2"), always_inline)) inline void products_of(const double* t, std::uint32_t e0,
                                                                       product_sink<R>& sink)
{
    __m256d v[D];
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < D; ++k) v[k] = _mm256_loadu_pd(t + lanes * k);
    __m256d prefix = sink.one;
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < D; ++k) {
        __m256d x = prefix;
#pragma GCC unroll 8
        for (std::uint32_t m = k + 1; m < D; ++m) x = _mm256_mul_pd(x, v[m]);
        prefix = _mm256_mul_pd(prefix, v[k]);
        sink.take(x, e0 + k);
    }
}

/// The products of a check of any degree d, handed to the sink in cell
/// order: four products at a time, each still the same multiplications in
/// the same order (product k: the prefix of the factors before k, then the
/// factors after k, one by one), but the four run side by side so that each
/// factor is loaded once for the four and their multiplications overlap.
template <nan_rule R>
__attribute__((target("avx2"), always_inline)) inline void products_of_any(const double* t, std::uint32_t d,
                                                                           std::uint32_t e0, product_sink<R>& sink)
{
    __m256d prefix = sink.one;
    std::uint32_t k = 0;
    for (; k + 4 <= d; k += 4) {
        const __m256d t0 = _mm256_loadu_pd(t + lanes * k);
        const __m256d t1 = _mm256_loadu_pd(t + lanes * (k + 1));
        const __m256d t2 = _mm256_loadu_pd(t + lanes * (k + 2));
        const __m256d t3 = _mm256_loadu_pd(t + lanes * (k + 3));
        __m256d x0 = prefix;
        prefix = _mm256_mul_pd(prefix, t0);
        __m256d x1 = prefix;
        prefix = _mm256_mul_pd(prefix, t1);
        __m256d x2 = prefix;
        prefix = _mm256_mul_pd(prefix, t2);
        __m256d x3 = prefix;
        prefix = _mm256_mul_pd(prefix, t3);
        x0 = _mm256_mul_pd(x0, t1);
        x0 = _mm256_mul_pd(x0, t2);
        x1 = _mm256_mul_pd(x1, t2);
        x0 = _mm256_mul_pd(x0, t3);
        x1 = _mm256_mul_pd(x1, t3);
        x2 = _mm256_mul_pd(x2, t3);
        for (std::uint32_t m = k + 4; m < d; ++m) {
            const __m256d v = _mm256_loadu_pd(t + lanes * m);
            x0 = _mm256_mul_pd(x0, v);
            x1 = _mm256_mul_pd(x1, v);
            x2 = _mm256_mul_pd(x2, v);
            x3 = _mm256_mul_pd(x3, v);
        }
        sink.take(x0, e0 + k);
        sink.take(x1, e0 + k + 1);
        sink.take(x2, e0 + k + 2);
        sink.take(x3, e0 + k + 3);
    }
    for (; k < d; ++k) {
        __m256d x = prefix;
        for (std::uint32_t m = k + 1; m < d; ++m) x = _mm256_mul_pd(x, _mm256_loadu_pd(t + lanes * m));
        prefix = _mm256_mul_pd(prefix, _mm256_loadu_pd(t + lanes * k));
        sink.take(x, e0 + k);
    }
}

/// products_pack for one nan_rule: see tanh_avx2::products_pack.
template <nan_rule R>
__attribute__((target("avx2"))) std::uint32_t products_pack_impl(const std::uint32_t* check_start,
                                                                 std::uint32_t n_checks, const double* t,
                                                                 double* message, double* ratios, std::uint8_t* kept,
                                                                 const message_bounds& b)
{
    product_sink<R> sink(b, message, ratios, kept);
    const std::uint32_t c0 = check_start[0];
    for (std::uint32_t i = 0; i < n_checks; ++i) {
        const std::uint32_t e0 = check_start[i] - c0;
        const std::uint32_t d = check_start[i + 1] - check_start[i];
        const double* const tc = t + lanes * e0;
        switch (d) {
        case 1:
            products_of<1>(tc, e0, sink);
            break;
        case 2:
            products_of<2>(tc, e0, sink);
            break;
        case 3:
            products_of<3>(tc, e0, sink);
            break;
        case 4:
            products_of<4>(tc, e0, sink);
            break;
        case 5:
            products_of<5>(tc, e0, sink);
            break;
        case 6:
            products_of<6>(tc, e0, sink);
            break;
        case 7:
            products_of<7>(tc, e0, sink);
            break;
        case 8:
            products_of<8>(tc, e0, sink);
            break;
        default:
            products_of_any(tc, d, e0, sink);
        }
    }
    return sink.n;
}

}  // namespace

namespace tanh_avx2 {

// Proof of equality with tanh_rule's scalar flow (cell values, tanh_values):
// per element the same subtraction, then multiplication by 0.5 (IEEE
// operations, rounded lane by lane as the scalar ones). The scalar flow
// then writes copysign(1, x) where |x| >= the saturation bound and sends
// the other x to the array call; here every x goes to the array call, whose
// tanh(x) for |x| >= the bound is exactly copysign(1, x) (the bound's
// definition: tanh_saturation_bound, established on the very tanh the array
// call reproduces), and which gives the other x their tanh as the scalar
// call does. So every t is the same, with the shortcuts on or off; skipping
// the call is only worth its sorting where many arguments saturate, and the
// lanes rarely have many (a word leaves its lane once its decisions hold).
template <bool Prefetch>
__attribute__((target("avx2"), always_inline)) inline void cell_values_impl(const double* r, const double* q_bit,
                                                                            const std::uint32_t* value_bit,
                                                                            std::uint32_t n, double* x)
{
    const __m256d half = _mm256_set1_pd(0.5);
    for (std::uint32_t e = 0; e < n; ++e) {
        if (Prefetch && e + prefetch_cells < n)
            _mm_prefetch(reinterpret_cast<const char*>(q_bit + lanes * value_bit[e + prefetch_cells]), _MM_HINT_T0);
        const __m256d q = _mm256_loadu_pd(q_bit + lanes * value_bit[e]);
        _mm256_storeu_pd(x + lanes * e, _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(r + lanes * e), q), half));
    }
}

__attribute__((target("avx2"))) void cell_values(const double* r, const double* q_bit, const std::uint32_t* value_bit,
                                                 std::uint32_t n, double* x, bool prefetch)
{
    if (prefetch)
        cell_values_impl<true>(r, q_bit, value_bit, n, x);
    else
        cell_values_impl<false>(r, q_bit, value_bit, n, x);
}

// Proof of equality with the scalar flow (plain_products<4>,
// plain_message_pack, plain_ratios): each product is the same sequence of
// IEEE multiplications, lane by lane (the shared prefix, then the factors
// after the position, in order); the bounds
// tests are the scalar compares (to_clip's !(x <= upper) is the unordered
// not-less-or-equal, propagate's x > upper the ordered greater-than, x <
// lower and x == 0 ordered) and the decided messages blends in the order of
// the tests; the ratio (1 + x) / (1 - x) is formed on all four lanes and
// only the kept lanes' ratios move on, so every kept product gets exactly
// the scalar ratio (the others' are dropped: no lane's value reaches
// another). Writing a check's decided messages at once changes nothing
// later checks read (they read t, not the messages).
template <>
std::uint32_t products_pack<nan_rule::to_clip>(const std::uint32_t* check_start, std::uint32_t n_checks,
                                               const double* t, double* message, double* ratios, std::uint8_t* kept,
                                               const message_bounds& b)
{
    return products_pack_impl<nan_rule::to_clip>(check_start, n_checks, t, message, ratios, kept, b);
}

template <>
std::uint32_t products_pack<nan_rule::propagate>(const std::uint32_t* check_start, std::uint32_t n_checks,
                                                 const double* t, double* message, double* ratios, std::uint8_t* kept,
                                                 const message_bounds& b)
{
    return products_pack_impl<nan_rule::propagate>(check_start, n_checks, t, message, ratios, kept, b);
}

// Proof of equality with the scalar message[slot[k]] = 0.5 * logs[k] *
// -2.0: the k-th packed logarithm goes back to the lane of the k-th set bit
// of the masks (unpack_lanes), is multiplied by 0.5 and then by -2.0 (IEEE,
// lane by lane, in the scalar order), and replaces only the kept lanes; the
// others keep the decided messages products_pack wrote. A cell whose four
// lanes are all kept takes the next four logarithms as they lie: there
// unpack_lanes is the identity and the blend takes every lane.
__attribute__((target("avx2"))) void message_unpack(const double* logs, const std::uint8_t* kept, std::uint32_t n,
                                                    double* message)
{
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d minus_two = _mm256_set1_pd(-2.0);
    std::uint32_t taken = 0;
    for (std::uint32_t e = 0; e < n; ++e) {
        const int keep = kept[e];
        if (keep == 15) {
            _mm256_storeu_pd(message + lanes * e,
                             _mm256_mul_pd(_mm256_mul_pd(half, _mm256_loadu_pd(logs + taken)), minus_two));
            taken += 4;
            continue;
        }
        if (!keep) continue;
        const __m256d v = unpack_lanes(keep, logs + taken);
        const __m256d m = _mm256_mul_pd(_mm256_mul_pd(half, v), minus_two);
        const __m256d lane =
            _mm256_castsi256_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(tables.lane[keep])));
        _mm256_storeu_pd(message + lanes * e, _mm256_blendv_pd(_mm256_loadu_pd(message + lanes * e), m, lane));
        taken += tables.count[keep];
    }
}

}  // namespace tanh_avx2

#else

// No AVX2 loops in this build: vector_path::avx2() is false, so none is called.
namespace tanh_avx2 {
void cell_values(const double*, const double*, const std::uint32_t*, std::uint32_t, double*, bool) {}
template <>
std::uint32_t products_pack<nan_rule::to_clip>(const std::uint32_t*, std::uint32_t, const double*, double*, double*,
                                               std::uint8_t*, const message_bounds&)
{
    return 0;
}
template <>
std::uint32_t products_pack<nan_rule::propagate>(const std::uint32_t*, std::uint32_t, const double*, double*, double*,
                                                 std::uint8_t*, const message_bounds&)
{
    return 0;
}
void message_unpack(const double*, const std::uint8_t*, std::uint32_t, double*) {}
}  // namespace tanh_avx2

#endif
