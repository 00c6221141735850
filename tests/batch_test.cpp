// The batch decoder against the one-word decoders, column by column and bit
// for bit (both forms, list oddities, every kind of LLR, any number of words
// and threads, words spread or split); the matrix views against the full
// double matrix; words from a feed against the same words from the array, and
// the channel's feed against the channel; the host's interrupt state stopping
// one-word and batch calls; and a failed allocation coming back as
// out_of_memory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "awgn/channel.h"
#include "batch/channel_words.h"
#include "batch/decode_batch.h"
#include "common/threads/threads.h"
#include "dense/decode_matrix.h"
#include "sparse/decode_lists.h"
#include "standin.h"
#include "support/random_codes.h"
#include "support/values.h"

namespace {

using testdata::list_code;

using testdata::sentinel;

using testdata::bits_of;

/// Kinds of channel word.
enum class llr_kind {
    noisy,       ///< BPSK/AWGN of the all-zero word, some converge and some do not
    raw_bits,    ///< uniformly random 64-bit patterns: NaN, Inf, denormals, huge
    saturating,  ///< magnitudes whose tanh rounds to +-1
};

std::vector<double> make_word(int n, llr_kind kind, testdata::rng_t& rng)
{
    std::vector<double> llr(static_cast<std::size_t>(n));
    switch (kind) {
    case llr_kind::noisy: {
        const double sigma = std::uniform_real_distribution<double>(0.6, 1.2)(rng);
        std::normal_distribution<double> noise(0.0, sigma);
        for (double& x : llr) x = 2.0 * (-1.0 + noise(rng)) / (sigma * sigma);
        break;
    }
    case llr_kind::raw_bits:
        for (double& x : llr) x = std::bit_cast<double>(rng());
        break;
    case llr_kind::saturating:
        llr = testdata::saturating_llr(n, 0.1, rng);
        break;
    }
    return llr;
}

/// K words of mixed kinds, n_bits x K column-major.
std::vector<double> make_words(int n_bits, std::size_t n_words, testdata::rng_t& rng)
{
    std::vector<double> llr;
    for (std::size_t k = 0; k < n_words; ++k) {
        const auto kind = static_cast<llr_kind>(k % 5 == 3 ? 1 : k % 5 == 4 ? 2 : 0);
        const std::vector<double> w = make_word(n_bits, kind, rng);
        llr.insert(llr.end(), w.begin(), w.end());
    }
    return llr;
}

/// Everything a batch (or the one-word decoder, word by word) writes.
struct batch_result {
    decode_status status;
    std::vector<double> bits, iterations, totals;
    std::vector<std::uint8_t> satisfied;
};

batch_result sized(const list_code& c, std::size_t n_words, double fill)
{
    batch_result r;
    r.bits.assign(static_cast<std::size_t>(c.n_bits) * n_words, fill);
    r.totals.assign(r.bits.size(), sentinel);
    r.iterations.assign(n_words, sentinel);
    r.satisfied.assign(n_words, 7);
    return r;
}

matrix_view full_view(const list_code& c)
{
    matrix_view h;
    h.n_checks = c.n_checks;
    h.n_bits = c.n_bits;
    h.values = c.H.data();
    return h;
}

/// The one-word decoder of `form` on every word in turn, as the one-word
/// modules call it (bits start at +0.0, q_init repeats the word's LLRs).
batch_result one_word_each(const list_code& c, code_form form, double max_iterations, const std::vector<double>& llr,
                           std::size_t n_words)
{
    batch_result r = sized(c, n_words, 0.0);
    const auto n = static_cast<std::size_t>(c.n_bits);
    for (std::size_t k = 0; k < n_words; ++k) {
        standin::call_scope scope;
        bool satisfied = false;
        const optional_outputs extra{r.totals.data() + k * n, &satisfied};
        decode_status s;
        if (form == code_form::lists) {
            s = decode_lists(max_iterations, r.bits.data() + k * n, c.n_checks, c.n_bits, &r.iterations[k],
                             llr.data() + k * n, c.check_lists.data(), c.check_degree, c.check_pad, c.bit_lists.data(),
                             c.bit_degree, c.bit_pad, {1, true}, extra);
        } else {
            std::vector<double> q(static_cast<std::size_t>(c.n_checks) * n);
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t i = 0; i < static_cast<std::size_t>(c.n_checks); ++i)
                    q[i + j * static_cast<std::size_t>(c.n_checks)] = llr[k * n + j];
            s = decode_matrix(0.0, c.H.data(), max_iterations, q.data(), r.bits.data() + k * n, c.n_checks, c.n_bits,
                              &r.iterations[k], llr.data() + k * n, {1, true}, extra);
        }
        EXPECT_TRUE(s.ok());
        r.satisfied[k] = satisfied ? 1 : 0;
    }
    return r;
}

