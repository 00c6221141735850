// Both fast decoders against the literal reference decoders, compared by the
// raw 64-bit patterns of every output: random regular and irregular codes,
// random and saturating LLRs, every form of iteration limit, the in-range list
// oddities, odd matrix values and starting values, degenerate shapes, and a
// fuzz-like stress set with fixed seeds. Every fast decode is repeated on one
// thread without the exact shortcuts, and some on three threads.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/engine.h"
#include "dense/decode_dense.h"
#include "sparse/decode_sparse.h"
#include "standin.h"
#include "support/literal.h"
#include "support/random_codes.h"

namespace {

using testdata::list_code;
using testdata::list_oddity;
using testdata::rng_t;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

/// What both decoders find in their outputs before a call: a NaN with a
/// payload, so an output left unwritten is told apart from any written value.
const double sentinel = std::bit_cast<double>(std::uint64_t{0x7FF80000005E571Au});

/// The finite limits every word is decoded with; +Inf is added for words that
/// converge within 50 iterations (the run is then the same as with 50).
const std::vector<double> finite_limits = {0.0, -3.0, nan_value, 0.5, 2.5, 3.0, 50.0};

/// Exact-size heap copy, so that ASan sees any read past the end.
std::unique_ptr<double[]> exact_copy(const std::vector<double>& v)
{
    std::unique_ptr<double[]> p(new double[v.size()]);
    std::copy(v.begin(), v.end(), p.get());
    return p;
}

std::string hex(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (0x%016" PRIx64 ")", x, std::bit_cast<std::uint64_t>(x));
    return text;
}

/// The ways the fast decoders are run on every word: the automatic choice
/// and one thread without the exact shortcuts. None may change a bit.
const std::vector<engine_options> fast_options = {{}, {1, false}};

/// Also run with three threads (which the automatic choice uses only for much
/// larger codes) on every code of more than 64 checks, where the parity test
/// splits too, and on every 16th smaller word: many test processes running
/// three-thread calls at once would crowd the machine.
bool with_threads(int n_checks, int decodes) { return n_checks > 64 || decodes % 16 == 0; }
const engine_options three_threads{3, true};

std::string describe(const engine_options& o)
{
    return "threads " + std::to_string(o.threads) + (o.shortcuts ? " shortcuts" : " no shortcuts");
}

struct outputs {
    std::vector<double> bits;
    double iterations = sentinel;
};

/// Empty string when both outputs agree bit for bit, else the first difference.
std::string first_difference(const outputs& fast, const outputs& literal)
{
    if (std::bit_cast<std::uint64_t>(fast.iterations) != std::bit_cast<std::uint64_t>(literal.iterations))
        return "iterations: fast " + hex(fast.iterations) + ", literal " + hex(literal.iterations);
    if (!fast.bits.empty() && std::memcmp(fast.bits.data(), literal.bits.data(), fast.bits.size() * sizeof(double)) != 0)
        for (std::size_t j = 0; j < fast.bits.size(); ++j)
            if (std::bit_cast<std::uint64_t>(fast.bits[j]) != std::bit_cast<std::uint64_t>(literal.bits[j]))
                return "bits[" + std::to_string(j) + "]: fast " + hex(fast.bits[j]) + ", literal " + hex(literal.bits[j]) +
                       " (iterations " + hex(literal.iterations) + ")";
    return {};
}

// ---------------------------------------------------------------- list decoder

struct sparse_word {
    list_code code;
    std::vector<double> llr;
};

/// One decode of `w`: by the fast decoder with `options`, or by the literal one.
outputs run_sparse(const sparse_word& w, double limit, const engine_options* options)
{
    const list_code& c = w.code;
    const auto llr = exact_copy(w.llr);
    const auto check_lists = exact_copy(c.check_lists);
    const auto bit_lists = exact_copy(c.bit_lists);
    outputs out;
    out.bits.assign(static_cast<std::size_t>(c.n_bits), sentinel);
    standin::call_scope scope;
    if (options) {
        const decode_status status =
            decode_sparse(limit, out.bits.data(), c.n_checks, c.n_bits, &out.iterations, llr.get(), check_lists.get(),
                          c.check_degree, c.check_pad, bit_lists.get(), c.bit_degree, c.bit_pad, *options);
        EXPECT_TRUE(status.ok()) << "fault " << static_cast<int>(status.fault) << " at " << status.list << ","
                                 << status.position << " value " << status.value;
    } else {
        literal_decode_sparse(limit, out.bits.data(), c.n_checks, c.n_bits, &out.iterations, llr.get(),
                              check_lists.get(), c.check_degree, c.check_pad, bit_lists.get(), c.bit_degree, c.bit_pad);
    }
    return out;
}

/// Decodes `w` with the given limit by both decoders and compares. Returns the
/// literal outputs, or nothing when the two differ.
std::optional<outputs> compare_sparse(const sparse_word& w, double limit, const std::string& label, int& decodes)
{
    const outputs literal = run_sparse(w, limit, nullptr);
    decodes += 1;
    std::vector<const engine_options*> runs;
    for (const engine_options& options : fast_options) runs.push_back(&options);
    if (with_threads(w.code.n_checks, decodes)) runs.push_back(&three_threads);
    bool same = true;
    for (const engine_options* options : runs) {
        const std::string diff = first_difference(run_sparse(w, limit, options), literal);
        EXPECT_TRUE(diff.empty()) << label << " limit " << limit << " [" << testdata::describe(w.code) << "] "
                                  << describe(*options) << ": " << diff;
        same = same && diff.empty();
    }
    if (!same) return std::nullopt;
    return literal;
}

/// Every limit of finite_limits, then +Inf when both decoders converged alike
/// in fewer than 50 iterations (so that neither can run without end).
void compare_sparse_all_limits(const sparse_word& w, const std::string& label, int& decodes)
{
    for (double limit : finite_limits) {
        const auto literal = compare_sparse(w, limit, label, decodes);
        if (limit == 50.0 && literal && literal->iterations < 50.0) compare_sparse(w, inf_value, label, decodes);
    }
}

/// A random list code: regular or irregular, small.
list_code small_code(rng_t& rng)
{
    struct shape {
        int n_bits, dv, dc;
    };
    static const std::vector<shape> regular = {{12, 2, 4}, {20, 3, 6}, {24, 2, 3}, {30, 3, 6}, {40, 3, 4},
                                               {48, 4, 8}, {60, 3, 6}, {8, 1, 2}, {6, 3, 3}};
    if (std::bernoulli_distribution(0.5)(rng)) {
        const shape& s = regular[std::uniform_int_distribution<std::size_t>(0, regular.size() - 1)(rng)];
        return testdata::regular_code(s.n_bits, s.dv, s.dc, rng);
    }
    const int M = std::uniform_int_distribution<int>(1, 40)(rng);
    const int N = std::uniform_int_distribution<int>(1, 60)(rng);
    const int lo = std::uniform_int_distribution<int>(0, 2)(rng);
    return testdata::irregular_code(M, N, lo, lo + std::uniform_int_distribution<int>(0, 3)(rng), rng);
}

double code_rate(const list_code& c)
{
    return c.n_bits == 0 ? 1.0 : std::max(0.1, 1.0 - static_cast<double>(c.n_checks) / c.n_bits);
}

/// LLRs of the all-zero word or of a random codeword at a random Eb/N0 in 0..6 dB.
std::vector<double> channel_llr(const list_code& c, rng_t& rng)
{
    std::vector<int> word(static_cast<std::size_t>(c.n_bits), 0);
    if (std::bernoulli_distribution(0.5)(rng)) word = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
    const double ebn0 = std::uniform_real_distribution<double>(0.0, 6.0)(rng);
    return testdata::awgn_llr(word, testdata::noise_sigma(ebn0, code_rate(c)), rng);
}

/// A family of list-decoder words, one made per seed.
struct sparse_family {
    const char* name;
    std::uint64_t seed;  // seed of the first word; word k uses seed + k
    int words;
    std::function<sparse_word(rng_t&)> make;
};

std::ostream& operator<<(std::ostream& os, const sparse_family& f) { return os << f.name; }

class SparseDifferential : public testing::TestWithParam<sparse_family> {};

TEST_P(SparseDifferential, MatchesLiteral)
{
    const sparse_family& f = GetParam();
    int decodes = 0;
    for (int k = 0; k < f.words; ++k) {
        rng_t rng(f.seed + static_cast<std::uint64_t>(k));
        const sparse_word w = f.make(rng);
        compare_sparse_all_limits(w, std::string(f.name) + " seed " + std::to_string(f.seed + k), decodes);
        if (HasFailure()) break;
    }
    std::printf("[ %s ] %d literal decodes, each matched by %zu or more fast ones\n", f.name, decodes, fast_options.size());
}

INSTANTIATE_TEST_SUITE_P(
    Families, SparseDifferential,
    testing::Values(
        sparse_family{"regular_zero_word", 1000, 80,
                      [](rng_t& rng) {
                          static const int shapes[][3] = {{12, 2, 4}, {30, 3, 6}, {24, 2, 3}, {40, 3, 4}, {48, 4, 8}, {60, 3, 6}};
                          const auto& s = shapes[std::uniform_int_distribution<int>(0, 5)(rng)];
                          list_code c = testdata::regular_code(s[0], s[1], s[2], rng);
                          const double ebn0 = std::uniform_real_distribution<double>(0.0, 6.0)(rng);
                          const std::vector<int> zero(static_cast<std::size_t>(c.n_bits), 0);
                          auto llr = testdata::awgn_llr(zero, testdata::noise_sigma(ebn0, code_rate(c)), rng);
                          return sparse_word{std::move(c), std::move(llr)};
                      }},
        sparse_family{"regular_random_codeword", 2000, 80,
                      [](rng_t& rng) {
                          list_code c = testdata::regular_code(60, 3, 6, rng);
                          const auto word = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
                          const double ebn0 = std::uniform_real_distribution<double>(1.0, 5.0)(rng);
                          auto llr = testdata::awgn_llr(word, testdata::noise_sigma(ebn0, 0.5), rng);
                          return sparse_word{std::move(c), std::move(llr)};
                      }},
        sparse_family{"irregular", 3000, 150,
                      [](rng_t& rng) {
                          const int M = std::uniform_int_distribution<int>(1, 40)(rng);
                          const int N = std::uniform_int_distribution<int>(1, 60)(rng);
                          list_code c = testdata::irregular_code(M, N, 0, 5, rng);
                          auto llr = channel_llr(c, rng);
                          return sparse_word{std::move(c), std::move(llr)};
                      }},
        sparse_family{"saturating_llr", 4000, 100,
                      [](rng_t& rng) {
                          list_code c = small_code(rng);
                          auto llr = testdata::saturating_llr(c.n_bits, 0.1, rng);
                          return sparse_word{std::move(c), std::move(llr)};
                      }},
        sparse_family{"mixed_saturating_llr", 4500, 100,
                      [](rng_t& rng) {
                          list_code c = small_code(rng);
                          auto llr = channel_llr(c, rng);
                          const auto loud = testdata::saturating_llr(c.n_bits, 0.2, rng);
                          for (std::size_t j = 0; j < llr.size(); ++j)
                              if (std::bernoulli_distribution(0.3)(rng)) llr[j] = loud[j];
                          return sparse_word{std::move(c), std::move(llr)};
                      }},
        sparse_family{"odd_llr_values", 5000, 150,
                      [](rng_t& rng) {
                          list_code c = small_code(rng);
                          auto llr = std::bernoulli_distribution(0.5)(rng) ? channel_llr(c, rng)
                                                                           : testdata::saturating_llr(c.n_bits, 0.05, rng);
                          for (double& x : llr)
                              if (std::bernoulli_distribution(0.15)(rng)) x = testdata::odd_llr_value(rng);
                          return sparse_word{std::move(c), std::move(llr)};
                      }},
        sparse_family{"already_codeword", 6000, 40,
                      [](rng_t& rng) {
                          list_code c = small_code(rng);
                          const auto word = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
                          std::vector<double> llr;
                          for (int b : word) llr.push_back(b ? 8.0 : -8.0);
                          return sparse_word{std::move(c), std::move(llr)};
                      }},
        sparse_family{"large_regular", 7000, 6,
                      [](rng_t& rng) {
                          list_code c = testdata::regular_code(504, 3, 6, rng);
                          const auto word = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
                          const double ebn0 = std::uniform_real_distribution<double>(1.0, 3.0)(rng);
                          auto llr = testdata::awgn_llr(word, testdata::noise_sigma(ebn0, 0.5), rng);
                          return sparse_word{std::move(c), std::move(llr)};
                      }},
        sparse_family{"large_irregular", 7100, 4,
                      [](rng_t& rng) {
                          list_code c = testdata::irregular_code(250, 500, 1, 6, rng);
                          auto llr = channel_llr(c, rng);
                          return sparse_word{std::move(c), std::move(llr)};
                      }}),
    [](const testing::TestParamInfo<sparse_family>& info) { return std::string(info.param.name); });

/// Each list oddity on its own, on random small codes (applied one to three times).
class SparseOddity : public testing::TestWithParam<int> {};

TEST_P(SparseOddity, MatchesLiteral)
{
    const auto oddity = static_cast<list_oddity>(GetParam());
    int decodes = 0, applied = 0;
    for (int k = 0; k < 50; ++k) {
        const std::uint64_t seed = 10000 + 100 * static_cast<std::uint64_t>(GetParam()) + static_cast<std::uint64_t>(k);
        rng_t rng(seed);
        sparse_word w{small_code(rng), {}};
        w.llr = channel_llr(w.code, rng);
        const int times = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int n = 0; n < times; ++n) applied += testdata::inject(w.code, oddity, rng) ? 1 : 0;
        compare_sparse_all_limits(w, std::string(testdata::name(oddity)) + " seed " + std::to_string(seed), decodes);
        if (HasFailure()) break;
    }
    // The oddity must actually have been exercised.
    EXPECT_GT(applied, 25) << testdata::name(oddity);
    std::printf("[ %s ] %d literal decodes, each matched by %zu or more fast ones, applied %d times\n", testdata::name(oddity),
                decodes, fast_options.size(), applied);
}

