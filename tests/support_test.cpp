// The support library that tests, benchmarks and fuzzers share: the optional
// outputs of the literal decoders against a hand computation, the channel's
// mapping and sign, GF(2) rank and codewords, the alist reader on good and
// broken files, the codes folder lookup, seeded regular codes and tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "standin.h"
#include "support/channel.h"
#include "support/codes.h"
#include "support/gf2.h"
#include "support/literal.h"
#include "support/random_codes.h"
#include "support/report.h"
#include "support/values.h"

namespace {

using testdata::list_code;

/// The value outputs hold before a call, so an output left alone shows.
constexpr double untouched = -7.0;

/// One literal decode in either form, with its optional outputs.
using literal_run = testdata::word_outputs;

// Decodes one word with the literal decoder that `lists` picks. Both branches write to the same
// set of outputs, so a test can compare the two forms or run one body for either.
literal_run run_literal(const list_code& c, const std::vector<double>& llr, double limit, bool lists)
{
    // Every double starts at -7.0 rather than the NaN sentinel, so a test can compare an output
    // left alone with EXPECT_EQ.
    literal_run out(c.n_bits, untouched);
    // Starts opposite to what a call without checks or without iterations
    // must leave, so that a missing write shows.
    out.satisfied = limit <= 0.0 || c.n_checks > 0;
    standin::call_scope scope;
    if (lists) {
        literal_decode_lists(limit, out.bits.data(), c.n_checks, c.n_bits, &out.iterations, llr.data(),
                             c.check_lists.data(), c.check_degree, c.check_pad, c.bit_lists.data(), c.bit_degree,
                             c.bit_pad, out.totals.data(), &out.satisfied);
    } else {
        std::vector<double> q_init(c.H.size());
        // H is stored column by column, so at / n_checks is the bit of the cell, and every cell
        // starts from its bit's channel LLR. With 2 checks, cells 0 and 1 take llr[0] and cells 2
        // and 3 take llr[1]. With no checks there are no cells, so the division by zero is not
        // reached.
        for (std::size_t at = 0; at < q_init.size(); ++at) q_init[at] = llr[at / static_cast<std::size_t>(c.n_checks)];
        literal_decode_matrix(0.0, c.H.data(), limit, q_init.data(), out.bits.data(), c.n_checks, c.n_bits,
                              &out.iterations, llr.data(), out.totals.data(), &out.satisfied);
    }
    return out;
}

/// One check on three bits; after one iteration each bit's total is its LLR
/// plus the check's message -2 atanh(tanh(a/2) tanh(b/2)) from the other two
/// LLRs a and b (both factors carry the sign of the tanh argument -q/2).
struct one_check_case {
    const char* name;
    std::vector<double> llr;
    // Passed on as the iteration limit. It is a double because the decoders take it as one, which
    // lets other tests pass a NaN.
    double limit;
    // Expected count. Both rows stop after one pass, so only the flag tells meeting the check from
    // running into the limit.
    double iterations;
    bool satisfied;
};

// The parameter is handed to run_literal as `lists`: true runs the lists form, false the matrix
// form.
class LiteralOutputs : public testing::TestWithParam<bool> {};

TEST_P(LiteralOutputs, OneCheckByHand)
{
    const bool lists = GetParam();
    const list_code c = testdata::code_from_edges(1, 3, {{0, 0}, {0, 1}, {0, 2}});
    // In the first row the messages are about +1.69, +0.89 and -0.74, so the totals are 2.69, 2.89
    // and -3.74. The decisions 1, 1, 0 have even parity and the check is met. In the second row
    // each message is about -0.12 and each total 0.38, so the decisions 1, 1, 1 have odd parity
    // and the run ends at its limit with the check unmet.
    const std::vector<one_check_case> cases = {
        {"decisions_meet_the_check", {1.0, 2.0, -3.0}, 1.0, 1.0, true},
        {"limit_reached", {0.5, 0.5, 0.5}, 1.0, 1.0, false},
    };
    for (const one_check_case& k : cases) {
        SCOPED_TRACE(k.name);
        const literal_run r = run_literal(c, k.llr, k.limit, lists);
        EXPECT_EQ(r.iterations, k.iterations);
        EXPECT_EQ(r.satisfied, k.satisfied);
        for (int j = 0; j < 3; ++j) {
            // The other two bits of the check, taken cyclically: for j = 2 they are bits 0 and 1.
            // The product is symmetric, so their order does not matter.
            const double a = k.llr[static_cast<std::size_t>((j + 1) % 3)];
            const double b = k.llr[static_cast<std::size_t>((j + 2) % 3)];
            const double message = -2.0 * std::atanh(std::tanh(a / 2) * std::tanh(b / 2));
            // A tolerance is needed because the expected value comes from atanh of a product,
            // which need not round as the decoder's own arithmetic does.
            EXPECT_NEAR(r.totals[static_cast<std::size_t>(j)], k.llr[static_cast<std::size_t>(j)] + message, 1e-12)
                << "bit " << j;
            // The decision is compared exactly, against the decoder's own total and not the hand
            // value, so rounding cannot make the two disagree.
            EXPECT_EQ(r.bits[static_cast<std::size_t>(j)], r.totals[static_cast<std::size_t>(j)] >= 0.0 ? 1.0 : 0.0);
        }
    }
}

TEST_P(LiteralOutputs, NoIterationGivesTheChannelLlr)
{
    const bool lists = GetParam();
    const list_code c = testdata::code_from_edges(1, 3, {{0, 0}, {0, 1}, {0, 2}});
    // The -0.0 is there for the sign test below: EXPECT_EQ takes -0.0 and 0.0 as equal, so only
    // signbit shows whether the LLR came through unchanged.
    const std::vector<double> llr = {1.5, -0.0, -2.25};
    // None of these limits is greater than 0; the NaN compares false with everything. It also
    // fails limit <= 0.0 in run_literal, but the code has a check, so the flag still starts true
    // and the expected false has to be written by the decoder.
    for (double limit : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        const literal_run r = run_literal(c, llr, limit, lists);
        EXPECT_EQ(r.iterations, 0.0);
        EXPECT_FALSE(r.satisfied);
        for (std::size_t j = 0; j < llr.size(); ++j) {
            EXPECT_EQ(std::signbit(r.totals[j]), std::signbit(llr[j]));
            EXPECT_EQ(r.totals[j], llr[j]);
            EXPECT_EQ(r.bits[j], untouched) << "bits are left alone when no iteration runs";
        }
    }
}

// With no check to fail, the first pass already meets them all, so the count is 1 although the
// limit is 5. No messages arrive, so the totals stay equal to the LLRs, and the decisions are
// their signs: 0.75 gives 1 and -1.0 gives 0.
TEST_P(LiteralOutputs, NoChecksAreMetOnceAnIterationRan)
{
    const bool lists = GetParam();
    const list_code c = testdata::code_from_edges(0, 2, {});
    const literal_run r = run_literal(c, {0.75, -1.0}, 5.0, lists);
    EXPECT_EQ(r.iterations, 1.0);
    EXPECT_TRUE(r.satisfied);
    EXPECT_EQ(r.totals, (std::vector<double>{0.75, -1.0}));
    EXPECT_EQ(r.bits, (std::vector<double>{1.0, 0.0}));
}

// Bool() supplies false and true, and the lambda turns them into the test name suffixes matrix and
// lists.
INSTANTIATE_TEST_SUITE_P(Forms, LiteralOutputs, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "lists" : "matrix"; });

