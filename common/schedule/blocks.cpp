// Host-allocated vectors and row-pointer matrices, and the dense parity test.
#include "common/schedule/blocks.h"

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

bool parity_satisfied(double* const* H, const double* bits, int n_checks, int n_bits, double* scratch)
{
    return parity_scan(n_checks, [&](std::int64_t i) {
        for (int j = 0; j < n_bits; ++j) scratch[j] = H[i][j] * bits[j];
        std::int32_t parity = 0;
        for (int j = 0; j < n_bits; ++j) parity = parity_step(parity, parity_integer(scratch[j]));
        return parity;
    });
}

bool parity_satisfied(const std::uint32_t* row_start, const std::uint32_t* cell_bit, const std::int32_t* cell_term,
                      const double* bits, int n_checks)
{
    return parity_scan(
        n_checks, [&](std::int64_t i) { return compressed_check_parity(row_start, cell_bit, cell_term, bits, i); });
}
