// The vector form of the tanh rule (see tanh_avx2 in update_rule.h): the
// scalar loops of tanh_rule and plain_products<4>, four lanes per AVX2
// instruction, compiled for AVX2 by their target attribute.
#include "common/rule/update_rule.h"

#include "common/math/vector_path.h"

#if VELTRIN_AVX2_LOOPS
#include <immintrin.h>

namespace {

constexpr std::size_t lanes = 4;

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

/// Moves the kept lanes of x (bit l of `keep`: lane l kept) to gathered + n
/// and their indices e + l to slot + n, in lane order, by a permutation,
/// which moves bits and changes none; returns n plus their count. It may
/// write up to 3 entries past the new count.
__attribute__((target("avx2"), always_inline)) inline std::uint32_t keep_lanes(__m256d x, int keep, std::uint32_t e,
                                                                               double* gathered, std::uint32_t* slot,
                                                                               std::uint32_t n)
{
    const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(packing.doubles[keep]));
    _mm256_storeu_pd(gathered + n, _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(x), order)));
    const __m128i index = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(e)), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i which = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packing.indices[keep]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(slot + n),
                     _mm_castps_si128(_mm_permutevar_ps(_mm_castsi128_ps(index), which)));
    return n + static_cast<std::uint32_t>(__builtin_popcount(static_cast<unsigned>(keep)));
}

/// tanh_rule<R>::plain_message_pack four elements at a time (d a multiple
/// of four): the bounds tests as the scalar compares (to_clip's
/// !(x <= upper) is the unordered not-less-or-equal, propagate's x > upper
/// the ordered greater-than, x < lower and x == 0 ordered), the decided
/// messages by blends in the order of the tests, and the others moved as in
/// pack.
template <nan_rule R>
__attribute__((target("avx2"))) std::uint32_t message_pack_impl(const double* p, double* message, double* gathered,
                                                                std::uint32_t* slot, std::uint32_t d,
                                                                const message_bounds& b)
{
    const __m256d upper = _mm256_set1_pd(b.upper);
    const __m256d lower = _mm256_set1_pd(b.lower);
    const __m256d high = _mm256_set1_pd(b.high);
    const __m256d low = _mm256_set1_pd(b.low);
    const __m256d zero_message = _mm256_set1_pd(-0.0);
    const __m256d zero = _mm256_setzero_pd();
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
        n = keep_lanes(x, keep, e, gathered, slot, n);
    }
    return n;
}

}  // namespace

namespace tanh_avx2 {

__attribute__((target("avx2"))) void cell_values(const double* r, const double* q_bit, const std::uint32_t* value_bit,
                                                 std::uint32_t n, double* t)
{
    const __m256d half = _mm256_set1_pd(0.5);
    for (std::uint32_t e = 0; e < n; ++e) {
        const __m256d q = _mm256_loadu_pd(q_bit + lanes * value_bit[e]);
        _mm256_storeu_pd(t + lanes * e, _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(r + lanes * e), q), half));
    }
}

__attribute__((target("avx2"))) void plain_products(const double* t, double* p, std::uint32_t d)
{
    __m256d prefix = _mm256_set1_pd(1.0);
    for (std::uint32_t k = 0; k < d; ++k) {
        __m256d product = prefix;
        for (std::uint32_t m = k + 1; m < d; ++m) product = _mm256_mul_pd(product, _mm256_loadu_pd(t + lanes * m));
        _mm256_storeu_pd(p + lanes * k, product);
        prefix = _mm256_mul_pd(prefix, _mm256_loadu_pd(t + lanes * k));
    }
}

__attribute__((target("avx2"))) void ratios(double* x, std::size_t n)
{
    const __m256d one = _mm256_set1_pd(1.0);
    std::size_t k = 0;
    for (; k + lanes <= n; k += lanes) {
        const __m256d v = _mm256_loadu_pd(x + k);
        _mm256_storeu_pd(x + k, _mm256_div_pd(_mm256_add_pd(one, v), _mm256_sub_pd(one, v)));
    }
    for (; k < n; ++k) x[k] = (1.0 + x[k]) / (1.0 - x[k]);
}

/// tanh_rule::plain_pack four elements at a time (d a multiple of four):
/// the saturation test |x| >= bound as an ordered compare (false for NaN, as
/// the scalar test), copysign(1, x) as the sign bit of x on 1.0, and the
/// kept arguments and their indices moved to the front of each group of four
/// by a permutation, which moves bits and changes none.
__attribute__((target("avx2"))) std::uint32_t pack(double* t, double* gathered, std::uint32_t* slot, std::uint32_t d,
                                                   double bound)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d limit = _mm256_set1_pd(bound);
    std::uint32_t n = 0;
    for (std::uint32_t e = 0; e < d; e += lanes) {
        const __m256d x = _mm256_loadu_pd(t + e);
        const __m256d saturated = _mm256_cmp_pd(_mm256_andnot_pd(sign, x), limit, _CMP_GE_OQ);
        _mm256_storeu_pd(t + e, _mm256_blendv_pd(x, _mm256_or_pd(_mm256_and_pd(x, sign), one), saturated));
        const int keep = ~_mm256_movemask_pd(saturated) & 15;
        n = keep_lanes(x, keep, e, gathered, slot, n);
    }
    return n;
}

template <>
std::uint32_t message_pack<nan_rule::to_clip>(const double* p, double* message, double* gathered, std::uint32_t* slot,
                                              std::uint32_t d, const message_bounds& b)
{
    return message_pack_impl<nan_rule::to_clip>(p, message, gathered, slot, d, b);
}

template <>
std::uint32_t message_pack<nan_rule::propagate>(const double* p, double* message, double* gathered, std::uint32_t* slot,
                                                std::uint32_t d, const message_bounds& b)
{
    return message_pack_impl<nan_rule::propagate>(p, message, gathered, slot, d, b);
}

}  // namespace tanh_avx2

#else

// No AVX2 loops in this build: vector_path::avx2() is false, so none is called.
namespace tanh_avx2 {
void cell_values(const double*, const double*, const std::uint32_t*, std::uint32_t, double*) {}
void plain_products(const double*, double*, std::uint32_t) {}
void ratios(double*, std::size_t) {}
std::uint32_t pack(double*, double*, std::uint32_t*, std::uint32_t, double) { return 0; }
template <>
std::uint32_t message_pack<nan_rule::to_clip>(const double*, double*, double*, std::uint32_t*, std::uint32_t,
                                              const message_bounds&)
{
    return 0;
}
template <>
std::uint32_t message_pack<nan_rule::propagate>(const double*, double*, double*, std::uint32_t*, std::uint32_t,
                                                const message_bounds&)
{
    return 0;
}
}  // namespace tanh_avx2

#endif
