// The batch decoder's rules and schedules against their reference loops
// (support/reference_rules.h), bit for bit: one table of (rule, schedule,
// early stop) cases, each on both forms and on word families of every kind
// (regular and irregular codes, noisy, saturated and odd LLRs with +-0,
// +-Inf and NaN, the list oddities, odd matrix values, a code without
// checks), at several limits, on one thread with and without lanes, on three
// threads and on the automatic count. Also: the reference's sum-product
// flooding against the literal decoders, and the messages of one check of
// degree 3 per rule against numbers worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "batch/decode_batch.h"
#include "dense/decode_matrix.h"
#include "sparse/decode_lists.h"
#include "standin.h"
#include "support/literal.h"
#include "support/random_codes.h"
#include "support/reference_rules.h"
#include "support/values.h"

namespace {

using reference::rule_kind;
using reference::schedule_kind;
using testdata::hex;
using testdata::list_code;
using testdata::rng_t;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
using testdata::sentinel;

/// A batch run's settings: threads, shortcuts and lanes.
struct run_settings {
    int threads;
    bool shortcuts;
    bool lanes;
};

/// The batch's options for a reference decoder.
batch_options options_of(const reference::decoder& d, const run_settings& how)
{
    batch_options o;
    o.threads = how.threads;
    o.shortcuts = how.shortcuts;
    o.lanes = how.lanes;
    o.schedule = d.schedule == schedule_kind::layered ? ::schedule_kind::layered : ::schedule_kind::flooding;
    o.early_stop = d.early_stop;
    return o;
}

/// The columns a batch call wrote.
struct batch_run {
    decode_status status;
    std::vector<double> bits, iterations, totals;
    std::vector<std::uint8_t> satisfied;
};

/// decode_batch of `n_words` columns of llr on the code in `form`.
batch_run run_batch(const list_code& c, reference::code_form form, const std::vector<double>& llr, std::size_t n_words,
                    double limit, const reference::decoder& d, const run_settings& how)
{
    batch_run r;
    const std::size_t n = static_cast<std::size_t>(c.n_bits) * n_words;
    r.bits.assign(n, sentinel);
    r.totals.assign(n, sentinel);
    r.iterations.assign(n_words, sentinel);
    r.satisfied.assign(n_words, 7);
    standin::call_scope scope;
    compiled_code g;
    if (form == reference::code_form::lists) {
        r.status = compile_lists(c.lists(), g);
    } else {
        matrix_view h;
        h.n_checks = c.n_checks;
        h.n_bits = c.n_bits;
        h.values = c.H.data();
        r.status = compile_matrix(h, nullptr, g);
    }
    if (!r.status.ok()) return r;
    const batch_outputs out{r.bits.data(), r.iterations.data(), r.totals.data(), r.satisfied.data()};
    g.rule = rule_in_form(g.rule, static_cast<check_rule>(static_cast<int>(d.rule)), d.scale, d.offset);
    r.status = decode_batch(g, limit, llr.data(), n_words, out, options_of(d, how));
    return r;
}

/// Empty when column k of `got` is `want` bit for bit (a NaN total matches
/// any NaN), else the first difference.
std::string column_difference(const batch_run& got, std::size_t k, const reference::result& want)
{
    const std::size_t n = want.bits.size();
    if (!testdata::same_bits(got.iterations[k], want.iterations))
        return "iterations " + hex(got.iterations[k]) + ", reference " + hex(want.iterations);
    if (got.satisfied[k] != (want.satisfied ? 1 : 0))
        return "satisfied " + std::to_string(got.satisfied[k]) + ", reference " + std::to_string(want.satisfied);
    for (std::size_t j = 0; j < n; ++j) {
        if (!testdata::same_bits(got.bits[k * n + j], want.bits[j]))
            return "bit " + std::to_string(j) + ": " + hex(got.bits[k * n + j]) + ", reference " + hex(want.bits[j]);
        if (!testdata::same_total(got.totals[k * n + j], want.totals[j]))
            return "total " + std::to_string(j) + ": " + hex(got.totals[k * n + j]) + ", reference " +
                   hex(want.totals[j]);
    }
    return {};
}

// ------------------------------------------------- the reference itself

// The reference's sum-product flooding with the early stop is the literal
// decoders' algorithm: the same outputs on random codes, oddities and odd
// values in both forms (the matrix words start every cell from its LLR).
TEST(Reference, SumProductFloodingIsTheLiteralDecoder)
{
    const reference::decoder d{};
    int compared = 0;
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        rng_t rng(0x5eed0 + seed);
        list_code c = seed % 2 ? testdata::regular_code(24, 3, 6, rng) : testdata::irregular_code(15, 25, 0, 4, rng);
        for (int n = 0; n < 2; ++n)
            testdata::inject(c, static_cast<testdata::list_oddity>(rng() % testdata::list_oddity_count), rng);
        std::vector<double> llr = testdata::awgn_llr(std::vector<int>(c.n_bits, 0), 1.0, 0.5, rng);
        for (double& x : llr)
            if (rng() % 8 == 0) x = testdata::odd_llr_value(rng);
        for (const double limit : {0.0, 2.5, 50.0}) {
            standin::call_scope scope;
            std::vector<double> bits(c.n_bits, 0.0), totals(c.n_bits);
            double iterations = 0.0;
            bool satisfied = false;
            literal_decode_lists(limit, bits.data(), c.n_checks, c.n_bits, &iterations, llr.data(),
                                 c.check_lists.data(), c.check_degree, c.check_pad, c.bit_lists.data(), c.bit_degree,
                                 c.bit_pad, totals.data(), &satisfied);
            const reference::result lists = reference::decode_lists(c, llr, limit, d);
            EXPECT_TRUE(testdata::same_bits(bits, lists.bits) && testdata::same_totals(totals, lists.totals) &&
                        iterations == lists.iterations && satisfied == lists.satisfied)
                << "lists seed " << seed << " limit " << limit;

            testdata::spoil_non_edges(c, 2, rng);
            std::vector<double> q(static_cast<std::size_t>(c.n_checks) * c.n_bits);
            for (std::size_t at = 0; at < q.size(); ++at) q[at] = llr[at / static_cast<std::size_t>(c.n_checks)];
            std::fill(bits.begin(), bits.end(), 0.0);
            literal_decode_matrix(0.0, c.H.data(), limit, q.data(), bits.data(), c.n_checks, c.n_bits, &iterations,
                                  llr.data(), totals.data(), &satisfied);
            const reference::result matrix = reference::decode_matrix(c, llr, limit, d);
            EXPECT_TRUE(testdata::same_bits(bits, matrix.bits) && testdata::same_totals(totals, matrix.totals) &&
                        iterations == matrix.iterations && satisfied == matrix.satisfied)
                << "matrix seed " << seed << " limit " << limit;
            compared += 2;
        }
        if (HasFailure()) break;
    }
    EXPECT_EQ(compared, 1800);
}

