// Doubles compared and shown by their raw 64-bit patterns (so -0.0 and 0.0
// differ and equal NaNs agree), and arrays handed over as a host hands them:
// shared by the differential suites and the fuzz targets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/math/exact_math_replica.h"

namespace testdata {

/// The raw bits of a double, and the double of a raw bit pattern (the core's).
using exact_math::bits_of;
using exact_math::from_bits;

/// The value every test puts into an output before a call that must not write
/// it: a quiet NaN with a payload no computation makes, compared by its bits.
inline const double sentinel = from_bits(0x7FF80000DEADBEEFu);

/// Everything a one-word decode writes (the decisions, the iterations, the
/// totals and the flag of the optional outputs), each value starting from
/// `start` (the sentinel unless a test wants a value it can compare with
/// ==), so that an output the decoder leaves alone shows.
struct word_outputs {
    std::vector<double> bits;
    double iterations;
    std::vector<double> totals;
    bool satisfied = false;

    explicit word_outputs(int n_bits, double start = sentinel)
        : bits(static_cast<std::size_t>(n_bits), start),
          iterations(start),
          totals(static_cast<std::size_t>(n_bits), start)
    {
    }
};

/// Same double, bit for bit.
inline bool same_bits(double a, double b) { return bits_of(a) == bits_of(b); }

/// Same length and the same doubles, bit for bit.
inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

/// Same total LLR: the same double bit for bit, or both NaN. Which NaN a sum
/// of two different NaNs gives depends on the order of its two operands,
/// which the compiler is free to choose (the sum's value is the same either
/// way), so a NaN total's sign and payload are not part of a decoder's
/// result; every other total is.
inline bool same_total(double a, double b) { return same_bits(a, b) || (a != a && b != b); }

/// same_total for every element of two arrays of equal length.
inline bool same_totals(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!same_total(a[k], b[k])) return false;
    return true;
}

/// A double with all its digits and its bit pattern: "0.5 (0x3fe0000000000000)".
inline std::string hex(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (0x%016llx)", x, static_cast<unsigned long long>(bits_of(x)));
    return text;
}

/// "name (n): v0 v1 ..." with every value in full precision, and each NaN
/// with its bit pattern (NaNs differ by sign and payload).
inline std::string values_text(const char* name, const std::vector<double>& v)
{
    std::string text = std::string(name) + " (" + std::to_string(v.size()) + "):";
    char value[48];
    for (double x : v) {
        if (x != x)
            std::snprintf(value, sizeof value, " nan(0x%016llx)", static_cast<unsigned long long>(bits_of(x)));
        else
            std::snprintf(value, sizeof value, " %.17g", x);
        text += value;
    }
    return text;
}

/// Data pointer of an array as the host hands it over: null when empty.
template <class T>
T* data_or_null(std::vector<T>& v)
{
    return v.empty() ? nullptr : v.data();
}
template <class T>
const T* data_or_null(const std::vector<T>& v)
{
    return v.empty() ? nullptr : v.data();
}

/// Exact-size heap copy, so that AddressSanitizer sees any read past the end.
inline std::unique_ptr<double[]> exact_copy(const std::vector<double>& v)
{
    std::unique_ptr<double[]> p(new double[v.size()]);
    std::copy(v.begin(), v.end(), p.get());
    return p;
}

}  // namespace testdata
