// The literal reference decoders' building blocks (see literal_blocks.h).
#include "support/literal_blocks.h"

#include <cstddef>

#include "common/seam/alloc.h"

namespace {

/// A host block, or host_out_of_memory when the host has none.
void* checked(void* block, double bytes)
{
    if (!block) throw host_out_of_memory{bytes};
    return block;
}

/// Zero-filled `count` elements of `size` bytes.
void* zeroed_block(std::size_t count, std::size_t size)
{
    return checked(host_calloc(count, size), static_cast<double>(count) * static_cast<double>(size));
}

/// `bytes` bytes, unfilled.
void* raw_block(std::size_t bytes) { return checked(host_malloc(bytes), static_cast<double>(bytes)); }

}  // namespace

double* alloc_vector(int lo, int hi)
{
    const auto count = static_cast<std::size_t>(static_cast<long long>(hi) - lo + 1);
    return static_cast<double*>(zeroed_block(count, sizeof(double))) - lo;
}

template <fill F>
double** alloc_matrix(int row_lo, int row_hi, int col_lo, int col_hi)
{
    const auto n_rows = static_cast<long long>(row_hi) - row_lo;  // one less than the row count
    const auto n_cols = static_cast<long long>(col_hi) - col_lo;  // one less than the column count
    double** table;
    if constexpr (F == fill::zero)
        table = static_cast<double**>(zeroed_block(static_cast<std::size_t>(n_rows + 1), sizeof(double*)));
    else
        table = static_cast<double**>(raw_block(static_cast<std::size_t>(n_rows) * sizeof(double*) + sizeof(double*)));
    if (row_lo > row_hi) return table - row_lo;
    for (long long i = 0; i <= n_rows; ++i) {
        double* row;
        if constexpr (F == fill::zero)
            row = static_cast<double*>(zeroed_block(static_cast<std::size_t>(n_cols + 1), sizeof(double)));
        else
            row = static_cast<double*>(raw_block(static_cast<std::size_t>(n_cols) * sizeof(double) + sizeof(double)));
        table[i] = row - col_lo;
    }
    return table - row_lo;
}

template double** alloc_matrix<fill::zero>(int, int, int, int);
template double** alloc_matrix<fill::none>(int, int, int, int);

std::int32_t literal_parity_term(double x)
{
    if (std::isnan(x) || std::fabs(x) >= 9223372036854775808.0) return 0;
    // The remainder of a whole double by 2^32 is exact and has the same low
    // 32 bits as the whole number.
    const double low = std::fmod(std::trunc(x), 4294967296.0);
    const auto word = static_cast<std::uint32_t>(static_cast<std::int64_t>(low) & 0xffffffff);
    return static_cast<std::int32_t>(word);
}

bool literal_parity_satisfied(double* const* H, const double* bits, int n_checks, int n_bits, double* scratch)
{
    std::int64_t sum = 0;
    for (int i = 0; i < n_checks; ++i) {
        for (int j = 0; j < n_bits; ++j) scratch[j] = H[i][j] * bits[j];
        std::int32_t parity = 0;
        for (int j = 0; j < n_bits; ++j) {
            const std::int64_t wide = static_cast<std::int64_t>(parity) + literal_parity_term(scratch[j]);
            // Wrap to 32 bits as the integer sum does, then take the remainder.
            const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide & 0xffffffff));
            parity = wrapped % 2;
        }
        sum += parity;
        if (sum == 1) return false;
    }
    return sum == 0;
}
