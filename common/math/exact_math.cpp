// The array math functions: the AVX2 replicas where the guard allows them
// (exact_math_guard.h), else plain loops over the linked libm.
#include "common/math/exact_math.h"

#include <cmath>

#include "common/math/exact_math_avx2.h"
#include "common/math/exact_math_guard.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <xmmintrin.h>
#endif

namespace {

/// Whether this call may take the vector path: the process-wide decision,
/// and an SSE environment that still allows it (a caller may have changed the
/// rounding mode or set flush-to-zero since the decision).
bool vector_path_now()
{
    static const bool allowed = exact_math::active_kernels().path == exact_math::kernel_path::avx2;
    if (!allowed) return false;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    return exact_math::mxcsr_allows_vector(_mm_getcsr());
#else
    return false;
#endif
}

}  // namespace

void tanh_array(const double* x, double* y, std::size_t n)
{
    if (vector_path_now()) {
        exact_math::tanh_array_avx2(x, y, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) y[i] = std::tanh(x[i]);
}

void log_array(const double* x, double* y, std::size_t n)
{
    if (vector_path_now()) {
        exact_math::log_array_avx2(x, y, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) y[i] = std::log(x[i]);
}
