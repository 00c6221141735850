// The vector form of the layered schedule's totals update (see layered.h):
// four lanes per AVX2 instruction, the scalar loop's subtract and add in its
// order, each rounding lane by lane as the scalar operation does.
#include "common/schedule/layered.h"

#include "common/math/vector_path.h"

#if VELTRIN_AVX2_LOOPS
#include <immintrin.h>

namespace layered_avx2 {

__attribute__((target("avx2"))) void add_back(double* total, const double* previous, const double* r,
                                              const std::uint32_t* value_bit, const std::uint32_t* times,
                                              std::uint32_t d)
{
    for (std::uint32_t e = 0; e < d; ++e) {
        double* t = total + word_lanes * std::size_t{value_bit[e]};
        const __m256d old = _mm256_loadu_pd(previous + word_lanes * e);
        const __m256d now = _mm256_loadu_pd(r + word_lanes * e);
        __m256d sum = _mm256_loadu_pd(t);
        for (std::uint32_t n = 0; n < times[e]; ++n) sum = _mm256_add_pd(_mm256_sub_pd(sum, old), now);
        _mm256_storeu_pd(t, sum);
    }
}

}  // namespace layered_avx2

#else

// No AVX2 loops in this build: vector_path::avx2() is false, so none is called.
namespace layered_avx2 {
void add_back(double*, const double*, const double*, const std::uint32_t*, const std::uint32_t*, std::uint32_t) {}
}  // namespace layered_avx2

#endif