/// Over a few iterations on random codes, the two literal decoders (sorted
/// lists, messages too small to reach either clip) form the same products and
/// sums in the same order, so their totals agree bit for bit; the decisions
/// are those of the totals, and a call that stops below its limit met the
/// checks.
TEST(LiteralOutputsBothForms, TotalsAgreeAndGiveTheDecisions)
{
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        testdata::rng_t rng(seed);
        const testdata::code sorted = testdata::seeded_regular_code(60, 3, 6, seed);
        std::vector<testdata::edge> edges;
        for (int i = 0; i < sorted.n_checks; ++i)
            for (int b : sorted.check_bits[static_cast<std::size_t>(i)]) edges.push_back({i, b});
        // Sorted by bit and then check, the edges name each check's bits in ascending order and
        // each bit's checks in ascending order. Floating-point products and sums depend on their
        // order, so the bitwise comparison below needs this.
        std::sort(edges.begin(), edges.end(),
                  [](auto x, auto y) { return x.bit != y.bit ? x.bit < y.bit : x.check < y.check; });
        list_code c = testdata::code_from_edges(sorted.n_checks, sorted.n_bits, edges);
        std::vector<std::vector<int>> check_bits(static_cast<std::size_t>(c.n_checks));
        for (const auto& e : edges) check_bits[static_cast<std::size_t>(e.check)].push_back(e.bit);
        // The word and its noise come from the same generator, so the order of these two calls is
        // part of what a seed reproduces.
        const auto word = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
        const auto llr = testdata::awgn_llr(word, 1.0, 0.5, rng);
        // Each limit is a fresh decode of the same LLRs, so a difference first seen at 2 or 4
        // arose after the first pass.
        for (double limit : {1.0, 2.0, 4.0}) {
            const literal_run s = run_literal(c, llr, limit, true);
            const literal_run d = run_literal(c, llr, limit, false);
            // A fatal assertion, since totals taken after different numbers of passes would not be
            // comparable.
            ASSERT_EQ(s.iterations, d.iterations) << "seed " << seed;
            EXPECT_EQ(s.satisfied, d.satisfied);
            // Only this direction is tested: a run that uses its whole limit may end with the
            // checks met or unmet.
            if (s.iterations < limit) {
                EXPECT_TRUE(s.satisfied) << "stopped below the limit without meeting the checks";
            }
            // memcmp compares raw bytes, so even a zero of the other sign counts as a difference.
            EXPECT_EQ(0, std::memcmp(s.totals.data(), d.totals.data(), s.totals.size() * sizeof(double)))
                << "seed " << seed << " limit " << limit;
            for (std::size_t j = 0; j < s.bits.size(); ++j) EXPECT_EQ(s.bits[j], s.totals[j] >= 0.0 ? 1.0 : 0.0);
        }
    }
}

