// The four-lane AVX2 form of the min-sum family's plain-check messages.
#include "min_rule.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

// Lane by lane the loops of min_rule::plain_messages: |v| as v without its
// sign bit (what fabs does), the strict ordered compares a < min1 and
// a < min2 (false for NaN, as the scalar ones), the minima and the first
// position of min1 carried by blends, the NaN count as a sum of 0.0 / 1.0
// (exact for any check size the graph holds), the sign parity as the XOR of
// the sign bits. A message is the nan message where the count without the
// target's own NaN is above 0, else the magnitude with its sign bit XORed
// with the others' parity inverted: -a for an even parity, a for an odd one.
template <min_kind K, nan_rule R>
void min_messages_avx2(const min_rule<K, R>& rule, const double* v, double* message, std::uint32_t d)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    __m256d min1 = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    __m256d min2 = min1;
    __m256d at = _mm256_set1_pd(-1.0);
    __m256d nans = zero;
    __m256d parity = zero;
    for (std::uint32_t e = 0; e < d; ++e) {
        const __m256d x = _mm256_loadu_pd(v + 4 * e);
        const __m256d a = _mm256_andnot_pd(sign, x);
        const __m256d below1 = _mm256_cmp_pd(a, min1, _CMP_LT_OQ);
        const __m256d below2 = _mm256_cmp_pd(a, min2, _CMP_LT_OQ);
        min2 = _mm256_blendv_pd(_mm256_blendv_pd(min2, a, below2), min1, below1);
        min1 = _mm256_blendv_pd(min1, a, below1);
        at = _mm256_blendv_pd(at, _mm256_set1_pd(static_cast<double>(e)), below1);
        nans = _mm256_add_pd(nans, _mm256_and_pd(_mm256_cmp_pd(x, x, _CMP_UNORD_Q), one));
        parity = _mm256_xor_pd(parity, _mm256_and_pd(x, sign));
    }
    const __m256d nan_message = _mm256_set1_pd(rule.nan_message());
    const __m256d scale = _mm256_set1_pd(rule.scale());
    const __m256d offset = _mm256_set1_pd(rule.offset());
    const __m256d limit = _mm256_set1_pd(rule.limit());
    for (std::uint32_t e = 0; e < d; ++e) {
        const __m256d x = _mm256_loadu_pd(v + 4 * e);
        const __m256d own_nan = _mm256_and_pd(_mm256_cmp_pd(x, x, _CMP_UNORD_Q), one);
        const __m256d other_nan = _mm256_cmp_pd(_mm256_sub_pd(nans, own_nan), zero, _CMP_GT_OQ);
        const __m256d mine = _mm256_cmp_pd(at, _mm256_set1_pd(static_cast<double>(e)), _CMP_EQ_OQ);
        __m256d a = _mm256_blendv_pd(min1, min2, mine);
        if constexpr (K == min_kind::normalized) a = _mm256_mul_pd(scale, a);
        if constexpr (K == min_kind::offset) {
            a = _mm256_sub_pd(a, offset);
            a = _mm256_blendv_pd(a, zero, _mm256_cmp_pd(a, zero, _CMP_LT_OQ));
        }
        a = _mm256_blendv_pd(a, limit, _mm256_cmp_pd(a, limit, _CMP_GT_OQ));
        const __m256d others = _mm256_xor_pd(parity, _mm256_and_pd(x, sign));
        const __m256d signed_a = _mm256_xor_pd(a, _mm256_xor_pd(others, sign));
        _mm256_storeu_pd(message + 4 * e, _mm256_blendv_pd(signed_a, nan_message, other_nan));
    }
}

#define VELTRIN_MIN_AVX2(K, R) \
    template void min_messages_avx2(const min_rule<min_kind::K, nan_rule::R>&, const double*, double*, std::uint32_t);
VELTRIN_MIN_AVX2(plain, to_clip)
VELTRIN_MIN_AVX2(plain, propagate)
VELTRIN_MIN_AVX2(normalized, to_clip)
VELTRIN_MIN_AVX2(normalized, propagate)
VELTRIN_MIN_AVX2(offset, to_clip)
VELTRIN_MIN_AVX2(offset, propagate)
#undef VELTRIN_MIN_AVX2

#endif