// ------------------------------------------------- one check by hand

/// A check of degree 3, its incoming values u = r - q and each rule's three
/// messages, worked out by hand: min-sum takes the sign product and the
/// smallest magnitude of the other two values (message -S x m in this sign
/// convention: S = +1 gives a negative message); sum-product is
/// -ln((1 + e^(a+b)) / (e^a + e^b)) of the other two values a, b.
struct hand_case {
    const char* name;
    reference::decoder d;
    double u[3];
    double message[3];
    double tolerance;  ///< 0: exact; sum-product's logarithms are checked to 1e-15
};

std::ostream& operator<<(std::ostream& os, const hand_case& c) { return os << c.name; }

const hand_case hand_cases[] = {
    // Tie of two minima: |1.5| twice. To cell 0: m = 1.5, signs (+, -): S = -1.
    {"min_sum_tie", {rule_kind::min_sum}, {-2.0, 1.5, -1.5}, {1.5, -1.5, 1.5}, 0.0},
    {"normalized_tie", {rule_kind::normalized_min_sum, 0.75}, {-2.0, 1.5, -1.5}, {1.125, -1.125, 1.125}, 0.0},
    {"normalized_half_tie", {rule_kind::normalized_min_sum, 0.5}, {-2.0, 1.5, -1.5}, {0.75, -0.75, 0.75}, 0.0},
    {"offset_tie", {rule_kind::offset_min_sum, 0.75, 0.5}, {-2.0, 1.5, -1.5}, {1.0, -1.0, 1.0}, 0.0},
    // ln cosh 1.5 = 0.85544017101379675; -ln((1 + e^-3.5) / (e^-2 + e^1.5)) = -1.0556734340925139.
    {"sum_product_tie", {}, {-2.0, 1.5, -1.5}, {0.85544017101379675, -1.0556734340925139, 1.0556734340925139}, 1e-15},
    // A zero (+0.0) at cell 0. To cell 1: m = 0 with signs (+, -), S = -1:
    // +0.0; to cell 2: signs (+, +): -0.0; to cell 0: m = 0.25, signs (+, -).
    {"min_sum_zero", {rule_kind::min_sum}, {0.0, 3.0, -0.25}, {0.25, 0.0, -0.0}, 0.0},
    {"normalized_zero", {rule_kind::normalized_min_sum, 0.75}, {0.0, 3.0, -0.25}, {0.1875, 0.0, -0.0}, 0.0},
    // Offset 0.5 above the magnitude 0.25: raised to +0.0, signed as above.
    {"offset_zero", {rule_kind::offset_min_sum, 0.75, 0.5}, {0.0, 3.0, -0.25}, {0.0, 0.0, -0.0}, 0.0},
    // A zero product always gives -0.0; -ln((1 + e^2.75) / (e^3 + e^-0.25)) = 0.22607378268458450.
    {"sum_product_zero", {}, {0.0, 3.0, -0.25}, {0.22607378268458450, -0.0, -0.0}, 1e-15},
};