/// Bit b is sent as 2b - 1 and the LLR 2y/sigma^2 is positive for 1: its mean
/// is 2(2b - 1)/sigma^2 and its variance 4/sigma^2, for both noise sources.
TEST(Channel, MappingAndSign)
{
    const double sigma = testdata::noise_sigma(1.0, 0.5);
    const double variance = sigma * sigma;
    EXPECT_DOUBLE_EQ(variance, testdata::noise_variance(1.0, 0.5));
    EXPECT_DOUBLE_EQ(testdata::noise_variance(0.0, 0.5), 1.0);

    // Compares the sample mean and variance of the LLRs with their theoretical values; `symbol` is
    // the +1 or -1 that was sent. An LLR has standard deviation 2/sigma, so the standard error of
    // the mean is that over sqrt(20000), and the relative error of a Gaussian sample variance is
    // about sqrt(2/20000), or 1%.
    const auto check_moments = [&](const std::vector<double>& llr, double symbol, const char* what) {
        double sum = 0.0, squares = 0.0;
        for (double x : llr) sum += x;
        const double m = sum / static_cast<double>(llr.size());
        for (double x : llr) squares += (x - m) * (x - m);
        // Dividing by n - 1 makes up for measuring the squares from the sample's own mean.
        const double v = squares / static_cast<double>(llr.size() - 1);
        // Five standard errors of the mean (0.016) and of the variance (1%).
        EXPECT_NEAR(m, 2.0 * symbol / variance, 0.08) << what;
        EXPECT_NEAR(v, 4.0 / variance, 0.05 * 4.0 / variance) << what;
    };
    // The fixed seed makes the draws repeatable, so the statistical bounds below do not fail at
    // random from run to run.
    testdata::rng_t rng(7);
    const std::vector<int> ones(20000, 1), zeros(20000, 0);
    check_moments(testdata::awgn_llr(ones, 1.0, 0.5, rng), +1.0, "awgn_llr, bit 1");
    check_moments(testdata::awgn_llr(zeros, 1.0, 0.5, rng), -1.0, "awgn_llr, bit 0");
    check_moments(testdata::awgn_frame(20001, 1.0, 0.5, 3, 0), -1.0, "awgn_frame (all-zero word)");
}

