// The vector form of the flooding schedule's bit pass (see flooding.h):
// four lanes per AVX2 instruction, the same additions in the same order as
// the scalar loop.
#include "common/schedule/flooding.h"

#include "common/math/vector_path.h"

#if VELTRIN_AVX2_LOOPS
#include <immintrin.h>

namespace flooding_avx2 {

constexpr std::size_t lanes = word_lanes;

/// Cells ahead of the one being summed whose messages are fetched early
/// where the messages outgrow the cache (vector_path::prefetch_from_bytes):
/// the messages of one bit lie in checks far apart. A prefetch only moves
/// lines into the cache and changes no value.
constexpr std::uint32_t prefetch_cells = 24;

template <bool Prefetch>
__attribute__((target("avx2"), always_inline)) inline void sums(const tanner_graph& g, std::size_t j0, std::size_t j1,
                                                                const double* r, const double* llr, double* q_bit)
{
    const std::uint32_t* const bit_cell = g.bit_cell;
    const std::uint32_t end = g.bit_start[j1];
    for (std::size_t j = j0; j < j1; ++j) {
        __m256d sum = _mm256_setzero_pd();
        for (std::uint32_t c = g.bit_start[j]; c < g.bit_start[j + 1]; ++c) {
            if (Prefetch && c + prefetch_cells < end)
                _mm_prefetch(reinterpret_cast<const char*>(r + lanes * std::size_t{bit_cell[c + prefetch_cells]}),
                             _MM_HINT_T0);
            sum = _mm256_add_pd(sum, _mm256_loadu_pd(r + lanes * std::size_t{bit_cell[c]}));
        }
        _mm256_storeu_pd(q_bit + lanes * j, _mm256_add_pd(sum, _mm256_loadu_pd(llr + lanes * j)));
    }
}

__attribute__((target("avx2"))) void bit_totals(const tanner_graph& g, std::size_t j0, std::size_t j1, const double* r,
                                                const double* llr, double* q_bit)
{
    if (lanes * sizeof(double) * g.n_cells > vector_path::prefetch_from_bytes)
        sums<true>(g, j0, j1, r, llr, q_bit);
    else
        sums<false>(g, j0, j1, r, llr, q_bit);
}

}  // namespace flooding_avx2

#else

namespace flooding_avx2 {
void bit_totals(const tanner_graph&, std::size_t, std::size_t, const double*, const double*, double*) {}
}  // namespace flooding_avx2

#endif
