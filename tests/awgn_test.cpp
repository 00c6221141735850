// Tests of the channel core and the veltrin_awgn entry: the noise generator
// against published Philox values, the statistics of a large sample, words
// that are the same for every split into calls and threads, the codeword
// path, the interrupt, and every rejected input with its identifier.
#include <gtest/gtest.h>

#include <Random123/philox.h>

#include <math.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "awgn/channel.h"
#include "standin.h"
#include "support/channel.h"
#include "support/values.h"

// The entry, built with mexFunction renamed as for the other entries.
extern "C" void veltrin_awgn_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

using standin::make_double;
using standin::make_scalar;
using inputs = std::vector<const mxArray*>;
using testdata::same_bits;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

/// LLRs of words first .. first + count - 1 from the core, on `threads` threads.
std::vector<double> llrs(std::size_t n_bits, std::uint64_t first, std::size_t count, int threads, double ebno_db = 1.5,
                         double rate = 0.5, std::uint64_t seed = 7, const double* codewords = nullptr)
{
    std::vector<double> out = testdata::channel_words(n_bits, first, count, ebno_db, rate, seed, codewords, threads);
    EXPECT_EQ(out.size(), n_bits * count) << "the channel refused the words";
    return out;
}

TEST(awgn_noise, philox_is_the_published_generator)
{
    // Known-answer vectors of Philox4x32-10 (counter, key -> output), as the
    // generator's authors publish them: the noise rests on exactly this map.
    struct kat {
        std::uint32_t ctr[4], key[2], out[4];
    };
    const kat cases[] = {
        {{0, 0, 0, 0}, {0, 0}, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
        {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
         {0xffffffff, 0xffffffff},
         {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
        {{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
         {0xa4093822, 0x299f31d0},
         {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
    };
    for (const kat& k : cases) {
        const r123::Philox4x32::ctr_type c = {{k.ctr[0], k.ctr[1], k.ctr[2], k.ctr[3]}};
        const r123::Philox4x32::key_type key = {{k.key[0], k.key[1]}};
        const r123::Philox4x32::ctr_type x = r123::Philox4x32()(c, key);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(x[i], k.out[i]) << "key " << k.key[0] << " word " << i;
    }
}

TEST(awgn_noise, pairs_follow_the_documented_transform)
{
    // (seed, word, pair) chosen so that every half of the counter and key is
    // used; the expected values are rebuilt here from the generator's output
    // by the transform the header documents. cos and sin are called through
    // pointers the compiler cannot see through, so they stay two calls here
    // even where the channel's build merges them into one sincos.
    double (*volatile cos_fn)(double) = ::cos;
    double (*volatile sin_fn)(double) = ::sin;
    const std::uint64_t seeds[] = {0, 1, 0x123456789abcdULL, awgn::max_index};
    const std::uint64_t words[] = {0, 5, 0xfedcba987654ULL, awgn::max_index};
    const std::uint32_t pairs[] = {0, 1, 4095, 4096, 0x7fffffffu};
    for (std::uint64_t seed : seeds)
        for (std::uint64_t word : words)
            for (std::uint32_t j : pairs) {
                const r123::Philox4x32::ctr_type c = {
                    {j, static_cast<std::uint32_t>(word & 0xffffffffu), static_cast<std::uint32_t>(word >> 32), 0}};
                const r123::Philox4x32::key_type key = {
                    {static_cast<std::uint32_t>(seed & 0xffffffffu), static_cast<std::uint32_t>(seed >> 32)}};
                const r123::Philox4x32::ctr_type x = r123::Philox4x32()(c, key);
                const double a = std::ldexp(static_cast<double>(((std::uint64_t{x[1]} << 32) | x[0]) >> 11), -53);
                const double b = std::ldexp(static_cast<double>(((std::uint64_t{x[3]} << 32) | x[2]) >> 11), -53);
                const double u1 = a + 0x1p-53;
                const double r = std::sqrt(-2.0 * std::log(u1));
                const double t = 6.283185307179586 * b;
                const awgn::normal_pair n = awgn::noise_pair(seed, word, j);
                EXPECT_EQ(n.first, r * cos_fn(t)) << seed << " " << word << " " << j;
                EXPECT_EQ(n.second, r * sin_fn(t)) << seed << " " << word << " " << j;
            }
}

TEST(awgn_noise, large_sample_has_standard_normal_moments)
{
    // 10^7 samples (5 * 10^6 pairs over 1000 words). For N independent
    // standard normal samples the standard errors are: mean 1/sqrt(N) =
    // 3.2e-4; variance sqrt(2/N) = 4.5e-4; fourth moment sqrt(96/N) = 3.1e-3;
    // fraction beyond 1.96, sqrt(0.05 * 0.95 / N) = 6.9e-5; the correlation
    // of the two samples of a pair and of the same bit in consecutive words,
    // 1/sqrt(N/2) = 4.5e-4. Every bound is 5 standard errors: a fault of the
    // transform (a uniform, a wrong scale, a reused output) misses them by
    // orders of magnitude, and a correct generator fails one with
    // probability below 10^-5.
    const std::size_t n_words = 1000;
    const std::uint32_t n_pairs = 5000;
    const double n = 2.0 * n_words * n_pairs;
    double sum = 0, sum2 = 0, sum4 = 0, tail = 0, pair_product = 0, word_product = 0;
    std::vector<double> previous(n_pairs), current(n_pairs);
    for (std::size_t w = 0; w < n_words; ++w) {
        for (std::uint32_t j = 0; j < n_pairs; ++j) {
            const awgn::normal_pair p = awgn::noise_pair(3, w, j);
            for (double z : {p.first, p.second}) {
                sum += z;
                sum2 += z * z;
                sum4 += z * z * z * z;
                tail += std::fabs(z) > 1.959963984540054 ? 1.0 : 0.0;
            }
            pair_product += p.first * p.second;
            current[j] = p.first;
            if (w > 0) word_product += p.first * previous[j];
        }
        std::swap(previous, current);
    }
    const double mean = sum / n;
    EXPECT_LT(std::fabs(mean), 5 * 3.2e-4);
    EXPECT_LT(std::fabs(sum2 / n - mean * mean - 1.0), 5 * 4.5e-4);
    EXPECT_LT(std::fabs(sum4 / n - 3.0), 5 * 3.1e-3);
    EXPECT_LT(std::fabs(tail / n - 0.05), 5 * 6.9e-5);
    EXPECT_LT(std::fabs(pair_product / (n / 2)), 5 * 4.5e-4);
    EXPECT_LT(std::fabs(word_product / ((n_words - 1) * n_pairs)), 5 * 4.5e-4 * 1.5);
}

TEST(awgn_llr, channel_values_have_the_mean_and_variance_of_the_point)
{
    // LLR = 2y/sigma^2 with y = -1 + sigma n: mean -2/sigma^2, variance
    // 4/sigma^2. 2 * 10^6 values: standard errors of the normalised mean and
    // variance 7.1e-4 and 1.0e-3; bounds at 5 of them.
    struct point {
        double ebno_db, rate;
    };
    for (const point p : {point{0.0, 0.5}, point{3.0, 0.8}, point{-2.0, 1.0 / 3.0}}) {
        const std::vector<double> v = llrs(2000, 11, 1000, 0, p.ebno_db, p.rate, 5);
        const double sigma2 = 1.0 / (2.0 * p.rate * std::pow(10.0, p.ebno_db / 10.0));
        double sum = 0, sum2 = 0;
        for (double x : v) {
            // (x * sigma^2 / 2 + 1) / sigma is the noise sample.
            const double z = (x * sigma2 / 2.0 + 1.0) / std::sqrt(sigma2);
            sum += z;
            sum2 += z * z;
        }
        const double n = static_cast<double>(v.size());
        EXPECT_LT(std::fabs(sum / n), 5 * 7.1e-4) << p.ebno_db;
        EXPECT_LT(std::fabs(sum2 / n - 1.0), 5 * 1.0e-3) << p.ebno_db;
        EXPECT_EQ(awgn::noise_variance(p.ebno_db, p.rate), sigma2);
    }
}

TEST(awgn_llr, words_are_the_same_for_every_split_and_thread_count)
{
    // One range of words computed in one call on one thread, then split into
    // calls at the given points and run on other thread counts; word lengths
    // below one chunk, odd (the last pair half used) and of several chunks.
    struct split {
        std::size_t n_bits;
        std::uint64_t first;
        std::size_t count;
        std::vector<std::size_t> cuts;  // word offsets where a new call starts
    };
    const split cases[] = {
        {1008, 0, 64, {1, 2, 30, 63}},    {1001, 12345, 40, {7, 8, 39}}, {20001, 3, 9, {1, 4}},  // 3 chunks per word
        {1, awgn::max_index - 5, 6, {3}}, {64800, 99, 2, {1}},
    };
    for (const split& c : cases) {
        const std::vector<double> whole = llrs(c.n_bits, c.first, c.count, 1);
        for (int threads : {0, 2, 3, 8, 15}) {
            EXPECT_TRUE(same_bits(llrs(c.n_bits, c.first, c.count, threads), whole))
                << c.n_bits << " bits, one call, " << threads << " threads";
            std::vector<double> pieces;
            std::size_t start = 0;
            std::vector<std::size_t> cuts = c.cuts;
            cuts.push_back(c.count);
            for (std::size_t end : cuts) {
                const std::vector<double> part = llrs(c.n_bits, c.first + start, end - start, threads);
                pieces.insert(pieces.end(), part.begin(), part.end());
                start = end;
            }
            EXPECT_TRUE(same_bits(pieces, whole)) << c.n_bits << " bits, split, " << threads << " threads";
        }
    }
}

TEST(awgn_llr, a_bit_depends_on_seed_word_and_position_only)
{
    // The first bits of a word do not change with the word's length or the
    // Eb/N0 (common random numbers: only the scale changes); other seeds and
    // words give other noise.
    const std::vector<double> long_word = llrs(5000, 77, 1, 4);
    const std::vector<double> short_word = llrs(9, 77, 1, 1);
    EXPECT_TRUE(same_bits(std::vector<double>(long_word.begin(), long_word.begin() + 9), short_word));
    const double sigma2_a = awgn::noise_variance(1.5, 0.5), sigma2_b = awgn::noise_variance(4.0, 0.5);
    const std::vector<double> other_point = llrs(5000, 77, 1, 4, 4.0, 0.5);
    for (std::size_t b = 0; b < long_word.size(); ++b) {
        const double z_a = (long_word[b] * sigma2_a / 2.0 + 1.0) / std::sqrt(sigma2_a);
        const double z_b = (other_point[b] * sigma2_b / 2.0 + 1.0) / std::sqrt(sigma2_b);
        ASSERT_NEAR(z_a, z_b, 1e-12) << "bit " << b;
    }
    const std::vector<double> other_seed = llrs(9, 77, 1, 1, 1.5, 0.5, 8);
    const std::vector<double> other_word = llrs(9, 78, 1, 1);
    for (std::size_t b = 0; b < 9; ++b) {
        EXPECT_NE(other_seed[b], short_word[b]);
        EXPECT_NE(other_word[b], short_word[b]);
    }
}

TEST(awgn_llr, codewords_change_only_the_sent_symbol)
{
    // A bit of value 1 is sent as +1 with the same noise sample: its LLR is
    // (2 * (1 + sigma n)) / sigma^2 exactly; a bit of value 0 keeps the LLR
    // of the all-zero call.
    const std::size_t n_bits = 9001, count = 5;
    std::vector<double> c(n_bits * count);
    for (std::size_t k = 0; k < c.size(); ++k) c[k] = ((k * 2654435761u) >> 7) & 1;
    const std::vector<double> zero = llrs(n_bits, 40, count, 1, 2.0, 0.75, 9);
    const std::vector<double> sent = llrs(n_bits, 40, count, 3, 2.0, 0.75, 9, c.data());
    const double sigma2 = awgn::noise_variance(2.0, 0.75);
    const double sigma = std::sqrt(sigma2);
    for (std::size_t k = 0; k < c.size(); ++k) {
        const std::size_t w = k / n_bits, b = k % n_bits;
        const awgn::normal_pair p = awgn::noise_pair(9, 40 + w, static_cast<std::uint32_t>(b / 2));
        const double z = b % 2 ? p.second : p.first;
        const double expected = c[k] != 0.0 ? (2.0 * (1.0 + sigma * z)) / sigma2 : zero[k];
        ASSERT_EQ(sent[k], expected) << "word " << w << " bit " << b;
        ASSERT_EQ(zero[k], (2.0 * (-1.0 + sigma * z)) / sigma2) << "word " << w << " bit " << b;
    }
}

TEST(awgn_noise, the_eight_lane_generator_gives_the_scalar_generator_words)
{
    // Runs that start at every lane offset, end in a partial group, cross
    // 2^31 and wrap past 2^32 - 1, under keys and words that use both halves.
    struct run {
        std::uint64_t seed, word;
        std::uint32_t first;
        std::size_t n;
    };
    const run runs[] = {
        {0, 0, 0, 64},
        {7, 5, 3, 29},
        {0x123456789abcdULL, 0xfedcba987654ULL, 0x7ffffff9u, 40},
        {awgn::max_index, awgn::max_index, 0xfffffff3u, 37},
        {0xffffffffULL, 0x100000000ULL, 1, 8},
    };
    for (const run& r : runs) {
        std::vector<std::uint64_t> a_vector(r.n), b_vector(r.n), a_scalar(r.n), b_scalar(r.n);
        awgn::generate_pairs(r.seed, r.word, r.first, r.n, a_vector.data(), b_vector.data(), true);
        awgn::generate_pairs(r.seed, r.word, r.first, r.n, a_scalar.data(), b_scalar.data(), false);
        for (std::size_t i = 0; i < r.n; ++i) {
            // The scalar words against the generator itself.
            const std::uint32_t j = static_cast<std::uint32_t>(r.first + i);
            const r123::Philox4x32::ctr_type c = {
                {j, static_cast<std::uint32_t>(r.word), static_cast<std::uint32_t>(r.word >> 32), 0}};
            const r123::Philox4x32::key_type key = {
                {static_cast<std::uint32_t>(r.seed), static_cast<std::uint32_t>(r.seed >> 32)}};
            const r123::Philox4x32::ctr_type x = r123::Philox4x32()(c, key);
            ASSERT_EQ(a_scalar[i], ((std::uint64_t{x[1]} << 32) | x[0]) >> 11) << r.first << " + " << i;
            ASSERT_EQ(b_scalar[i], ((std::uint64_t{x[3]} << 32) | x[2]) >> 11) << r.first << " + " << i;
            ASSERT_EQ(a_vector[i], a_scalar[i]) << "pair " << r.first << " + " << i;
            ASSERT_EQ(b_vector[i], b_scalar[i]) << "pair " << r.first << " + " << i;
        }
    }
}

TEST(awgn_llr, every_value_is_the_documented_formula_on_both_paths)
{
    // Word lengths around the four- and eight-wide groups, the 256-pair
    // blocks and the 4096-pair chunks (so that chunks end inside words and
    // words inside chunks), odd and even, all-zero and given codewords, on
    // the vector and the scalar stages: every value equals
    // (2 * (s + sigma * n)) / sigma^2 with n from noise_pair.
    const std::size_t lengths[] = {1, 2, 3, 5, 8, 9, 15, 17, 511, 512, 513, 1007, 8191, 8193, 9000};
    const double sigma2 = awgn::noise_variance(0.7, 0.6);
    const double sigma = std::sqrt(sigma2);
    for (const std::size_t n_bits : lengths) {
        const std::size_t count = n_bits < 100 ? 40 : 3;
        const std::uint64_t first = 0xfffffffeULL;  // the word's high half changes within the call
        std::vector<double> c(n_bits * count);
        for (std::size_t k = 0; k < c.size(); ++k) c[k] = ((k * 2654435761u) >> 9) & 1;
        for (const double* sent : {static_cast<const double*>(nullptr), static_cast<const double*>(c.data())}) {
            awgn::request req;
            req.n_bits = n_bits;
            req.first_word = first;
            req.n_words = count;
            req.ebno_db = 0.7;
            req.rate = 0.6;
            req.seed = 0x1234567890ULL;
            req.codewords = sent;
            req.threads = 3;
            std::vector<double> fast(n_bits * count, nan), plain(n_bits * count, nan);
            ASSERT_TRUE(awgn::channel_llr(req, fast.data()).ok());
            req.vector = false;
            req.threads = 1;
            ASSERT_TRUE(awgn::channel_llr(req, plain.data()).ok());
            ASSERT_TRUE(same_bits(fast, plain)) << n_bits << " bits, codewords " << (sent != nullptr);
            for (std::size_t k = 0; k < fast.size(); ++k) {
                const std::size_t w = k / n_bits, b = k % n_bits;
                const awgn::normal_pair p = awgn::noise_pair(req.seed, first + w, static_cast<std::uint32_t>(b / 2));
                const double symbol = sent ? 2.0 * sent[k] - 1.0 : -1.0;
                const double expected = (2.0 * (symbol + sigma * (b % 2 ? p.second : p.first))) / sigma2;
                ASSERT_EQ(std::memcmp(&fast[k], &expected, sizeof(double)), 0)
                    << n_bits << " bits, word " << w << " bit " << b << ": " << fast[k] << " vs " << expected;
            }
        }
    }
}

TEST(awgn_llr, word_indices_beyond_two_to_the_53_are_refused)
{
    std::vector<double> out(4);
    awgn::request req;
    req.n_bits = 2;
    req.first_word = awgn::max_index - 1;
    req.n_words = 2;  // words 2^53 - 1 and 2^53: allowed
    EXPECT_TRUE(awgn::channel_llr(req, out.data()).ok());
    req.n_words = 3;
    EXPECT_EQ(awgn::channel_llr(req, out.data()).fault, awgn::channel_fault::too_large);
    req.first_word = awgn::max_index + 1;
    req.n_words = 1;
    EXPECT_EQ(awgn::channel_llr(req, out.data()).fault, awgn::channel_fault::too_large);
}

// --- The entry through the stand-in host ---------------------------------

inputs call_inputs(double n_bits, double first, double count, double ebno_db = 1.5, double rate = 0.5, double seed = 7)
{
    return {make_scalar(n_bits),  make_scalar(first), make_scalar(count),
            make_scalar(ebno_db), make_scalar(rate),  make_scalar(seed)};
}

TEST(awgn_entry, output_is_the_core_result_in_an_n_bits_by_count_array)
{
    standin::call_scope scope;
    struct shape {
        double n_bits, count;
    };
    for (const shape s : {shape{1008, 3}, shape{5, 1}, shape{0, 4}, shape{6, 0}}) {
        const standin::call_result r = standin::call(veltrin_awgn_mexFunction, 1, call_inputs(s.n_bits, 20, s.count));
        ASSERT_FALSE(r.error) << r.identifier << ": " << r.message;
        EXPECT_EQ(mxGetM(r.outputs[0]), s.n_bits);
        EXPECT_EQ(mxGetN(r.outputs[0]), s.count);
        EXPECT_TRUE(same_bits(standin::values(r.outputs[0]),
                              llrs(static_cast<std::size_t>(s.n_bits), 20, static_cast<std::size_t>(s.count), 1)));
    }
    // Codewords given as a row vector of doubles (read column-major), then as a logical matrix.
    std::vector<double> c(10);
    for (std::size_t k = 0; k < c.size(); ++k) c[k] = k % 3 == 0;
    inputs in = call_inputs(5, 2, 2);
    in.push_back(make_double(1, 10, c));
    const standin::call_result r = standin::call(veltrin_awgn_mexFunction, 0, in);
    ASSERT_FALSE(r.error) << r.message;
    const std::vector<double> expected = llrs(5, 2, 2, 1, 1.5, 0.5, 7, c.data());
    EXPECT_TRUE(same_bits(standin::values(r.outputs[0]), expected));
    // The same words as a logical array.
    in.back() = standin::make_array(standin::array_class::logical, 5, 2, c);
    const standin::call_result r_logical = standin::call(veltrin_awgn_mexFunction, 1, in);
    ASSERT_FALSE(r_logical.error) << r_logical.message;
    EXPECT_TRUE(same_bits(standin::values(r_logical.outputs[0]), expected));
}

TEST(awgn_entry, rejected_inputs_name_the_input)
{
    standin::call_scope scope;
    using standin::array_class;
    using standin::make_array;
    struct bad {
        inputs in;
        int nlhs;
        const char* identifier;
        const char* text;  // part of the message
    };
    auto with = [](inputs in, std::size_t at, const mxArray* a) {
        in[at] = a;
        return in;
    };
    auto plus = [](inputs in, const mxArray* a) {
        in.push_back(a);
        return in;
    };
    // A 64-bit integer scalar holding exactly `x` (past what a double holds).
    auto int64_scalar = [](array_class cls, std::uint64_t x) {
        mxArray* a = make_array(cls, 1, 1, {0});
        std::memcpy(mxGetData(a), &x, sizeof x);
        return a;
    };
    constexpr std::uint64_t past = awgn::max_index + 1;
    const inputs ok = call_inputs(4, 0, 2);
    const bad cases[] = {
        {with(ok, 1, int64_scalar(array_class::uint64, past)), 1, "veltrin_awgn:badIndex",
         "input 2 (first_word) must be a whole number from 0 to 2^53; it is 9007199254740993."},
        {with(ok, 5, int64_scalar(array_class::int64, past)), 1, "veltrin_awgn:badIndex",
         "input 6 (seed) must be a whole number from 0 to 2^53; it is 9007199254740993."},
        {with(ok, 5, int64_scalar(array_class::int64, ~std::uint64_t{0} - awgn::max_index)), 1, "veltrin_awgn:badIndex",
         "it is -9007199254740993."},
        {with(ok, 3, int64_scalar(array_class::uint64, ~std::uint64_t{0})), 1, "veltrin_awgn:badValue",
         "input 4 (ebno_db) must be finite and, in an integer class, within -2^53 .. 2^53; it is "
         "18446744073709551615."},
        {with(ok, 0, int64_scalar(array_class::uint64, past)), 1, "veltrin_awgn:badCount", "it is 9007199254740993."},
        {inputs(ok.begin(), ok.begin() + 5), 1, "veltrin_awgn:notEnoughInputs",
         "Usage: [llr, codewords] = veltrin_awgn("},
        {plus(plus(ok, make_double(4, 2, std::vector<double>(8))), make_scalar(1)), 1, "veltrin_awgn:tooManyInputs",
         "at most 7"},
        {ok, 2, "veltrin_awgn:tooManyOutputs", "only when input 7 is an encoder"},
        {with(ok, 0, make_scalar(-1)), 1, "veltrin_awgn:badCount", "input 1 (n_bits)"},
        {with(ok, 0, make_scalar(2.5)), 1, "veltrin_awgn:badCount", "it is 2.5"},
        {with(ok, 0, make_scalar(2147483648.0)), 1, "veltrin_awgn:badCount", "input 1 (n_bits)"},
        {with(ok, 1, make_scalar(-1)), 1, "veltrin_awgn:badIndex", "input 2 (first_word)"},
        {with(ok, 1, make_scalar(9007199254740994.0)), 1, "veltrin_awgn:badIndex", "input 2 (first_word)"},
        {with(ok, 1, make_scalar(nan)), 1, "veltrin_awgn:badIndex", "it is NaN"},
        {with(ok, 2, make_scalar(0.5)), 1, "veltrin_awgn:badIndex", "input 3 (count)"},
        {with(with(ok, 1, make_scalar(9007199254740992.0)), 2, make_scalar(2)), 1, "veltrin_awgn:badIndex",
         "first_word + count - 1"},
        {with(ok, 3, make_scalar(inf)), 1, "veltrin_awgn:badValue", "input 4 (ebno_db)"},
        {with(ok, 3, make_scalar(-4000)), 1, "veltrin_awgn:badValue", "noise variance"},
        {with(ok, 3, make_scalar(4000)), 1, "veltrin_awgn:badValue", "noise variance"},
        {with(ok, 4, make_scalar(0)), 1, "veltrin_awgn:badRate", "input 5 (rate)"},
        {with(ok, 4, make_scalar(1.5)), 1, "veltrin_awgn:badRate", "it is 1.5"},
        {with(ok, 4, make_scalar(nan)), 1, "veltrin_awgn:badRate", "input 5 (rate)"},
        {with(ok, 5, make_scalar(-3)), 1, "veltrin_awgn:badIndex", "input 6 (seed)"},
        {with(ok, 5, make_scalar(1e300)), 1, "veltrin_awgn:badIndex", "input 6 (seed)"},
        {with(ok, 5, make_double(1, 2, {1, 2})), 1, "veltrin_awgn:notScalar", "it has 2 elements"},
        {with(ok, 0, make_double(0, 0, {})), 1, "veltrin_awgn:notScalar", "input 1 (n_bits)"},
        {with(ok, 3, make_array(array_class::char_, 1, 1, {65})), 1, "veltrin_awgn:notScalar", "class char"},
        {with(ok, 3, make_array(array_class::double_, 1, 1, {1}, {1})), 1, "veltrin_awgn:complexInput",
         "input 4 (ebno_db)"},
        {plus(ok, make_double(4, 1, {0, 1, 0, 1})), 1, "veltrin_awgn:badSize", "4 x 2 = 8 elements; it has 4"},
        {plus(ok, make_double(4, 2, {0, 1, 0, 1, 0, 1, 2, 0})), 1, "veltrin_awgn:notBinary", "entry (3, 2) is 2"},
        {plus(ok, make_double(4, 2, {0, 1, 0, 1, nan, 1, 0, 0})), 1, "veltrin_awgn:notBinary", "entry (1, 2) is NaN"},
        {plus(ok, make_array(array_class::int8, 4, 2, std::vector<double>(8))), 1, "veltrin_awgn:notDouble",
         "input 7 (codewords)"},
        {plus(ok, make_array(array_class::double_, 4, 2, std::vector<double>(8), {}, true)), 1,
         "veltrin_awgn:sparseInput", "input 7 (codewords)"},
        {plus(ok, make_array(array_class::logical, 4, 2, std::vector<double>(8), {}, true)), 1,
         "veltrin_awgn:sparseInput", "input 7 (codewords)"},
        {plus(ok, make_array(array_class::logical, 4, 1, std::vector<double>(4))), 1, "veltrin_awgn:badSize",
         "it has 4"},
    };
    for (const bad& b : cases) {
        const standin::call_result r = standin::call(veltrin_awgn_mexFunction, b.nlhs, b.in);
        EXPECT_TRUE(r.error) << b.identifier;
        EXPECT_EQ(r.identifier, b.identifier) << r.message;
        EXPECT_NE(r.message.find(b.text), std::string::npos) << b.identifier << ": " << r.message;
        for (mxArray* out : r.outputs) EXPECT_EQ(out, nullptr) << b.identifier;
    }
}

// An output larger than the memory there is raises outOfMemory with its bytes
// (the two calls of the report: a count and a width beyond any machine's
// memory, whose product still fits in 64 bits), not the host's own error.
TEST(awgn_entry, an_output_beyond_memory_raises_out_of_memory_with_its_bytes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator stops the process on a failed allocation";
#endif
    standin::call_scope scope;
    struct big {
        double n_bits, first, count;
        const char* text;
    };
    for (const big b : {big{166, 886186, 17592186044416.0,
                            "could not get 23362423066984448 bytes for the 166 x 17592186044416 output"},
                        big{2147483647, 0, 2048, "could not get 35184372072448 bytes for the 2147483647 x 2048"}}) {
        const standin::call_result r =
            standin::call(veltrin_awgn_mexFunction, 1, call_inputs(b.n_bits, b.first, b.count));
        EXPECT_EQ(r.identifier, "veltrin_awgn:outOfMemory") << r.message;
        EXPECT_NE(r.message.find(b.text), std::string::npos) << r.message;
        EXPECT_EQ(r.outputs[0], nullptr);
    }
    // 2^53 itself is a valid index in every class that holds it.
    const standin::call_result r =
        standin::call(veltrin_awgn_mexFunction, 1,
                      {make_scalar(4), standin::make_array(standin::array_class::int64, 1, 1, {9007199254740992.0}),
                       make_scalar(1), make_scalar(1.5), make_scalar(0.5), make_scalar(9007199254740992.0)});
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_TRUE(same_bits(standin::values(r.outputs[0]), llrs(4, awgn::max_index, 1, 1, 1.5, 0.5, awgn::max_index)));
}

TEST(awgn_entry, scalars_of_any_numeric_class_are_read_as_their_value)
{
    standin::call_scope scope;
    using standin::array_class;
    using standin::make_array;
    const inputs in = {make_array(array_class::int32, 1, 1, {6}),   make_array(array_class::uint8, 1, 1, {3}),
                       make_array(array_class::logical, 1, 1, {1}), make_array(array_class::single, 1, 1, {2}),
                       make_array(array_class::logical, 1, 1, {1}), make_array(array_class::int64, 1, 1, {7})};
    const standin::call_result r = standin::call(veltrin_awgn_mexFunction, 1, in);
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_TRUE(same_bits(standin::values(r.outputs[0]), llrs(6, 3, 1, 1, 2.0, 1.0, 7)));
}

int polls = 0;
bool interrupt_after_two_polls() { return ++polls > 2; }

TEST(awgn_entry, an_interrupt_stops_a_long_call_without_output)
{
    standin::call_scope scope;
    // The thread count comes from OMP_NUM_THREADS when the call picks it.
    for (const char* threads_env : {"1", "4"}) {
        setenv("OMP_NUM_THREADS", threads_env, 1);
        polls = 0;
        standin::set_interrupt_hook(interrupt_after_two_polls);
        // 200 words of 64800 bits: 1600 chunks, so the stop comes long before the end.
        const standin::call_result r = standin::call(veltrin_awgn_mexFunction, 1, call_inputs(64800, 0, 200));
        standin::set_interrupt_hook(nullptr);
        EXPECT_TRUE(r.interrupted) << threads_env;
        EXPECT_FALSE(r.error) << r.identifier;
        EXPECT_EQ(r.outputs[0], nullptr);
        EXPECT_GE(polls, 3);
        EXPECT_LT(polls, 1600);
    }
    unsetenv("OMP_NUM_THREADS");
}

}  // namespace