// A frame depends only on its arguments: the same ones give the same noise, and changing just the
// frame number or just the seed gives other noise.
TEST(Channel, FramesAreKeyedBySeedAndFrame)
{
    const auto a = testdata::awgn_frame(101, 2.0, 0.5, 11, 4);
    EXPECT_EQ(a.size(), 101u);
    EXPECT_EQ(a, testdata::awgn_frame(101, 2.0, 0.5, 11, 4));
    EXPECT_NE(a, testdata::awgn_frame(101, 2.0, 0.5, 11, 5));
    EXPECT_NE(a, testdata::awgn_frame(101, 2.0, 0.5, 12, 4));
    testdata::code c = testdata::seeded_regular_code(48, 3, 6, 1);
    const auto frames = testdata::awgn_frames(c, 2.0, 3, 11);
    ASSERT_EQ(frames.size(), 3u);
    // Frame 2 of the batch equals the same frame made alone, so any frame can be regenerated
    // without drawing those before it.
    EXPECT_EQ(frames[2], testdata::awgn_frame(48, 2.0, c.rate, 11, 2));
}

TEST(Gf2, RankOfSmallMatrices)
{
    struct rank_case {
        const char* name;
        int n_checks, n_bits;
        std::vector<std::vector<int>> check_bits;
        int rank;
    };
    // Rows are added modulo 2, so the check {1, 1} is a zero row and that case has rank 1. The
    // ring has full rank because bits 1, 3 and 5 each lie in one check only. In
    // pivot_in_second_word the first two rows share bit 70 and add up to {100, 129}, the third
    // row, which leaves rank 2.
    const std::vector<rank_case> cases = {
        {"identity", 3, 3, {{0}, {1}, {2}}, 3},
        {"repeated_row", 3, 4, {{0, 1}, {2, 3}, {0, 1}}, 2},
        {"row_is_sum_of_two", 3, 4, {{0, 1}, {1, 2}, {0, 2}}, 2},
        {"ring_of_three", 3, 6, {{0, 1, 2}, {2, 3, 4}, {4, 5, 0}}, 3},
        {"repeated_bit_cancels", 2, 3, {{1, 1}, {2}}, 1},
        {"no_checks", 0, 5, {}, 0},
        {"empty_checks", 2, 5, {{}, {}}, 0},
        // Pivots past the first 64-bit word; the last row is the sum of the first two.
        {"across_words", 4, 130, {{0, 64, 129}, {63, 64, 128}, {1, 127}, {0, 63, 128, 129}}, 3},
        {"pivot_in_second_word", 3, 130, {{70, 129}, {70, 100}, {100, 129}}, 2},
        {"repeated_row_in_second_word", 2, 70, {{64, 65}, {64, 65}}, 1},
    };
    for (const rank_case& k : cases)
        EXPECT_EQ(testdata::gf2_rank(k.n_checks, k.n_bits, k.check_bits), k.rank) << k.name;
}