INSTANTIATE_TEST_SUITE_P(Oddities, SparseOddity, testing::Range(0, testdata::list_oddity_count),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(testdata::name(static_cast<list_oddity>(info.param)));
                         });

/// Hand-built degenerate shapes and special lists; some with the iteration count
/// they must give (-1: only compared).
struct sparse_special {
    const char* name;
    std::function<sparse_word()> make;
    double limit;
    double iterations;  // expected of both decoders, or -1
};

sparse_word fixed_word(int M, int N, std::vector<double> check_lists, double dc, double check_pad,
                       std::vector<double> bit_lists, double dv, double bit_pad, std::vector<double> llr)
{
    list_code c;
    c.n_checks = M;
    c.n_bits = N;
    c.check_lists = std::move(check_lists);
    c.check_degree = dc;
    c.check_pad = check_pad;
    c.bit_lists = std::move(bit_lists);
    c.bit_degree = dv;
    c.bit_pad = bit_pad;
    return sparse_word{std::move(c), std::move(llr)};
}

/// Three checks on six bits: c0 = {0,1,2}, c1 = {2,3,4}, c2 = {4,5,0}; pads -1.
sparse_word ring_word(std::vector<double> llr)
{
    return fixed_word(3, 6, {0, 2, 4, 1, 3, 5, 2, 4, 0}, 3, -1, {0, 2, 0, -1, 0, 1, 1, -1, 1, 2, 2, -1}, 2, -1,
                      std::move(llr));
}

