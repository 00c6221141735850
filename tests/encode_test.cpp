// Tests of the encoding core and the veltrin_encode entry: random messages
// against the generator's definition, codewords that satisfy every check of
// two hand-prepared encoders (a staircase chain, and a part that needs a
// guessed bit) for every thread count and split, the channel's LLRs of the
// codewords sent in one call, the counted errors, the codewords as bytes and
// the batch's channel feed of random codewords, and the entry's reading of
// the encoder struct through the stand-in host.
#include <gtest/gtest.h>

#include <Random123/philox.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "awgn/channel.h"
#include "batch/channel_words.h"
#include "encode/encoder.h"
#include "standin.h"

extern "C" void veltrin_encode_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
extern "C" void veltrin_awgn_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

/// A small code with its parity-check matrix (dense rows) and the encoder
/// parts gf2_encoder prepares for it, written out by hand (1-based as the
/// toolbox stores them, and 0-based compressed columns for the core).
struct hand_code {
    std::vector<std::vector<int>> h;  ///< M rows of N entries 0/1
    std::vector<double> info_bits, parity_bits, pivot_row, pivot_col, guess_col, spare_row;  // 1-based
    /// Dense column-major 0/1 parts: info_part (M x K), earlier (np x np),
    /// guess_part (np x ng), spare_pivot_part (ns x np), guess_from_residual (ng x ns).
    std::vector<double> info_part, earlier, guess_part, spare_pivot_part, guess_from_residual;
};

/// H = [A | S] of m checks and 2m bits, S an m x m staircase (check t holds
/// parity bits t - 1 and t): pivot t is solved by check t from pivot t - 1,
/// no guessed bit. A has the ones of rows j, 7j + 3 and 13j + 5 (mod m) in
/// column j (m = 6: the small case).
hand_code staircase_code(int m = 6)
{
    auto in_a = [m](int r, int j) { return r == j % m || r == (7 * j + 3) % m || r == (13 * j + 5) % m; };
    hand_code c;
    for (int r = 0; r < m; ++r) {
        std::vector<int> row;
        for (int j = 0; j < m; ++j) row.push_back(in_a(r, j));
        for (int t = 0; t < m; ++t) row.push_back(t == r || t == r - 1);
        c.h.push_back(row);
    }
    for (int k = 1; k <= m; ++k) {
        c.info_bits.push_back(k);
        c.parity_bits.push_back(m + k);
        c.pivot_row.push_back(k);
        c.pivot_col.push_back(k);
    }
    for (int j = 0; j < m; ++j)
        for (int r = 0; r < m; ++r) c.info_part.push_back(in_a(r, j));
    for (int j = 0; j < m; ++j)
        for (int t = 0; t < m; ++t) c.earlier.push_back(t == j + 1);
    return c;
}

/// H = [A | P] with P = [1 1 0; 0 1 1; 1 1 1]: no check has one parity bit,
/// so parity bit 2 is guessed; checks 1 and 2 solve parity bits 1 and 3 from
/// it, and check 3, the spare one, fixes it: its residual with the guess 0
/// responds to the guess with 1 + 1 + 1 = 1, so the guess is the residual,
/// the sum of A's rows times the message: message bit 4, so both guesses occur.
hand_code guessing_code()
{
    const int a[3][4] = {{1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}};
    const int p[3][3] = {{1, 1, 0}, {0, 1, 1}, {1, 1, 1}};
    hand_code c;
    for (int r = 0; r < 3; ++r) {
        std::vector<int> row(a[r], a[r] + 4);
        row.insert(row.end(), p[r], p[r] + 3);
        c.h.push_back(row);
    }
    c.info_bits = {1, 2, 3, 4};
    c.parity_bits = {5, 6, 7};
    c.pivot_row = {1, 2};
    c.pivot_col = {1, 3};
    c.guess_col = {2};
    c.spare_row = {3};
    for (int j = 0; j < 4; ++j)
        for (int r = 0; r < 3; ++r) c.info_part.push_back(a[r][j]);
    c.earlier = {0, 0, 0, 0};
    c.guess_part = {1, 1};
    c.spare_pivot_part = {1, 1};
    c.guess_from_residual = {1};
    return c;
}

/// Compressed columns of a dense column-major 0/1 matrix, kept alive here.
struct columns_store {
    std::vector<std::uint32_t> start, row;
    encode::sparse_columns view(std::uint32_t n_rows, std::uint32_t n_cols, const std::vector<double>& dense)
    {
        start.assign(1, 0);
        row.clear();
        for (std::uint32_t j = 0; j < n_cols; ++j) {
            for (std::uint32_t r = 0; r < n_rows; ++r)
                if (dense[std::size_t{j} * n_rows + r] != 0.0) row.push_back(r);
            start.push_back(static_cast<std::uint32_t>(row.size()));
        }
        return {n_rows, n_cols, start.data(), row.data()};
    }
};

