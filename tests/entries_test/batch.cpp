// Tests of the module entries, part of entries_test: the batch entry against
// the one-word entries word by word.
#include "entries_test/suite.h"

namespace {

// ---- The batch entry against the one-word entries ----

enum class h_storage { full_double, sparse_double, full_logical, sparse_logical };
const char* name_of(h_storage h)
{
    switch (h) {
    case h_storage::full_double:
        return "full";
    case h_storage::sparse_double:
        return "sparse";
    case h_storage::full_logical:
        return "logical";
    case h_storage::sparse_logical:
        return "sparse_logical";
    }
    return "?";
}

struct batch_case {
    const char* name;
    int n_bits;         ///< of a (3,6)-regular code; 0: an irregular code of 9 checks and 20 bits
    int oddity;         ///< list_oddity to inject into the lists, or -1
    std::size_t words;  ///< K
    int threads;        ///< the 'threads' option; -1: not given
    h_storage h;        ///< how the matrix form holds H
    double limit;
};
void PrintTo(const batch_case& c, std::ostream* os) { *os << c.name; }

std::vector<batch_case> batch_cases()
{
    std::vector<batch_case> cases = {
        {"no_words", 24, -1, 0, -1, h_storage::full_double, 20},
        {"one_word", 24, -1, 1, 1, h_storage::full_double, 20},
        {"few_words_3_threads", 24, -1, 5, 3, h_storage::sparse_double, 20},
        {"many_words_automatic", 24, -1, 40, 0, h_storage::full_logical, 20},
        {"many_words_no_option", 48, -1, 33, -1, h_storage::sparse_logical, 20},
        {"irregular_3_threads", 0, -1, 9, 3, h_storage::sparse_double, 15},
        {"limit_zero", 24, -1, 4, 2, h_storage::full_double, 0},
        {"limit_nan", 24, -1, 3, 1, h_storage::sparse_double, nan},
        {"limit_2_5", 24, -1, 6, 3, h_storage::full_double, 2.5},
        // Fewer words than threads on a long code: each word split over the threads.
        {"long_code_split_words", 6000, -1, 2, 3, h_storage::sparse_double, 8},
        {"long_code_more_words_than_threads", 6000, -1, 7, 3, h_storage::sparse_logical, 5},
    };
    for (int k = 0; k < testdata::list_oddity_count; ++k)
        cases.push_back({testdata::name(static_cast<testdata::list_oddity>(k)), 24, k, 6, k % 2 ? 3 : 1,
                         k % 2 ? h_storage::sparse_double : h_storage::full_double, 12});
    return cases;
}

class BatchMatchesOneWord : public testing::TestWithParam<batch_case> {};

/// The H the matrix form is given, in the storage of `h`.
mxArray* matrix_of(const testdata::list_code& code, h_storage h)
{
    const auto m = static_cast<std::size_t>(code.n_checks);
    const auto n = static_cast<std::size_t>(code.n_bits);
    const bool logical = h == h_storage::full_logical || h == h_storage::sparse_logical;
    const bool sparse = h == h_storage::sparse_double || h == h_storage::sparse_logical;
    return make_array(logical ? array_class::logical : array_class::double_, m, n, code.H, {}, sparse);
}

// Column k of every output of the batch entry is, bit for bit, what the
// one-word entry gives for word k: veltrin_new with the same lists for the
// lists form; veltrin with full(double(H)) and repmat(llr.', M, 1) as q_init
// for the matrix form, whatever H's storage. Words mix noisy codewords, words
// of saturating or infinite LLRs and odd values.
TEST_P(BatchMatchesOneWord, ColumnByColumn)
{
    const batch_case& c = GetParam();
    testdata::rng_t rng(0xba7c0000u + static_cast<unsigned>(c.n_bits) * 31u + static_cast<unsigned>(c.oddity + 1) +
                        static_cast<unsigned>(c.words) * 977u);
    standin::call_scope scope;
    testdata::list_code code =
        c.n_bits > 0 ? testdata::regular_code(c.n_bits, 3, 6, rng) : testdata::irregular_code(9, 20, 0, 4, rng);
    if (c.oddity >= 0 && !testdata::inject(code, static_cast<testdata::list_oddity>(c.oddity), rng))
        GTEST_SKIP() << "the oddity does not fit this code";
    const auto m = static_cast<std::size_t>(code.n_checks);
    const auto n = static_cast<std::size_t>(code.n_bits);
    SCOPED_TRACE(testdata::describe(code));

    std::vector<double> llr;
    for (std::size_t k = 0; k < c.words; ++k) {
        std::vector<double> word;
        if (k % 5 == 3) {
            word = testdata::saturating_llr(code.n_bits, 0.2, rng);
        } else {
            word = testdata::awgn_llr(testdata::random_codeword(code.n_checks, code.n_bits, code.H, rng),
                                      k % 2 ? 0.5 : 2.5, 0.5, rng);
            if (k % 7 == 6) word[k % n] = testdata::odd_llr_value(rng);
        }
        llr.insert(llr.end(), word.begin(), word.end());
    }
    const mxArray* llr_in = make_double(n, c.words, llr);
    const mxArray* limit = make_scalar(c.limit);
    const auto with_threads = [&](inputs in) {
        if (c.threads >= 0) in.insert(in.end(), {standin::make_char("threads"), make_scalar(c.threads)});
        return in;
    };

    const mxArray* lists =
        standin::make_struct(list_code_fields(code.n_checks, code.check_degree, code.check_pad, code.check_lists,
                                              code.n_bits, code.bit_degree, code.bit_pad, code.bit_lists));
    const mxArray* h = matrix_of(code, c.h);
    const std::vector<double> h_full = mxIsLogical(h) ? standin::logicals(h) : standin::values(h);
    const mxArray* h_full_in = make_double(m, n, h_full);

    for (const module form : {module::list, module::matrix}) {
        SCOPED_TRACE(form == module::list ? "form lists" : std::string("form matrix, H ") + name_of(c.h));
        const mxArray* code_in = form == module::list ? lists : small_matrix_code(h);
        const decoded_all batch = decode_all(module::batch, with_threads({code_in, llr_in, limit}));
        ASSERT_EQ(batch.bits_m, n);
        ASSERT_EQ(batch.bits_n, c.words);
        ASSERT_EQ(batch.iterations.size(), c.words);
        ASSERT_EQ(batch.totals.size(), n * c.words);
        ASSERT_TRUE(batch.satisfied_is_logical);
        ASSERT_EQ(batch.satisfied.size(), c.words);
        for (std::size_t k = 0; k < c.words; ++k) {
            const std::vector<double> word(llr.begin() + static_cast<std::ptrdiff_t>(k * n),
                                           llr.begin() + static_cast<std::ptrdiff_t>((k + 1) * n));
            const mxArray* word_in = make_double(1, n, word);
            const decoded_all one =
                form == module::list
                    ? decode_all(module::list, {limit, word_in, mxGetField(lists, 0, "check_lists"),
                                                mxGetField(lists, 0, "check_degree"), mxGetField(lists, 0, "check_pad"),
                                                mxGetField(lists, 0, "bit_lists"), mxGetField(lists, 0, "bit_degree"),
                                                mxGetField(lists, 0, "bit_pad"), mxGetField(lists, 0, "num_checks"),
                                                mxGetField(lists, 0, "num_bits")})
                    : decode_all(module::matrix, {make_scalar(0), h_full_in, limit,
                                                  make_double(m, n, repeated_rows(word, code.n_checks)), word_in});
            const auto column = [&](const std::vector<double>& all) {
                return std::vector<double>(all.begin() + static_cast<std::ptrdiff_t>(k * n),
                                           all.begin() + static_cast<std::ptrdiff_t>((k + 1) * n));
            };
            EXPECT_TRUE(same_doubles(column(batch.bits), one.bits)) << "word " << k;
            EXPECT_TRUE(testdata::same_totals(column(batch.totals), one.totals)) << "word " << k;
            EXPECT_EQ(batch.iterations[k], one.iterations.at(0)) << "word " << k;
            EXPECT_EQ(batch.satisfied[k], one.satisfied.at(0)) << "word " << k;
        }
        // Asking for fewer outputs changes none of those given.
        const standin::call_result two =
            standin::call(veltrin_batch_mexFunction, 2, with_threads({code_in, llr_in, limit}));
        ASSERT_FALSE(two.error) << two.message;
        EXPECT_TRUE(same_doubles(standin::values(two.outputs[0]), batch.bits));
        EXPECT_EQ(standin::values(two.outputs[1]), batch.iterations);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BatchMatchesOneWord, testing::ValuesIn(batch_cases()),
                         [](const testing::TestParamInfo<batch_case>& info) { return std::string(info.param.name); });

// The form and the option name may be given in any case, as char rows or as
// the string scalars of hosts that have them; other fields of the code are
// ignored.
TEST(BatchEntry, TakesTextInAnyCaseAsCharOrStringAndIgnoresOtherFields)
{
    standin::call_scope scope;
    const decoded_all plain = decode_all(module::batch, batch_inputs());
    const mxArray* llr = make_double(small_n, 1, small_llr);
    const std::vector<const mxArray*> codes = {
        small_code([](auto& f) { f[0].value = standin::make_string_object("lists"); }),
        small_code([](auto& f) { f[0].value = standin::make_char("Lists"); }), small_code([](auto& f) {
            f.push_back({"name", standin::make_char("small")});
        }),
        small_matrix_code(make_double(small_m, small_n, small_h)),
        standin::make_struct({{"form", standin::make_string_object("MATRIX")},
                              {"H", make_array(array_class::logical, small_m, small_n, small_h, {}, true)}})};
    const std::vector<const mxArray*> names = {standin::make_char("threads"), standin::make_char("THREADS"),
                                               standin::make_string_object("Threads")};
    for (std::size_t i = 0; i < codes.size(); ++i)
        for (const mxArray* name : names) {
            const decoded_all d = decode_all(module::batch, {codes[i], llr, make_scalar(50), name, make_scalar(2)});
            EXPECT_EQ(d.bits, plain.bits) << "code " << i;
            EXPECT_EQ(d.iterations, plain.iterations) << "code " << i;
            EXPECT_EQ(d.satisfied, plain.satisfied) << "code " << i;
        }
}

// 'llr_sign', 'p0' (LLR = log P(0)/P(1)) negates every LLR on input by its
// sign bit, and single LLRs are converted to double: the outputs are bit for
// bit those of the plain double call on the words so changed, by either form,
// with and without iterations (then the totals are those words themselves, so
// -0 and a NaN's sign show). 'p1' is the default.
TEST(BatchEntry, LlrSignAndSingleLlrsActAsTheDoubleCallOnTheWordsTheyStandFor)
{
    standin::call_scope scope;
    // Two words: odd values, zeros of both signs, infinities, NaNs of both signs.
    const double payload_nan = testdata::from_bits(0x7ff8000000000123u);
    const std::vector<double> llr = {-2.25, 0.0,  -0.0, 1.5,  -inf,         0.75,
                                     inf,   -1.0, 3.0,  -0.0, -payload_nan, payload_nan};
    const auto negated = [](double x) { return testdata::from_bits(testdata::bits_of(x) ^ (std::uint64_t{1} << 63)); };
    const auto as_single = [](double x) { return static_cast<double>(static_cast<float>(x)); };
    struct sign_case {
        const char* name;
        array_class cls;
        const mxArray* sign;  ///< the value of 'llr_sign', or null for none
        std::function<double(double)> word;
    };
    const sign_case cases[] = {
        {"p0", array_class::double_, standin::make_char("p0"), negated},
        {"P0 as string", array_class::double_, standin::make_string_object("P0"), negated},
        {"p1", array_class::double_, standin::make_char("p1"), [](double x) { return x; }},
        {"single", array_class::single, nullptr, as_single},
        {"single p0", array_class::single, standin::make_char("p0"), [&](double x) { return negated(as_single(x)); }},
    };
    for (const sign_case& c : cases)
        for (const mxArray* code : {small_code(), small_matrix_code(make_double(small_m, small_n, small_h))})
            for (const double limit : {0.0, 2.0, 50.0}) {
                SCOPED_TRACE(std::string(c.name) + ", limit " + std::to_string(limit));
                inputs in = {code, make_array(c.cls, small_n, 2, llr), make_scalar(limit)};
                if (c.sign) in.insert(in.end(), {standin::make_char("llr_sign"), c.sign});
                std::vector<double> words(llr.size());
                std::transform(llr.begin(), llr.end(), words.begin(), c.word);
                const decoded_all got = decode_all(module::batch, in);
                const decoded_all want =
                    decode_all(module::batch, {code, make_double(small_n, 2, words), make_scalar(limit)});
                EXPECT_EQ(got.bits, want.bits);
                EXPECT_EQ(got.iterations, want.iterations);
                EXPECT_EQ(got.satisfied, want.satisfied);
                EXPECT_TRUE(limit > 0.0 ? testdata::same_totals(got.totals, want.totals)
                                        : testdata::same_bits(got.totals, words));
            }
}

// With no iteration to run, the check lists are not indexed, as by
// veltrin_new: an entry out of range there is no error, and the outputs are
// the channel's (zeros, 0, the LLRs, false).
TEST(BatchEntry, WithoutIterationsLeavesTheCheckListsUnreadAsTheOneWordEntryDoes)
{
    standin::call_scope scope;
    const mxArray* bad = make_double(small_m, 3, check_lists_with(2, 1, 99));
    std::vector<double> both = small_llr;
    both.insert(both.end(), {-0.0, 7, nan, -inf, 1e-300, 3});
    for (double limit : {0.0, -2.0, nan}) {
        const decoded_all d = decode_all(module::batch, {small_code([&](auto& f) { f[1].value = bad; }),
                                                         make_double(small_n, 2, both), make_scalar(limit)});
        EXPECT_EQ(d.bits, std::vector<double>(2 * small_n, 0.0));
        EXPECT_EQ(d.iterations, (std::vector<double>{0, 0}));
        EXPECT_TRUE(testdata::same_totals(d.totals, both));
        EXPECT_EQ(d.satisfied, (std::vector<double>{0, 0}));
        inputs one = list_inputs();
        one[0] = make_scalar(limit);
        one[2] = bad;
        EXPECT_EQ(decode(module::list, one).iterations, 0.0);
    }
    // With iterations the same entry is refused.
    const standin::call_result r = standin::call(
        veltrin_batch_mexFunction, 1,
        {small_code([&](auto& f) { f[1].value = bad; }), make_double(small_n, 1, small_llr), make_scalar(1)});
    EXPECT_EQ(r.identifier, "veltrin_batch:indexOutOfRange");
}

}  // namespace