const std::vector<double> ring_llr = {1.1, -0.4, -1.1, 1.6, 2.2, -0.7};

TEST(SparseDifferentialSpecial, MatchesLiteral)
{
    const std::vector<sparse_special> cases = {
        {"no_checks_bit_degree_0", [] { return fixed_word(0, 4, {}, 3, -1, {}, 0, -1, {0.5, -0.5, -0.0, nan_value}); }, 10, 1},
        {"no_checks_all_bit_pads", [] { return fixed_word(0, 3, {}, 2, -1, {-1, -1, -1, -1, -1, -1}, 2, -1, {-1, 2, 0}); }, 10, 1},
        {"no_bits_check_degree_0", [] { return fixed_word(3, 0, {}, 0, -1, {}, 2, -1, {}); }, 10, 1},
        {"no_bits_all_check_pads", [] { return fixed_word(2, 0, {-1, -1, -1, -1}, 2, -1, {}, 0, -1, {}); }, 10, 1},
        {"nothing", [] { return fixed_word(0, 0, {}, 0, -1, {}, 0, -1, {}); }, 10, 1},
        {"nothing_no_iteration", [] { return fixed_word(0, 0, {}, 0, -1, {}, 0, -1, {}); }, 0, 0},
        {"check_degree_0", [] { auto w = ring_word(ring_llr); w.code.check_lists.clear(); w.code.check_degree = 0; return w; }, 5, -1},
        {"bit_degree_0", [] { auto w = ring_word(ring_llr); w.code.bit_lists.clear(); w.code.bit_degree = 0; return w; }, 5, 1},
        {"degrees_negative_zero", [] { auto w = ring_word(ring_llr); w.code.check_lists.clear(); w.code.check_degree = -0.0;
                                        w.code.bit_lists.clear(); w.code.bit_degree = -0.0; return w; }, 5, 1},
        {"ring", [] { return ring_word(ring_llr); }, 1, 1},
        {"ring_no_iteration", [] { return ring_word(ring_llr); }, -3, 0},
        {"ring_nan_limit", [] { return ring_word(ring_llr); }, nan_value, 0},
        {"single_edge_check", [] { return fixed_word(2, 3, {0, 1, -1, 2, -1, -1}, 3, -1, {0, -1, 1, -1, 1, -1}, 2, -1, {3, -1, 2}); }, 4, -1},
        {"single_edge_checks_only", [] { return fixed_word(2, 2, {0, 1}, 1, -1, {0, 1}, 1, -1, {2.5, -2.5}); }, 7, -1},
        {"repeated_index_3_3_5", [] { return fixed_word(1, 6, {3, 3, 5}, 3, -1, {-1, -1, -1, 0, -1, 0}, 1, -1, {0, 0, 0, 0.3, 0, -0.9}); }, 6, -1},
        {"bit_lists_check_twice", [] { auto w = ring_word(ring_llr); w.code.bit_lists[3] = 0; return w; }, 6, -1},
        {"equal_truncation_3_and_3_5", [] { return fixed_word(1, 5, {1, 3, 3.5, 4}, 4, -1, {-1, 0, -1, 0, 0}, 1, -1, {0, 1.2, 0, -0.7, 0.4}); }, 6, -1},
        {"minus_half_and_minus_zero", [] { return fixed_word(1, 3, {-0.5, 1, -0.0}, 3, -1, {-0.0, 0, -0.5}, 1, -1, {0.3, -1.1, 0.8}); }, 6, -1},
        {"entries_after_pad", [] { return fixed_word(1, 5, {0, 1, -1, 3, 4}, 5, -1, {0, 0, -1, 0, 0}, 1, -1, {0.3, -1.1, 0.8, 0.9, -2}); }, 6, -1},
        {"entry_after_pad_names_written_cell", [] { return fixed_word(1, 3, {0, 1, -1, 1}, 4, -1, {0, 0, -1}, 1, -1, {0.3, -1.1, 0.8}); }, 6, -1},
        {"garbage_after_leading_pad", [] { auto w = ring_word(ring_llr); w.code.check_lists = {0, -1, 4, 1, 1e300, 5, 2, nan_value, 0}; return w; }, 6, -1},
        {"check_pad_is_index", [] { auto w = ring_word(ring_llr); for (double& e : w.code.check_lists) if (e == -1) e = 2; w.code.check_pad = 2; return w; }, 6, -1},
        {"bit_pad_is_index", [] { auto w = ring_word(ring_llr); for (double& e : w.code.bit_lists) if (e == -1) e = 1; w.code.bit_pad = 1; return w; }, 6, -1},
        {"nan_bit_pad", [] { auto w = ring_word(ring_llr); w.code.bit_pad = nan_value; return w; }, 6, 1},
        {"nan_check_pad", [] { auto w = ring_word(ring_llr); w.code.check_pad = nan_value; return w; }, 6, -1},
        {"nan_entries", [] { auto w = ring_word(ring_llr); w.code.check_lists[3] = nan_value; w.code.bit_lists[4] = nan_value; return w; }, 6, -1},
        {"lists_disagree", [] { auto w = ring_word(ring_llr); w.code.check_lists[4] = 1; w.code.bit_lists[9] = 0; return w; }, 6, -1},
        {"nan_llr", [] { return ring_word({nan_value, -0.4, -1.1, 1.6, 2.2, -0.7}); }, 6, -1},
        {"zero_llr", [] { return ring_word({0.0, -0.0, 0.0, -0.0, 0.0, -0.0}); }, 6, -1},
        {"inf_llr", [] { return ring_word({inf_value, -inf_value, inf_value, inf_value, -inf_value, -inf_value}); }, 6, -1},
        {"channel_already_codeword", [] { return ring_word({2, 2, -2, 2, 2, -2}); }, 6, 1},
        {"limit_below_one", [] { return ring_word({1.1, -0.4, -1.1, -1.6, 2.2, -0.7}); }, 0.5, -1},
        {"limit_fraction", [] { return ring_word({1.1, -0.4, -1.1, -1.6, 2.2, -0.7}); }, 2.5, -1},
        {"limit_infinite_on_codeword", [] { return ring_word({2, 2, -2, 2, 2, -2}); }, inf_value, 1},
    };
    int decodes = 0;
    for (const sparse_special& c : cases) {
        SCOPED_TRACE(c.name);
        const sparse_word w = c.make();
        const auto literal = compare_sparse(w, c.limit, c.name, decodes);
        if (literal && c.iterations >= 0) {
            EXPECT_EQ(literal->iterations, c.iterations) << c.name;
        }
    }
    std::printf("[ special ] %d literal decodes, each matched by %zu or more fast ones\n", decodes, fast_options.size());
}

