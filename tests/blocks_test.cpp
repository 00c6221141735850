// Decoder building blocks and the literal references' own: clipped atanh and
// its threshold, the hard decision and the parity integer rule (production
// and reference on one table each), the parity step, both forms of the
// parity test, the host-allocated vectors and row-pointer matrices, and the
// tanh rule's array steps against the plain formulas they replace.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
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

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();
constexpr double denorm = std::numeric_limits<double>::denorm_min();
const double one_below = std::nextafter(1.0, 0.0);  // 1 - 2^-53
const double two_m54 = std::ldexp(1.0, -54);

using testdata::bits_of;

// ---------------------------------------------------------------- clipped_atanh

enum class expect { exact, near, is_nan };

struct atanh_case {
    const char* name;
    double x;
    double clip;
    nan_rule rule;
    expect kind;
    double expected;  // exact: same 64-bit pattern; near: within 1e-12 relative
};

std::ostream& operator<<(std::ostream& os, const atanh_case& c) { return os << c.name; }

class ClippedAtanh : public testing::TestWithParam<atanh_case> {};

TEST_P(ClippedAtanh, Value)
{
    const atanh_case& c = GetParam();
    const double got = c.rule == nan_rule::to_clip ? clipped_atanh<nan_rule::to_clip>(c.x, c.clip)
                                                   : clipped_atanh<nan_rule::propagate>(c.x, c.clip);
    switch (c.kind) {
    case expect::exact:
        EXPECT_EQ(bits_of(got), bits_of(c.expected)) << "got " << got << " expected " << c.expected;
        break;
    case expect::near:
        EXPECT_NEAR(got, c.expected, 1e-12 * std::fabs(c.expected));
        EXPECT_NE(std::fabs(got), c.clip);
        break;
    case expect::is_nan:
        EXPECT_TRUE(std::isnan(got)) << got;
        break;
    }
}

// 0.5 * ln(3): the formula's own rounding, which may differ from a library atanh in the last bit.
constexpr double half_ln3 = 0.5493061443340549;
// 0.5 * ln((2 - 2^-53) / 2^-53) = 0.5 * ln(2^54 - 1), the largest unclipped result.
constexpr double largest_unclipped = 18.714973875118524;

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
    EXPECT_EQ(bits_of(atanh_threshold()), bits_of(std::pow(10.0, -16.0)));
    // The bounds the comparisons use round to the doubles next to +-1.
    EXPECT_EQ(bits_of(1.0 - atanh_threshold()), bits_of(one_below));
    EXPECT_EQ(bits_of(atanh_threshold() - 1.0), bits_of(-one_below));
}

TEST(ClippedAtanhThreshold, BoundsAreStrict)
{
    const double a = atanh_threshold();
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
    const char* name;
    double total;
    double expected;  // 1.0 or +0.0, compared by bit pattern
};

std::ostream& operator<<(std::ostream& os, const decision_case& c) { return os << c.name; }

class HardDecision : public testing::TestWithParam<decision_case> {};

TEST_P(HardDecision, Bit)
{
    EXPECT_EQ(bits_of(hard_decision(GetParam().total)), bits_of(GetParam().expected));
    EXPECT_EQ(bits_of(literal_hard_decision(GetParam().total)), bits_of(GetParam().expected)) << "reference";
}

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
    EXPECT_EQ(parity_step(GetParam().parity, GetParam().term), GetParam().expected);
}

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

TEST_P(DenseParity, RunningSumRule)
{
    const parity_case& c = GetParam();
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(c.n_checks));
    std::vector<double*> table;
    for (int i = 0; i < c.n_checks; ++i) {
        rows[static_cast<std::size_t>(i)].assign(c.h_rows.begin() + i * c.n_bits,
                                                 c.h_rows.begin() + (i + 1) * c.n_bits);
        table.push_back(rows[static_cast<std::size_t>(i)].data());
    }
    constexpr double sentinel = -12345.5;
    std::vector<double> scratch(static_cast<std::size_t>(c.n_bits), sentinel);
    EXPECT_EQ(literal_parity_satisfied(table.data(), c.bits.data(), c.n_checks, c.n_bits, scratch.data()), c.satisfied);
    for (int j = 0; j < c.n_bits; ++j) {
        const auto at = static_cast<std::size_t>(j);
        const double want =
            c.last_tested < 0 ? sentinel : rows[static_cast<std::size_t>(c.last_tested)][at] * c.bits[at];
        EXPECT_EQ(bits_of(scratch[static_cast<std::size_t>(j)]), bits_of(want)) << "scratch[" << j << "]";
    }
}

