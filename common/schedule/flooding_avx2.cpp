// The vector form of the flooding schedule's bit pass (see flooding.h):
// four lanes per AVX2 instruction, the same additions in the same order and
// the same ordered compare as the scalar loop.
#include "common/schedule/flooding.h"

#include "common/math/vector_path.h"

#if VELTRIN_AVX2_LOOPS
#include <immintrin.h>

namespace flooding_avx2 {

constexpr std::size_t lanes = word_lanes;

__attribute__((target("avx2"))) void bit_totals(const tanner_graph& g, std::size_t j0, std::size_t j1, const double* r,
                                                const double* llr, double* q_bit, double* decisions, std::size_t n_bits,
                                                bool decide)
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

}  // namespace flooding_avx2

#else

namespace flooding_avx2 {
void bit_totals(const tanner_graph&, std::size_t, std::size_t, const double*, const double*, double*, double*,
                std::size_t, bool)
{
}
}  // namespace flooding_avx2

#endif
