// Four-wide AVX2+FMA replicas of the linked libm's tanh and log over arrays.
// Call them only where the CPU has AVX2 and FMA (the guard in
// exact_math_guard.h decides); the rest of the program needs neither.
#pragma once

#include <cstddef>

namespace exact_math {

/// y[i] = replica_tanh(x[i]) for i < n, four at a time; NaN elements go to the
/// linked tanh. x and y may be the same array; otherwise they must not overlap.
void tanh_array_avx2(const double* x, double* y, std::size_t n);

/// y[i] = replica_log(x[i]) for i < n, four at a time; zero, negative,
/// subnormal, Inf and NaN elements go to the linked log. Same aliasing rule.
void log_array_avx2(const double* x, double* y, std::size_t n);

}  // namespace exact_math