/// Fuzz-like: random codes with a random mix of oddities, LLR kinds and limits.
TEST(SparseDifferentialStress, RandomOdditiesMixed)
{
    int decodes = 0;
    for (std::uint64_t seed = 500000; seed < 502500; ++seed) {
        rng_t rng(seed);
        sparse_word w{small_code(rng), {}};
        switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0: w.llr = channel_llr(w.code, rng); break;
        case 1: w.llr = testdata::saturating_llr(w.code.n_bits, 0.1, rng); break;
        default:
            w.llr = channel_llr(w.code, rng);
            for (double& x : w.llr)
                if (std::bernoulli_distribution(0.1)(rng)) x = testdata::odd_llr_value(rng);
        }
        const int oddities = std::uniform_int_distribution<int>(0, 5)(rng);
        std::string label = "stress seed " + std::to_string(seed) + ":";
        for (int n = 0; n < oddities; ++n) {
            const auto o = static_cast<list_oddity>(std::uniform_int_distribution<int>(0, testdata::list_oddity_count - 1)(rng));
            if (testdata::inject(w.code, o, rng)) label += std::string(" ") + testdata::name(o);
        }
        const double limit = finite_limits[std::uniform_int_distribution<std::size_t>(3, finite_limits.size() - 1)(rng)];
        compare_sparse(w, limit, label, decodes);
        if (HasFailure()) break;
    }
    std::printf("[ stress ] %d literal decodes, each matched by %zu or more fast ones\n", decodes, fast_options.size());
}

