// The zero test of a full double H's cells that the matrix compile passes its
// runs of +0.0 over with: the plain form and its AVX2 form, which test the
// same runs, stop at the same one and mark the same cells in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/math/vector_path.h"

namespace matrix_scan {

/// Cells of a full matrix tested together for being +0.0 (or logical 0).
constexpr std::size_t zero_run = 16;

/// The bit pattern of a double (+0.0 alone has pattern 0).
inline std::uint64_t pattern(const double* cell)
{
    std::uint64_t bits;
    std::memcpy(&bits, cell, sizeof bits);
    return bits;
}

/// Whether the zero_run doubles at `cells` are all +0.0: the OR of their bit
/// patterns is 0. Two chains of ORs, so that the loads do not wait on one
/// another.
inline bool run_is_zero(const double* cells)
{
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    for (std::size_t k = 0; k < zero_run; k += 2) {
        a |= pattern(cells + k);
        b |= pattern(cells + k + 1);
    }
    return (a | b) == 0;
}

/// The first run of a scan that is not all +0.0.
struct nonzero_run {
    /// Its first cell, or, when every whole run from the scan's start on is
    /// +0.0, the first start k + t * zero_run whose run does not fit.
    std::size_t start;
    /// Bit m set where cell start + m is not +0.0 (0 when the run does not fit).
    std::uint32_t cells;
};

/// Bit m set where cell m of the zero_run doubles at `run` is not +0.0.
inline std::uint32_t nonzero_cells(const double* run)
{
    std::uint32_t mask = 0;
    for (std::size_t m = 0; m < zero_run; ++m) mask |= static_cast<std::uint32_t>(pattern(run + m) != 0) << m;
    return mask;
}

/// The first run k' = k + t * zero_run (t >= 0) of the n_cells doubles at
/// `cells` that is not all +0.0, with its cells that are not.
inline nonzero_run next_nonzero_run(const double* cells, std::size_t k, std::size_t n_cells)
{
    while (k + zero_run <= n_cells && run_is_zero(cells + k)) k += zero_run;
    return {k, k + zero_run <= n_cells ? nonzero_cells(cells + k) : 0};
}

/// next_nonzero_run with four 32-byte loads per run (VELTRIN_AVX2_LOOPS
/// builds, where vector_path::avx2() holds). Equal to the plain form: each
/// run's four loads cover exactly its zero_run cells, their OR is zero in
/// every bit just when the OR of the cells' 64-bit patterns is, and the runs
/// are tested in the same order from the same k, so the run found is the
/// same; in it, a 64-bit lane compares equal to zero just when that cell's
/// pattern is 0, and the four lanes of load q give bits 4q..4q+3 in cell
/// order, so the mask is the same. No load reaches past the last whole run.
nonzero_run next_nonzero_run_avx2(const double* cells, std::size_t k, std::size_t n_cells);

/// next_nonzero_run on the path `wide` picks (true only where
/// vector_path::avx2() holds).
inline nonzero_run next_nonzero_run(const double* cells, std::size_t k, std::size_t n_cells, bool wide)
{
#if VELTRIN_AVX2_LOOPS
    if (wide) return next_nonzero_run_avx2(cells, k, n_cells);
#else
    (void)wide;
#endif
    return next_nonzero_run(cells, k, n_cells);
}

/// The index of the lowest set bit of a nonzero mask.
inline unsigned lowest_bit(std::uint32_t mask)
{
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<unsigned>(__builtin_ctz(mask));
#else
    unsigned m = 0;
    for (; !(mask & 1u); mask >>= 1) ++m;
    return m;
#endif
}

}  // namespace matrix_scan