TEST(Gf2, RandomCodewordsMeetEveryCheckAndSpanTheSpace)
{
    for (std::uint64_t seed = 0; seed < 30; ++seed) {
        testdata::rng_t rng(seed);
        const list_code c = testdata::irregular_code(40, 150, 1, 4, rng);
        // The bits of each check are read back from H, so the parity test below relies on the same
        // matrix random_codeword was given.
        std::vector<std::vector<int>> check_bits(static_cast<std::size_t>(c.n_checks));
        for (int j = 0; j < c.n_bits; ++j)
            for (int i = 0; i < c.n_checks; ++i)
                if (c.H[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * c.n_checks] == 1.0)
                    check_bits[static_cast<std::size_t>(i)].push_back(j);
        // Holds the distinct words drawn; a repeated draw leaves its size unchanged.
        std::set<std::vector<int>> seen;
        for (int n = 0; n < 8; ++n) {
            const auto word = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
            for (int i = 0; i < c.n_checks; ++i) {
                int parity = 0;
                // XOR adds modulo 2, so the parity ends at 0 when an even number of the check's
                // bits are 1.
                for (int b : check_bits[static_cast<std::size_t>(i)]) parity ^= word[static_cast<std::size_t>(b)];
                ASSERT_EQ(parity, 0) << "seed " << seed << " check " << i;
            }
            seen.insert(word);
        }
        // 150 bits, at most 40 checks: 2^110 or more codewords, so eight
        // draws repeat only when the free bits are not drawn.
        EXPECT_EQ(seen.size(), 8u) << "seed " << seed;
    }
}

/// A scratch folder removed at the end of the test.
struct scratch_dir {
    std::filesystem::path path;
    // The name joins the process id and the running test's name, so test processes running side by
    // side do not share a folder. current_test_info() is null outside a test, so the object has to
    // be created while one runs.
    scratch_dir()
    {
        path = std::filesystem::temp_directory_path() / ("support_test_" + std::to_string(::getpid()) + "_" +
                                                         testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path);
    }
    ~scratch_dir() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::string& text) const
    {
        const auto file = path / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned.
        std::ofstream(file) << text;
        return file.string();
    }
};

/// Three bits and two checks: c0 = {0, 1}, c1 = {1, 2}.
const char* small_alist = "3 2\n2 2\n1 2 1\n2 2\n1\n1 2\n2\n1 2\n2 3\n";

TEST(Alist, ReadsAGoodFileInEveryLayout)
{
    const scratch_dir dir;
    // The rows give the sizes, the largest weights, the weight of each bit and of each check, then
    // each bit's checks and each check's bits, counted from 1. The padded variant fills the short
    // bit rows with 0 up to the largest weight 2, and all three must read as the same code.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"plain", small_alist},
        {"zero_padded", "3 2\n2 2\n1 2 1\n2 2\n1 0\n1 2\n2 0\n1 2\n2 3\n"},
        {"comments_and_blank_lines", std::string("# a comment\n\n") + small_alist + "\n"},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        const std::string path = dir.write(std::string(name) + ".alist", text);
        const testdata::code c = testdata::read_alist(path);
        EXPECT_EQ(c.name, name);
        EXPECT_EQ(c.n_bits, 3);
        EXPECT_EQ(c.n_checks, 2);
        EXPECT_EQ(c.n_edges, 4u);
        EXPECT_EQ(c.check_bits, (std::vector<std::vector<int>>{{0, 1}, {1, 2}}));
        EXPECT_EQ(c.bit_checks, (std::vector<std::vector<int>>{{0}, {0, 1}, {1}}));
        // Indices now count from 0, and the array is stored by list position: the first bit of
        // both checks (0, 1), then the second bit of both (1, 2).
        EXPECT_EQ(c.check_lists, (std::vector<double>{0, 1, 1, 2}));
        // Stored bit by bit, two entries each, with -1 as the pad: bit 0 gives {0, -1}, bit 1
        // gives {0, 1} and bit 2 gives {1, -1}.
        EXPECT_EQ(c.bit_lists, (std::vector<double>{0, -1, 0, 1, 1, -1}));
        EXPECT_TRUE(c.rank_known);
        // The two checks are independent, so the rank is 2 and the rate is (3 - 2) / 3.
        EXPECT_DOUBLE_EQ(c.rate, 1.0 / 3.0);
        list_code l;
        ASSERT_TRUE(testdata::read_alist(path, l));
        EXPECT_EQ(l.bit_lists, c.bit_lists);
        // Column by column, two checks per bit: {1, 0}, {1, 1}, {0, 1}.
        EXPECT_EQ(l.H, (std::vector<double>{1, 0, 1, 1, 0, 1}));
    }
    // Runs after the loop because the loop writes the files; the folder then holds exactly these
    // three.
    EXPECT_EQ(testdata::alist_files(dir.path.string()).size(), files.size());
}

