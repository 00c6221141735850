// The check-node update rule apart from the schedule that applies it: the tanh
// rule, parameterised by its clip and its NaN rule, with its per-call
// constants and its exact shortcuts (each with the reason it is exact), in
// its scalar form and, four words side by side, its vector form
// (update_rule_avx2.cpp).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/graph/tanner_graph.h"
#include "common/math/exact_math.h"
#include "common/math/vector_path.h"
#include "common/schedule/blocks.h"

/// Working arrays of one thread for the rule, each of `width` elements: at
/// least the largest number of cells of one check, and as many as a block of
/// checks that goes through one array call holds.
struct rule_scratch {
    double* t = nullptr;            ///< tanh values of a block's cells
    double* p = nullptr;            ///< products of the other cells' tanh values
    double* gathered = nullptr;     ///< arguments of an array call, packed
    std::uint32_t* slot = nullptr;  ///< the cell of each packed argument
    /// Per cell of a block of four lanes, which lanes went into the
    /// logarithm's array call (a mask each).
    std::uint8_t* kept = nullptr;
    std::uint32_t width = 0;  ///< elements of each array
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
/// not done. With W words side by side (element W*k + l is position k of word
/// l) each word goes through the same multiplications in the same order.
///   t  W x d tanh values;  p  out: W x d products;  d  cells of the check
template <std::size_t W = 1>
inline void plain_products(const double* t, double* p, std::uint32_t d)
{
    double prefix[W];
    for (std::size_t l = 0; l < W; ++l) prefix[l] = 1.0;
    for (std::uint32_t k = 0; k < d; ++k) {
        double product[W];
        for (std::size_t l = 0; l < W; ++l) product[l] = prefix[l];
        for (std::uint32_t m = k + 1; m < d; ++m)
            for (std::size_t l = 0; l < W; ++l) product[l] *= t[W * m + l];
        for (std::size_t l = 0; l < W; ++l) {
            p[W * k + l] = product[l];
            prefix[l] *= t[W * k + l];
        }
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

/// The constants of the tanh rule's bounds tests and of its clipped messages.
struct message_bounds {
    double upper;    ///< 1 - threshold: above it (or, to_clip, unordered) the message is `high`
    double lower;    ///< threshold - 1: below it the message is `low`
    double high;     ///< clip x -2
    double low;      ///< -clip x -2
    bool zero_skip;  ///< a zero product gives -0.0
};

/// The vector form of the tanh rule: its loops four words side by side, one
/// AVX2 instruction per four lanes (explicit add, subtract, multiply, divide
/// and compare intrinsics, never a fused multiply-add, each of which rounds
/// lane by lane exactly as the scalar operation does, applied in the same
/// order). Called only where vector_path::avx2() allows (which is never
/// where the build has no AVX2 loops: there they are empty).
namespace tanh_avx2 {
/// The first walk over a block's n cells (four lanes each): the cells'
/// values x[4e + l] = (r[4e + l] - q_bit[4 value_bit[e] + l]) * 0.5, every
/// one of them for the tanh array call (no saturation shortcut: see the
/// proof beside it). `prefetch`: fetch the totals of cells a few ahead
/// early (for totals that outgrow the cache, where each load would wait for
/// memory; it changes no value).
void cell_values(const double* r, const double* q_bit, const std::uint32_t* value_bit, std::uint32_t n, double* x,
                 bool prefetch);
/// The second walk, over the block's checks (check i's cells from
/// check_start[i] - check_start[0], n_checks checks; t their tanh values):
/// per check the products of plain_products<4>, and per product as
/// plain_message_pack the message of a shortcut or bound written to
/// `message`, the others' ratios (1 + p) / (1 - p) (plain_ratios) packed in
/// order into `ratios` and per cell the mask of its lanes packed into
/// `kept` (bit l for lane l). Returns the count packed.
template <nan_rule R>
std::uint32_t products_pack(const std::uint32_t* check_start, std::uint32_t n_checks, const double* t, double* message,
                            double* ratios, std::uint8_t* kept, const message_bounds& b);
template <>
std::uint32_t products_pack<nan_rule::to_clip>(const std::uint32_t* check_start, std::uint32_t n_checks,
                                               const double* t, double* message, double* ratios, std::uint8_t* kept,
                                               const message_bounds& b);
template <>
std::uint32_t products_pack<nan_rule::propagate>(const std::uint32_t* check_start, std::uint32_t n_checks,
                                                 const double* t, double* message, double* ratios, std::uint8_t* kept,
                                                 const message_bounds& b);
/// The third walk, over the block's n cells: the packed logarithms `logs`
/// of the kept ratios back into their lanes by the masks `kept`, each as
/// the message 0.5 x log x -2.0; the other lanes keep their messages.
void message_unpack(const double* logs, const std::uint8_t* kept, std::uint32_t n, double* message);
}  // namespace tanh_avx2

/// The tanh rule of the sum-product algorithm in the LLR domain: a check's
/// cells are turned into tanh values, the decoder forms the products of the
/// other cells' values (plain_products or irregular_products), and each
/// product p becomes the message -2 x clipped_atanh<R>(p, clip). Holds the
/// constants of one call; with `shortcuts` off every value goes through the
/// math library, which gives the same bits, only slower.
template <nan_rule R>
class tanh_rule {
public:
    static constexpr nan_rule nan = R;  ///< the rule's NaN rule

    /// The rule with saturation `clip` (messages reach 2 x clip).
    explicit tanh_rule(double clip, bool shortcuts = true)
        : clip_(clip),
          threshold_(atanh_threshold()),
          tanh_one_(shortcuts ? tanh_saturation_bound() : std::numeric_limits<double>::infinity()),
          zero_log_skip_(shortcuts)
    {
    }

    double clip() const { return clip_; }

    /// The same rule with its exact shortcuts on or off (off only for
    /// measuring what they save; the bits are the same).
    tanh_rule with_shortcuts(bool on) const { return tanh_rule(clip_, on); }

    /// The new messages of checks first..end-1 of g, whose cells c0..c0+n-1
    /// (c0 = g.check_start[first]) form one block, with W words side by side
    /// (element W*e + l is cell c0 + e of word l): per cell half of (its
    /// message - its bit's value), the tanh values in one array call, the
    /// products check by check in each check's order, and the new messages
    /// with one array call for their logarithms. Each element goes through
    /// the same operations as in a check-by-check update, because the array
    /// functions and the shortcuts act element by element and a check reads
    /// and writes only its own cells (and reads the bit totals, which no check
    /// pass changes): so the messages are those of a pass over all tanh values
    /// followed by a pass over all messages, however the checks are blocked.
    ///   FirstDense  the cells' values come from g.q_first (first iteration of
    ///               a matrix decode with given starting values; W = 1 only)
    ///   r      W x n_cells messages (in/out)
    ///   q_bit  W x (n_bits + 1) bit totals, the last of each word 0.0
    ///   s      scratch of at least W x n elements
    ///   wide   run the vector form (W = 4 only)
    /// Irregular checks (g.irregular_start) are for W = 1 only.
    template <std::size_t W, bool FirstDense>
    void update_checks(const tanner_graph& g, std::uint32_t first, std::uint32_t end, double* r, const double* q_bit,
                       rule_scratch& s, bool wide) const
    {
        static_assert(W == 1 || !FirstDense, "given starting values are decoded one word at a time");
        const std::uint32_t c0 = g.check_start[first];
        const std::uint32_t n = g.check_start[end] - c0;
        if (n == 0) return;
        double* const rb = r + W * c0;
        const std::uint32_t* const value_bit = g.cell_value_bit + c0;
        if (W == 4 && wide) {
            // The vector form: three walks over the block's cells around the
            // two array calls (see tanh_avx2).
            const bool far =
                W * sizeof(double) * (static_cast<std::size_t>(g.n_bits) + 1) > vector_path::prefetch_from_bytes;
            tanh_avx2::cell_values(rb, q_bit, value_bit, n, s.t, far);
            tanh_array(s.t, s.t, W * n);
            const std::uint32_t n_log =
                tanh_avx2::products_pack<R>(g.check_start + first, end - first, s.t, rb, s.p, s.kept, bounds());
            log_array(s.p, s.p, n_log);
            if (n_log) tanh_avx2::message_unpack(s.p, s.kept, n, rb);
            return;
        }
        for (std::uint32_t e = 0; e < n; ++e)
            for (std::size_t l = 0; l < W; ++l) {
                const double q = FirstDense ? g.q_first[c0 + e] : q_bit[W * value_bit[e] + l];
                s.t[W * e + l] = (rb[W * e + l] - q) * 0.5;
            }
        tanh_values(s, static_cast<std::uint32_t>(W * n));
        for (std::uint32_t i = first; i < end; ++i) {
            const std::size_t at = W * (g.check_start[i] - c0);
            const std::uint32_t d = g.check_start[i + 1] - g.check_start[i];
            if (W == 1 && g.irregular_start && g.irregular_start[i] != g.irregular_start[i + 1]) {
                const std::uint32_t f0 = g.irregular_start[i];
                const irregular_factors f{g.irregular_start[i + 1] - f0, g.factor_cell + f0, g.factor_value + f0,
                                          g.cell_exclude + g.check_start[i]};
                irregular_products(f, s.t + at, s.p + at, d);
            } else {
                plain_products<W>(s.t + at, s.p + at, d);
            }
        }
        messages(s, static_cast<std::uint32_t>(W * n), rb);
    }

    /// tanh of each of the d values in s.t, in place, element by element (d
    /// may span many checks, or many words side by side). Arguments at or
    /// beyond the saturation bound get +-1 without a call (see
    /// tanh_saturation_bound; a NaN fails the test and goes to tanh); the
    /// others go to one array call.
    void tanh_values(rule_scratch& s, std::uint32_t d) const
    {
        double* const t = s.t;
        const std::uint32_t n = plain_pack(t, s.gathered, s.slot, d, tanh_one_);
        if (n == d) {
            tanh_array(t, t, d);
            return;
        }
        tanh_array(s.gathered, s.gathered, n);
        for (std::uint32_t k = 0; k < n; ++k) t[s.slot[k]] = s.gathered[k];
    }

    /// The sorting of tanh_values without data-dependent branches: every
    /// argument is written to the packed array, and the count moves on only
    /// for those that need the call.
    static std::uint32_t plain_pack(double* t, double* gathered, std::uint32_t* slot, std::uint32_t d, double bound)
    {
        std::uint32_t n = 0;
        for (std::uint32_t e = 0; e < d; ++e) {
            const double x = t[e];
            const bool saturated = std::fabs(x) >= bound;
            gathered[n] = x;
            slot[n] = e;
            n += saturated ? 0 : 1;
            t[e] = saturated ? std::copysign(1.0, x) : x;
        }
        return n;
    }

    /// The messages of the d products in s.p (of one check or many, element
    /// by element): message[e] = -2 x clipped_atanh<R>(p[e], clip), the
    /// unclipped products packed, turned into their ratios (1 + p) / (1 - p)
    /// and their logarithms taken by one array call. Each message is formed
    /// by the same operations in the same order as clipped_atanh(p) * -2.0:
    /// the bounds test, the ratio, the logarithm, times 0.5, times -2.0.
    /// For p = +-0 the formula is 0.5 x ln(1 / 1) = +0.0, so the message is
    /// -0.0; the zero-log shortcut returns that without dividing or taking
    /// the logarithm.
    void messages(rule_scratch& s, std::uint32_t d, double* message) const
    {
        const std::uint32_t n = plain_message_pack(s.p, message, s.gathered, s.slot, d, bounds());
        plain_ratios(s.gathered, n);
        log_array(s.gathered, s.gathered, n);
        for (std::uint32_t k = 0; k < n; ++k) message[s.slot[k]] = 0.5 * s.gathered[k] * -2.0;
    }

    /// The sorting of messages() without data-dependent branches, as
    /// plain_pack.
    static std::uint32_t plain_message_pack(const double* p, double* message, double* gathered, std::uint32_t* slot,
                                            std::uint32_t d, const message_bounds& b)
    {
        std::uint32_t n = 0;
        for (std::uint32_t e = 0; e < d; ++e) {
            const double x = p[e];
            const bool zero = b.zero_skip && x == 0.0;
            // to_clip: an unordered comparison counts as above.
            const bool above = R == nan_rule::to_clip ? !(x <= b.upper) : x > b.upper;
            const bool below = x < b.lower;
            message[e] = zero ? -0.0 : above ? b.high : b.low;  // overwritten when none applies
            gathered[n] = x;
            slot[n] = e;
            n += zero || above || below ? 0 : 1;
        }
        return n;
    }

    /// x[k] = (1 + x[k]) / (1 - x[k]) for k in 0..n-1.
    static void plain_ratios(double* x, std::size_t n)
    {
        for (std::size_t k = 0; k < n; ++k) x[k] = (1.0 + x[k]) / (1.0 - x[k]);
    }

private:
    /// The constants of the bounds tests and of the clipped messages.
    message_bounds bounds() const
    {
        return {1.0 - threshold_, threshold_ - 1.0, clip_ * -2.0, -clip_ * -2.0, zero_log_skip_};
    }

    double clip_;
    double threshold_;    ///< atanh_threshold(), computed once: the power function is pure
    double tanh_one_;     ///< |x| >= tanh_one_ gives tanh(x) == +-1 exactly; +inf when off
    bool zero_log_skip_;  ///< a zero product gives the message -0.0 without a logarithm
};
