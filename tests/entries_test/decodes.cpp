// Tests of the module entries, part of entries_test: decodes that match the
// literal decoders (with the optional totals and satisfied outputs), one word
// per call.
#include "entries_test/suite.h"

namespace {

// ---- Decodes match the literal decoders ----

struct literal_case {
    const char* name;
    double limit;
    int oddity;  ///< list_oddity to inject, or -1
};
void PrintTo(const literal_case& c, std::ostream* os) { *os << c.name; }

std::vector<literal_case> literal_cases()
{
    std::vector<literal_case> cases = {{"limit_0", 0, -1},   {"limit_half", 0.5, -1}, {"limit_2_5", 2.5, -1},
                                       {"limit_10", 10, -1}, {"limit_50", 50, -1},    {"limit_nan", nan, -1}};
    for (int k = 0; k < testdata::list_oddity_count; ++k)
        cases.push_back({testdata::name(static_cast<testdata::list_oddity>(k)), 20, k});
    return cases;
}

class MatchesLiteral : public testing::TestWithParam<literal_case> {};

// Random codes through the list entry and the literal list decoder, and
// through the matrix entry and the literal matrix decoder: identical bits,
// counts, totals and satisfied flags. The oddity cases feed inputs a literal decoder runs safely, which
// the entry must accept.
TEST_P(MatchesLiteral, OnRandomCodes)
{
    const literal_case& c = GetParam();
    testdata::rng_t rng(0x5eed0000u + static_cast<unsigned>(c.oddity + 1) * 7919u + static_cast<unsigned>(c.limit));
    for (int trial = 0; trial < 6; ++trial) {
        standin::call_scope scope;
        testdata::list_code code =
            trial % 2 == 0 ? testdata::regular_code(24, 3, 6, rng) : testdata::irregular_code(9, 20, 0, 4, rng);
        if (c.oddity >= 0 && !testdata::inject(code, static_cast<testdata::list_oddity>(c.oddity), rng)) continue;
        const std::vector<int> word = testdata::random_codeword(code.n_checks, code.n_bits, code.H, rng);
        const std::vector<double> llr = testdata::awgn_llr(word, 1.5, 0.5, rng);
        const auto m = static_cast<std::size_t>(code.n_checks);
        const auto n = static_cast<std::size_t>(code.n_bits);
        SCOPED_TRACE(testdata::describe(code) + " trial " + std::to_string(trial));

        const decoded_all listed =
            decode_all(module::list, {make_scalar(c.limit), make_double(1, n, llr),
                                      make_double(m, static_cast<std::size_t>(code.check_degree), code.check_lists),
                                      make_scalar(code.check_degree), make_scalar(code.check_pad),
                                      make_double(static_cast<std::size_t>(code.bit_degree), n, code.bit_lists),
                                      make_scalar(code.bit_degree), make_scalar(code.bit_pad),
                                      make_scalar(code.n_checks), make_scalar(code.n_bits)});
        std::vector<double> bits(n, 0.0), totals(n, nan);
        double iterations = -1.0;
        bool satisfied = true;
        literal_decode_lists(c.limit, bits.data(), code.n_checks, code.n_bits, &iterations, llr.data(),
                             code.check_lists.data(), code.check_degree, code.check_pad, code.bit_lists.data(),
                             code.bit_degree, code.bit_pad, totals.data(), &satisfied);
        EXPECT_TRUE(same_doubles(listed.bits, bits));
        EXPECT_EQ(listed.iterations, std::vector<double>{iterations});
        EXPECT_TRUE(testdata::same_totals(listed.totals, totals));
        EXPECT_EQ(listed.satisfied, std::vector<double>{satisfied ? 1.0 : 0.0});
        EXPECT_TRUE(listed.satisfied_is_logical);

        const std::vector<double> q_init = testdata::q_init_with_garbage(
            code, [&](int, int j) { return llr[static_cast<std::size_t>(j)]; }, rng);
        const decoded_all dense =
            decode_all(module::matrix, {make_scalar(nan), make_double(m, n, code.H), make_scalar(c.limit),
                                        make_double(m, n, q_init), make_double(1, n, llr)});
        std::fill(bits.begin(), bits.end(), 0.0);
        std::fill(totals.begin(), totals.end(), nan);
        iterations = -1.0;
        satisfied = true;
        literal_decode_matrix(nan, code.H.data(), c.limit, q_init.data(), bits.data(), code.n_checks, code.n_bits,
                              &iterations, llr.data(), totals.data(), &satisfied);
        EXPECT_TRUE(same_doubles(dense.bits, bits));
        EXPECT_EQ(dense.iterations, std::vector<double>{iterations});
        EXPECT_TRUE(testdata::same_totals(dense.totals, totals));
        EXPECT_EQ(dense.satisfied, std::vector<double>{satisfied ? 1.0 : 0.0});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MatchesLiteral, testing::ValuesIn(literal_cases()),
                         [](const testing::TestParamInfo<literal_case>& info) { return std::string(info.param.name); });

// ---- One word per call ----

// Vectors of any length and a matrix of exactly N elements are one word,
// read in column-major order; only a matrix of several words is refused
// (see EntryErrors).
TEST(OneWordEntries, TakeAnyVectorAndAMatrixOfExactlyNElements)
{
    standin::call_scope scope;
    const std::vector<double> longer = {-2.1, -1.7, 0.4, -2.5, -1.2, -0.9, 9, 9, 9};
    for (module m : {module::list, module::matrix}) {
        const std::size_t llr_at = m == module::list ? 1 : 4;
        const decoded plain = decode(m, inputs_of(m));
        for (const auto& [rows, columns, values] :
             {std::tuple<std::size_t, std::size_t, std::vector<double>>{small_n, 1, small_llr},
              {1, 9, longer},
              {9, 1, longer},
              {2, 3, small_llr},
              {3, 2, small_llr}}) {
            inputs in = inputs_of(m);
            in[llr_at] = make_double(rows, columns, values);
            const decoded d = decode(m, in);
            EXPECT_EQ(d.bits, plain.bits) << name_of(m) << " " << rows << " x " << columns;
            EXPECT_EQ(d.iterations, plain.iterations);
        }
    }
}

}  // namespace
