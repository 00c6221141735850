// The min-sum family of check-node rules (min-sum, normalized min-sum, offset
// min-sum): a check's message to a cell from the signs and the smallest
// magnitude of the other cells' incoming values, in its scalar form and,
// four words side by side, its vector form (min_sum_rule_avx2.cpp).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/graph/tanner_graph.h"
#include "common/rule/update_rule.h"
#include "common/schedule/blocks.h"

/// How the smallest magnitude m becomes the message's magnitude.
enum class min_kind {
    plain,       ///< m
    normalized,  ///< scale x m
    offset,      ///< m - offset, raised to +0.0 when below 0
};

template <min_kind K, nan_rule R>
class min_sum_rule;

/// The vector form of the min-sum family (min_sum_rule_avx2.cpp). Called
/// only where vector_path::avx2() allows (which is never where the build has
/// no AVX2 loops: there it is empty).
namespace min_sum_avx2 {
/// The incoming values v = r - q of four interleaved checks' d cells (cell
/// e's q at q[4 x value_bit[e]]), then min_sum_rule::plain_messages of `rule`
/// on them, lane by lane, four lanes per instruction.
///   r  4 x d messages (may be `message`);  v  out: 4 x d values;  message  out: 4 x d messages
template <min_kind K, nan_rule R>
void messages(const min_sum_rule<K, R>& rule, const double* r, const double* q, const std::uint32_t* value_bit,
              std::uint32_t d, double* v, double* message);
}  // namespace min_sum_avx2

/// A rule of the min-sum family on incoming values u = r - q (a cell's
/// message minus its bit-to-check value), for one check and one target cell:
///   1. m: the smallest |u| of the check's other positions (+Inf when there
///      is none); a NaN among them decides the message alone: -limit under
///      nan_rule::to_clip (as a NaN product of the tanh rule gives -2 x clip),
///      NaN under nan_rule::propagate;
///   2. a = m, scale x m, or m - offset (then +0.0 if a < 0), by K;
///   3. a = limit when a > limit;
///   4. the message is -a when an even number of the other u have their sign
///      bit set (-0.0 and -Inf count), else +a (a zero keeps that sign).
/// Finite values never make a NaN: every message is within +-limit, so the
/// totals stay finite too. "The other positions" of an irregular check of a
/// list code are the factors its tanh rule multiplies (irregular_factors),
/// a factor fixed at 0.0 having the value +0.0.
template <min_kind K, nan_rule R>
class min_sum_rule {
public:
    static constexpr nan_rule nan = R;  ///< the rule's NaN rule

    ///   limit   the largest message magnitude (2 x the form's clip)
    ///   scale   K normalized: in (0, 1]
    ///   offset  K offset: finite, >= 0
    min_sum_rule(double limit, double scale, double offset) : limit_(limit), scale_(scale), offset_(offset) {}

    double limit() const { return limit_; }
    double scale() const { return scale_; }
    double offset() const { return offset_; }

    /// The rule has no shortcuts.
    min_sum_rule with_shortcuts(bool) const { return *this; }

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

    /// The new messages of checks first..end-1 of g, with W words side by side
    /// (element W*e + l is cell c0 + e of word l), check by check: each cell's
    /// u = r - q, then the messages of the check from those values (see
    /// update_rule.h's tanh_rule::update_checks for the parameters). The
    /// vector form (wide, W = 4) gives the scalar form's bits.
    template <std::size_t W, bool FirstDense>
    void update_checks(const tanner_graph& g, std::uint32_t first, std::uint32_t end, double* r, const double* q_bit,
                       rule_scratch& s, bool wide) const
    {
        static_assert(W == 1 || !FirstDense, "given starting values are decoded one word at a time");
        for (std::uint32_t i = first; i < end; ++i) {
            const std::uint32_t c0 = g.check_start[i];
            const std::uint32_t d = g.check_start[i + 1] - c0;
            double* const rb = r + W * c0;
            const std::uint32_t* const value_bit = g.cell_value_bit + c0;
            if (W == 4 && wide) {
                min_sum_avx2::messages(*this, rb, q_bit, value_bit, d, s.t, rb);
                continue;
            }
            for (std::uint32_t e = 0; e < d; ++e)
                for (std::size_t l = 0; l < W; ++l) {
                    const double q = FirstDense ? g.q_first[c0 + e] : q_bit[W * value_bit[e] + l];
                    s.t[W * e + l] = rb[W * e + l] - q;
                }
            if (W == 1 && g.irregular_start && g.irregular_start[i] != g.irregular_start[i + 1]) {
                const std::uint32_t f0 = g.irregular_start[i];
                const irregular_factors f{g.irregular_start[i + 1] - f0, g.factor_cell + f0, g.factor_value + f0,
                                          g.cell_exclude + c0};
                irregular_messages(f, s.t, rb, d);
            } else if (W == 1) {
                plain_messages(s.t, rb, d);
            } else {
                for (std::size_t l = 0; l < W; ++l) {
                    for (std::uint32_t e = 0; e < d; ++e) s.p[e] = s.t[W * e + l];
                    plain_messages(s.p, s.gathered, d);
                    for (std::uint32_t e = 0; e < d; ++e) rb[W * e + l] = s.gathered[e];
                }
            }
        }
    }

    /// The messages of a plain check (distinct cells, each the others'
    /// target) of d values. Exact two-minimum shortcut: the smallest magnitude
    /// over all cells but k is the second smallest min2 when k holds the
    /// first smallest min1 (its first occurrence), else min1; a minimum is a
    /// comparison, never rounded, so both are the very values a loop over the
    /// others finds, and a tie leaves min2 == min1. NaN values take no part
    /// in the minima (an ordered compare fails on them); they are counted
    /// instead, and a target sees a NaN among the others when the count
    /// without its own is above 0. The sign parity of the others is that of
    /// all cells with the target's own sign bit taken out again.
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

private:
    double limit_;
    double scale_;
    double offset_;
};