/// The core's encoder of a hand code, with the arrays it points into.
struct core_encoder {
    encode::encoder e;
    std::vector<std::uint32_t> info_bits, pivot_bit, guess_bit, pivot_row, spare_row;
    columns_store parts[5];

    explicit core_encoder(const hand_code& c)
    {
        auto zero_based = [](const std::vector<double>& v) {
            std::vector<std::uint32_t> out;
            for (double x : v) out.push_back(static_cast<std::uint32_t>(x) - 1);
            return out;
        };
        info_bits = zero_based(c.info_bits);
        pivot_row = zero_based(c.pivot_row);
        spare_row = zero_based(c.spare_row);
        for (double t : c.pivot_col) pivot_bit.push_back(static_cast<std::uint32_t>(c.parity_bits[t - 1]) - 1);
        for (double g : c.guess_col) guess_bit.push_back(static_cast<std::uint32_t>(c.parity_bits[g - 1]) - 1);
        e.n_checks = static_cast<std::uint32_t>(c.h.size());
        e.n_bits = static_cast<std::uint32_t>(c.h[0].size());
        e.n_info = static_cast<std::uint32_t>(info_bits.size());
        e.n_pivots = static_cast<std::uint32_t>(pivot_bit.size());
        e.n_guess = static_cast<std::uint32_t>(guess_bit.size());
        e.n_spare = static_cast<std::uint32_t>(spare_row.size());
        e.info_bits = info_bits.data();
        e.pivot_bit = pivot_bit.data();
        e.guess_bit = guess_bit.data();
        e.pivot_row = pivot_row.data();
        e.spare_row = spare_row.data();
        e.info_part = parts[0].view(e.n_checks, e.n_info, c.info_part);
        e.earlier = parts[1].view(e.n_pivots, e.n_pivots, c.earlier);
        e.guess_part = parts[2].view(e.n_pivots, e.n_guess, c.guess_part);
        e.spare_pivot_part = parts[3].view(e.n_spare, e.n_pivots, c.spare_pivot_part);
        e.guess_from_residual = parts[4].view(e.n_guess, e.n_spare, c.guess_from_residual);
    }
};

/// Codewords of words first .. first + count - 1 (random messages of `seed`
/// unless `messages` is given) from the core, and their messages.
std::vector<double> encode_range(const encode::encoder& e, std::uint64_t first, std::size_t count, int threads,
                                 std::vector<double>* messages = nullptr, const double* given = nullptr,
                                 std::uint64_t seed = 5)
{
    standin::call_scope scope;
    encode::request req;
    req.enc = &e;
    req.first_word = first;
    req.n_words = count;
    req.seed = seed;
    req.messages = given;
    req.threads = threads;
    std::vector<double> c(std::size_t{e.n_bits} * count, -1.0);
    if (messages) messages->assign(std::size_t{e.n_info} * count, -1.0);
    const decode_status s = encode::encode_words(req, c.data(), messages ? messages->data() : nullptr);
    EXPECT_TRUE(s.ok()) << "fault " << static_cast<int>(s.fault);
    return c;
}

/// A request for the random-message words first .. first + count - 1 of
/// seed 5 on `threads` threads (0: automatic).
encode::request random_words(const encode::encoder& e, std::uint64_t first, std::size_t count, int threads = 0)
{
    encode::request req;
    req.enc = &e;
    req.first_word = first;
    req.n_words = count;
    req.seed = 5;
    req.threads = threads;
    return req;
}

TEST(encode_core, random_messages_are_the_documented_philox_bits)
{
    // Bit i of word w: bit i mod 32 of x[(i / 32) mod 4] of Philox4x32-10 at
    // counter {i / 128, w mod 2^32, w / 2^32, 1}, key {seed mod 2^32, seed / 2^32}.
    const std::uint64_t words[] = {0, 7, 0xFFFFFFFFull, 0x100000002ull, std::uint64_t{1} << 53};
    const std::uint64_t seed = 0x1234567890ull;
    for (std::uint64_t w : words) {
        std::vector<std::uint8_t> bits(300);
        encode::random_message(seed, w, 0, 300, bits.data());
        for (std::uint32_t i = 0; i < 300; ++i) {
            const r123::Philox4x32::ctr_type ctr = {
                {i / 128, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(w >> 32), 1}};
            const r123::Philox4x32::key_type key = {{static_cast<std::uint32_t>(seed), 0x12}};
            const std::uint32_t x = r123::Philox4x32()(ctr, key)[(i / 32) % 4];
            ASSERT_EQ(bits[i], (x >> (i % 32)) & 1u) << "word " << w << " bit " << i;
        }
        // A range that starts at a later multiple of 128 gives the same bits.
        std::vector<std::uint8_t> tail(44);
        encode::random_message(seed, w, 256, 44, tail.data());
        EXPECT_EQ(0, std::memcmp(tail.data(), bits.data() + 256, 44));
    }
}

