// The vector form of the flooding schedule's bit pass (see flooding.h):
// four lanes per AVX2 instruction, the same additions in the same order as
// the scalar loop.
#include "common/schedule/flooding.h"

#include "common/math/vector_path.h"

#if VELTRIN_AVX2_LOOPS
#include <immintrin.h>

namespace flooding_avx2 {

constexpr std::size_t lanes = word_lanes;

__attribute__((target("avx2"))) void bit_totals(const tanner_graph& g, std::size_t j0, std::size_t j1, const double* r,
                                                const double* llr, double* q_bit)
{
    for (std::size_t j = j0; j < j1; ++j) {
        __m256d sum = _mm256_setzero_pd();
        for (std::uint32_t c = g.bit_start[j]; c < g.bit_start[j + 1]; ++c)
            sum = _mm256_add_pd(sum, _mm256_loadu_pd(r + lanes * std::size_t{g.bit_cell[c]}));
        _mm256_storeu_pd(q_bit + lanes * j, _mm256_add_pd(sum, _mm256_loadu_pd(llr + lanes * j)));
    }
}

}  // namespace flooding_avx2

#else

namespace flooding_avx2 {
void bit_totals(const tanner_graph&, std::size_t, std::size_t, const double*, const double*, double*) {}
}  // namespace flooding_avx2

#endif