constexpr double p31 = 2147483648.0;
constexpr double p40 = 1099511627776.0;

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
    std::mt19937_64 rng(20240611);  // seed
    const std::vector<double> odd = {2.0,  3.0, 0.5, -1.0, -3.0,         nan_value, inf_value,    -inf_value,
                                     1e10, p31, p40, -0.0, 4294967297.0, 1e300,     -2147483649.0};
    int trials = 0, satisfied = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const int M = std::uniform_int_distribution<int>(0, 8)(rng);
        const int N = std::uniform_int_distribution<int>(0, 12)(rng);
        const bool zero_one = trial % 2 == 0;
        std::vector<std::vector<double>> rows(static_cast<std::size_t>(M),
                                              std::vector<double>(static_cast<std::size_t>(N)));
        std::vector<double*> table;
        std::vector<std::uint32_t> row_start{0}, cell_bit;
        std::vector<std::int32_t> cell_term;
        for (auto& row : rows) {
            for (int j = 0; j < N; ++j) {
                const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
                double v = u < 0.6 ? 0.0 : 1.0;
                if (!zero_one && u > 0.85) v = odd[std::uniform_int_distribution<std::size_t>(0, odd.size() - 1)(rng)];
                row[static_cast<std::size_t>(j)] = v;
                if (parity_integer(v) != 0) {
                    cell_bit.push_back(static_cast<std::uint32_t>(j));
                    cell_term.push_back(parity_integer(v));
                }
            }
            row_start.push_back(static_cast<std::uint32_t>(cell_bit.size()));
            table.push_back(row.data());
        }
        std::vector<double> bits(static_cast<std::size_t>(N));
        for (double& b : bits) b = std::bernoulli_distribution(0.5)(rng) ? 1.0 : 0.0;
        std::vector<double> scratch(static_cast<std::size_t>(N));
        const bool dense = literal_parity_satisfied(table.data(), bits.data(), M, N, scratch.data());
        const bool compressed =
            parity_satisfied(row_start.data(), cell_bit.data(), zero_one ? nullptr : cell_term.data(), bits.data(), M);
        ASSERT_EQ(compressed, dense) << "trial " << trial << " M=" << M << " N=" << N;
        ++trials;
        satisfied += dense ? 1 : 0;
    }
    // Both outcomes must have been exercised for the agreement to mean something.
    EXPECT_GT(satisfied, trials / 10);
    EXPECT_LT(satisfied, trials - trials / 10);
}

// ---------------------------------------------------------------- allocation

struct alloc_case {
    const char* name;
    fill kind;
    int n_rows;  // the matrix spans rows 0..n_rows-1 and columns 0..n_cols-1
    int n_cols;
    std::size_t blocks;  // host blocks the call asks for
    std::size_t bytes;   // bytes requested in total
};

std::ostream& operator<<(std::ostream& os, const alloc_case& c) { return os << c.name; }

class AllocMatrix : public testing::TestWithParam<alloc_case> {};

// Leaves freed blocks full of 0xFF behind, so that a zero fill is not the
// allocator's accident.
void dirty_heap(std::size_t bytes, int count)
{
    standin::call_scope scope;
    for (int n = 0; n < count; ++n) std::memset(mxMalloc(bytes), 0xFF, bytes);
}

