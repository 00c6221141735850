// Reading fuzz bytes as the small choices, odd doubles, iteration limits and
// matrix cells the fuzz targets build their inputs from. Past the end every read gives zero, so any byte
// string, the empty one included, makes a complete input.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "support/random_codes.h"

namespace fuzzing {

class fuzz_bytes {
public:
    /// `data`, `size`: the fuzz input; only read, never kept past its lifetime.
    fuzz_bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    /// Next byte, 0 past the end.
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    /// A choice in 0..n-1 from one byte (n from 1 to 256).
    unsigned pick(unsigned n) { return n <= 1 ? 0 : byte() % n; }

    /// A whole number in lo..hi from one or two bytes (hi - lo < 65536).
    int range(int lo, int hi)
    {
        const unsigned span = static_cast<unsigned>(hi - lo) + 1;
        unsigned v = byte();
        if (span > 256) v = v | (static_cast<unsigned>(byte()) << 8);
        return lo + static_cast<int>(v % span);
    }

    /// True with probability about `num` / 256.
    bool chance(unsigned num) { return byte() < num; }

    /// Eight raw bytes as a double (any bit pattern: NaNs, denormals, infinities).
    double raw_double()
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(byte()) << (8 * i);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    /// A double that is odd as an LLR, a starting value or a scalar input:
    /// signed zeros, NaN, infinities, tiny and huge magnitudes, values next to
    /// the saturation points of tanh and of the clips, or any bit pattern.
    double odd_double()
    {
        constexpr double inf = std::numeric_limits<double>::infinity();
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        static constexpr double menu[] = {
            0.0,    -0.0,    1.0,      -1.0,  0.5,          -0.5,          2.0,    -3.0, nan,   inf,   -inf,
            1e-300, -1e-300, 4.9e-324, 1e300, -1e300,       37.43,         -37.43, 38.0, -38.0, 18.71, 100.0,
            -100.0, 2000.0,  -2000.0,  1e10,  2147483648.0, -2147483649.0, 0.1,    -0.1, 7.5,   1e-16};
        constexpr unsigned n_menu = sizeof menu / sizeof menu[0];
        const unsigned k = byte();
        if (k < n_menu * 4) return menu[k % n_menu];
        if (k < 200) return (static_cast<int>(byte()) - 128) / 8.0;  // ordinary LLR values
        return raw_double();
    }

    /// Whether every byte has been read.
    bool exhausted() const { return pos_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

/// An iteration limit that ends: at most 20, with fractions, zero, negatives,
/// NaN and -Inf (which allow none) and tiny positive values (which allow
/// one). With `unbounded_ok` (for a call whose first iteration must pass the
/// parity test) also +Inf and huge limits.
inline double iteration_limit(fuzz_bytes& in, bool unbounded_ok = false)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static constexpr double menu[] = {0.0, -0.0, -3.0, nan,  0.5,    1.0,      2.0,
                                      2.5, 3.0,  19.5, 20.0, 1e-300, 4.9e-324, -inf};
    static constexpr double large[] = {inf, 1e300, 2147483647.0, 2147483648.0, 1099511627776.0};
    constexpr unsigned n_large = sizeof large / sizeof large[0];
    const unsigned k = in.pick(32);
    if (unbounded_ok && k >= 32 - n_large) return large[k - (32 - n_large)];
    if (k < sizeof menu / sizeof menu[0]) return menu[k];
    return in.range(1, 20);
}

/// A cell of H from one byte: one of testdata::odd_matrix_values() for the
/// lowest byte values, then 1.0 for the next `density` values and 0.0 above.
inline double matrix_cell(fuzz_bytes& in, unsigned density)
{
    const std::vector<double>& odd = testdata::odd_matrix_values();
    const unsigned k = in.byte();
    if (k < odd.size()) return odd[k];
    return k - odd.size() < density ? 1.0 : 0.0;
}

}  // namespace fuzzing