// ---------------------------------------------------------------- matrix decoder

struct dense_word {
    int n_checks = 0;
    int n_bits = 0;
    std::vector<double> H;
    std::vector<double> q_init;
    std::vector<double> llr;
};

std::string describe(const dense_word& w)
{
    return "M=" + std::to_string(w.n_checks) + " N=" + std::to_string(w.n_bits);
}

outputs run_dense(const dense_word& w, double limit, const engine_options* options)
{
    const auto H = exact_copy(w.H);
    const auto q_init = exact_copy(w.q_init);
    const auto llr = exact_copy(w.llr);
    outputs out;
    out.bits.assign(static_cast<std::size_t>(w.n_bits), sentinel);
    standin::call_scope scope;
    if (options) {
        const decode_status status = decode_dense(nan_value, H.get(), limit, q_init.get(), out.bits.data(), w.n_checks,
                                                  w.n_bits, &out.iterations, llr.get(), *options);
        EXPECT_TRUE(status.ok()) << "fault " << static_cast<int>(status.fault);
    } else {
        literal_decode_dense(nan_value, H.get(), limit, q_init.get(), out.bits.data(), w.n_checks, w.n_bits,
                             &out.iterations, llr.get());
    }
    return out;
}

std::optional<outputs> compare_dense(const dense_word& w, double limit, const std::string& label, int& decodes)
{
    const outputs literal = run_dense(w, limit, nullptr);
    decodes += 1;
    std::vector<const engine_options*> runs;
    for (const engine_options& options : fast_options) runs.push_back(&options);
    if (with_threads(w.n_checks, decodes)) runs.push_back(&three_threads);
    bool same = true;
    for (const engine_options* options : runs) {
        const std::string diff = first_difference(run_dense(w, limit, options), literal);
        EXPECT_TRUE(diff.empty()) << label << " limit " << limit << " [" << describe(w) << "] " << describe(*options)
                                  << ": " << diff;
        same = same && diff.empty();
    }
    if (!same) return std::nullopt;
    return literal;
}

