// Decoder building blocks and the literal references' own: clipped atanh and
// its threshold, the hard decision and the parity integer rule (production
// and reference on one table each), the parity step and both forms of the
// parity test. The rest of the suite is in blocks_test/ (allocation, the tanh
// rule's array steps).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "common/math/vector_path.h"
#include "common/rule/update_rule.h"
#include "common/schedule/blocks.h"
#include "mex.h"
#include "standin.h"
#include "support/literal_blocks.h"
#include "support/values.h"

namespace {

// Negating this flips only the sign bit, which is how the tables get a second NaN pattern to show
// that a NaN's sign does not matter.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();
constexpr double denorm = std::numeric_limits<double>::denorm_min();
const double one_below = std::nextafter(1.0, 0.0);  // 1 - 2^-53
// Small enough that both 1 + x and 1 - x round to 1 (the second is a tie that goes to the even
// neighbour). The quotient inside the logarithm is then exactly 1 and the result exactly 0.
const double two_m54 = std::ldexp(1.0, -54);

using testdata::bits_of;

// ---------------------------------------------------------------- clipped_atanh

enum class expect { exact, near, is_nan };

// One row of the table. `name` becomes the test's suffix, so it must be unique and hold only
// letters, digits and underscores. `rule` picks the template instantiation, and `expected` is
// ignored when `kind` is is_nan.
struct atanh_case {
    const char* name;
    double x;
    double clip;
    nan_rule rule;
    expect kind;
    double expected;  // exact: same 64-bit pattern; near: within 1e-12 relative
};

// gtest prints a parameter through this operator; without it a failing case would be shown as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const atanh_case& c) { return os << c.name; }

class ClippedAtanh : public testing::TestWithParam<atanh_case> {};

TEST_P(ClippedAtanh, Value)
{
    const atanh_case& c = GetParam();
    // The NaN rule is a template argument, so the run-time field has to choose between two
    // separate instantiations.
    const double got = c.rule == nan_rule::to_clip ? clipped_atanh<nan_rule::to_clip>(c.x, c.clip)
                                                   : clipped_atanh<nan_rule::propagate>(c.x, c.clip);
    switch (c.kind) {
    case expect::exact:
        // Comparing bit patterns tells +0.0 from -0.0, which a comparison of doubles would treat
        // as equal.
        EXPECT_EQ(bits_of(got), bits_of(c.expected)) << "got " << got << " expected " << c.expected;
        break;
    case expect::near:
        // The allowance scales with the expected value: for 18.71 it is about 1.9e-11. It leaves
        // room for the last-bit differences between math libraries.
        EXPECT_NEAR(got, c.expected, 1e-12 * std::fabs(c.expected));
        // Near cases lie inside the bounds, so their result has to come from the formula. A
        // magnitude equal to the clip would mean the wrong branch was taken.
        EXPECT_NE(std::fabs(got), c.clip);
        break;
    case expect::is_nan:
        // NaN compares unequal even to itself, so only its class is tested; sign and payload are
        // left open.
        EXPECT_TRUE(std::isnan(got)) << got;
        break;
    }
}

// 0.5 * ln(3): the formula's own rounding, which may differ from a library atanh in the last bit.
constexpr double half_ln3 = 0.5493061443340549;
// 0.5 * ln((2 - 2^-53) / 2^-53) = 0.5 * ln(2^54 - 1), the largest unclipped result.
constexpr double largest_unclipped = 18.714973875118524;

// Three groups of rows: ordinary arguments, arguments at or beyond +-1 that must give the clip
// with their own sign, and the edges between them. Negative zero gives +0.0 because the quotient
// is 1 and ln(1) is +0.0, so the sign is lost. Under to_clip a NaN of either sign gives the
// positive clip; under propagate it stays NaN.
INSTANTIATE_TEST_SUITE_P(
    Table, ClippedAtanh,
    testing::Values(atanh_case{"half_to_clip", 0.5, 1000.0, nan_rule::to_clip, expect::exact, half_ln3},
                    atanh_case{"half_propagate", 0.5, 50.0, nan_rule::propagate, expect::exact, half_ln3},
                    atanh_case{"minus_half", -0.5, 1000.0, nan_rule::to_clip, expect::near, -half_ln3},
                    atanh_case{"point_nine", 0.9, 50.0, nan_rule::propagate, expect::near, 1.4722194895832204},
                    atanh_case{"one_to_clip", 1.0, 1000.0, nan_rule::to_clip, expect::exact, 1000.0},
                    atanh_case{"minus_one_to_clip", -1.0, 1000.0, nan_rule::to_clip, expect::exact, -1000.0},
                    atanh_case{"one_propagate", 1.0, 50.0, nan_rule::propagate, expect::exact, 50.0},
                    atanh_case{"minus_one_propagate", -1.0, 50.0, nan_rule::propagate, expect::exact, -50.0},
                    atanh_case{"above_one", 1.5, 1000.0, nan_rule::to_clip, expect::exact, 1000.0},
                    atanh_case{"below_minus_one", -1.5, 50.0, nan_rule::propagate, expect::exact, -50.0},
                    atanh_case{"plus_inf", inf_value, 50.0, nan_rule::propagate, expect::exact, 50.0},
                    atanh_case{"minus_inf", -inf_value, 1000.0, nan_rule::to_clip, expect::exact, -1000.0},
                    atanh_case{"zero", 0.0, 1000.0, nan_rule::to_clip, expect::exact, 0.0},
                    atanh_case{"negative_zero_gives_positive", -0.0, 1000.0, nan_rule::to_clip, expect::exact, 0.0},
                    atanh_case{"negative_zero_propagate", -0.0, 50.0, nan_rule::propagate, expect::exact, 0.0},
                    atanh_case{"just_below_one", one_below, 1000.0, nan_rule::to_clip, expect::near, largest_unclipped},
                    atanh_case{"just_above_minus_one", -one_below, 50.0, nan_rule::propagate, expect::near,
                               -largest_unclipped},
                    atanh_case{"tiny_rounds_to_zero", two_m54, 1000.0, nan_rule::to_clip, expect::exact, 0.0},
                    atanh_case{"minus_tiny_rounds_to_zero", -two_m54, 1000.0, nan_rule::to_clip, expect::exact, 0.0},
                    atanh_case{"denorm", denorm, 50.0, nan_rule::propagate, expect::exact, 0.0},
                    atanh_case{"minus_denorm", -denorm, 1000.0, nan_rule::to_clip, expect::exact, 0.0},
                    atanh_case{"nan_to_clip", nan_value, 1000.0, nan_rule::to_clip, expect::exact, 1000.0},
                    atanh_case{"negative_nan_to_clip", -nan_value, 1000.0, nan_rule::to_clip, expect::exact, 1000.0},
                    atanh_case{"nan_propagate", nan_value, 50.0, nan_rule::propagate, expect::is_nan, 0.0}),
    [](const testing::TestParamInfo<atanh_case>& info) { return std::string(info.param.name); });

TEST(ClippedAtanhThreshold, IsTenToTheMinusSixteenFromPow)
{
    // The comparison is with pow itself and not with the literal 1e-16, since a library's pow may
    // differ from the literal in the last bit.
    EXPECT_EQ(bits_of(atanh_threshold()), bits_of(std::pow(10.0, -16.0)));
    // The bounds the comparisons use round to the doubles next to +-1.
    EXPECT_EQ(bits_of(1.0 - atanh_threshold()), bits_of(one_below));
    // Doubles just below 1 are 2^-53, about 1.11e-16, apart. Subtracting 1e-16 therefore lands
    // nearer to 1 - 2^-53 than to 1, and the lower bound mirrors this.
    EXPECT_EQ(bits_of(atanh_threshold() - 1.0), bits_of(-one_below));
}

TEST(ClippedAtanhThreshold, BoundsAreStrict)
{
    const double a = atanh_threshold();
    // Both clips run through both rules, so the strictness of a bound is shown not to depend on
    // either choice.
    for (double clip : {1000.0, 50.0}) {
        // Exactly on a bound takes the formula, not the clip.
        EXPECT_NEAR(clipped_atanh<nan_rule::to_clip>(1.0 - a, clip), largest_unclipped, 1e-12);
        EXPECT_NEAR(clipped_atanh<nan_rule::propagate>(a - 1.0, clip), -largest_unclipped, 1e-12);
        // The explicit-threshold overload agrees with the one that computes it.
        EXPECT_EQ(bits_of(clipped_atanh<nan_rule::to_clip>(0.25, clip, a)),
                  bits_of(clipped_atanh<nan_rule::to_clip>(0.25, clip)));
    }
}

// ---------------------------------------------------------------- hard_decision

struct decision_case {
    // One row of the table, with `name` used as the test's suffix. The expected value is a double
    // because the decision itself is returned as 1.0 or 0.0.
    const char* name;
    double total;
    double expected;  // 1.0 or +0.0, compared by bit pattern
};

std::ostream& operator<<(std::ostream& os, const decision_case& c) { return os << c.name; }

class HardDecision : public testing::TestWithParam<decision_case> {};

TEST_P(HardDecision, Bit)
{
    // Production and reference are each held against the table and not against each other, so a
    // mistake shared by both would still fail.
    EXPECT_EQ(bits_of(hard_decision(GetParam().total)), bits_of(GetParam().expected));
    EXPECT_EQ(bits_of(literal_hard_decision(GetParam().total)), bits_of(GetParam().expected)) << "reference";
}

// The rows follow the comparison total >= 0. Negative zero equals zero and so decides 1, the
// smallest negative denormal already decides 0, and a NaN of either sign fails the comparison and
// decides 0.
INSTANTIATE_TEST_SUITE_P(
    Table, HardDecision,
    testing::Values(decision_case{"positive_zero", 0.0, 1.0}, decision_case{"negative_zero", -0.0, 1.0},
                    decision_case{"nan", nan_value, 0.0}, decision_case{"negative_nan", -nan_value, 0.0},
                    decision_case{"minus_denorm", -denorm, 0.0}, decision_case{"plus_denorm", denorm, 1.0},
                    decision_case{"plus_inf", inf_value, 1.0}, decision_case{"minus_inf", -inf_value, 0.0},
                    decision_case{"one", 1.0, 1.0}, decision_case{"minus_huge", -1e300, 0.0}),
    [](const testing::TestParamInfo<decision_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- parity_integer / parity_step

struct integer_case {
    // One row of the table: a matrix cell times bit value as a double, and the signed 32-bit term
    // it adds to a parity sum.
    const char* name;
    double x;
    std::int32_t expected;
};

std::ostream& operator<<(std::ostream& os, const integer_case& c) { return os << c.name; }

class ParityInteger : public testing::TestWithParam<integer_case> {};

TEST_P(ParityInteger, LowBitsOfTruncation)
{
    EXPECT_EQ(parity_integer(GetParam().x), GetParam().expected);
    EXPECT_EQ(literal_parity_term(GetParam().x), GetParam().expected) << "reference";
}

// The rows follow one rule: truncate toward zero to a 64-bit integer, then keep the low 32 bits as
// a signed number. So 1.9 gives 1, 2^31 wraps to INT32_MIN, and -(2^32 + 1) gives -1. Values
// outside the 64-bit range, NaN and the infinities give 0, so such cells count as no edge.
INSTANTIATE_TEST_SUITE_P(
    Table, ParityInteger,
    testing::Values(
        integer_case{"half", 0.5, 0}, integer_case{"minus_half", -0.5, 0}, integer_case{"one_point_nine", 1.9, 1},
        integer_case{"minus_one_point_nine", -1.9, -1}, integer_case{"three", 3.0, 3},
        integer_case{"minus_three", -3.0, -3}, integer_case{"zero", 0.0, 0}, integer_case{"negative_zero", -0.0, 0},
        integer_case{"int32_max", 2147483647.0, INT32_MAX}, integer_case{"two_pow_31_wraps", 2147483648.0, INT32_MIN},
        integer_case{"minus_two_pow_31", -2147483648.0, INT32_MIN}, integer_case{"two_pow_32", 4294967296.0, 0},
        integer_case{"two_pow_32_plus_1", 4294967297.0, 1}, integer_case{"minus_two_pow_32_minus_1", -4294967297.0, -1},
        integer_case{"ten_pow_10", 1e10, 1410065408},  // 10^10 - 2 * 2^32
        integer_case{"two_pow_40", 1099511627776.0, 0}, integer_case{"two_pow_52_plus_3", 4503599627370499.0, 3},
        // 2^63 - 1024, the largest double below 2^63: low 32 bits 2^32 - 1024.
        integer_case{"largest_below_two_pow_63", 9223372036854774784.0, -1024},
        integer_case{"two_pow_63", 9223372036854775808.0, 0},
        integer_case{"minus_two_pow_63", -9223372036854775808.0, 0}, integer_case{"nan", nan_value, 0},
        integer_case{"plus_inf", inf_value, 0}, integer_case{"minus_inf", -inf_value, 0},
        integer_case{"huge", 1e300, 0}, integer_case{"minus_huge", -1e300, 0}),
    [](const testing::TestParamInfo<integer_case>& info) { return std::string(info.param.name); });

// One row of the table: the parity so far, the term to add, and the parity afterwards, which is
// -1, 0 or 1.
struct step_case {
    const char* name;
    std::int32_t parity;
    std::int32_t term;
    std::int32_t expected;
};

std::ostream& operator<<(std::ostream& os, const step_case& c) { return os << c.name; }

class ParityStep : public testing::TestWithParam<step_case> {};

TEST_P(ParityStep, WrappingRemainder)
{
    // The step adds with 32-bit wraparound and takes the remainder by 2, which in C++ keeps the
    // sign of the sum.
    EXPECT_EQ(parity_step(GetParam().parity, GetParam().term), GetParam().expected);
}

// The sign matters: 0 + -3 = -3 leaves -1, while 1 + -3 = -2 leaves 0. The rows that wrap would be
// signed overflow, undefined in C++, if the sum were formed with a plain int addition.
INSTANTIATE_TEST_SUITE_P(
    Table, ParityStep,
    testing::Values(step_case{"zero_one", 0, 1, 1}, step_case{"one_one", 1, 1, 0}, step_case{"zero_zero", 0, 0, 0},
                    step_case{"one_zero", 1, 0, 1}, step_case{"minus_one_zero", -1, 0, -1},
                    step_case{"zero_minus_one", 0, -1, -1}, step_case{"minus_one_one", -1, 1, 0},
                    step_case{"minus_one_minus_one", -1, -1, 0}, step_case{"one_minus_three", 1, -3, 0},
                    step_case{"zero_minus_three", 0, -3, -1}, step_case{"one_three", 1, 3, 0},
                    step_case{"zero_max", 0, INT32_MAX, 1},
                    // INT32_MAX + 1 wraps to INT32_MIN, which is even.
                    step_case{"one_max_wraps", 1, INT32_MAX, 0},
                    // 1 + INT32_MIN = -2147483647, odd and negative.
                    step_case{"one_min", 1, INT32_MIN, -1},
                    // -1 + INT32_MIN wraps to INT32_MAX.
                    step_case{"minus_one_min_wraps", -1, INT32_MIN, 1}, step_case{"zero_min", 0, INT32_MIN, 0}),
    [](const testing::TestParamInfo<step_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- dense parity_satisfied

struct parity_case {
    // One small matrix with a bit vector and the verdict expected for it. `h_rows` must hold
    // n_checks * n_bits values, since the test slices it by position.
    const char* name;
    int n_checks;
    int n_bits;
    std::vector<double> h_rows;  // row-major, for reading
    std::vector<double> bits;
    bool satisfied;
    int last_tested;  // row whose products the scratch holds afterwards; -1: scratch untouched
};

std::ostream& operator<<(std::ostream& os, const parity_case& c) { return os << c.name; }

class DenseParity : public testing::TestWithParam<parity_case> {};

// The expected rows fit this rule: each check's parity starts at 0 and, once its cells are added,
// joins a sum that runs over the checks. Testing stops as soon as that sum is positive, and the
// word is satisfied only if the sum ends at 0. A negative parity does not stop the loop, so a
// later positive one can cancel it.
TEST_P(DenseParity, RunningSumRule)
{
    const parity_case& c = GetParam();
    // Sized once, before pointers into the rows are taken. Growing it later could leave the
    // entries of `table` dangling.
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(c.n_checks));
    std::vector<double*> table;
    for (int i = 0; i < c.n_checks; ++i) {
        // Each row gets its own block, matching the row-pointer layout the function takes, so an
        // access past the end of a row does not silently read the next one.
        rows[static_cast<std::size_t>(i)].assign(c.h_rows.begin() + i * c.n_bits,
                                                 c.h_rows.begin() + (i + 1) * c.n_bits);
        table.push_back(rows[static_cast<std::size_t>(i)].data());
    }
    // No product in the table equals this value, so finding it afterwards proves that the scratch
    // was not written.
    constexpr double sentinel = -12345.5;
    std::vector<double> scratch(static_cast<std::size_t>(c.n_bits), sentinel);
    EXPECT_EQ(literal_parity_satisfied(table.data(), c.bits.data(), c.n_checks, c.n_bits, scratch.data()), c.satisfied);
    for (int j = 0; j < c.n_bits; ++j) {
        const auto at = static_cast<std::size_t>(j);
        // Each tested check overwrites the scratch with its cell-times-bit products. What remains
        // therefore names the last check visited, which shows an early stop that the verdict alone
        // would not.
        const double want =
            c.last_tested < 0 ? sentinel : rows[static_cast<std::size_t>(c.last_tested)][at] * c.bits[at];
        EXPECT_EQ(bits_of(scratch[static_cast<std::size_t>(j)]), bits_of(want)) << "scratch[" << j << "]";
    }
}

// Its term is INT32_MIN, which is even but negative. After an edge, 1 + INT32_MIN is odd and
// negative, so the parity turns from 1 to -1.
constexpr double p31 = 2147483648.0;
// A multiple of 2^32, so its low 32 bits are zero and the cell has no effect on parity.
constexpr double p40 = 1099511627776.0;

// Traces of the running sum: {-1, 1} as two checks gives -1, then 0, and is satisfied. {1, -1}
// stops at the first check with 1. {-1, -1} reaches -2 and fails only after both checks. Terms are
// truncated one by one before they are added, so 0.5 and 0.5 count 0 and not 1. An infinity times
// a zero bit is NaN, which also counts 0.
INSTANTIATE_TEST_SUITE_P(
    Table, DenseParity,
    testing::Values(parity_case{"no_checks", 0, 3, {}, {1, 1, 1}, true, -1},
                    parity_case{"no_bits", 2, 0, {}, {}, true, -1}, parity_case{"nothing", 0, 0, {}, {}, true, -1},
                    parity_case{"all_zero_h", 2, 3, {0, 0, 0, 0, 0, 0}, {1, 1, 1}, true, 1},
                    parity_case{"even_rows", 2, 3, {1, 1, 0, 0, 1, 1}, {1, 1, 1}, true, 1},
                    parity_case{"bit_zero_masks", 1, 3, {1, 1, 1}, {1, 0, 1}, true, 0},
                    // Check 0 is odd: check 1 (odd as well) is never visited; scratch keeps row 0.
                    parity_case{"stops_at_check_0", 2, 3, {1, 0, 0, 3, 5, 7}, {1, 1, 1}, false, 0},
                    parity_case{"odd_check_1", 3, 3, {1, 1, 0, 1, 0, 0, 1, 2, 0}, {1, 1, 1}, false, 1},
                    parity_case{"two_never_changes", 1, 3, {1, 2, 1}, {1, 1, 1}, true, 0},
                    parity_case{"three_acts_as_edge", 1, 2, {1, 3}, {1, 1}, true, 0},
                    parity_case{"three_alone_odd", 1, 1, {3}, {1}, false, 0},
                    parity_case{"half_counts_zero", 1, 2, {0.5, 0.5}, {1, 1}, true, 0},
                    parity_case{"half_beside_edge", 1, 2, {1, 0.5}, {1, 1}, false, 0},
                    parity_case{"minus_one_then_one_cancel", 2, 1, {-1, 1}, {1}, true, 1},
                    parity_case{"one_then_minus_one_stops", 2, 1, {1, -1}, {1}, false, 0},
                    parity_case{"minus_one_alone", 1, 1, {-1}, {1}, false, 0},
                    parity_case{"two_minus_ones", 2, 1, {-1, -1}, {1}, false, 1},
                    parity_case{"minus_one_one_one", 3, 1, {-1, 1, 1}, {1}, false, 2},
                    parity_case{"minus_three_then_three", 2, 1, {-3, 3}, {1}, true, 1},
                    parity_case{"minus_one_plus_one_in_row", 1, 2, {-1, 1}, {1, 1}, true, 0},
                    parity_case{"nan_and_inf_count_zero", 1, 3, {nan_value, inf_value, -inf_value}, {1, 1, 1}, true, 0},
                    parity_case{"nan_beside_edge", 1, 2, {1, nan_value}, {1, 1}, false, 0},
                    parity_case{"inf_times_zero_bit", 1, 3, {inf_value, 1, 1}, {0, 1, 1}, true, 0},
                    parity_case{"ten_pow_10_even", 1, 1, {1e10}, {1}, true, 0},
                    parity_case{"ten_pow_10_plus_1_odd", 1, 1, {1e10 + 1}, {1}, false, 0},
                    parity_case{"two_pow_31_alone", 1, 1, {p31}, {1}, true, 0},
                    parity_case{"two_pow_31_after_edge", 1, 2, {1, p31}, {1, 1}, false, 0},
                    parity_case{"two_pow_31_between_edges", 1, 3, {1, p31, 1}, {1, 1, 1}, true, 0},
                    parity_case{"two_pow_40_zero", 1, 2, {1, p40}, {1, 1}, false, 0},
                    parity_case{"two_pow_32_plus_1_odd", 1, 1, {4294967297.0}, {1}, false, 0},
                    parity_case{"negative_zero_cells", 1, 3, {-0.0, 1, 1}, {1, 1, 1}, true, 0},
                    parity_case{"odd_values_masked_by_zero_bits", 1, 3, {3, 3, 1}, {0, 1, 1}, true, 0}),
    [](const testing::TestParamInfo<parity_case>& info) { return std::string(info.param.name); });

// The compressed test keeps, per row, the cells whose term can be nonzero;
// with bits of 0.0 / 1.0 it must agree with the dense one on any matrix.
TEST(CompressedParity, AgreesWithDenseOnRandomMatrices)
{
    // A fixed seed repeats the same trials with the same standard library, so a reported trial
    // number can be run again.
    std::mt19937_64 rng(20240611);  // seed
    // Values that are neither 0 nor 1. Some have a zero term (0.5, 2^40, NaN, the infinities,
    // 1e300) and must be left out of the compressed rows. The last, -2^31 - 1, is negative but
    // wraps to the positive term INT32_MAX.
    const std::vector<double> odd = {2.0,  3.0, 0.5, -1.0, -3.0,         nan_value, inf_value,    -inf_value,
                                     1e10, p31, p40, -0.0, 4294967297.0, 1e300,     -2147483649.0};
    int trials = 0, satisfied = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        // Zero is a possible size for either dimension, so empty matrices and empty rows are among
        // the trials.
        const int M = std::uniform_int_distribution<int>(0, 8)(rng);
        const int N = std::uniform_int_distribution<int>(0, 12)(rng);
        // Even trials hold only 0.0 and 1.0, the case in which the compressed test can run without
        // an array of terms.
        const bool zero_one = trial % 2 == 0;
        std::vector<std::vector<double>> rows(static_cast<std::size_t>(M),
                                              std::vector<double>(static_cast<std::size_t>(N)));
        std::vector<double*> table;
        // Cells of row i lie at positions row_start[i] up to but not including row_start[i + 1],
        // so the array starts with 0 and ends up with M + 1 entries.
        std::vector<std::uint32_t> row_start{0}, cell_bit;
        std::vector<std::int32_t> cell_term;
        for (auto& row : rows) {
            for (int j = 0; j < N; ++j) {
                const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
                double v = u < 0.6 ? 0.0 : 1.0;
                // On odd trials a cell is 0.0 with a chance of 60 percent, 1.0 with 25 percent,
                // and otherwise drawn from the list above.
                if (!zero_one && u > 0.85) v = odd[std::uniform_int_distribution<std::size_t>(0, odd.size() - 1)(rng)];
                row[static_cast<std::size_t>(j)] = v;
                // Dropping these cells is sound because adding 0 leaves a parity of -1, 0 or 1
                // unchanged. The kept term can be computed ahead of the bits: a bit of 1.0 leaves
                // the value as it is, and a bit of 0.0 makes the product a zero or NaN, whose term
                // is 0.
                if (parity_integer(v) != 0) {
                    cell_bit.push_back(static_cast<std::uint32_t>(j));
                    cell_term.push_back(parity_integer(v));
                }
            }
            // Written for empty rows too; such a row repeats the previous offset and so spans no
            // cells.
            row_start.push_back(static_cast<std::uint32_t>(cell_bit.size()));
            table.push_back(row.data());
        }
        std::vector<double> bits(static_cast<std::size_t>(N));
        // Only 0.0 and 1.0 are drawn, because the stored terms stand for cell times bit only with
        // these two values.
        for (double& b : bits) b = std::bernoulli_distribution(0.5)(rng) ? 1.0 : 0.0;
        std::vector<double> scratch(static_cast<std::size_t>(N));
        const bool dense = literal_parity_satisfied(table.data(), bits.data(), M, N, scratch.data());
        // A null term array selects the form in which every stored cell counts 1. That holds here
        // because a cell kept from a 0/1 matrix has the value 1.0.
        const bool compressed =
            parity_satisfied(row_start.data(), cell_bit.data(), zero_one ? nullptr : cell_term.data(), bits.data(), M);
        // ASSERT ends the test at the first disagreement, so one fault does not flood the output
        // with thousands of trials.
        ASSERT_EQ(compressed, dense) << "trial " << trial << " M=" << M << " N=" << N;
        ++trials;
        satisfied += dense ? 1 : 0;
    }
    // Both outcomes must have been exercised for the agreement to mean something.
    EXPECT_GT(satisfied, trials / 10);
    // With 4000 trials the satisfied count must lie strictly between 400 and 3600. A change to the
    // matrix sizes or the cell probabilities can push it out of this range.
    EXPECT_LT(satisfied, trials - trials / 10);
}

}  // namespace