TEST(Alist, RejectsBrokenFilesNamingThem)
{
    const scratch_dir dir;
    // Each text breaks one thing. In lists_disagree all indices are in range and all weights fit,
    // but check 1 names bit 3 while bit 3 names only check 2, so only comparing the two sets of
    // lists finds it.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"ends_early", "3 2\n2 2\n1 2 1\n2 2\n1\n1 2\n"},
        {"not_a_number", "3 2\n2 2\n1 2 x\n2 2\n1\n1 2\n2\n1 2\n2 3\n"},
        {"bad_size", "0 2\n"},
        {"check_out_of_range", "3 2\n2 2\n1 2 1\n2 2\n3\n1 2\n2\n1 2\n2 3\n"},
        {"bit_out_of_range", "3 2\n2 2\n1 2 1\n2 2\n1\n1 2\n2\n1 2\n2 4\n"},
        {"repeated_check", "3 2\n2 2\n1 2 1\n2 2\n1\n1 1\n2\n1 2\n2 3\n"},
        {"lists_disagree", "3 2\n2 2\n1 2 1\n2 2\n1\n1 2\n2\n1 3\n2 3\n"},
        {"data_after_rows", "3 2\n2 2\n1 2 1\n2 2\n1\n1 2\n2\n1 2\n2 3\n5\n"},
    };
    for (const auto& [name, text] : files) {
        const std::string path = dir.write(std::string(name) + ".alist", text);
        try {
            testdata::read_alist(path);
            ADD_FAILURE() << name << ": read without complaint";
        } catch (const std::runtime_error& e) {
            // The message has to contain the path, so that a failure while reading a whole folder
            // points at the file.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        // The overload that fills a list_code reports the same failures by returning false instead
        // of throwing.
        list_code l;
        EXPECT_FALSE(testdata::read_alist(path, l)) << name;
    }
    list_code l;
    EXPECT_FALSE(testdata::read_alist((dir.path / "absent.alist").string(), l));
}

