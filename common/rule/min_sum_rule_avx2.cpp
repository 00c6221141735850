// The vector form of the min-sum family's plain-check messages (see
// min_sum_rule.h): four words side by side per AVX2 instruction, with the
// proof of equality with the scalar form beside each step.
#include "common/rule/min_sum_rule.h"

#include "common/math/vector_path.h"

#if VELTRIN_AVX2_LOOPS
#include <immintrin.h>

#include <cstring>

namespace min_sum_avx2 {

namespace {

/// `magnitude` (sign bit clear) with its sign bit set to that of `a` XOR `b`.
inline double with_sign_of(double magnitude, double a, double b)
{
    std::uint64_t m, x, y;
    std::memcpy(&m, &magnitude, sizeof m);
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    m ^= (x ^ y) & (std::uint64_t{1} << 63);
    double out;
    std::memcpy(&out, &m, sizeof out);
    return out;
}

// The values r - q four lanes per subtract, then lane by lane the result of
// min_rule::plain_messages on them, by a different but exact route. |v| is v
// without its sign bit (what fabs does), except that a NaN value counts as
// the magnitude -1, below every other; so no operand of a min or a max below
// is NaN, and none is -0.0: min and max are then plain compares, never
// rounded. The two smallest values of a set are kept as min1 = min(min1, a),
// min2 = min(min2, max(min1, a)), and the position of the first min1 by the
// strict compare a < min1; the cells go into two such pairs (even and odd
// positions, whose compare chains overlap), merged as min1 = min(both min1),
// min2 = min(max(both min1), min(both min2)), the position from the pair
// with the strictly smaller min1 (on a tie either position serves, because
// then min2 == min1). The smallest over the cells but k is min2 at that
// position and min1 elsewhere, exactly the minimum a loop over the others
// finds. That value is negative exactly when a NaN is among the other cells
// (a check's only NaN sits at the position of its -1; with two, both minima
// are -1), and the message is then the rule's NaN message. Else steps 2 and
// 3 are applied to min1 and min2 once per check (the multiply or the
// subtract, the ordered compare that raises a negative to +0.0, the ordered
// compare against the limit, as magnitude(): a function of the value alone,
// so applying it before the choice gives the same bits). The sign: the
// parity of all sign bits XORed with the target's own sign bit is the
// others' parity; the magnitude's clear sign bit XORed with that parity
// inverted is -a for an even parity and a for an odd one, as the negation.
template <min_kind K, nan_rule R>
__attribute__((target("avx2"))) void messages_avx2(const min_sum_rule<K, R>& rule, const double* r, const double* q,
                                                   const std::uint32_t* value_bit, std::uint32_t d, double* v,
                                                   double* message)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d nan_mark = _mm256_set1_pd(-1.0);
    // Two running pairs of minima, over the even and the odd cells, so that
    // the two chains of compares overlap; merged below.
    const __m256d none = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    __m256d parity = zero;
    const auto take = [&](std::uint32_t e, __m256d & low, __m256d & second, __m256d & where)
        __attribute__((always_inline, target("avx2")))
    {
        const __m256d x = _mm256_sub_pd(_mm256_loadu_pd(r + 4 * e), _mm256_loadu_pd(q + 4 * std::size_t{value_bit[e]}));
        _mm256_storeu_pd(v + 4 * e, x);
        const __m256d a = _mm256_blendv_pd(_mm256_andnot_pd(sign, x), nan_mark, _mm256_cmp_pd(x, x, _CMP_UNORD_Q));
        where = _mm256_blendv_pd(where, _mm256_set1_pd(static_cast<double>(e)), _mm256_cmp_pd(a, low, _CMP_LT_OQ));
        second = _mm256_min_pd(second, _mm256_max_pd(low, a));
        low = _mm256_min_pd(low, a);
        parity = _mm256_xor_pd(parity, _mm256_and_pd(x, sign));
    };
    __m256d low0 = none, low1 = none, second0 = none, second1 = none;
    __m256d at0 = _mm256_set1_pd(-1.0), at1 = at0;
    std::uint32_t e = 0;
    for (; e + 1 < d; e += 2) {
        take(e, low0, second0, at0);
        take(e + 1, low1, second1, at1);
    }
    if (e < d) take(e, low0, second0, at0);
    const __m256d at_min = _mm256_blendv_pd(at0, at1, _mm256_cmp_pd(low1, low0, _CMP_LT_OQ));
    const __m256d low = _mm256_min_pd(low0, low1);
    const __m256d second = _mm256_min_pd(_mm256_max_pd(low0, low1), _mm256_min_pd(second0, second1));
    const __m256d nan1 = _mm256_cmp_pd(low, zero, _CMP_LT_OQ);
    const __m256d nan2 = _mm256_cmp_pd(second, zero, _CMP_LT_OQ);
    const __m256d limit = _mm256_set1_pd(rule.limit());
    __m256d mag1 = low, mag2 = second;
    if constexpr (K == min_kind::normalized) {
        const __m256d scale = _mm256_set1_pd(rule.scale());
        mag1 = _mm256_mul_pd(scale, low);
        mag2 = _mm256_mul_pd(scale, second);
    }
    if constexpr (K == min_kind::offset) {
        const __m256d offset = _mm256_set1_pd(rule.offset());
        mag1 = _mm256_sub_pd(low, offset);
        mag2 = _mm256_sub_pd(second, offset);
        mag1 = _mm256_blendv_pd(mag1, zero, _mm256_cmp_pd(mag1, zero, _CMP_LT_OQ));
        mag2 = _mm256_blendv_pd(mag2, zero, _mm256_cmp_pd(mag2, zero, _CMP_LT_OQ));
    }
    mag1 = _mm256_blendv_pd(mag1, limit, _mm256_cmp_pd(mag1, limit, _CMP_GT_OQ));
    mag2 = _mm256_blendv_pd(mag2, limit, _mm256_cmp_pd(mag2, limit, _CMP_GT_OQ));
    const __m256d inverted = _mm256_xor_pd(parity, sign);
    if (d >= 16 && _mm256_movemask_pd(nan1) == 0) {
        // A long check without a NaN in any lane (where the per-cell choice
        // below costs more than a fix-up per lane): every message is min1's, signed, and
        // then the one at each lane's min1 position becomes min2's, with
        // the same sign bit operation one lane at a time.
        for (std::uint32_t e = 0; e < d; ++e) {
            const __m256d x = _mm256_loadu_pd(v + 4 * e);
            _mm256_storeu_pd(message + 4 * e, _mm256_xor_pd(mag1, _mm256_xor_pd(inverted, _mm256_and_pd(x, sign))));
        }
        alignas(32) double where[4], magnitude[4], flip[4];
        _mm256_store_pd(where, at_min);
        _mm256_store_pd(magnitude, mag2);
        _mm256_store_pd(flip, inverted);
        for (std::size_t l = 0; l < 4; ++l) {
            if (where[l] < 0.0) continue;  // no cell below +Inf: min2 == min1
            const std::size_t at = 4 * static_cast<std::size_t>(where[l]) + l;
            message[at] = with_sign_of(magnitude[l], flip[l], v[at]);
        }
        return;
    }
    const __m256d nan_message = _mm256_set1_pd(rule.nan_message());
    for (std::uint32_t e = 0; e < d; ++e) {
        const __m256d x = _mm256_loadu_pd(v + 4 * e);
        const __m256d mine = _mm256_cmp_pd(at_min, _mm256_set1_pd(static_cast<double>(e)), _CMP_EQ_OQ);
        const __m256d a = _mm256_blendv_pd(mag1, mag2, mine);
        const __m256d signed_a = _mm256_xor_pd(a, _mm256_xor_pd(inverted, _mm256_and_pd(x, sign)));
        _mm256_storeu_pd(message + 4 * e, _mm256_blendv_pd(signed_a, nan_message, _mm256_blendv_pd(nan1, nan2, mine)));
    }
}

}  // namespace

}  // namespace min_sum_avx2

