// Array forms of the two math-library functions the check update needs. The
// decoders call only these, so that a faster path can sit behind them; every
// path returns, element by element, exactly what the linked libm returns.
#pragma once

#include <cstddef>

/// y[i] = std::tanh(x[i]) for i in 0..n-1, bit for bit. x and y may be the
/// same array; otherwise they must not overlap.
void tanh_array(const double* x, double* y, std::size_t n);

/// y[i] = std::log(x[i]) for i in 0..n-1, bit for bit. x and y may be the
/// same array; otherwise they must not overlap.
void log_array(const double* x, double* y, std::size_t n);