/// Sets an environment variable for the life of the object, then restores it.
struct env_setting {
    std::string name;
    // Tells a variable that was unset from one set to the empty string, since `before` is empty in
    // both cases and the destructor must restore them differently.
    bool had = false;
    // A copy, because the pointer from getenv may no longer be valid once the variable is changed.
    std::string before;
    // A null `value` removes the variable and an empty string sets it to empty. The old value is
    // read first, before either call replaces it.
    env_setting(const char* n, const char* value) : name(n)
    {
        if (const char* v = std::getenv(n)) {
            had = true;
            before = v;
        }
        if (value)
            ::setenv(n, value, 1);
        else
            ::unsetenv(n);
    }
    ~env_setting()
    {
        if (had)
            ::setenv(name.c_str(), before.c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

TEST(CodesFolder, EnvironmentFirstThenTheCompiledFolder)
{
    const scratch_dir dir;
    dir.write("X.alist", small_alist);
    {
        // The inner block ends this setting before the next one begins, so the two are not nested.
        const env_setting env("VELTRIN_CODES_DIR", dir.path.string().c_str());
        EXPECT_EQ(testdata::codes_dir(), dir.path.string());
        EXPECT_EQ(testdata::standard_code_path("X.alist"), (dir.path / "X.alist").string());
        // A file missing from the folder gives an empty path, not an error.
        EXPECT_EQ(testdata::standard_code_path("Y.alist"), "");
        const std::string message = testdata::codes_not_found("Y.alist");
        EXPECT_NE(message.find("Y.alist not found in " + dir.path.string()), std::string::npos) << message;
        EXPECT_NE(message.find("environment variable VELTRIN_CODES_DIR"), std::string::npos) << message;
        EXPECT_NE(message.find("CMake setting VELTRIN_CODES_DIR"), std::string::npos) << message;
    }
    // Unset and set to empty must both fall back to the compiled folder. The cast gives both list
    // elements the type const char*; a bare nullptr beside a string literal would not let the
    // list's type be deduced.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        const env_setting env("VELTRIN_CODES_DIR", unset);
        const std::string compiled = testdata::codes_dir();
        EXPECT_FALSE(compiled.empty());
        EXPECT_NE(compiled, dir.path.string());
    }
}

/// Every standard code in the folder reads, with the weights it states.
TEST(CodesFolder, StandardCodesRead)
{
    const auto files = testdata::alist_files(testdata::codes_dir());
    // The codes may not be installed, so an empty folder skips the test with a hint on where to
    // put them.
    if (files.empty()) GTEST_SKIP() << testdata::codes_not_found("the standard codes (*.alist)");
    for (const std::string& path : files) {
        const testdata::alist_lists lists = testdata::read_alist_lists(path);
        // Every edge appears once in a bit's list and once in a check's list, so the two sums must
        // agree; requiring more than 0 keeps two empty sides from passing.
        std::size_t from_bits = 0, from_checks = 0;
        for (const auto& l : lists.bit_checks) from_bits += l.size();
        for (const auto& l : lists.check_bits) from_checks += l.size();
        EXPECT_EQ(from_bits, from_checks) << path;
        EXPECT_GT(from_bits, 0u) << path;
    }
}

TEST(RegularCodes, SeededCodesAreRegularAndRepeatable)
{
    for (std::uint64_t seed : {1u, 2u, 1008u}) {
        const testdata::code c = testdata::seeded_regular_code(120, 3, 6, seed);
        // 120 bits of weight 3 make 360 edges, and at 6 edges per check that is 60 checks.
        EXPECT_EQ(c.n_checks, 60);
        EXPECT_EQ(c.n_edges, 360u);
        EXPECT_EQ(c.name, "regular(3,6) N=120");
        for (const auto& row : c.check_bits) {
            EXPECT_EQ(row.size(), 6u);
            EXPECT_EQ(std::set<int>(row.begin(), row.end()).size(), row.size()) << "repeated bit in a check";
        }
        for (const auto& col : c.bit_checks) EXPECT_EQ(col.size(), 3u);
        EXPECT_TRUE(c.rank_known);
        EXPECT_EQ(c.check_lists, testdata::seeded_regular_code(120, 3, 6, seed).check_lists);
        // The neighbouring seed must give another code, which shows that the seed really reaches
        // the construction.
        EXPECT_NE(c.check_lists, testdata::seeded_regular_code(120, 3, 6, seed + 1).check_lists);
    }
}

TEST(Report, FormatTableAndStatistics)
{
    const std::string long_text(2000, 'x');
    // 2000 characters plus the suffix test that the result is not cut to a small fixed buffer.
    EXPECT_EQ(testdata::format("%s|%d", long_text.c_str(), 42), long_text + "|42");
    // The columns are 6 wide ("longer") and 5 wide ("value"), which with the gap of two makes a
    // rule of 13 dashes. The row with an empty cell and the row with a missing one must both end
    // without trailing blanks.
    testdata::table t({"name", "value"});
    t.row({"a", "1.5"});
    t.row({"longer", "22"});
    t.row({"blank", ""});
    t.row({"x"});
    EXPECT_EQ(t.text(),
              "name    value\n"
              "-------------\n"
              "a         1.5\n"
              "longer     22\n"
              "blank\n"
              "x\n"
              "\n");
    EXPECT_EQ(testdata::median({3.0, 1.0, 2.0}), 2.0);
    // Sorted, the sample is 1, 2, 3, 4, so the median is (2 + 3) / 2; the unsorted input shows
    // that the caller need not sort.
    EXPECT_EQ(testdata::median({4.0, 1.0, 3.0, 2.0}), 2.5);
    EXPECT_EQ(testdata::median({}), 0.0);
    EXPECT_EQ(testdata::minimum({3.0, -1.0, 2.0}), -1.0);
    EXPECT_EQ(testdata::mean({1.0, 2.0, 6.0}), 3.0);
}

}  // namespace