class HandWorked : public testing::TestWithParam<hand_case> {};

/// Whether `got` is the hand-worked `want`: the same bits when exact, else
/// the same sign bit and within the tolerance.
bool near_hand(double got, double want, double tolerance)
{
    if (tolerance == 0.0) return testdata::same_bits(got, want);
    return std::signbit(got) == std::signbit(want) && std::fabs(got - want) <= tolerance;
}

// The reference's check_message, and the batch decoder on a one-check code
// whose first iteration sees exactly these values (llr = -u, messages 0):
// after one iteration without the early stop each total is llr + message.
TEST_P(HandWorked, MessagesOfOneCheck)
{
    const hand_case& h = GetParam();
    for (const auto form : {reference::code_form::lists, reference::code_form::matrix}) {
        for (int k = 0; k < 3; ++k) {
            std::vector<double> others;
            for (int m = 0; m < 3; ++m)
                if (m != k) others.push_back(h.u[m]);
            const double got = reference::check_message(form, h.d, others);
            EXPECT_TRUE(near_hand(got, h.message[k], h.tolerance))
                << h.name << " reference cell " << k << ": " << hex(got) << ", by hand " << hex(h.message[k]);
        }
    }
    const list_code c = testdata::code_from_edges(1, 3, {{0, 0}, {0, 1}, {0, 2}});
    // Five copies of the word: the four-lane path and the one-word path.
    std::vector<double> llr;
    for (int copy = 0; copy < 5; ++copy)
        for (const double u : h.u) llr.push_back(-u);
    reference::decoder d = h.d;
    d.early_stop = false;
    for (const auto form : {reference::code_form::lists, reference::code_form::matrix}) {
        for (const bool lanes : {true, false}) {
            const batch_run r = run_batch(c, form, llr, 5, 1.0, d, {1, true, lanes});
            ASSERT_TRUE(r.status.ok());
            for (std::size_t w = 0; w < 5; ++w) {
                EXPECT_EQ(r.iterations[w], 1.0);
                for (int k = 0; k < 3; ++k) {
                    const double want = -h.u[k] + h.message[k];
                    const double got = r.totals[w * 3 + k];
                    // A zero message leaves the total at -u exactly.
                    EXPECT_TRUE(h.message[k] == 0.0 ? testdata::same_bits(got, -h.u[k] + 0.0)
                                                    : near_hand(got, want, h.tolerance * 4))
                        << h.name << " batch cell " << k << (lanes ? " lanes" : " one word") << ": " << hex(got)
                        << ", by hand " << hex(want);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, HandWorked, testing::ValuesIn(hand_cases),
                         [](const testing::TestParamInfo<hand_case>& info) { return std::string(info.param.name); });

// Values the rules treat apart: a NaN among the others decides the message
// (-2000 lists, NaN matrix); infinities and huge values reach the limit
// (2000 lists, 100 matrix), scaled or offset first; no others gives -limit;
// a -0.0 counts as a negative sign.
TEST(Reference, SpecialValuesOfTheMinSumFamily)
{
    using reference::code_form;
    const reference::decoder ms{rule_kind::min_sum};
    const reference::decoder nms{rule_kind::normalized_min_sum, 0.5};
    const reference::decoder oms{rule_kind::offset_min_sum, 0.75, 1.0};
    EXPECT_EQ(reference::check_message(code_form::lists, ms, {nan_value, 1.0}), -2000.0);
    EXPECT_TRUE(std::isnan(reference::check_message(code_form::matrix, ms, {-nan_value, 1.0})));
    EXPECT_EQ(reference::check_message(code_form::lists, ms, {inf, inf}), -2000.0);
    EXPECT_EQ(reference::check_message(code_form::matrix, nms, {-inf, 1e300}), 100.0);
    EXPECT_EQ(reference::check_message(code_form::matrix, nms, {-150.0, 1e300}), 75.0);
    EXPECT_EQ(reference::check_message(code_form::lists, oms, {-inf, -5.0}), -4.0);
    EXPECT_EQ(reference::check_message(code_form::lists, ms, {}), -2000.0);
    EXPECT_TRUE(testdata::same_bits(reference::check_message(code_form::lists, ms, {-0.0, -1.0}), -0.0));
    EXPECT_TRUE(testdata::same_bits(reference::check_message(code_form::matrix, oms, {-0.0, 1.0}), 0.0));
    EXPECT_EQ(reference::check_message(code_form::matrix, oms, {}), -100.0);
}

// ------------------------------------------------- every case against its reference

/// A family of codes, each decoded with a block of words.
struct word_family {
    const char* name;
    int codes;
    std::function<list_code(rng_t&)> code;
};

/// Eight words of a code: noisy ones of two noise levels (some converge,
/// some never), saturated ones (+-Inf among them), raw 64-bit patterns, and
/// noisy ones with +-0, +-Inf, NaN and other odd values.
std::vector<double> word_block(const list_code& c, rng_t& rng)
{
    std::vector<double> llr;
    for (int k = 0; k < 8; ++k) {
        std::vector<double> w;
        const double ebn0 = k % 2 ? 3.0 : -0.8;  // dB at rate 1/2: most words converge, or few
        if (k == 2 || k == 5)
            w = testdata::saturating_llr(c.n_bits, 0.15, rng);
        else if (k == 3)
            for (int j = 0; j < c.n_bits; ++j) w.push_back(testdata::from_bits(rng()));
        else
            w = testdata::awgn_llr(std::vector<int>(static_cast<std::size_t>(c.n_bits), 0), ebn0, 0.5, rng);
        if (k >= 6)
            for (double& x : w)
                if (rng() % 6 == 0) x = testdata::odd_llr_value(rng);
        llr.insert(llr.end(), w.begin(), w.end());
    }
    return llr;
}

list_code small_regular(rng_t& rng)
{
    static const int shapes[][3] = {{12, 2, 4}, {30, 3, 6}, {24, 2, 3}, {40, 3, 4}, {48, 4, 8}, {8, 1, 2}};
    const auto& s = shapes[rng() % 6];
    return testdata::regular_code(s[0], s[1], s[2], rng);
}

const std::vector<word_family> families = {
    {"regular", 10, small_regular},
    {"irregular", 10,
     [](rng_t& rng) {
         return testdata::irregular_code(1 + static_cast<int>(rng() % 40), 1 + static_cast<int>(rng() % 60), 0, 5, rng);
     }},
    {"list_oddities", 24,
     [](rng_t& rng) {
         list_code c = small_regular(rng);
         const int n = 1 + static_cast<int>(rng() % 4);
         for (int k = 0; k < n; ++k)
             testdata::inject(c, static_cast<testdata::list_oddity>(rng() % testdata::list_oddity_count), rng);
         return c;
     }},
    {"odd_matrix_values", 8,
     [](rng_t& rng) {
         list_code c = small_regular(rng);
         testdata::spoil_non_edges(c, 1 + static_cast<int>(rng() % 12), rng);
         testdata::spoil_edges(c, static_cast<int>(rng() % 3), rng);
         return c;
     }},
    {"no_checks", 1, [](rng_t&) { return testdata::code_from_edges(0, 7, {}); }},
    {"large_regular", 1, [](rng_t& rng) { return testdata::regular_code(504, 3, 6, rng); }},
};

struct table_case {
    reference::decoder_case rule;
    reference::code_form form;
};

std::ostream& operator<<(std::ostream& os, const table_case& c)
{
    return os << c.rule.name << (c.form == reference::code_form::lists ? " lists" : " matrix");
}

std::string table_name(const testing::TestParamInfo<table_case>& info)
{
    return std::string(info.param.rule.name) + (info.param.form == reference::code_form::lists ? "_lists" : "_matrix");
}

class RuleTable : public testing::TestWithParam<table_case> {};

// Every column of every batch run is its reference's result bit for bit:
// one thread with four lanes, one thread word by word without the exact
// shortcuts, three threads, and the automatic count.
TEST_P(RuleTable, MatchesReference)
{
    const table_case& tc = GetParam();
    const std::vector<run_settings> runs = {{1, true, true}, {1, false, false}, {3, true, true}, {0, true, true}};
    int compared = 0;
    for (const word_family& f : families) {
        rng_t rng(0xc0de + std::hash<std::string>{}(f.name));
        for (int n = 0; n < f.codes; ++n) {
            const list_code c = f.code(rng);
            if (tc.form == reference::code_form::lists && f.name == std::string("odd_matrix_values")) continue;
            const std::vector<double> llr = word_block(c, rng);
            const std::size_t n_words = llr.size() / std::max<std::size_t>(c.n_bits, 1);
            const auto nb = static_cast<std::size_t>(c.n_bits);
            for (const double limit : {0.0, 2.5, 20.0}) {
                std::vector<reference::result> want;
                for (std::size_t k = 0; k < n_words; ++k) {
                    const std::vector<double> word(llr.begin() + static_cast<std::ptrdiff_t>(k * nb),
                                                   llr.begin() + static_cast<std::ptrdiff_t>((k + 1) * nb));
                    want.push_back(tc.form == reference::code_form::lists
                                       ? reference::decode_lists(c, word, limit, tc.rule.d)
                                       : reference::decode_matrix(c, word, limit, tc.rule.d));
                }
                for (const run_settings& o : runs) {
                    const batch_run got = run_batch(c, tc.form, llr, n_words, limit, tc.rule.d, o);
                    ASSERT_TRUE(got.status.ok()) << f.name;
                    for (std::size_t k = 0; k < n_words; ++k) {
                        const std::string diff = column_difference(got, k, want[k]);
                        ASSERT_TRUE(diff.empty()) << f.name << " code " << n << " [" << testdata::describe(c)
                                                  << "] limit " << limit << " word " << k << " threads " << o.threads
                                                  << (o.lanes ? " lanes" : " one word") << ": " << diff;
                        ++compared;
                    }
                }
            }
        }
    }
    std::printf("[ %s ] %d columns compared\n", table_name({GetParam(), 0}).c_str(), compared);
}

std::vector<table_case> table_cases()
{
    std::vector<table_case> cases;
    for (const reference::decoder_case& r : reference::decoder_cases())
        for (const auto form : {reference::code_form::lists, reference::code_form::matrix}) cases.push_back({r, form});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, RuleTable, testing::ValuesIn(table_cases()), table_name);

// Without the early stop every word runs the whole limit, and satisfied
// tells whether the final decisions meet every check: a clean word of a
// regular code meets them after one iteration and still runs all 7.
TEST(EarlyStopOff, RunsTheWholeLimit)
{
    rng_t rng(77);
    const list_code c = testdata::regular_code(60, 3, 6, rng);
    std::vector<double> llr(60, -6.0);
    llr[3] = 0.5;  // one wrong but weak bit: fixed in the first iteration
    for (const reference::decoder_case& r : reference::decoder_cases()) {
        for (const auto form : {reference::code_form::lists, reference::code_form::matrix}) {
            const batch_run got = run_batch(c, form, llr, 1, 7.0, r.d, {1, true, true});
            ASSERT_TRUE(got.status.ok());
            EXPECT_EQ(got.iterations[0], r.d.early_stop ? 1.0 : 7.0) << r.name;
            EXPECT_EQ(got.satisfied[0], 1) << r.name;
            EXPECT_EQ(got.bits[3], 0.0) << r.name;
        }
    }
}

}  // namespace
