// The AVX2 form of the zero test of a full double H's cells (see
// matrix_scan.h for its proof of equality with the plain form).
#include "dense/matrix_scan.h"

#if VELTRIN_AVX2_LOOPS
#include <immintrin.h>

namespace matrix_scan {

static_assert(zero_run == 16, "one run is four 32-byte loads");

namespace {

/// Bit l set where 64-bit lane l of `q` is zero (movemask takes each lane's
/// top bit, all ones where the lane compared equal to zero).
__attribute__((target("avx2"))) inline std::uint32_t zero_lanes(__m256i q)
{
    const __m256i equal = _mm256_cmpeq_epi64(q, _mm256_setzero_si256());
    return static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(equal)));
}

}  // namespace

__attribute__((target("avx2"))) nonzero_run next_nonzero_run_avx2(const double* cells, std::size_t k,
                                                                  std::size_t n_cells)
{
    for (; k + zero_run <= n_cells; k += zero_run) {
        const auto* run = reinterpret_cast<const __m256i*>(cells + k);
        const __m256i q0 = _mm256_loadu_si256(run);
        const __m256i q1 = _mm256_loadu_si256(run + 1);
        const __m256i q2 = _mm256_loadu_si256(run + 2);
        const __m256i q3 = _mm256_loadu_si256(run + 3);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(q0, q1), _mm256_or_si256(q2, q3));
        if (_mm256_testz_si256(any, any)) continue;
        const std::uint32_t zeros = zero_lanes(q0) | zero_lanes(q1) << 4 | zero_lanes(q2) << 8 | zero_lanes(q3) << 12;
        return {k, ~zeros & 0xFFFFu};
    }
    return {k, 0};
}

}  // namespace matrix_scan

#endif
