// The array math functions as plain loops over the linked libm.
#include "exact_math.h"

#include <cmath>

void tanh_array(const double* x, double* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) y[i] = std::tanh(x[i]);
}

void log_array(const double* x, double* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) y[i] = std::log(x[i]);
}