void compare_dense_all_limits(const dense_word& w, const std::string& label, int& decodes)
{
    for (double limit : finite_limits) {
        const auto literal = compare_dense(w, limit, label, decodes);
        if (limit == 50.0 && literal && literal->iterations < 50.0) compare_dense(w, inf_value, label, decodes);
    }
}

/// A matrix word from a list code: its H, q_init = llr at the edges (or
/// independent values when `own_q`), garbage elsewhere.
dense_word from_code(const list_code& c, std::vector<double> llr, bool own_q, rng_t& rng)
{
    dense_word w{c.n_checks, c.n_bits, c.H, {}, std::move(llr)};
    std::normal_distribution<double> q(0.0, 3.0);
    w.q_init = testdata::q_init_with_garbage(
        c, [&](int, int j) { return own_q ? q(rng) : w.llr[static_cast<std::size_t>(j)]; }, rng);
    return w;
}

struct dense_family {
    const char* name;
    std::uint64_t seed;
    int words;
    std::function<dense_word(rng_t&)> make;
};

std::ostream& operator<<(std::ostream& os, const dense_family& f) { return os << f.name; }

class DenseDifferential : public testing::TestWithParam<dense_family> {};

TEST_P(DenseDifferential, MatchesLiteral)
{
    const dense_family& f = GetParam();
    int decodes = 0;
    for (int k = 0; k < f.words; ++k) {
        rng_t rng(f.seed + static_cast<std::uint64_t>(k));
        const dense_word w = f.make(rng);
        compare_dense_all_limits(w, std::string(f.name) + " seed " + std::to_string(f.seed + k), decodes);
        if (HasFailure()) break;
    }
    std::printf("[ %s ] %d literal decodes, each matched by %zu or more fast ones\n", f.name, decodes, fast_options.size());
}

