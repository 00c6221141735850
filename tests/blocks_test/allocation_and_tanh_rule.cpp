// Decoder building blocks, part of blocks_test: the host-allocated vectors and
// row-pointer matrices, and the tanh rule's array steps against the plain
// formulas they replace.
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

using testdata::bits_of;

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