TEST(encode_core, codewords_satisfy_every_check_for_every_split_and_thread_count)
{
    for (const hand_code& code : {staircase_code(), guessing_code()}) {
        const core_encoder ce(code);
        const encode::encoder& e = ce.e;
        const std::size_t count = 150;  // more than two groups of 64
        std::vector<double> u;
        const std::vector<double> c = encode_range(e, 10, count, 1, &u);
        for (std::size_t w = 0; w < count; ++w) {
            const double* word = c.data() + w * e.n_bits;
            for (std::size_t r = 0; r < code.h.size(); ++r) {
                int sum = 0;
                for (std::size_t b = 0; b < e.n_bits; ++b) sum += code.h[r][b] * static_cast<int>(word[b]);
                ASSERT_EQ(sum % 2, 0) << "word " << w << " check " << r;
            }
            for (std::uint32_t j = 0; j < e.n_info; ++j)
                ASSERT_EQ(word[e.info_bits[j]], u[w * e.n_info + j]) << "word " << w << " message bit " << j;
        }
        for (int threads : {2, 3, 8}) EXPECT_EQ(encode_range(e, 10, count, threads), c) << threads << " threads";
        // Calls over parts of the range, and the same messages given.
        for (std::size_t cut : {1u, 63u, 64u, 65u, 149u}) {
            std::vector<double> joined = encode_range(e, 10, cut, 0);
            const std::vector<double> rest = encode_range(e, 10 + cut, count - cut, 0);
            joined.insert(joined.end(), rest.begin(), rest.end());
            EXPECT_EQ(joined, c) << "split at " << cut;
        }
        EXPECT_EQ(encode_range(e, 0, count, 4, nullptr, u.data()), c);
    }
}

TEST(encode_core, sent_words_get_the_channel_llrs_of_their_codewords_and_errors_count_against_them)
{
    const core_encoder ce(guessing_code());
    const encode::encoder& e = ce.e;
    const std::size_t count = 70;
    const std::vector<double> c = encode_range(e, 3, count, 0);
    for (bool vector : {false, true}) {
        standin::call_scope scope;
        awgn::request channel;
        channel.n_bits = e.n_bits;
        channel.first_word = 3;
        channel.n_words = count;
        channel.ebno_db = 1.25;
        channel.rate = 4.0 / 7.0;
        channel.seed = 5;
        channel.codewords = c.data();
        channel.vector = vector;
        std::vector<double> expected(c.size());
        ASSERT_TRUE(awgn::channel_llr(channel, expected.data()).ok());
        const encode::request req = random_words(e, 3, count, 3);
        const encode::channel_point point{1.25, 4.0 / 7.0, vector};
        std::vector<double> llr(c.size());
        std::vector<std::uint8_t> sent(c.size(), 7);
        ASSERT_TRUE(encode::send_words(req, point, llr.data(), sent.data()).ok());
        EXPECT_EQ(0, std::memcmp(llr.data(), expected.data(), llr.size() * sizeof(double))) << "vector " << vector;
        for (std::size_t k = 0; k < c.size(); ++k) ASSERT_EQ(sent[k], c[k]) << k;
    }
    // Errors per word over all positions and over a few, against a literal count.
    std::vector<double> decisions = c;
    for (std::size_t k = 0; k < decisions.size(); k += 5) decisions[k] = 1.0 - decisions[k];
    decisions[8] = 0.5;
    const std::uint32_t positions[] = {6, 0, 3};
    for (bool some : {false, true}) {
        standin::call_scope scope;
        const encode::request req = random_words(e, 3, count);
        std::vector<double> wrong(count, -1.0);
        ASSERT_TRUE(encode::count_errors(req, decisions.data(), some ? positions : nullptr, 3, wrong.data()).ok());
        for (std::size_t w = 0; w < count; ++w) {
            double expected = 0;
            for (std::uint32_t b = 0; b < e.n_bits; ++b) {
                const bool counted = !some || b == 6 || b == 0 || b == 3;
                expected += counted && decisions[w * e.n_bits + b] != c[w * e.n_bits + b];
            }
            ASSERT_EQ(wrong[w], expected) << "word " << w;
        }
    }
}

