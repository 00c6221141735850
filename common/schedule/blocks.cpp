// The compressed parity test of one word.
#include "common/schedule/blocks.h"

// Sums check parities over a word's decided bits, stopping at the first sum of 1.
bool parity_satisfied(const std::uint32_t* row_start, const std::uint32_t* cell_bit, const std::int32_t* cell_term,
                      const double* bits, int n_checks)
{
    const auto is_one = [bits](std::uint32_t j) { return bits[j] != 0.0; };
    // Check order matters: parities -1, 1 hold, but 1, -1 fail at once.
    return parity_scan(
        n_checks, [&](std::int64_t i) { return compressed_check_parity(row_start, cell_bit, cell_term, is_one, i); });
}