TEST_P(AllocMatrix, ShapeBlocksAndFill)
{
    const alloc_case& c = GetParam();
    dirty_heap(static_cast<std::size_t>(c.n_cols) * sizeof(double), c.n_rows + 1);
    standin::call_scope scope;
    double** m = c.kind == fill::zero ? alloc_matrix<fill::zero>(0, c.n_rows - 1, 0, c.n_cols - 1)
                                      : alloc_matrix<fill::none>(0, c.n_rows - 1, 0, c.n_cols - 1);
    EXPECT_EQ(scope.blocks(), c.blocks);
    EXPECT_EQ(scope.bytes(), c.bytes);
    ASSERT_NE(m, nullptr);
    // Every cell of a zero-filled matrix is +0.0; rows are separate blocks, so
    // writing each cell and reading it back finds no overlap (and ASan sees
    // any access beyond a row).
    for (int i = 0; i < c.n_rows; ++i)
        for (int j = 0; j < c.n_cols; ++j) {
            if (c.kind == fill::zero) {
                EXPECT_EQ(bits_of(m[i][j]), 0u) << i << "," << j;
            }
            m[i][j] = i * 1000.0 + j;
        }
    for (int i = 0; i < c.n_rows; ++i)
        for (int j = 0; j < c.n_cols; ++j) EXPECT_EQ(m[i][j], i * 1000.0 + j);
}

constexpr std::size_t ptr = sizeof(double*);

INSTANTIATE_TEST_SUITE_P(Table, AllocMatrix,
                         testing::Values(
                             // alloc_matrix(0, -1, 0, N - 1): only the table, of no rows.
                             alloc_case{"no_rows_zero", fill::zero, 0, 5, 1, 0},
                             alloc_case{"no_rows_none", fill::none, 0, 5, 1, 0},
                             // alloc_matrix(0, M - 1, 0, -1): the table and M empty rows.
                             alloc_case{"empty_rows_zero", fill::zero, 3, 0, 4, 3 * ptr},
                             alloc_case{"empty_rows_none", fill::none, 3, 0, 4, 3 * ptr},
                             alloc_case{"one_cell_zero", fill::zero, 1, 1, 2, ptr + 8},
                             alloc_case{"four_by_six_zero", fill::zero, 4, 6, 5, 4 * ptr + 4 * 6 * 8},
                             alloc_case{"four_by_six_none", fill::none, 4, 6, 5, 4 * ptr + 4 * 6 * 8}),
                         [](const testing::TestParamInfo<alloc_case>& info) { return std::string(info.param.name); });

TEST(AllocVector, OneZeroFilledBlock)
{
    for (int n : {0, 1, 7, 100}) {
        SCOPED_TRACE(n);
        dirty_heap(static_cast<std::size_t>(n) * sizeof(double), 2);
        standin::call_scope scope;
        double* v = alloc_vector(0, n - 1);
        EXPECT_EQ(scope.blocks(), 1u);
        EXPECT_EQ(scope.bytes(), static_cast<std::size_t>(n) * sizeof(double));
        for (int j = 0; j < n; ++j) EXPECT_EQ(bits_of(v[j]), 0u) << j;
    }
}

// ---------------------------------------------------------------- tanh rule

/// Arguments of both steps of the rule: the values a check can meet, the
/// edges of every shortcut and clip, and random ones in between.
std::vector<double> rule_arguments(std::uint64_t seed)
{
    const double a = atanh_threshold();
    std::vector<double> v = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             nan_value,
                             -nan_value,
                             inf_value,
                             -inf_value,
                             denorm,
                             -denorm,
                             1.0 - a,
                             a - 1.0,
                             one_below,
                             -one_below,
                             std::nextafter(1.0 - a, 2.0),
                             std::nextafter(a - 1.0, -2.0),
                             0.5,
                             -0.25,
                             1e-300,
                             19.0,
                             -19.0,
                             std::ldexp(1.0, -60)};
    const double bound = tanh_saturation_bound();
    if (std::isfinite(bound))
        for (const double x : {bound, std::nextafter(bound, 0.0), std::nextafter(bound, 40.0)}) {
            v.push_back(x);
            v.push_back(-x);
        }
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), wide(-40.0, 40.0);
    for (int k = 0; k < 200; ++k) v.push_back(k % 2 ? unit(rng) : wide(rng));
    for (int k = 0; k < 40; ++k) v.push_back(std::bit_cast<double>(rng()));
    return v;
}

/// Runs one rule step over the values in slices of 1..9 (a check's cells),
/// so that the packing of the array calls meets every mix of shortcut and
/// array values; returns the outputs in order.
template <class Step>
std::vector<double> in_checks(const std::vector<double>& in, Step&& step)
{
    std::vector<double> t(16), p(16), gathered(16), out(in.size());
    std::vector<std::uint32_t> slot(16);
    rule_scratch s{t.data(), p.data(), gathered.data(), slot.data()};
    for (std::size_t first = 0, d = 1; first < in.size(); first += d, d = d % 9 + 1) {
        const auto n = static_cast<std::uint32_t>(std::min(d, in.size() - first));
        step(s, in.data() + first, n, out.data() + first);
    }
    return out;
}