// The codewords as bytes are those encode_words writes as doubles, for every
// thread count; the batch's channel feed with the encoder makes each word's
// LLRs as send_words does and counts its wrong bits against its codeword.
TEST(encode_core, codeword_bytes_and_the_batch_feed_send_and_count_the_codewords)
{
    const core_encoder ce(guessing_code());
    const encode::encoder& e = ce.e;
    const std::size_t count = 150;  // more than two groups of 64
    const std::vector<double> c = encode_range(e, 3, count, 0);
    for (int threads : {1, 3, 0}) {
        standin::call_scope scope;
        const encode::request req = random_words(e, 3, count, threads);
        std::vector<std::uint8_t> bytes(c.size(), 7);
        ASSERT_TRUE(encode::encode_bytes(req, bytes.data()).ok());
        for (std::size_t k = 0; k < c.size(); ++k) ASSERT_EQ(bytes[k], c[k]) << threads << " threads, " << k;
    }
    standin::call_scope scope;
    const encode::request req = random_words(e, 3, count);
    std::vector<double> llr(c.size());
    ASSERT_TRUE(encode::send_words(req, {1.25, 4.0 / 7.0, true}, llr.data(), nullptr).ok());
    sent_words words;
    words.n_bits = e.n_bits;
    words.first_word = 3;
    words.n_words = count;
    words.ebno_db = 1.25;
    words.rate = 4.0 / 7.0;
    words.seed = 5;
    words.enc = &e;
    std::vector<double> wrong(count, -1.0);
    channel_words feed(words, wrong.data());
    ASSERT_TRUE(feed.prepare().ok());
    const std::size_t n = e.n_bits;
    for (std::size_t w = 0; w < count; ++w) {
        std::vector<double> made(n);
        feed.make(w, made.data());
        ASSERT_EQ(0, std::memcmp(made.data(), llr.data() + w * n, n * sizeof(double))) << "word " << w;
        // The codeword with its first w % n bits flipped.
        std::vector<double> decisions(c.begin() + static_cast<std::ptrdiff_t>(w * n),
                                      c.begin() + static_cast<std::ptrdiff_t>((w + 1) * n));
        for (std::size_t b = 0; b < w % n; ++b) decisions[b] = 1.0 - decisions[b];
        feed.decided(w, decisions.data());
        ASSERT_EQ(wrong[w], static_cast<double>(w % n)) << "word " << w;
    }
}

/// The encoder struct of a hand code as gf2_encoder makes it.
mxArray* encoder_struct(const hand_code& c, const std::vector<double>& shortened = {})
{
    using standin::array_class;
    auto row = [](const std::vector<double>& v) { return standin::make_double(1, v.size(), v); };
    auto sparse = [](std::size_t m, std::size_t n, const std::vector<double>& dense) {
        return standin::make_array(array_class::double_, m, n, dense, {}, true);
    };
    const std::size_t m = c.h.size(), k = c.info_bits.size(), np = c.pivot_row.size(), ng = c.guess_col.size(),
                      ns = c.spare_row.size();
    const mxArray* solver = standin::make_struct({{"pivot_row", row(c.pivot_row)},
                                                  {"pivot_col", row(c.pivot_col)},
                                                  {"guess_col", row(c.guess_col)},
                                                  {"spare_row", row(c.spare_row)},
                                                  {"earlier", sparse(np, np, c.earlier)},
                                                  {"guess_part", sparse(np, ng, c.guess_part)},
                                                  {"spare_pivot_part", sparse(ns, np, c.spare_pivot_part)},
                                                  {"guess_from_residual", sparse(ng, ns, c.guess_from_residual)}});
    return standin::make_struct({{"n_bits", standin::make_scalar(static_cast<double>(c.h[0].size()))},
                                 {"info_bits", row(c.info_bits)},
                                 {"parity_bits", row(c.parity_bits)},
                                 {"info_part", sparse(m, k, c.info_part)},
                                 {"solver", solver},
                                 {"shortened", row(shortened)}});
}