INSTANTIATE_TEST_SUITE_P(
    Families, DenseDifferential,
    testing::Values(
        dense_family{"q_init_is_llr", 20000, 150,
                     [](rng_t& rng) {
                         const list_code c = small_code(rng);
                         return from_code(c, channel_llr(c, rng), false, rng);
                     }},
        dense_family{"q_init_own_values", 21000, 150,
                     [](rng_t& rng) {
                         const list_code c = small_code(rng);
                         return from_code(c, channel_llr(c, rng), true, rng);
                     }},
        dense_family{"odd_h_values", 22000, 150,
                     [](rng_t& rng) {
                         list_code c = small_code(rng);
                         auto llr = channel_llr(c, rng);
                         const int cells = c.n_checks * c.n_bits;
                         testdata::spoil_non_edges(c, std::uniform_int_distribution<int>(1, 1 + cells / 8)(rng), rng);
                         testdata::spoil_edges(c, std::uniform_int_distribution<int>(0, 3)(rng), rng);
                         return from_code(c, std::move(llr), std::bernoulli_distribution(0.5)(rng), rng);
                     }},
        dense_family{"saturating", 23000, 100,
                     [](rng_t& rng) {
                         const list_code c = small_code(rng);
                         dense_word w = from_code(c, testdata::saturating_llr(c.n_bits, 0.1, rng), false, rng);
                         if (std::bernoulli_distribution(0.5)(rng)) {
                             const auto loud = testdata::saturating_llr(c.n_checks * c.n_bits, 0.1, rng);
                             for (std::size_t at = 0; at < w.q_init.size(); ++at)
                                 if (w.H[at] == 1.0) w.q_init[at] = loud[at];
                         }
                         return w;
                     }},
        dense_family{"odd_llr_and_q_init", 24000, 150,
                     [](rng_t& rng) {
                         const list_code c = small_code(rng);
                         auto llr = std::bernoulli_distribution(0.5)(rng) ? channel_llr(c, rng)
                                                                          : testdata::saturating_llr(c.n_bits, 0.05, rng);
                         dense_word w = from_code(c, std::move(llr), std::bernoulli_distribution(0.5)(rng), rng);
                         for (double& x : w.llr)
                             if (std::bernoulli_distribution(0.15)(rng)) x = testdata::odd_llr_value(rng);
                         for (std::size_t at = 0; at < w.q_init.size(); ++at)
                             if (w.H[at] == 1.0 && std::bernoulli_distribution(0.05)(rng))
                                 w.q_init[at] = testdata::odd_llr_value(rng);
                         return w;
                     }},
        dense_family{"already_codeword", 25000, 40,
                     [](rng_t& rng) {
                         const list_code c = small_code(rng);
                         const auto word = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
                         std::vector<double> llr;
                         for (int b : word) llr.push_back(b ? 6.0 : -6.0);
                         return from_code(c, std::move(llr), false, rng);
                     }},
        dense_family{"large_regular", 26000, 4,
                     [](rng_t& rng) {
                         const list_code c = testdata::regular_code(504, 3, 6, rng);
                         const auto word = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
                         const double ebn0 = std::uniform_real_distribution<double>(1.0, 3.0)(rng);
                         return from_code(c, testdata::awgn_llr(word, testdata::noise_sigma(ebn0, 0.5), rng), false, rng);
                     }},
        dense_family{"large_odd", 26100, 3,
                     [](rng_t& rng) {
                         list_code c = testdata::irregular_code(250, 500, 1, 6, rng);
                         auto llr = channel_llr(c, rng);
                         testdata::spoil_non_edges(c, 2000, rng);
                         testdata::spoil_edges(c, 20, rng);
                         return from_code(c, std::move(llr), true, rng);
                     }}),
    [](const testing::TestParamInfo<dense_family>& info) { return std::string(info.param.name); });

/// Standard codes from the shared code folder (absent in users' clones: the
/// test then skips and says so), both decoders, a few noise levels.
TEST(StandardCodes, MatchLiteral)
{
    const std::string dir = VELTRIN_CODES_DIR;
    int decodes = 0, codes = 0;
    for (const char* file : {"WIMAX_288_576.alist", "MACKAY_504_1008.alist"}) {
        list_code c;
        if (!testdata::read_alist(dir + "/" + file, c)) continue;
        ++codes;
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t seed = 8000 + 10 * static_cast<std::uint64_t>(codes) + static_cast<std::uint64_t>(k);
            rng_t rng(seed);
            const std::string label = std::string(file) + " seed " + std::to_string(seed);
            const auto word = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
            const auto llr = testdata::awgn_llr(word, testdata::noise_sigma(1.0 + k, 0.5), rng);
            const sparse_word sw{c, llr};
            for (double limit : {2.5, 50.0}) {
                const auto literal = compare_sparse(sw, limit, label, decodes);
                if (limit == 50.0 && literal && literal->iterations < 50.0) compare_sparse(sw, inf_value, label, decodes);
            }
            const dense_word dw = from_code(c, llr, k == 2, rng);
            for (double limit : {2.5, 50.0}) {
                const auto literal = compare_dense(dw, limit, label, decodes);
                if (limit == 50.0 && literal && literal->iterations < 50.0) compare_dense(dw, inf_value, label, decodes);
            }
        }
    }
    if (codes == 0) GTEST_SKIP() << "no standard codes in " << dir;
    std::printf("[ standard codes ] %d literal decodes\n", decodes);
}

struct dense_special {
    const char* name;
    std::function<dense_word()> make;
    double limit;
    double iterations;  // expected of both decoders, or -1
};

/// The ring of three checks on six bits as a matrix (column-major); q_init = llr at edges.
dense_word dense_ring(std::vector<double> llr)
{
    dense_word w{3, 6, {1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1}, {}, std::move(llr)};
    for (std::size_t at = 0; at < w.H.size(); ++at) w.q_init.push_back(w.H[at] == 1.0 ? w.llr[at / 3] : 1e300);
    return w;
}