/// decode_batch on a graph compiled from `c` in `form`.
batch_result batch_of(const list_code& c, code_form form, double max_iterations, const std::vector<double>& llr,
                      std::size_t n_words, const batch_options& options)
{
    batch_result r = sized(c, n_words, sentinel);
    standin::call_scope scope;
    compiled_code g;
    r.status = form == code_form::lists ? compile_lists(c.lists(), g) : compile_matrix(full_view(c), nullptr, g);
    if (!r.status.ok()) return r;
    const batch_outputs out{r.bits.data(), r.iterations.data(), r.totals.data(), r.satisfied.data()};
    r.status = decode_batch(g, max_iterations, llr.data(), n_words, out, options);
    return r;
}

void expect_same(const batch_result& got, const batch_result& want, int n_bits, const std::string& what)
{
    ASSERT_TRUE(got.status.ok()) << what << " fault " << static_cast<int>(got.status.fault);
    const auto n = static_cast<std::size_t>(n_bits);
    for (std::size_t k = 0; k < want.iterations.size(); ++k) {
        EXPECT_EQ(bits_of(got.iterations[k]), bits_of(want.iterations[k])) << what << " word " << k;
        EXPECT_EQ(got.satisfied[k], want.satisfied[k]) << what << " word " << k;
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t at = k * n + j;
            if (bits_of(got.bits[at]) != bits_of(want.bits[at]) ||
                !testdata::same_total(got.totals[at], want.totals[at])) {
                ADD_FAILURE() << what << " word " << k << " bit " << j << ": bit " << got.bits[at] << " vs "
                              << want.bits[at] << ", total " << got.totals[at] << " vs " << want.totals[at];
                return;
            }
        }
    }
}

// ------------------------------------------------- batch == one word

/// One code, one word count, one thread count, both forms.
struct batch_case {
    const char* name;
    int code;  ///< 0 regular (3,6) N 96; 1 irregular; 2 each list oddity; 3 long (3,6) N 6000; 4 no checks;
               ///< 5 (3,6) N 1200
    std::size_t n_words;
    int threads;  ///< 0: available_threads()
    double max_iterations;
};

std::ostream& operator<<(std::ostream& os, const batch_case& c) { return os << c.name; }

class BatchEqualsOneWord : public testing::TestWithParam<batch_case> {};

/// A (3,6)-regular code in the list form only (no H: a long code's full
/// matrix would take gigabytes); its lists are sorted, as a matrix gives them.
list_code regular_lists(int n_bits, testdata::rng_t& rng)
{
    const std::vector<testdata::edge> edges = testdata::regular_edges(n_bits, 3, 6, rng);
    list_code c;
    c.n_bits = n_bits;
    c.n_checks = n_bits / 2;
    c.check_degree = 6;
    c.bit_degree = 3;
    c.check_lists.assign(static_cast<std::size_t>(c.n_checks) * 6, -1.0);
    c.bit_lists.assign(static_cast<std::size_t>(n_bits) * 3, -1.0);
    std::vector<int> in_check(static_cast<std::size_t>(c.n_checks)), in_bit(static_cast<std::size_t>(n_bits));
    for (const testdata::edge& e : edges) {
        c.check_entry(e.check, in_check[static_cast<std::size_t>(e.check)]++) = e.bit;
        c.bit_entry(in_bit[static_cast<std::size_t>(e.bit)]++, e.bit) = e.check;
    }
    return c;
}

std::vector<list_code> codes_for(int kind, testdata::rng_t& rng)
{
    std::vector<list_code> codes;
    switch (kind) {
    case 0:
        codes.push_back(testdata::regular_code(96, 3, 6, rng));
        break;
    case 1:
        codes.push_back(testdata::irregular_code(50, 80, 0, 5, rng));
        break;
    case 2:
        for (int k = 0; k < testdata::list_oddity_count; ++k) {
            list_code c = testdata::regular_code(48, 3, 6, rng);
            if (testdata::inject(c, static_cast<testdata::list_oddity>(k), rng)) codes.push_back(c);
        }
        break;
    case 3:
        codes.push_back(testdata::regular_code(6000, 3, 6, rng));
        break;
    case 5:
        codes.push_back(testdata::regular_code(1200, 3, 6, rng));
        break;
    case 6:  // long enough that the lanes' vector loops prefetch the bit totals and the messages
        codes.push_back(regular_lists(36000, rng));
        break;
    default:
        codes.push_back(testdata::code_from_edges(0, 9, {}));
        break;
    }
    return codes;
}

