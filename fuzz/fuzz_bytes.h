// Reading fuzz bytes as the small choices and odd doubles the fuzz targets
// build their inputs from. Past the end every read gives zero, so any byte
// string, the empty one included, makes a complete input.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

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
        static constexpr double menu[] = {0.0,     -0.0,    1.0,     -1.0,    0.5,    -0.5,   2.0,   -3.0,
                                          nan,     inf,     -inf,    1e-300,  -1e-300, 4.9e-324, 1e300, -1e300,
                                          37.43,   -37.43,  38.0,    -38.0,   18.71,  100.0,  -100.0, 2000.0,
                                          -2000.0, 1e10,    2147483648.0, -2147483649.0, 0.1, -0.1, 7.5, 1e-16};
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

}  // namespace fuzzing
