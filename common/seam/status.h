// How a decoder core reports an input it cannot decode without touching
// memory out of bounds or looping without end; the module entry turns it into
// a host error.
#pragma once

#include <cmath>
#include <cstdint>

/// What was wrong with the call. `none` means the outputs were written.
enum class decode_fault : int {
    none = 0,
    num_checks,     ///< M is negative
    num_bits,       ///< N is negative
    check_degree,   ///< negative, NaN, infinite, not whole, or above 2^31-1
    bit_degree,     ///< as check_degree
    check_entry,    ///< a check-list entry the decoder would index is outside 0..N-1
    bit_entry,      ///< a bit-list entry the decoder would index is outside 0..M-1
    too_large,      ///< the structure has more edges than the compact graph can address
    out_of_memory,  ///< working memory could not be had; `value` is the bytes asked for
    interrupted,    ///< the host's interrupt state stopped the call; nothing was written
};

/// Result of one decode call. For `check_entry` and `bit_entry`, `list` is the
/// check or the bit whose list holds the entry and `position` its 0-based
/// position in that list; `value` is the offending input value.
struct decode_status {
    decode_fault fault = decode_fault::none;
    std::int64_t list = -1;
    std::int64_t position = -1;
    double value = 0.0;

    bool ok() const { return fault == decode_fault::none; }
};

/// Whether a list degree is one the list decoder can walk: whole, finite and
/// 0 .. 2^31-1 (its position counters are 32-bit ints). Anything else is the
/// fault check_degree / bit_degree; the module entry applies the same rule
/// before it sizes the lists.
inline bool usable_degree(double degree)
{
    return std::isfinite(degree) && degree >= 0.0 && degree == std::trunc(degree) && degree <= 2147483647.0;
}
