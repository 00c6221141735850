// The literal reference decoders' own building blocks, written apart from the
// production code they check: host-allocated vectors and row-pointer matrices
// (zero-filled or not, as each reference allocates), the clipped inverse
// hyperbolic tangent, the hard decision and the dense parity test. A fault in
// the production hard decision or parity test therefore shows as a
// difference in the differential suite.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/schedule/blocks.h"  // nan_rule: which of the two forms of the clip

/// Whether a block comes zero-filled (list decoder) or unfilled (matrix decoder).
enum class fill { zero, none };

/// Vector of doubles over the inclusive range lo..hi, one zero-filled host
/// allocation of hi - lo + 1 doubles, arranged so that index lo addresses its
/// first element. Requires hi >= lo - 1; never freed by the caller. Throws
/// host_out_of_memory when the host has no memory for it.
double* alloc_vector(int lo, int hi);

/// Row-pointer matrix over rows row_lo..row_hi and columns col_lo..col_hi
/// (inclusive): a table of row pointers and one host block per row, in
/// ascending row order; with row_lo > row_hi only the table is allocated.
/// `F` selects the host operation: fill::zero asks for counts with zero fill,
/// fill::none for the same sizes in bytes without fill. Throws
/// host_out_of_memory when the host has no memory for a block.
template <fill F>
double** alloc_matrix(int row_lo, int row_hi, int col_lo, int col_hi);

/// 0.5 * ln((1 + x) / (1 - x)) in double arithmetic, saturated to +clip when
/// x > 1 - a and to -clip when x < a - 1 (both strict), a = 10^-16 from the
/// math library's power function, with the NaN rule `R` (to_clip: a NaN
/// counts as above the upper bound; propagate: it fails both bounds and the
/// formula yields NaN).
///   clip  the saturation value (1000 for the list decoder, 50 for the matrix one)
///   a     the threshold, passed in by a caller that computes it once
template <nan_rule R>
inline double clipped_atanh(double x, double clip, double a)
{
    const bool above = R == nan_rule::to_clip ? std::isnan(x) || x > 1.0 - a : x > 1.0 - a;
    if (above) return clip;
    if (x < a - 1.0) return -clip;
    return 0.5 * std::log((1.0 + x) / (1.0 - x));
}

/// `clipped_atanh` with the threshold computed on this call.
template <nan_rule R>
inline double clipped_atanh(double x, double clip)
{
    return clipped_atanh<R>(x, clip, std::pow(10.0, -16.0));
}

/// The decided bit of a total LLR: 1.0 when total >= 0 (either zero), 0.0
/// (positive zero) when it is negative or NaN.
inline double literal_hard_decision(double total)
{
    if (std::isnan(total) || total < 0.0) return 0.0;
    return 1.0;
}

/// A double as the parity test counts it: truncated toward zero and its low
/// 32 bits read as a signed value; NaN, infinities and magnitudes of 2^63 or
/// more count 0.
std::int32_t literal_parity_term(double x);

/// The parity test on a dense M x N row-pointer matrix, as the algorithm
/// states it: for each check, the products H[i][j] * bits[j] of every column
/// go into `scratch`, their terms are added to the check's parity one by one
/// (32-bit wrap-around, then the remainder by 2 with the dividend's sign), and
/// the checks' parities are added up in check order: the test fails as soon
/// as that sum is 1 and holds when it ends at 0.
///   scratch  n_bits doubles, overwritten (holds the last tested check's products)
bool literal_parity_satisfied(double* const* H, const double* bits, int n_checks, int n_bits, double* scratch);