template <nan_rule R>
void expect_rule_matches_formulas(double clip)
{
    const std::vector<double> args = rule_arguments(clip == 50.0 ? 1 : 2);
    for (const bool shortcuts : {true, false}) {
        SCOPED_TRACE(shortcuts ? "shortcuts" : "no shortcuts");
        const tanh_rule<R> rule(clip, shortcuts);
        const std::vector<double> tanh_out =
            in_checks(args, [&](rule_scratch& s, const double* x, std::uint32_t n, double* out) {
                std::copy(x, x + n, s.t);
                rule.tanh_values(s, n);
                std::copy(s.t, s.t + n, out);
            });
        const std::vector<double> messages =
            in_checks(args, [&](rule_scratch& s, const double* x, std::uint32_t n, double* out) {
                std::copy(x, x + n, s.p);
                rule.messages(s, n, out);
            });
        for (std::size_t k = 0; k < args.size(); ++k) {
            EXPECT_EQ(bits_of(tanh_out[k]), bits_of(std::tanh(args[k]))) << "tanh of " << args[k];
            EXPECT_EQ(bits_of(messages[k]), bits_of(clipped_atanh<R>(args[k], clip) * -2.0))
                << "message of " << args[k];
        }
    }
}

TEST(TanhRule, ArrayStepsEqualThePlainFormulas)
{
    expect_rule_matches_formulas<nan_rule::to_clip>(1000.0);
    expect_rule_matches_formulas<nan_rule::propagate>(50.0);
}

TEST(TanhRule, SaturationBoundIsExact)
{
    const double bound = tanh_saturation_bound();
    ASSERT_TRUE(std::isfinite(bound)) << "this libm does not round tanh to 1 by 24";
    EXPECT_EQ(std::tanh(bound), 1.0);
    EXPECT_EQ(std::tanh(-bound), -1.0);
    // Within 1e-6 of the smallest saturating double, so nearly every
    // saturating argument takes the shortcut.
    EXPECT_LT(std::tanh(bound - 1e-6), 1.0);
}

