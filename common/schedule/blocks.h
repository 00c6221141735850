// Decoder building blocks: the NaN rule and threshold of the clipped inverse
// hyperbolic tangent, the hard decision and the parity test (its integer
// rule, its step, its running sum and the compressed form the schedules run).
#pragma once

#include <cmath>
#include <cstdint>

/// What the clipped inverse hyperbolic tangent of a rule does with a NaN
/// argument.
enum class nan_rule {
    to_clip,    ///< NaN counts as above the upper bound: the result is +clip
    propagate,  ///< NaN fails both bounds and the formula yields NaN
};

/// The threshold below 1 beyond which the clipped inverse hyperbolic tangent
/// saturates:
/// 10 to the power -16, from the math library's power function.
inline double atanh_threshold() { return std::pow(10.0, -16.0); }

/// The decided bit of a total LLR: 1.0 for total >= 0 (either zero included),
/// 0.0 (positive zero) for a negative or NaN total.
inline double hard_decision(double total) { return total >= 0.0 ? 1.0 : 0.0; }

/// A double as the parity test counts it: truncated toward zero to 64 bits and
/// the low 32 bits kept as a signed value; NaN, infinities and magnitudes of
/// 2^63 or more give 0.
inline std::int32_t parity_integer(double x)
{
    if (!(std::fabs(x) < 9223372036854775808.0)) return 0;
    const auto wide = static_cast<std::int64_t>(x);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

/// One step of a check's parity: (parity + term) with 32-bit wrap-around,
/// then the remainder by 2 with the sign of the dividend (-1, 0 or 1).
///   parity  the check's parity so far
///   term    parity_integer of the cell's product
inline std::int32_t parity_step(std::int32_t parity, std::int32_t term)
{
    const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(parity) + static_cast<std::uint32_t>(term));
    return sum % 2;
}

/// The running-sum rule of the parity test: the checks' parities (-1, 0 or
/// 1 each) are added in check order, and the test fails as soon as the sum
/// equals 1; it holds when the sum is 0 at the end.
class running_parity {
public:
    /// Adds the next check's parity; false once the test has failed.
    bool add(std::int32_t parity)
    {
        sum_ += parity;
        return sum_ != 1;
    }
    /// After every check: whether the test holds.
    bool holds() const { return sum_ == 0; }

private:
    std::int64_t sum_ = 0;
};

/// The parity test over checks 0..n_checks-1 by the running-sum rule:
/// `check_parity(i)` gives the parity of check i. Returns true when it holds.
template <class CheckParity>
inline bool parity_scan(std::int64_t n_checks, CheckParity&& check_parity)
{
    running_parity running;
    for (std::int64_t i = 0; i < n_checks; ++i)
        if (!running.add(check_parity(i))) return false;
    return running.holds();
}

/// Parity of check i of H kept as the cells of each row whose term can be
/// nonzero (ascending column order per row). Exact against the dense form
/// because every bit is 0.0 or 1.0: a product with bit 1.0 is the cell itself,
/// a product with bit 0.0 is a zero or NaN (term 0), and a zero term leaves the
/// parity unchanged (parity_step(p, 0) = p for p in {-1, 0, 1}), so cells whose
/// term is 0 and bits of 0.0 can be skipped.
///   row_start  n_checks + 1 offsets into the cell arrays
///   cell_bit   the column of each cell
///   cell_term  parity_integer of each cell's H value, or nullptr when all are 1
///   is_one     is_one(j): whether decided bit j is 1.0 (else it is 0.0)
///   i          the check
template <class IsOne>
inline std::int32_t compressed_check_parity(const std::uint32_t* row_start, const std::uint32_t* cell_bit,
                                            const std::int32_t* cell_term, IsOne&& is_one, std::int64_t i)
{
    std::int32_t parity = 0;
    for (std::uint32_t c = row_start[i]; c < row_start[i + 1]; ++c)
        if (is_one(cell_bit[c])) parity = parity_step(parity, cell_term ? cell_term[c] : 1);
    return parity;
}

/// Parity test on H in the compressed form of compressed_check_parity, with
/// the running-sum rule of parity_scan (the schedules' test, one word).
bool parity_satisfied(const std::uint32_t* row_start, const std::uint32_t* cell_bit, const std::int32_t* cell_term,
                      const double* bits, int n_checks);