#endif

namespace min_sum_avx2 {

#if VELTRIN_AVX2_LOOPS
template <min_kind K, nan_rule R>
void messages(const min_sum_rule<K, R>& rule, const double* r, const double* q, const std::uint32_t* value_bit,
              std::uint32_t d, double* v, double* message)
{
    messages_avx2(rule, r, q, value_bit, d, v, message);
}
#else
// No AVX2 loops in this build: vector_path::avx2() is false, so none is called.
template <min_kind K, nan_rule R>
void messages(const min_sum_rule<K, R>&, const double*, const double*, const std::uint32_t*, std::uint32_t, double*,
              double*)
{
}
#endif

template void messages(const min_sum_rule<min_kind::plain, nan_rule::to_clip>&, const double*, const double*,
                       const std::uint32_t*, std::uint32_t, double*, double*);
template void messages(const min_sum_rule<min_kind::plain, nan_rule::propagate>&, const double*, const double*,
                       const std::uint32_t*, std::uint32_t, double*, double*);
template void messages(const min_sum_rule<min_kind::normalized, nan_rule::to_clip>&, const double*, const double*,
                       const std::uint32_t*, std::uint32_t, double*, double*);
template void messages(const min_sum_rule<min_kind::normalized, nan_rule::propagate>&, const double*, const double*,
                       const std::uint32_t*, std::uint32_t, double*, double*);
template void messages(const min_sum_rule<min_kind::offset, nan_rule::to_clip>&, const double*, const double*,
                       const std::uint32_t*, std::uint32_t, double*, double*);
template void messages(const min_sum_rule<min_kind::offset, nan_rule::propagate>&, const double*, const double*,
                       const std::uint32_t*, std::uint32_t, double*, double*);

}  // namespace min_sum_avx2