TEST(encode_entry, outputs_are_the_core_codewords_and_messages)
{
    standin::call_scope scope;
    const hand_code code = guessing_code();
    const core_encoder ce(code);
    std::vector<double> u;
    const std::vector<double> c = encode_range(ce.e, 2, 9, 1, &u, nullptr, 4);
    const mxArray* enc = encoder_struct(code);
    const standin::call_result r =
        standin::call(veltrin_encode_mexFunction, 2,
                      {enc, standin::make_scalar(2), standin::make_scalar(9), standin::make_scalar(4)});
    ASSERT_FALSE(r.error) << r.identifier << ": " << r.message;
    EXPECT_EQ(mxGetM(r.outputs[0]), 7u);
    EXPECT_EQ(mxGetN(r.outputs[0]), 9u);
    EXPECT_EQ(standin::values(r.outputs[0]), c);
    EXPECT_EQ(standin::values(r.outputs[1]), u);
    // The messages given, and shortened message bits 0 in random messages.
    const standin::call_result given =
        standin::call(veltrin_encode_mexFunction, 1, {enc, standin::make_double(4, 9, u)});
    ASSERT_FALSE(given.error) << given.message;
    EXPECT_EQ(standin::values(given.outputs[0]), c);
    const standin::call_result short_r = standin::call(
        veltrin_encode_mexFunction, 2,
        {encoder_struct(code, {3, 1}), standin::make_scalar(2), standin::make_scalar(9), standin::make_scalar(4)});
    ASSERT_FALSE(short_r.error) << short_r.message;
    const std::vector<double> us = standin::values(short_r.outputs[1]);
    for (std::size_t w = 0; w < 9; ++w)
        for (std::size_t j = 0; j < 4; ++j)
            ASSERT_EQ(us[w * 4 + j], j == 0 || j == 2 ? 0.0 : u[w * 4 + j]) << w << " " << j;
}

TEST(encode_entry, a_malformed_encoder_is_refused_before_any_index)
{
    standin::call_scope scope;
    hand_code upper = staircase_code();
    for (std::size_t j = 0; j < 6; ++j)
        for (std::size_t t = 0; t < 6; ++t) upper.earlier[j * 6 + t] = t + 1 == j;  // above the diagonal
    hand_code far_row = guessing_code();
    far_row.spare_row = {4};
    hand_code repeated = guessing_code();
    repeated.parity_bits = {5, 6, 5};
    struct bad {
        mxArray* enc;
        const char* identifier;
        const char* text;
    };
    const bad cases[] = {
        {encoder_struct(upper), "veltrin_encode:badEncoder", "strictly lower triangular"},
        {encoder_struct(far_row), "veltrin_encode:badEncoder", "spare_row"},
        {encoder_struct(repeated), "veltrin_encode:badEncoder", "twice"},
        {encoder_struct(guessing_code(), {5}), "veltrin_encode:badShortened", "shortened"},
        {standin::make_scalar(1), "veltrin_encode:notStruct", "input 1 (enc)"},
    };
    for (const bad& b : cases) {
        const standin::call_result r =
            standin::call(veltrin_encode_mexFunction, 1,
                          {b.enc, standin::make_scalar(0), standin::make_scalar(1), standin::make_scalar(1)});
        ASSERT_TRUE(r.error) << b.text;
        EXPECT_EQ(r.identifier, b.identifier) << r.message;
        EXPECT_NE(r.message.find(b.text), std::string::npos) << r.message;
    }
}

int polls = 0;
bool interrupt_after_two_polls() { return ++polls > 2; }

TEST(encode_entry, an_interrupt_stops_a_long_call_without_output)
{
    standin::call_scope scope;
    // 1000 words of a 2000-bit code: 8 chunks of encoding, 16 of sending at one thread.
    const mxArray* enc = encoder_struct(staircase_code(1000));
    const std::vector<const mxArray*> encode_inputs = {enc, standin::make_scalar(0), standin::make_scalar(1000),
                                                       standin::make_scalar(1)};
    std::vector<const mxArray*> send_inputs;
    for (double v : {2000.0, 0.0, 1000.0, 1.0, 0.5, 1.0}) send_inputs.push_back(standin::make_scalar(v));
    send_inputs.push_back(enc);
    // One thread polls after each of its chunks, so the third poll comes
    // before the last chunk (the team's stop under many threads is the
    // thread team's own test).
    setenv("OMP_NUM_THREADS", "1", 1);
    for (standin::entry_fn entry : {veltrin_encode_mexFunction, veltrin_awgn_mexFunction}) {
        polls = 0;
        standin::set_interrupt_hook(interrupt_after_two_polls);
        const standin::call_result r =
            standin::call(entry, 1, entry == veltrin_awgn_mexFunction ? send_inputs : encode_inputs);
        standin::set_interrupt_hook(nullptr);
        EXPECT_TRUE(r.interrupted);
        EXPECT_FALSE(r.error) << r.identifier << ": " << r.message;
        EXPECT_EQ(r.outputs[0], nullptr);
        EXPECT_EQ(polls, 3);
    }
    unsetenv("OMP_NUM_THREADS");
}

}  // namespace
