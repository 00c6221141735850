// The optional outputs of the one-word decoders (each bit's last total LLR,
// and whether the decisions met every check) against the literal reference,
// and the calls whose code has an empty dimension: those must equal the same
// code without its empty checks, and cost memory of the edges only.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dense/decode_matrix.h"
#include "sparse/decode_lists.h"
#include "standin.h"
#include "support/literal.h"
#include "support/random_codes.h"
#include "support/values.h"

namespace {

using testdata::list_code;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
using testdata::sentinel;

using testdata::bits_of;

/// Everything a one-word decode writes.
struct outcome {
    // The literal wrappers do not assign this, so expect_same checks the status of its first
    // argument only. Pass the fast result first.
    decode_status status;
    std::vector<double> bits;
    std::vector<double> totals;
    // Starts as the sentinel, so a decoder that forgets to report its count cannot match a
    // reference that did report one.
    double iterations = sentinel;
    bool satisfied = false;
};

/// Asserts that two outcomes agree in every bit.
void expect_same(const outcome& got, const outcome& want, const std::string& what)
{
    // A fatal assertion here returns from this helper but not from the test that called it, so the
    // remaining words are still compared.
    ASSERT_TRUE(got.status.ok()) << what;
    EXPECT_EQ(bits_of(got.iterations), bits_of(want.iterations)) << what;
    EXPECT_EQ(got.satisfied, want.satisfied) << what;
    // The loop indexes both outcomes by this size, so a mismatch must stop here. The totals need
    // no check of their own because fresh sizes them together with the bits.
    ASSERT_EQ(got.bits.size(), want.bits.size()) << what;
    for (std::size_t j = 0; j < got.bits.size(); ++j) {
        EXPECT_EQ(bits_of(got.bits[j]), bits_of(want.bits[j])) << what << " bit " << j;
        // Totals go through the shared same_total instead of bits_of, so what counts as equal for
        // them is settled in the test support code.
        EXPECT_TRUE(testdata::same_total(got.totals[j], want.totals[j]))
            << what << " total " << j << ": " << got.totals[j] << " vs " << want.totals[j];
    }
}

// Presets the outputs to values that give away a missing write: sentinel totals, a sentinel count
// and a satisfied flag that is already true.
outcome fresh(int n_bits)
{
    outcome o;
    o.bits.assign(static_cast<std::size_t>(n_bits), 0.0);
    o.totals.assign(static_cast<std::size_t>(n_bits), sentinel);
    o.satisfied = true;  // every decode that runs must overwrite it
    return o;
}

outcome fast_lists(const list_code& c, double max_iterations, const std::vector<double>& llr)
{
    standin::call_scope scope;
    outcome o = fresh(c.n_bits);
    o.status = decode_lists(max_iterations, o.bits.data(), c.n_checks, c.n_bits, &o.iterations, llr.data(),
                            c.check_lists.data(), c.check_degree, c.check_pad, c.bit_lists.data(), c.bit_degree,
                            c.bit_pad, {}, {o.totals.data(), &o.satisfied});
    return o;
}

outcome literal_lists(const list_code& c, double max_iterations, const std::vector<double>& llr)
{
    standin::call_scope scope;
    outcome o = fresh(c.n_bits);
    literal_decode_lists(max_iterations, o.bits.data(), c.n_checks, c.n_bits, &o.iterations, llr.data(),
                         c.check_lists.data(), c.check_degree, c.check_pad, c.bit_lists.data(), c.bit_degree, c.bit_pad,
                         o.totals.data(), &o.satisfied);
    return o;
}

// Builds the column-major check-by-bit matrix in which column j holds llr[j] in each row. With two
// checks and llr {5, -1} the result is {5, 5, -1, -1}; with no checks it is empty.
std::vector<double> repeated(const list_code& c, const std::vector<double>& llr)
{
    // Both factors are widened before multiplying, so the product is not computed in int.
    std::vector<double> q(static_cast<std::size_t>(c.n_checks) * static_cast<std::size_t>(c.n_bits));
    for (int j = 0; j < c.n_bits; ++j)
        for (int i = 0; i < c.n_checks; ++i)
            q[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * c.n_checks] =
                llr[static_cast<std::size_t>(j)];
    return q;
}

outcome fast_matrix(const list_code& c, double max_iterations, const std::vector<double>& llr)
{
    standin::call_scope scope;
    outcome o = fresh(c.n_bits);
    const std::vector<double> q = repeated(c, llr);
    o.status = decode_matrix(0.0, c.H.data(), max_iterations, q.data(), o.bits.data(), c.n_checks, c.n_bits,
                             &o.iterations, llr.data(), {}, {o.totals.data(), &o.satisfied});
    return o;
}

outcome literal_matrix(const list_code& c, double max_iterations, const std::vector<double>& llr)
{
    standin::call_scope scope;
    outcome o = fresh(c.n_bits);
    const std::vector<double> q = repeated(c, llr);
    literal_decode_matrix(0.0, c.H.data(), max_iterations, q.data(), o.bits.data(), c.n_checks, c.n_bits, &o.iterations,
                          llr.data(), o.totals.data(), &o.satisfied);
    return o;
}

// Draws samples around -1 and scales them to channel LLRs as 2y / sigma^2. At sigma 0.8 a sample
// without noise gives -2 / 0.64 = -3.125; noise above +1 turns the sign.
std::vector<double> noisy_llr(int n, double sigma, testdata::rng_t& rng)
{
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<double> llr(static_cast<std::size_t>(n));
    for (double& x : llr) x = 2.0 * (-1.0 + noise(rng)) / (sigma * sigma);
    return llr;
}

// ------------------------------------------------- totals and satisfied

/// One word and a limit; `limit_from_free_run` sets the limit from the count
/// a run with a high limit reports, plus the offset (0: the word meets its
/// checks exactly at the last allowed iteration; -1: one iteration short).
struct output_case {
    // Also becomes the gtest case name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    int code;               ///< 0 regular (3,6) N 120, 1 irregular with empty checks, 2 no checks, 3 oddity
    double sigma;           ///< channel noise
    double max_iterations;  ///< used as given unless limit_from_free_run
    bool limit_from_free_run;
    // Read only when limit_from_free_run is set.
    int offset;
};

std::ostream& operator<<(std::ostream& os, const output_case& c) { return os << c.name; }

class Outputs : public testing::TestWithParam<output_case> {};

// Draws from the caller's generator, so the sequence of calls fixes the codes. Kind 2 draws
// nothing, and its trials differ only in the received word.
list_code make_code(int kind, testdata::rng_t& rng)
{
    switch (kind) {
    case 0:
        return testdata::regular_code(120, 3, 6, rng);
    case 1:
        return testdata::irregular_code(70, 90, 0, 4, rng);
    case 2:
        return testdata::code_from_edges(0, 12, {});
    default: {
        // Oddities 0, 3, 6 and so on are injected one after another into the same code, so their
        // effects are met together and not one at a time.
        list_code c = testdata::regular_code(60, 3, 6, rng);
        for (int k = 0; k < testdata::list_oddity_count; k += 3)
            testdata::inject(c, static_cast<testdata::list_oddity>(k), rng);
        return c;
    }
    }
}

// Compares up to six words per case, in list and in matrix form, each form against its own literal
// reference.
TEST_P(Outputs, EqualLiteral)
{
    const output_case& oc = GetParam();
    // Seeded by code kind alone. The two cases that derive their limit share kind and sigma, so
    // trial for trial they look at the same codes and words.
    testdata::rng_t rng(0x5eed + static_cast<std::uint64_t>(oc.code));
    int compared = 0;
    // Words that do not fit the case are skipped, so 40 bounds the search and 6 bounds the
    // comparisons.
    for (int trial = 0; trial < 40 && compared < 6; ++trial) {
        const list_code c = make_code(oc.code, rng);
        const std::vector<double> llr = noisy_llr(c.n_bits, oc.sigma, rng);
        double limit = oc.max_iterations;
        if (oc.limit_from_free_run) {
            const outcome free_run = literal_lists(c, 200.0, llr);
            // Skips words that miss their checks even with 200 iterations, and those that leave no
            // limit of at least 1: a count of 1 with offset -1 would give 0.
            if (!free_run.satisfied || free_run.iterations + oc.offset < 1) continue;
            // If the free run stopped after 5 iterations, offset 0 allows exactly 5 and the word
            // must be satisfied, while offset -1 allows 4 and it must not be.
            limit = free_run.iterations + oc.offset;
        }
        const std::string what = std::string(oc.name) + " trial " + std::to_string(trial);
        const outcome want_lists = literal_lists(c, limit, llr);
        expect_same(fast_lists(c, limit, llr), want_lists, what + " lists");
        expect_same(fast_matrix(c, limit, llr), literal_matrix(c, limit, llr), what + " matrix");
        if (oc.limit_from_free_run) {
            // Checks the premise of the case on the reference itself: the run used its whole
            // limit, and met the checks only when the limit was not shortened.
            EXPECT_EQ(want_lists.iterations, limit) << what;
            EXPECT_EQ(want_lists.satisfied, oc.offset == 0) << what;
        }
        ++compared;
    }
    // Without this a case whose every trial was skipped would pass having compared nothing.
    EXPECT_GT(compared, 0) << "no word fitted the case";
}

// The limit 0 in the first two rows is a filler that the free run replaces; in no_iteration_zero
// it is a real limit.
INSTANTIATE_TEST_SUITE_P(Cases, Outputs,
                         testing::Values(output_case{"meets_checks_at_the_last_allowed_iteration", 0, 0.8, 0, true, 0},
                                         output_case{"one_iteration_short", 0, 0.8, 0, true, -1},
                                         output_case{"limit_reached_in_noise", 0, 1.3, 7.0, false, 0},
                                         output_case{"fractional_limit", 0, 0.9, 2.5, false, 0},
                                         output_case{"no_iteration_zero", 0, 0.9, 0.0, false, 0},
                                         output_case{"no_iteration_nan", 1, 0.9, nan_value, false, 0},
                                         output_case{"irregular_with_empty_checks", 1, 0.8, 30.0, false, 0},
                                         output_case{"code_without_checks", 2, 0.8, 5.0, false, 0},
                                         output_case{"list_oddities", 3, 0.8, 12.0, false, 0}),
                         [](const testing::TestParamInfo<output_case>& info) { return std::string(info.param.name); });

// ------------------------------------------------- empty dimensions

/// A code whose checks are mostly empty must decode exactly as the same code
/// with only its non-empty checks, whichever form gives it and however many
/// checks it names; the work and memory follow the edges.
struct sparse_code {
    int n_checks;
    // Holds one offset more than there are bits: the entries of bit j lie from col_start[j] up to,
    // but excluding, col_start[j + 1].
    std::vector<std::size_t> col_start;
    std::vector<std::size_t> row_index;
    std::vector<double> values;
};

TEST(EmptyDimensions, ListsWithoutCellsOrEntries)
{
    // veltrin_new(50, zeros(1,0), [], 0, -1, [], 0, -1, 2^31-1, 0)
    standin::call_scope scope;
    double iterations = sentinel;
    double totals = sentinel;
    bool satisfied = false;
    const double nothing = 0.0;
    const decode_status s = decode_lists(50, nullptr, 2147483647, 0, &iterations, &nothing, &nothing, 0, -1, &nothing,
                                         0, -1, {}, {&totals, &satisfied});
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(iterations, 1.0);
    EXPECT_TRUE(satisfied);
    EXPECT_LT(scope.peak_bytes(), std::size_t{1} << 20);
}

TEST(EmptyDimensions, MatrixWithoutColumns)
{
    // veltrin with a (2^31 - 1) x 0 H, through the full and the sparse view.
    for (const matrix_storage kind : {matrix_storage::full_double, matrix_storage::sparse_double}) {
        standin::call_scope scope;
        const std::size_t col_start[1] = {0};
        matrix_view h;
        h.n_checks = 2147483647;
        h.n_bits = 0;
        h.kind = kind;
        h.col_start = col_start;
        compiled_code g;
        ASSERT_TRUE(compile_matrix(h, nullptr, g).ok());
        EXPECT_EQ(g.graph.n_checks, 0);
        double iterations = sentinel;
        bool satisfied = false;
        const double nothing = 0.0;
        ASSERT_TRUE(decode_word(g, 50.0, &nothing, nullptr, &iterations, {nullptr, &satisfied}, {}).ok());
        EXPECT_EQ(iterations, 1.0);
        EXPECT_TRUE(satisfied);
        EXPECT_LT(scope.peak_bytes(), std::size_t{1} << 20);
    }
}

/// Rows of a small H spread over a huge number of checks must give what the
/// small H gives: the empty checks hold and change nothing.
TEST(EmptyDimensions, FewRowsAmongManyChecks)
{
    testdata::rng_t rng(77);
    const list_code small = testdata::regular_code(24, 3, 6, rng);  // 12 checks
    const std::vector<std::size_t> rows = {3,          70,         1000,       99999,      123456789,  2000000000,
                                           2000000001, 2000000002, 2100000000, 2147483000, 2147483645, 2147483646};
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(small.n_checks));
    sparse_code big{2147483647, {0}, {}, {}};
    for (int j = 0; j < small.n_bits; ++j) {
        for (int i = 0; i < small.n_checks; ++i) {
            const double h = small.H[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * small.n_checks];
            if (h == 0.0) continue;
            big.row_index.push_back(rows[static_cast<std::size_t>(i)]);
            big.values.push_back(h);
        }
        big.col_start.push_back(big.row_index.size());
    }
    for (int word = 0; word < 8; ++word) {
        const std::vector<double> llr = noisy_llr(small.n_bits, 0.8 + 0.1 * word, rng);
        const outcome want = literal_matrix(small, 20.0, llr);
        standin::call_scope scope;
        matrix_view h;
        h.n_checks = big.n_checks;
        h.n_bits = small.n_bits;
        h.kind = matrix_storage::sparse_double;
        h.values = big.values.data();
        h.col_start = big.col_start.data();
        h.row_index = big.row_index.data();
        compiled_code g;
        ASSERT_TRUE(compile_matrix(h, nullptr, g).ok());
        EXPECT_EQ(g.graph.n_checks, small.n_checks);
        outcome got = fresh(small.n_bits);
        got.status =
            decode_word(g, 20.0, llr.data(), got.bits.data(), &got.iterations, {got.totals.data(), &got.satisfied}, {});
        expect_same(got, want, "word " + std::to_string(word));
        EXPECT_LT(scope.peak_bytes(), std::size_t{1} << 20);
    }

    // The list form: no check lists (degree 0), bit lists naming far checks;
    // the parity rows alone decide, after one iteration without messages.
    list_code lists = small;
    lists.check_degree = 0.0;
    lists.check_lists.clear();
    list_code far = lists;
    far.n_checks = 2147483647;
    for (double& e : far.bit_lists)
        if (e != far.bit_pad) e = static_cast<double>(rows[static_cast<std::size_t>(e)]);
    for (int word = 0; word < 4; ++word) {
        const std::vector<double> llr = noisy_llr(small.n_bits, 0.7, rng);
        const outcome want = literal_lists(lists, 3.0, llr);
        const outcome got = fast_lists(far, 3.0, llr);
        expect_same(got, want, "lists word " + std::to_string(word));
    }
}

}  // namespace
