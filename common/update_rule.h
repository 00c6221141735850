// The check-node update rule apart from the schedule that applies it: the tanh
// rule, parameterised by its clip and its NaN rule, with its per-call
// constants and its exact shortcuts (each with the reason it is exact).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "blocks.h"
#include "exact_math.h"

/// Working arrays of one thread for the rule, each of `width` elements: at
/// least the largest number of cells of one check, and as many as a block of
/// checks that goes through one array call holds.
struct rule_scratch {
    double* t = nullptr;            ///< tanh values of a block's cells
    double* p = nullptr;            ///< products of the other cells' tanh values
    double* gathered = nullptr;     ///< arguments of an array call, packed
    std::uint32_t* slot = nullptr;  ///< the cell of each packed argument
    std::uint32_t width = 0;        ///< elements of each array
};

/// A bound at or above which tanh(x) == 1.0 and tanh(-x) == -1.0 in the math
/// library this process runs with, or +inf if the library does not round to 1
/// at 24. Established at run time rather than taken as a constant, so it holds
/// for whichever tanh is linked; with tanh monotonic and odd, every |x| at or
/// above it gives exactly +-1, which makes the shortcut exact. The bisection
/// narrows the bound to within 1e-6 of the smallest such double (24 steps,
/// about a microsecond), so nearly every saturating argument takes it.
double tanh_saturation_bound();

/// The products of a check whose list is plain (distinct cells, nothing after
/// a pad): for each position k, 1.0 times every t except t[k], multiplied left
/// to right. The running product of the first k factors is the same for every
/// target after position k-1, so it is formed once (a shared prefix is exact:
/// it is the very sequence of roundings a product from scratch goes through);
/// each product then continues with the factors after its own position, in
/// order. Dividing a full product by t[k] would round differently, so it is
/// not done.
///   t  d tanh values;  p  out: d products;  d  cells of the check
inline void plain_products(const double* t, double* p, std::uint32_t d)
{
    double prefix = 1.0;
    for (std::uint32_t k = 0; k < d; ++k) {
        double product = prefix;
        for (std::uint32_t m = k + 1; m < d; ++m) product *= t[m];
        p[k] = product;
        prefix *= t[k];
    }
}

/// The product rule of an irregular check (its list repeats a cell or holds
/// entries after a pad), as the graph stores it.
struct irregular_factors {
    std::uint32_t n_factors;     ///< non-pad list positions, in list order
    const std::int32_t* cell;    ///< per factor the check-local cell, or -1 for a factor of 0.0
    const double* value;         ///< per factor its stored list value
    const double* cell_exclude;  ///< per cell the value whose factors its product leaves out
};

/// The products of an irregular check: for each cell, 1.0 times the factor of
/// every non-pad position in list order, leaving out every position whose
/// stored value equals the value the cell's last writer excludes. A factor of
/// a cell no walk to the first pad writes is 0.0.
///   f  the check's factors;  t  its cells' tanh values;  p  out: d products
inline void irregular_products(const irregular_factors& f, const double* t, double* p, std::uint32_t d)
{
    for (std::uint32_t k = 0; k < d; ++k) {
        const double exclude = f.cell_exclude[k];
        double product = 1.0;
        for (std::uint32_t m = 0; m < f.n_factors; ++m) {
            if (f.value[m] == exclude) continue;  // factors are never NaN: NaN entries are pads
            product *= f.cell[m] < 0 ? 0.0 : t[f.cell[m]];
        }
        p[k] = product;
    }
}

/// The tanh rule of the sum-product algorithm in the LLR domain: a check's
/// cells are turned into tanh values, the decoder forms the products of the
/// other cells' values (plain_products or irregular_products), and each
/// product p becomes the message -2 x clipped_atanh<R>(p, clip). Holds the
/// constants of one call; with `shortcuts` off every value goes through the
/// math library, which gives the same bits, only slower.
template <nan_rule R>
class tanh_rule {
public:
    /// The rule with saturation `clip` (messages reach 2 x clip).
    tanh_rule(double clip, bool shortcuts)
        : clip_(clip),
          threshold_(atanh_threshold()),
          tanh_one_(shortcuts ? tanh_saturation_bound() : std::numeric_limits<double>::infinity()),
          zero_log_skip_(shortcuts)
    {
    }

    double clip() const { return clip_; }

    /// tanh of each of the d values in s.t, in place, element by element (d
    /// may span many checks, or many words side by side). Arguments at or
    /// beyond the saturation bound get +-1 without a call (see
    /// tanh_saturation_bound; a NaN fails the test and goes to tanh); the
    /// others go to one array call.
    void tanh_values(rule_scratch& s, std::uint32_t d) const
    {
        std::uint32_t n = 0;
        for (std::uint32_t e = 0; e < d; ++e) {
            const double x = s.t[e];
            if (std::fabs(x) >= tanh_one_) {
                s.t[e] = std::copysign(1.0, x);
            } else {
                s.gathered[n] = x;
                s.slot[n++] = e;
            }
        }
        if (n == d) {
            tanh_array(s.t, s.t, d);
            return;
        }
        tanh_array(s.gathered, s.gathered, n);
        for (std::uint32_t k = 0; k < n; ++k) s.t[s.slot[k]] = s.gathered[k];
    }

    /// The messages of the d products in s.p (of one check or many, element
    /// by element): message[e] = -2 x
    /// clipped_atanh<R>(p[e], clip), the logarithms of the unclipped ratios
    /// (1 + p) / (1 - p) taken by one array call. Each message is formed by
    /// the same operations in the same order as clipped_atanh(p) * -2.0:
    /// the bounds test, the ratio, the logarithm, times 0.5, times -2.0.
    /// For p = +-0 the formula is 0.5 x ln(1 / 1) = +0.0, so the message is
    /// -0.0; the zero-log shortcut returns that without dividing or taking
    /// the logarithm.
    void messages(rule_scratch& s, std::uint32_t d, double* message) const
    {
        std::uint32_t n = 0;
        for (std::uint32_t e = 0; e < d; ++e) {
            const double p = s.p[e];
            if (zero_log_skip_ && p == 0.0) {
                message[e] = -0.0;
                continue;
            }
            if constexpr (R == nan_rule::to_clip) {
                if (!(p <= 1.0 - threshold_)) {  // an unordered comparison counts as above
                    message[e] = clip_ * -2.0;
                    continue;
                }
            } else {
                if (p > 1.0 - threshold_) {
                    message[e] = clip_ * -2.0;
                    continue;
                }
            }
            if (p < threshold_ - 1.0) {
                message[e] = -clip_ * -2.0;
                continue;
            }
            s.gathered[n] = (1.0 + p) / (1.0 - p);
            s.slot[n++] = e;
        }
        log_array(s.gathered, s.gathered, n);
        for (std::uint32_t k = 0; k < n; ++k) message[s.slot[k]] = 0.5 * s.gathered[k] * -2.0;
    }

private:
    double clip_;
    double threshold_;    ///< atanh_threshold(), computed once: the power function is pure
    double tanh_one_;     ///< |x| >= tanh_one_ gives tanh(x) == +-1 exactly; +inf when off
    bool zero_log_skip_;  ///< a zero product gives the message -0.0 without a logarithm
};

/// The rule of the list decoder: clip 1000, a NaN product counts as above the
/// bound (message -2000).
inline tanh_rule<nan_rule::to_clip> list_rule(bool shortcuts) { return {1000.0, shortcuts}; }

/// The rule of the matrix decoder: clip 50, a NaN product gives a NaN message.
inline tanh_rule<nan_rule::propagate> matrix_rule(bool shortcuts) { return {50.0, shortcuts}; }
