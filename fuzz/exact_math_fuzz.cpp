// Differential fuzz target of the exact math kernels: the fuzz bytes become
// arguments (raw bit patterns, decoder-like tanh arguments, decoder-like log
// ratios, values near 1, chosen by the first byte); the scalar replicas, the
// AVX2 kernels (where the CPU has AVX2 and FMA) and the array entry points
// must each give, element by element, the bits of the linked tanh and log.
// Any difference aborts with the argument. The array length follows the
// input length, so every tail length and lane position of a rare value occurs.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/math/exact_math.h"
#include "common/math/exact_math_avx2.h"
#include "common/math/exact_math_guard.h"
#include "common/math/exact_math_replica.h"

namespace {

using exact_math::bits_of;

/// The argument a mode makes of eight fuzz bytes.
double argument(int mode, std::uint64_t raw)
{
    double x;
    std::memcpy(&x, &raw, sizeof x);
    const double unit = static_cast<double>(raw >> 11) * 0x1p-53;
    switch (mode) {
    case 1:
        return (unit * 2 - 1) * 40;  // tanh of a decoder message
    case 2:
        return (1 - unit) * 4000;  // log of a decoder ratio
    case 3:
        return 1 + (unit * 2 - 1) * 0.0703125;  // log near 1, both sides of its window
    default:
        return x;
    }
}

/// Aborts when `got` is not the linked result `want` of `name` at `x`.
void expect_same(const char* what, const char* name, double x, double got, double want)
{
    if (bits_of(got) == bits_of(want)) return;
    std::fprintf(stderr, "%s: %s(%a) gave %a, the linked %s gives %a\n", what, name, x, got, name, want);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const int mode = data[0] % 4;
    const std::size_t n = (size - 1) / 8;
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t raw;
        std::memcpy(&raw, data + 1 + 8 * i, sizeof raw);
        x[i] = argument(mode, raw);
    }
    static const bool vector = exact_math::gather_guard_facts().cpu_avx2_fma;
    std::vector<double> tanh_want(n), log_want(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        tanh_want[i] = std::tanh(x[i]);
        log_want[i] = std::log(x[i]);
        expect_same("scalar replica", "tanh", x[i], exact_math::replica_tanh(x[i]), tanh_want[i]);
        expect_same("scalar replica", "log", x[i], exact_math::replica_log(x[i]), log_want[i]);
    }
    tanh_array(x.data(), y.data(), n);
    for (std::size_t i = 0; i < n; ++i) expect_same("tanh_array", "tanh", x[i], y[i], tanh_want[i]);
    log_array(x.data(), y.data(), n);
    for (std::size_t i = 0; i < n; ++i) expect_same("log_array", "log", x[i], y[i], log_want[i]);
    if (vector) {
        exact_math::tanh_array_avx2(x.data(), y.data(), n);
        for (std::size_t i = 0; i < n; ++i) expect_same("AVX2 kernel", "tanh", x[i], y[i], tanh_want[i]);
        y = x;  // in place
        exact_math::log_array_avx2(y.data(), y.data(), n);
        for (std::size_t i = 0; i < n; ++i) expect_same("AVX2 kernel in place", "log", x[i], y[i], log_want[i]);
    }
    return 0;
}
