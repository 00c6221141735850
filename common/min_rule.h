// The min-sum family of check-node rules (min-sum, normalized min-sum, offset
// min-sum): a check's message to a cell from the signs and the smallest
// magnitude of the other cells' incoming values, in one word or in four
// words side by side, with the exact two-minimum shortcut of a plain check.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "blocks.h"
#include "update_rule.h"

/// How the smallest magnitude m becomes the message's magnitude.
enum class min_kind {
    plain,       ///< m
    normalized,  ///< scale x m
    offset,      ///< m - offset, raised to +0.0 when below 0
};

/// A rule of the min-sum family on incoming values u = r - q (a cell's
/// message minus its bit-to-check value), for one check and one target cell:
///   1. m: the smallest |u| of the other positions (+Inf when there is none);
///      a NaN among them decides the message alone: -limit under
///      nan_rule::to_clip (as a NaN product of the tanh rule gives -2 x clip),
///      NaN under nan_rule::propagate;
///   2. a = m, scale x m, or m - offset (then +0.0 if a < 0), by K;
///   3. a = limit when a > limit;
///   4. the message is -a when an even number of the other u have their sign
///      bit set (-0.0 and -Inf count), else +a (a zero keeps that sign).
/// Finite values never make a NaN: every message is within +-limit.
template <min_kind K, nan_rule R>
class min_rule {
public:
    static constexpr nan_rule nan = R;  ///< the rule's NaN rule

    ///   limit   the largest message magnitude (2 x the form's clip)
    ///   scale   K normalized: in (0, 1]
    ///   offset  K offset: finite, >= 0
    min_rule(double limit, double scale, double offset) : limit_(limit), scale_(scale), offset_(offset) {}

    double limit() const { return limit_; }
    double scale() const { return scale_; }
    double offset() const { return offset_; }

    /// Steps 2 and 3 for a smallest magnitude m (not NaN).
    double magnitude(double m) const
    {
        double a = m;
        if constexpr (K == min_kind::normalized) a = scale_ * m;
        if constexpr (K == min_kind::offset) {
            a = m - offset_;
            a = a < 0.0 ? 0.0 : a;
        }
        return a > limit_ ? limit_ : a;
    }

    /// The message when a NaN is among the other values.
    double nan_message() const { return R == nan_rule::to_clip ? -limit_ : std::numeric_limits<double>::quiet_NaN(); }

    /// The messages of a plain check (distinct cells, each the others' target)
    /// of d values. Exact two-minimum shortcut: the smallest magnitude over
    /// all cells but k is the second smallest min2 when k holds the first
    /// smallest min1 (its first occurrence), else min1; a minimum is a
    /// comparison, never rounded, so both are the very values a loop over
    /// the others finds, and a tie leaves min2 == min1. NaN values take no
    /// part in the minima (an ordered compare fails on them); they are
    /// counted instead, and a target sees a NaN among the others when the
    /// count without its own is above 0. The sign parity of the others is
    /// that of all cells with the target's own sign bit taken out again.
    ///   v  d incoming values;  message  out: d messages
    void plain_messages(const double* v, double* message, std::uint32_t d) const
    {
        double min1 = std::numeric_limits<double>::infinity();
        double min2 = min1;
        std::uint32_t at = d;
        std::uint32_t nans = 0;
        bool odd = false;
        for (std::uint32_t e = 0; e < d; ++e) {
            const double a = std::fabs(v[e]);
            nans += v[e] != v[e] ? 1 : 0;
            odd = odd != std::signbit(v[e]);
            if (a < min1) {
                min2 = min1;
                min1 = a;
                at = e;
            } else if (a < min2) {
                min2 = a;
            }
        }
        for (std::uint32_t e = 0; e < d; ++e) {
            const std::uint32_t own_nan = v[e] != v[e] ? 1 : 0;
            if (nans - own_nan != 0) {
                message[e] = nan_message();
                continue;
            }
            const double a = magnitude(e == at ? min2 : min1);
            message[e] = odd != std::signbit(v[e]) ? a : -a;
        }
    }

    /// The messages of an irregular check as the graph stores it (see
    /// irregular_factors): for each cell the rule over the values of its
    /// factors, in list order; a factor fixed at 0.0 has the value +0.0.
    void irregular_messages(const irregular_factors& f, const double* v, double* message, std::uint32_t d) const
    {
        for (std::uint32_t k = 0; k < d; ++k) {
            const double exclude = f.cell_exclude[k];
            double m = std::numeric_limits<double>::infinity();
            bool any_nan = false;
            bool odd = false;
            for (std::uint32_t i = 0; i < f.n_factors; ++i) {
                if (f.value[i] == exclude) continue;  // factors are never NaN: NaN entries are pads
                const double u = f.cell[i] < 0 ? 0.0 : v[f.cell[i]];
                any_nan = any_nan || u != u;
                odd = odd != std::signbit(u);
                m = std::fabs(u) < m ? std::fabs(u) : m;
            }
            if (any_nan) {
                message[k] = nan_message();
                continue;
            }
            const double a = magnitude(m);
            message[k] = odd ? a : -a;
        }
    }

    /// plain_messages on `lanes` interleaved checks of d cells each
    /// (v[lanes x e + l]), lane by lane.
    void plain_messages_lanes(const double* v, double* message, std::uint32_t d, std::size_t lanes,
                              double* scratch) const
    {
        for (std::size_t l = 0; l < lanes; ++l) {
            for (std::uint32_t e = 0; e < d; ++e) scratch[e] = v[lanes * e + l];
            plain_messages(scratch, scratch + d, d);
            for (std::uint32_t e = 0; e < d; ++e) message[lanes * e + l] = scratch[d + e];
        }
    }

private:
    double limit_;
    double scale_;
    double offset_;
};

/// Whether Rule is of the min-sum family.
template <class Rule>
inline constexpr bool is_min_rule = false;
template <min_kind K, nan_rule R>
inline constexpr bool is_min_rule<min_rule<K, R>> = true;

/// The incoming values v = r - q of four interleaved checks of d cells each
/// (cell e's q at q[4 x value_bit[e]]), then plain_messages of `rule` on
/// them, four lanes per AVX2 instruction, with the same compares and blends
/// of the same values, the one multiply or subtract of step 2, and the sign
/// as the sign bit of the magnitude flipped (which is what -a does); see the
/// definition for why each step gives the scalar bits. Defined only on
/// x86-64 with GCC or Clang; call it only where the CPU runs AVX2.
///   r  4 x d messages (may be `message`);  q  4 x (largest value bit + 1) values
///   v  out: 4 x d incoming values;  message  out: 4 x d messages
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
template <min_kind K, nan_rule R>
__attribute__((target("avx2"))) void min_messages_avx2(const min_rule<K, R>& rule, const double* r, const double* q,
                                                       const std::uint32_t* value_bit, std::uint32_t d, double* v,
                                                       double* message);
#endif