TEST_P(BatchEqualsOneWord, EveryColumn)
{
    const batch_case& bc = GetParam();
    testdata::rng_t rng(0xba7c4 + static_cast<std::uint64_t>(bc.code));
    const batch_options options{bc.threads, true};
    for (const list_code& c : codes_for(bc.code, rng)) {
        const std::vector<double> llr = make_words(c.n_bits, bc.n_words, rng);
        for (const code_form form : {code_form::lists, code_form::matrix}) {
            const std::string what = std::string(bc.name) + (form == code_form::lists ? " lists" : " matrix");
            const batch_result want = one_word_each(c, form, bc.max_iterations, llr, bc.n_words);
            expect_same(batch_of(c, form, bc.max_iterations, llr, bc.n_words, options), want, c.n_bits, what);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchEqualsOneWord,
    testing::Values(
        batch_case{"no_words", 0, 0, 3, 20}, batch_case{"one_word_one_thread", 0, 1, 1, 20},
        batch_case{"few_words_three_threads", 0, 5, 3, 20}, batch_case{"many_words_all_threads", 0, 200, 0, 20},
        batch_case{"many_words_one_thread", 1, 60, 1, 30}, batch_case{"irregular_three_threads", 1, 61, 3, 30},
        batch_case{"oddities_three_threads", 2, 12, 3, 15}, batch_case{"oddities_all_threads", 2, 40, 0, 15},
        batch_case{"fractional_limit", 0, 33, 3, 2.5}, batch_case{"no_iteration", 1, 9, 3, 0},
        batch_case{"nan_limit", 0, 4, 1, std::nan("")}, batch_case{"long_code_split_word", 3, 2, 3, 12},
        batch_case{"long_code_spread_words", 3, 8, 3, 12}, batch_case{"code_without_checks", 4, 7, 3, 5}),
    [](const testing::TestParamInfo<batch_case>& info) { return std::string(info.param.name); });

// ------------------------------------------------- four words side by side

/// Words in a random order that stop at very different iterations: noisy ones
/// from clean to the decoding threshold (after one to many iterations, or
/// never), hopeless ones (never), noisy ones with NaN and infinite entries and
/// raw 64-bit patterns.
std::vector<double> staggered_words(int n_bits, std::size_t n_words, testdata::rng_t& rng)
{
    std::vector<double> llr;
    for (std::size_t k = 0; k < n_words; ++k) {
        const auto pick = rng() % 5;
        std::vector<double> w;
        if (pick == 3) {
            w = make_word(n_bits, llr_kind::raw_bits, rng);
        } else {
            const double sigma = pick == 2 ? 3.0 : std::uniform_real_distribution<double>(0.4, 0.9)(rng);
            std::normal_distribution<double> noise(0.0, sigma);
            for (int j = 0; j < n_bits; ++j) w.push_back(2.0 * (-1.0 + noise(rng)) / (sigma * sigma));
            if (pick == 4) {
                // A few NaN and infinite LLRs: NaN products, both NaN rules.
                const double odd[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity()};
                for (const double x : odd) w[rng() % static_cast<std::size_t>(n_bits)] = x;
            }
        }
        llr.insert(llr.end(), w.begin(), w.end());
    }
    return llr;
}

struct lanes_case {
    const char* name;
    int code;  ///< as batch_case::code
    std::size_t n_words;
    int threads;  ///< 0: available_threads()
    double max_iterations;
    bool shortcuts;
    bool matrix = true;  ///< also from the matrix form (false for a code whose full H is too large)
};

std::ostream& operator<<(std::ostream& os, const lanes_case& c) { return os << c.name; }

class LanesEqualOneWord : public testing::TestWithParam<lanes_case> {};

// Four words side by side in a lane, a stopped word's lane refilled with the
// next word, against the one-word decoder (shortcuts on, one thread) word by
// word; and the same batch with lanes off.
TEST_P(LanesEqualOneWord, EveryColumn)
{
    const lanes_case& lc = GetParam();
    testdata::rng_t rng(0x1a9e5 + static_cast<std::uint64_t>(lc.code) * 131 + lc.n_words);
    for (const list_code& c : codes_for(lc.code, rng)) {
        const std::vector<double> llr = staggered_words(c.n_bits, lc.n_words, rng);
        for (const code_form form : {code_form::lists, code_form::matrix}) {
            if (form == code_form::matrix && !lc.matrix) continue;
            const std::string what = std::string(lc.name) + (form == code_form::lists ? " lists" : " matrix");
            const batch_result want = one_word_each(c, form, lc.max_iterations, llr, lc.n_words);
            batch_options options{lc.threads, lc.shortcuts, true};
            expect_same(batch_of(c, form, lc.max_iterations, llr, lc.n_words, options), want, c.n_bits, what);
            options.lanes = false;
            expect_same(batch_of(c, form, lc.max_iterations, llr, lc.n_words, options), want, c.n_bits,
                        what + " lanes off");
            if ((lc.code == 0 || lc.code == 5) && lc.n_words >= 12 && lc.max_iterations >= 50) {
                // The words must really leave their lanes at different times
                // (the odd codes of the other kinds may hold for any word).
                std::vector<double> counts = want.iterations;
                std::sort(counts.begin(), counts.end());
                EXPECT_GE(std::unique(counts.begin(), counts.end()) - counts.begin(), 3) << what;
                EXPECT_EQ(counts.back(), lc.max_iterations) << what << ": some word should reach the limit";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanesEqualOneWord,
    testing::Values(
        lanes_case{"limit_50_one_thread", 0, 37, 1, 50, true}, lanes_case{"limit_50_three_threads", 0, 37, 3, 50, true},
        lanes_case{"limit_1", 0, 13, 1, 1, true}, lanes_case{"limit_2_5", 0, 13, 3, 2.5, true},
        lanes_case{"three_words", 0, 3, 1, 50, true}, lanes_case{"one_word_two_threads", 0, 1, 2, 50, true},
        lanes_case{"five_words_two_threads", 0, 5, 2, 50, true}, lanes_case{"shortcuts_off", 0, 14, 1, 50, false},
        lanes_case{"many_blocks_per_pass", 5, 14, 2, 50, true}, lanes_case{"list_oddities", 2, 14, 1, 50, true},
        lanes_case{"irregular_degrees", 1, 14, 2, 50, true}, lanes_case{"code_without_checks", 4, 6, 1, 50, true},
        lanes_case{"many_words_all_threads", 0, 203, 0, 50, true},
        lanes_case{"long_code_prefetching", 6, 5, 1, 8, true, false}),
    [](const testing::TestParamInfo<lanes_case>& info) { return std::string(info.param.name); });

// ------------------------------------------------- words from a feed

/// A feed that serves the words of an array and keeps the decisions it is
/// handed, counting its calls per word (atomically: a word made twice by two
/// threads must show, not race).
class array_feed final : public word_feed {
public:
    array_feed(const std::vector<double>& llr, std::size_t n_bits, std::size_t n_words)
        : bits(n_bits * n_words, sentinel), makes(n_words), takes(n_words), llr_(llr), n_bits_(n_bits)
    {
    }

    void make(std::size_t k, double* out) override
    {
        std::copy_n(llr_.data() + k * n_bits_, n_bits_, out);
        ++makes[k];
    }
    void decided(std::size_t k, const double* decisions) override
    {
        std::copy_n(decisions, n_bits_, bits.data() + k * n_bits_);
        ++takes[k];
    }

    std::vector<double> bits;             ///< the decisions handed over, word after word
    std::vector<std::atomic<int>> makes;  ///< make calls per word
    std::vector<std::atomic<int>> takes;  ///< decided calls per word

private:
    const std::vector<double>& llr_;
    std::size_t n_bits_;
};

struct feed_case {
    const char* name;
    int code;  ///< as batch_case::code
    std::size_t n_words;
    int threads;  ///< 0: available_threads()
    double max_iterations;
    bool lanes;
    schedule_kind schedule;
    bool early_stop = true;
};

std::ostream& operator<<(std::ostream& os, const feed_case& c) { return os << c.name; }

class FedWords : public testing::TestWithParam<feed_case> {};

// A batch whose words come from a feed gives, for every path (lane groups,
// word by word, one word split over threads, no iteration), the decisions,
// counts and flags of the same words read from the array; the feed makes each
// word once (none without an iteration) and takes its decisions once.
TEST_P(FedWords, SameAsFromTheArray)
{
    const feed_case& fc = GetParam();
    testdata::rng_t rng(0xfeed + static_cast<std::uint64_t>(fc.code) * 17 + fc.n_words);
    for (const list_code& c : codes_for(fc.code, rng)) {
        const std::vector<double> llr = staggered_words(c.n_bits, fc.n_words, rng);
        for (const code_form form : {code_form::lists, code_form::matrix}) {
            const std::string what = std::string(fc.name) + (form == code_form::lists ? " lists" : " matrix");
            batch_options options{fc.threads, true, fc.lanes};
            options.schedule = fc.schedule;
            options.early_stop = fc.early_stop;
            const batch_result want = batch_of(c, form, fc.max_iterations, llr, fc.n_words, options);
            ASSERT_TRUE(want.status.ok()) << what;

            standin::call_scope scope;
            compiled_code g;
            ASSERT_TRUE(
                (form == code_form::lists ? compile_lists(c.lists(), g) : compile_matrix(full_view(c), nullptr, g))
                    .ok());
            const auto n = static_cast<std::size_t>(c.n_bits);
            array_feed feed(llr, n, fc.n_words);
            std::vector<double> iterations(fc.n_words, sentinel);
            std::vector<std::uint8_t> satisfied(fc.n_words, 7);
            batch_outputs out{nullptr, iterations.data(), nullptr, satisfied.data()};
            out.feed = &feed;
            ASSERT_TRUE(decode_batch(g, fc.max_iterations, nullptr, fc.n_words, out, options).ok()) << what;
            const int makes = 0 < fc.max_iterations ? 1 : 0;
            for (std::size_t k = 0; k < fc.n_words; ++k) {
                EXPECT_EQ(feed.makes[k].load(), makes) << what << " word " << k;
                EXPECT_EQ(feed.takes[k].load(), 1) << what << " word " << k;
                EXPECT_EQ(bits_of(iterations[k]), bits_of(want.iterations[k])) << what << " word " << k;
                EXPECT_EQ(satisfied[k], want.satisfied[k]) << what << " word " << k;
            }
            for (std::size_t at = 0; at < feed.bits.size(); ++at)
                if (bits_of(feed.bits[at]) != bits_of(want.bits[at])) {
                    ADD_FAILURE() << what << " word " << at / n << " bit " << at % n << ": " << feed.bits[at] << " vs "
                                  << want.bits[at];
                    break;
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FedWords,
    testing::Values(feed_case{"lanes_one_thread", 0, 37, 1, 50, true, schedule_kind::flooding},
                    feed_case{"lanes_three_threads", 0, 37, 3, 50, true, schedule_kind::flooding},
                    feed_case{"lanes_all_threads", 0, 203, 0, 50, true, schedule_kind::flooding},
                    feed_case{"lanes_layered", 0, 21, 2, 50, true, schedule_kind::layered},
                    feed_case{"lanes_without_early_stop", 0, 21, 2, 9, true, schedule_kind::flooding, false},
                    feed_case{"word_by_word_without_early_stop", 1, 13, 2, 9, true, schedule_kind::flooding, false},
                    feed_case{"word_by_word", 0, 21, 3, 50, false, schedule_kind::flooding},
                    feed_case{"irregular_three_threads", 1, 23, 3, 30, true, schedule_kind::flooding},
                    feed_case{"oddities", 2, 9, 2, 15, true, schedule_kind::flooding},
                    feed_case{"long_code_split_word", 3, 2, 3, 12, true, schedule_kind::flooding},
                    feed_case{"long_code_spread_words", 3, 8, 3, 12, true, schedule_kind::flooding},
                    feed_case{"no_iteration", 0, 9, 3, 0, true, schedule_kind::flooding},
                    feed_case{"no_words", 0, 0, 3, 20, true, schedule_kind::flooding},
                    feed_case{"code_without_checks", 4, 7, 3, 5, true, schedule_kind::flooding}),
    [](const testing::TestParamInfo<feed_case>& info) { return std::string(info.param.name); });

// The channel's feed makes word k as column k of the channel's call for the
// same words (an odd length: the last pair gives one bit), then +0.0 at the
// punctured and -Inf at the shortened positions, the shortened last (a
// position in both is -Inf); it counts the decisions that differ from the
// all-zero word over every position, or over the listed ones as often as
// listed.
TEST(ChannelWords, MakesTheChannelsWordsAndCountsTheirWrongBits)
{
    standin::call_scope scope;
    const std::size_t n = 101, n_words = 9;
    awgn::request req;
    req.n_bits = n;
    req.first_word = std::uint64_t{1} << 40;
    req.n_words = n_words;
    req.ebno_db = 1.25;
    req.rate = 0.5;
    req.seed = 77;
    std::vector<double> channel(n * n_words);
    ASSERT_TRUE(awgn::channel_llr(req, channel.data()).ok());
    const std::uint32_t punctured[] = {0, 5, 100}, shortened[] = {5, 7}, counted[] = {3, 3, 50};
    sent_words words;
    words.n_bits = n;
    words.first_word = req.first_word;
    words.n_words = n_words;
    words.ebno_db = req.ebno_db;
    words.rate = req.rate;
    words.seed = req.seed;
    words.punctured = punctured;
    words.n_punctured = 3;
    words.shortened = shortened;
    words.n_shortened = 2;
    for (const bool all : {true, false}) {
        words.count_all = all;
        words.counted = all ? nullptr : counted;
        words.n_counted = all ? 0 : 3;
        std::vector<double> wrong(n_words, sentinel);
        channel_words feed(words, wrong.data());
        ASSERT_TRUE(feed.prepare().ok());
        for (std::size_t k = 0; k < n_words; ++k) {
            std::vector<double> made(n, sentinel);
            feed.make(k, made.data());
            std::vector<double> want(channel.begin() + static_cast<std::ptrdiff_t>(k * n),
                                     channel.begin() + static_cast<std::ptrdiff_t>((k + 1) * n));
            for (const std::uint32_t p : punctured) want[p] = 0.0;
            for (const std::uint32_t p : shortened) want[p] = -std::numeric_limits<double>::infinity();
            for (std::size_t j = 0; j < n; ++j)
                ASSERT_EQ(bits_of(made[j]), bits_of(want[j])) << "word " << k << " bit " << j;
            // Decisions with ones at positions 3 and 50 and k more from 60 on.
            std::vector<double> decisions(n, 0.0);
            decisions[3] = decisions[50] = 1.0;
            for (std::size_t j = 0; j < k; ++j) decisions[60 + j] = 1.0;
            feed.decided(k, decisions.data());
            EXPECT_EQ(wrong[k], all ? 2.0 + static_cast<double>(k) : 3.0) << "word " << k;
        }
    }
}

// ------------------------------------------------- matrix views

/// The compressed columns of the cells of H other than +0.0 (a stored -0.0
/// included, and the stored value kept as the sparse double view holds it).
struct columns {
    std::vector<std::size_t> start{0}, row;
    std::vector<double> value;
    std::vector<std::uint8_t> logical;
};

columns compress(const list_code& c)
{
    columns s;
    for (int j = 0; j < c.n_bits; ++j) {
        for (int i = 0; i < c.n_checks; ++i) {
            const double h = c.H[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * c.n_checks];
            if (bits_of(h) == 0) continue;
            s.row.push_back(static_cast<std::size_t>(i));
            s.value.push_back(h);
            s.logical.push_back(h != 0.0 ? 1 : 0);
        }
        s.start.push_back(s.row.size());
    }
    return s;
}

/// Runs one view of H and returns the batch outputs.
batch_result batch_of_view(const list_code& c, const matrix_view& h, const std::vector<double>& llr,
                           std::size_t n_words)
{
    batch_result r = sized(c, n_words, sentinel);
    standin::call_scope scope;
    compiled_code g;
    r.status = compile_matrix(h, nullptr, g);
    if (!r.status.ok()) return r;
    r.status = decode_batch(g, 25.0, llr.data(), n_words,
                            {r.bits.data(), r.iterations.data(), r.totals.data(), r.satisfied.data()}, {3, true});
    return r;
}

// A compiled code carries its form's rule, so a batch cannot decode lists
// with the matrix rule or the other way round: lists clip at 1000 and count a
// NaN product as above the bound, a matrix clips at 50 and lets NaN through.
TEST(CompiledCode, CarriesTheRuleOfItsForm)
{
    testdata::rng_t rng(15);
    const list_code c = testdata::regular_code(24, 3, 6, rng);
    standin::call_scope scope;
    compiled_code lists, matrix;
    ASSERT_TRUE(compile_lists(c.lists(), lists).ok());
    ASSERT_TRUE(compile_matrix(full_view(c), nullptr, matrix).ok());
    const auto* list_rule_of = std::get_if<tanh_rule<nan_rule::to_clip>>(&lists.rule);
    const auto* matrix_rule_of = std::get_if<tanh_rule<nan_rule::propagate>>(&matrix.rule);
    ASSERT_NE(list_rule_of, nullptr);
    ASSERT_NE(matrix_rule_of, nullptr);
    EXPECT_EQ(list_rule_of->clip(), 1000.0);
    EXPECT_EQ(matrix_rule_of->clip(), 50.0);
}

TEST(MatrixViews, SparseAndLogicalDecodeAsFullDouble)
{
    testdata::rng_t rng(4242);
    for (int trial = 0; trial < 6; ++trial) {
        list_code c = trial % 2 ? testdata::irregular_code(40, 70, 1, 4, rng) : testdata::regular_code(60, 3, 6, rng);
        const std::size_t n_words = 9;
        const std::vector<double> llr = make_words(c.n_bits, n_words, rng);
        // A logical H holds only 0 and 1; the double views also get odd cell
        // values (2.0, NaN, -0.0, ...) in and out of the edges.
        const columns plain = compress(c);
        std::vector<std::uint8_t> full_logical(c.H.size());
        for (std::size_t e = 0; e < c.H.size(); ++e) full_logical[e] = c.H[e] != 0.0 ? 1 : 0;
        list_code as_logical = c;
        for (std::size_t e = 0; e < c.H.size(); ++e) as_logical.H[e] = full_logical[e] ? 1.0 : 0.0;
        const batch_result want_logical = batch_of(as_logical, code_form::matrix, 25.0, llr, n_words, {1, true});

        matrix_view h = full_view(c);
        h.kind = matrix_storage::full_logical;
        h.values = nullptr;
        h.logicals = full_logical.data();
        expect_same(batch_of_view(c, h, llr, n_words), want_logical, c.n_bits, "full logical");
        h.kind = matrix_storage::sparse_logical;
        h.logicals = plain.logical.data();
        h.col_start = plain.start.data();
        h.row_index = plain.row.data();
        expect_same(batch_of_view(c, h, llr, n_words), want_logical, c.n_bits, "sparse logical");

        testdata::spoil_non_edges(c, 6, rng);
        testdata::spoil_edges(c, 2, rng);
        const columns odd = compress(c);
        const batch_result want = batch_of(c, code_form::matrix, 25.0, llr, n_words, {1, true});
        matrix_view s = full_view(c);
        s.kind = matrix_storage::sparse_double;
        s.values = odd.value.data();
        s.col_start = odd.start.data();
        s.row_index = odd.row.data();
        expect_same(batch_of_view(c, s, llr, n_words), want, c.n_bits, "sparse double");
    }
}

// ------------------------------------------------- interrupts

/// A hook that reports an interrupt from its N-th poll on, and notes whether
/// any poll came from a thread other than the one that armed it.
struct poll_counter {
    static inline std::atomic<long> polls{0};
    static inline std::atomic<long> fire_at{0};
    static inline std::atomic<bool> foreign{false};
    static inline std::thread::id owner;

    static bool hook()
    {
        if (std::this_thread::get_id() != owner) foreign = true;
        return ++polls >= fire_at;
    }
    static void arm(long n)
    {
        polls = 0;
        fire_at = n;
        foreign = false;
        owner = std::this_thread::get_id();
        standin::set_interrupt_hook(&hook);
    }
    ~poll_counter() { standin::set_interrupt_hook(nullptr); }
};

/// A code and words that never meet their checks (pure noise), so only an
/// interrupt ends a call with a limit of 10^9 iterations. The matrix form
/// (H) only for codes of up to 6000 bits.
struct endless {
    list_code code;
    std::vector<double> llr;
    endless(int n_bits, std::size_t n_words, testdata::rng_t& rng)
        : code(n_bits <= 6000 ? testdata::regular_code(n_bits, 3, 6, rng) : regular_lists(n_bits, rng))
    {
        std::normal_distribution<double> noise(0.0, 2.0);
        llr.resize(static_cast<std::size_t>(n_bits) * n_words);
        for (double& x : llr) x = noise(rng);
    }
};

struct interrupt_case {
    const char* name;
    bool batch;
    code_form form;
    int n_bits;
    std::size_t n_words;
    int threads;
    long fire_at;  ///< poll that reports the interrupt
};

std::ostream& operator<<(std::ostream& os, const interrupt_case& c) { return os << c.name; }

class Interrupt : public testing::TestWithParam<interrupt_case> {};

TEST_P(Interrupt, StopsWithNothingWritten)
{
    const interrupt_case& ic = GetParam();
    testdata::rng_t rng(99);
    const endless e(ic.n_bits, ic.n_words, rng);
    const list_code& c = e.code;
    poll_counter counter;
    poll_counter::arm(ic.fire_at);
    standin::call_scope scope;
    decode_status s;
    std::vector<double> bits(static_cast<std::size_t>(c.n_bits) * ic.n_words, sentinel);
    std::vector<double> totals(bits.size(), sentinel);
    double iterations = sentinel;
    bool satisfied = false;
    const batch_options options{ic.threads, true};
    const engine_options one_word{ic.threads, true};
    if (!ic.batch) {
        const optional_outputs extra{totals.data(), &satisfied};
        if (ic.form == code_form::lists) {
            s = decode_lists(1e9, bits.data(), c.n_checks, c.n_bits, &iterations, e.llr.data(), c.check_lists.data(),
                             c.check_degree, c.check_pad, c.bit_lists.data(), c.bit_degree, c.bit_pad, one_word, extra);
        } else {
            std::vector<double> q(c.H.size());
            for (std::size_t j = 0; j < static_cast<std::size_t>(c.n_bits); ++j)
                for (std::size_t i = 0; i < static_cast<std::size_t>(c.n_checks); ++i)
                    q[i + j * static_cast<std::size_t>(c.n_checks)] = e.llr[j];
            s = decode_matrix(0.0, c.H.data(), 1e9, q.data(), bits.data(), c.n_checks, c.n_bits, &iterations,
                              e.llr.data(), one_word, extra);
        }
        // Nothing written: every output keeps what was there.
        EXPECT_EQ(bits_of(iterations), bits_of(sentinel));
        for (std::size_t j = 0; j < bits.size(); ++j) {
            ASSERT_EQ(bits_of(bits[j]), bits_of(sentinel)) << "bit " << j;
            ASSERT_EQ(bits_of(totals[j]), bits_of(sentinel)) << "total " << j;
        }
    } else {
        compiled_code g;
        ASSERT_TRUE(
            (ic.form == code_form::lists ? compile_lists(c.lists(), g) : compile_matrix(full_view(c), nullptr, g))
                .ok());
        std::vector<double> counts(ic.n_words, sentinel);
        s = decode_batch(g, 1e9, e.llr.data(), ic.n_words, {bits.data(), counts.data(), totals.data(), nullptr},
                         options);
    }
    EXPECT_EQ(s.fault, decode_fault::interrupted);
    EXPECT_GE(poll_counter::polls.load(), ic.fire_at);
    EXPECT_FALSE(poll_counter::foreign.load()) << "the host was asked from a worker thread";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Interrupt,
    testing::Values(interrupt_case{"one_word_lists_one_thread", false, code_form::lists, 600, 1, 1, 40},
                    interrupt_case{"one_word_matrix_one_thread", false, code_form::matrix, 600, 1, 1, 40},
                    interrupt_case{"one_word_lists_four_threads", false, code_form::lists, 40000, 1, 4, 60},
                    interrupt_case{"one_word_matrix_four_threads", false, code_form::matrix, 6000, 1, 4, 60},
                    interrupt_case{"batch_lists_one_thread", true, code_form::lists, 300, 16, 1, 3000},
                    interrupt_case{"batch_matrix_four_threads", true, code_form::matrix, 300, 16, 4, 3000},
                    interrupt_case{"batch_lists_split_words", true, code_form::lists, 40000, 2, 4, 50},
                    interrupt_case{"batch_lanes_between_blocks", true, code_form::lists, 40000, 7, 1, 5}),
    [](const testing::TestParamInfo<interrupt_case>& info) { return std::string(info.param.name); });

TEST(Interrupt, LaneIterationPolledBetweenBlocks)
{
    // One iteration of four words of a code this long must be polled inside
    // its passes, not only between iterations.
    testdata::rng_t rng(6);
    const endless e(90000, 4, rng);
    const list_code& c = e.code;
    poll_counter counter;
    poll_counter::arm(1000000);
    standin::call_scope scope;
    compiled_code g;
    ASSERT_TRUE(compile_lists(c.lists(), g).ok());
    std::vector<double> bits(static_cast<std::size_t>(c.n_bits) * 4), counts(4);
    ASSERT_TRUE(
        decode_batch(g, 1.0, e.llr.data(), 4, {bits.data(), counts.data(), nullptr, nullptr}, {1, true, true}).ok());
    EXPECT_EQ(counts, std::vector<double>(4, 1.0));
    EXPECT_GE(poll_counter::polls.load(), 8) << "polls in one iteration of 4 x " << 3 * c.n_bits << " cells";
}

TEST(Interrupt, LongIterationPolledBetweenChunks)
{
    // With a limit of one iteration there is exactly one poll between
    // iterations; a code this long must be polled inside the iteration too.
    testdata::rng_t rng(5);
    const endless e(90000, 1, rng);
    const list_code& c = e.code;
    poll_counter counter;
    poll_counter::arm(1000000);
    standin::call_scope scope;
    std::vector<double> bits(static_cast<std::size_t>(c.n_bits));
    double iterations = 0.0;
    ASSERT_TRUE(decode_lists(1.0, bits.data(), c.n_checks, c.n_bits, &iterations, e.llr.data(), c.check_lists.data(),
                             c.check_degree, c.check_pad, c.bit_lists.data(), c.bit_degree, c.bit_pad, {1, true})
                    .ok());
    EXPECT_EQ(iterations, 1.0);
    EXPECT_GE(poll_counter::polls.load(), 4) << "polls in one iteration of " << 3 * c.n_bits << " cells";
}

// ------------------------------------------------- out of memory

/// With the address space capped just above what the process holds, a
/// decode of a code whose working memory needs far more must come back as
/// out_of_memory with the bytes asked for, instead of the host's own error.
TEST(OutOfMemory, FailedAllocationIsAFault)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve address space that a cap would break";
#else
    // Each child starts afresh (re-runs this test alone), so that no memory
    // earlier tests freed but the process kept can serve the allocations.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testdata::rng_t rng(3);
    const list_code c = regular_lists(600000, rng);
    const std::vector<double> llr(static_cast<std::size_t>(c.n_bits), -1.0);
    const auto cap_address_space = [] {
        long pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t cap = static_cast<rlim_t>(pages) * 4096 + (rlim_t{8} << 20);
        const rlimit limit{cap, cap};
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    };
    // A one-word decode: the graph's compile fails.
    EXPECT_EXIT(
        {
            cap_address_space();
            standin::call_scope scope;
            std::vector<double> bits(static_cast<std::size_t>(c.n_bits));
            double iterations = 0.0;
            const decode_status s =
                decode_lists(5.0, bits.data(), c.n_checks, c.n_bits, &iterations, llr.data(), c.check_lists.data(),
                             c.check_degree, c.check_pad, c.bit_lists.data(), c.bit_degree, c.bit_pad, {1, true});
            std::_Exit(s.fault == decode_fault::out_of_memory && s.value > 0.0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // A batch on a compiled graph: the threads' workspaces fail.
    EXPECT_EXIT(
        {
            standin::call_scope scope;
            compiled_code g;
            if (!compile_lists(c.lists(), g).ok()) std::_Exit(2);
            std::vector<double> bits(static_cast<std::size_t>(c.n_bits));
            std::vector<double> counts(1);
            batch_outputs out;
            out.bits = bits.data();
            out.iterations = counts.data();
            batch_options four;
            four.threads = 4;
            cap_address_space();
            const decode_status s = decode_batch(g, 5.0, llr.data(), 1, out, four);
            std::_Exit(s.fault == decode_fault::out_of_memory && s.value > 0.0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