/// The new messages of checks of degrees 1..9 and 32 (one block), four
/// words side by side, from the scalar loops and from the vector form.
/// Cell values come from rule_arguments (every shortcut and bound edge,
/// NaN, +-0, +-Inf, random bits) or, per check, from a kind that sends
/// every lane of the check one way: all unsaturated (tanh values of either
/// size, many close to +-1, so that products of many cells stay large
/// enough for a product's last bit to reach its message), all saturated, or
/// equal message and total (a zero product). With `unsaturated` every check
/// is of the first kind, so the tanh call takes the whole block.
template <nan_rule R>
void expect_vector_block_matches_scalar(double clip, std::uint64_t seed, bool unsaturated)
{
    const std::vector<double> args = rule_arguments(seed);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> small(-3.0, 3.0), strong(6.0, 30.0);
    std::vector<std::uint32_t> check_start = {0};
    for (std::uint32_t i = 0; i < 40; ++i) check_start.push_back(check_start.back() + (i == 20 ? 32 : i % 9 + 1));
    const std::uint32_t n = check_start.back();
    const std::uint32_t n_bits = 23;
    std::vector<std::uint32_t> value_bit(n);
    for (std::uint32_t e = 0; e < n; ++e) value_bit[e] = static_cast<std::uint32_t>(rng() % (n_bits + 1));
    tanner_graph g;
    g.n_checks = static_cast<int>(check_start.size() - 1);
    g.n_bits = static_cast<int>(n_bits);
    g.n_cells = n;
    g.check_start = check_start.data();
    g.cell_value_bit = value_bit.data();
    std::vector<double> q(4 * (n_bits + 1)), r(4 * n);
    for (double& x : q) x = unsaturated ? small(rng) : args[rng() % args.size()];
    for (std::size_t l = 0; l < 4; ++l) q[4 * n_bits + l] = 0.0;  // the unnamed-cell total
    for (std::uint32_t i = 0; i + 1 < check_start.size(); ++i) {
        const std::uint64_t kind = unsaturated ? 1 : rng() % 5;
        for (std::uint32_t e = check_start[i]; e < check_start[i + 1]; ++e)
            for (std::size_t l = 0; l < 4; ++l) {
                const double total = q[4 * value_bit[e] + l];
                double& m = r[4 * e + l];
                if (kind == 1)
                    m = total + (rng() % 4 ? (rng() % 2 ? strong(rng) : -strong(rng)) : small(rng));
                else if (kind == 2)
                    m = total + (rng() % 2 ? 60.0 : -60.0);
                else if (kind == 3)
                    m = total;
                else
                    m = args[rng() % args.size()];
            }
    }
    const std::uint32_t width = 4 * n;
    std::vector<double> t(width), p(width), gathered(width);
    std::vector<std::uint32_t> slot(width);
    std::vector<std::uint8_t> kept(width);
    rule_scratch s{t.data(), p.data(), gathered.data(), slot.data(), kept.data(), width};
    for (const bool shortcuts : {true, false}) {
        SCOPED_TRACE(shortcuts ? "shortcuts" : "no shortcuts");
        const tanh_rule<R> rule(clip, shortcuts);
        std::vector<double> scalar = r, vector = r;
        rule.template update_checks<4, false>(g, 0, static_cast<std::uint32_t>(g.n_checks), scalar.data(), q.data(), s,
                                              false);
        rule.template update_checks<4, false>(g, 0, static_cast<std::uint32_t>(g.n_checks), vector.data(), q.data(), s,
                                              true);
        // Bit for bit, except that a NaN's sign and payload are not part of the
        // result (testdata::same_total): which of two NaN factors a product
        // keeps is the compiler's choice of operand order.
        for (std::size_t k = 0; k < r.size(); ++k)
            ASSERT_TRUE(testdata::same_total(vector[k], scalar[k]))
                << testdata::hex(vector[k]) << " against " << testdata::hex(scalar[k]) << ", cell " << k / 4 << " lane "
                << k % 4 << ": message " << r[k] << ", total " << q[4 * value_bit[k / 4] + k % 4];
    }
}

TEST(TanhRule, VectorBlockEqualsTheScalarLoops)
{
    if (!vector_path::avx2()) GTEST_SKIP() << "no AVX2 on this machine or VELTRIN_KERNELS=scalar";
    for (const std::uint64_t seed : {1, 2, 3, 4}) {
        SCOPED_TRACE(seed);
        for (const bool unsaturated : {false, true}) {
            expect_vector_block_matches_scalar<nan_rule::to_clip>(1000.0, seed, unsaturated);
            expect_vector_block_matches_scalar<nan_rule::propagate>(50.0, seed, unsaturated);
        }
    }
}

TEST(TanhRule, ProductsLeaveOutTheirOwnCell)
{
    // Plain: each product is 1.0 times the others in order, with the prefix
    // shared; compared with products formed from scratch.
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (std::uint32_t d = 1; d <= 12; ++d) {
        std::vector<double> t(d), p(d);
        for (double& x : t) x = unit(rng);
        plain_products(t.data(), p.data(), d);
        for (std::uint32_t k = 0; k < d; ++k) {
            double want = 1.0;
            for (std::uint32_t m = 0; m < d; ++m)
                if (m != k) want *= t[m];
            EXPECT_EQ(bits_of(p[k]), bits_of(want)) << "d " << d << " k " << k;
        }
    }
    // Irregular: list 4 2 4 -1(pad) 7 over cells {4, 2}: the factors are the
    // non-pad positions (4, 2, 4, 7 where 7 is no cell: 0.0), each cell's
    // product leaves out every factor of its own value.
    const std::int32_t cell[] = {0, 1, 0, -1};
    const double value[] = {4.0, 2.0, 4.0, 7.0};
    const double exclude[] = {4.0, 2.0};
    const irregular_factors f{4, cell, value, exclude};
    const double t[] = {0.5, -0.25};
    double p[2];
    irregular_products(f, t, p, 2);
    EXPECT_EQ(bits_of(p[0]), bits_of(1.0 * -0.25 * 0.0));  // leaves out both 4s
    EXPECT_EQ(bits_of(p[1]), bits_of(1.0 * 0.5 * 0.5 * 0.0));
}

}  // namespace