TEST(DenseDifferentialSpecial, MatchesLiteral)
{
    const std::vector<dense_special> cases = {
        {"no_checks", [] { return dense_word{0, 4, {}, {}, {0.5, -0.5, -0.0, nan_value}}; }, 10, 1},
        {"no_bits", [] { return dense_word{3, 0, {}, {}, {}}; }, 10, 1},
        {"nothing", [] { return dense_word{0, 0, {}, {}, {}}; }, 10, 1},
        {"nothing_no_iteration", [] { return dense_word{0, 0, {}, {}, {}}; }, 0, 0},
        {"all_zero_h", [] { return dense_word{2, 3, std::vector<double>(6, 0.0), std::vector<double>(6, nan_value), {1, -1, 0}}; }, 10, 1},
        {"ring", [] { return dense_ring(ring_llr); }, 1, 1},
        {"ring_no_iteration", [] { return dense_ring(ring_llr); }, -3, 0},
        {"ring_nan_limit", [] { return dense_ring(ring_llr); }, nan_value, 0},
        {"single_edge_row", [] { auto w = dense_ring(ring_llr); w.H[3] = w.H[6] = 0.0; return w; }, 5, -1},
        {"empty_column", [] { auto w = dense_ring(ring_llr); w.H[3] = 0.0; return w; }, 5, -1},
        {"negative_zero_cells", [] { auto w = dense_ring(ring_llr); w.H[1] = -0.0; w.H[0] = -0.0; return w; }, 5, -1},
        {"near_one_cells", [] { auto w = dense_ring(ring_llr); w.H[0] = 1.0000000001; w.H[5] = 0.9999999999; return w; }, 5, -1},
        {"minus_one_then_one_rows", [] { auto w = dense_ring({1, 1, 1, 1, 1, 1}); w.H[4] = -1.0; w.H[5] = 1.0; return w; }, 5, -1},
        {"big_cells", [] { auto w = dense_ring(ring_llr); w.H[1] = 1e10; w.H[4] = 2147483648.0; w.H[10] = 1099511627776.0; w.H[15] = inf_value; w.H[16] = nan_value; return w; }, 5, -1},
        {"nan_q_init_at_edge", [] { auto w = dense_ring(ring_llr); w.q_init[0] = nan_value; return w; }, 5, -1},
        {"q_init_off_edges_nan", [] { auto w = dense_ring(ring_llr); for (std::size_t at = 0; at < w.H.size(); ++at) if (w.H[at] != 1.0) w.q_init[at] = nan_value; return w; }, 5, -1},
        {"inf_llr", [] { return dense_ring({inf_value, -inf_value, inf_value, inf_value, -inf_value, -inf_value}); }, 6, -1},
        {"zero_llr", [] { return dense_ring({0.0, -0.0, 0.0, -0.0, 0.0, -0.0}); }, 6, -1},
        {"channel_already_codeword", [] { return dense_ring({2, 2, -2, 2, 2, -2}); }, 6, 1},
        {"limit_infinite_on_codeword", [] { return dense_ring({2, 2, -2, 2, 2, -2}); }, inf_value, 1},
        {"limit_fraction", [] { return dense_ring({1.1, -0.4, -1.1, -1.6, 2.2, -0.7}); }, 2.5, -1},
    };
    int decodes = 0;
    for (const dense_special& c : cases) {
        SCOPED_TRACE(c.name);
        const dense_word w = c.make();
        const auto literal = compare_dense(w, c.limit, c.name, decodes);
        if (literal && c.iterations >= 0) {
            EXPECT_EQ(literal->iterations, c.iterations) << c.name;
        }
    }
    std::printf("[ special ] %d literal decodes, each matched by %zu or more fast ones\n", decodes, fast_options.size());
}

TEST(DenseDifferentialStress, RandomOdditiesMixed)
{
    int decodes = 0;
    for (std::uint64_t seed = 600000; seed < 602000; ++seed) {
        rng_t rng(seed);
        list_code c = small_code(rng);
        std::vector<double> llr = std::bernoulli_distribution(0.2)(rng) ? testdata::saturating_llr(c.n_bits, 0.1, rng)
                                                                         : channel_llr(c, rng);
        for (double& x : llr)
            if (std::bernoulli_distribution(0.05)(rng)) x = testdata::odd_llr_value(rng);
        if (std::bernoulli_distribution(0.5)(rng))
            testdata::spoil_non_edges(c, std::uniform_int_distribution<int>(0, 10)(rng), rng);
        if (std::bernoulli_distribution(0.3)(rng)) testdata::spoil_edges(c, std::uniform_int_distribution<int>(1, 3)(rng), rng);
        dense_word w = from_code(c, std::move(llr), std::bernoulli_distribution(0.5)(rng), rng);
        for (std::size_t at = 0; at < w.q_init.size(); ++at)
            if (w.H[at] == 1.0 && std::bernoulli_distribution(0.02)(rng)) w.q_init[at] = testdata::odd_llr_value(rng);
        const double limit = finite_limits[std::uniform_int_distribution<std::size_t>(3, finite_limits.size() - 1)(rng)];
        compare_dense(w, limit, "stress seed " + std::to_string(seed), decodes);
        if (HasFailure()) break;
    }
    std::printf("[ stress ] %d literal decodes, each matched by %zu or more fast ones\n", decodes, fast_options.size());
}

}  // namespace
