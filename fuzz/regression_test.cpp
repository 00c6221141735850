// Inputs the fuzz targets found, minimised to what shows each fault: the list
// decoder either decodes them exactly as the literal decoder does, or reports
// the named fault without touching memory out of range or writing an output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "sparse/decode_lists.h"
#include "standin.h"
#include "support/literal.h"
#include "support/values.h"

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

/// One call of the list decoder, with its expected outcome.
struct list_case {
    const char* name;
    int n_checks, n_bits;
    double max_iterations;
    std::vector<double> llr;
    std::vector<double> check_lists;
    double check_degree, check_pad;
    std::vector<double> bit_lists;
    double bit_degree, bit_pad;
    decode_fault expected;  ///< none: decodes as the literal decoder does
};

void PrintTo(const list_case& c, std::ostream* os) { *os << c.name; }

class ListFuzzFinding : public testing::TestWithParam<list_case> {};

TEST_P(ListFuzzFinding, DecodesAsLiteralOrReportsFault)
{
    using testdata::data_or_null;
    const list_case& c = GetParam();
    const auto n = static_cast<std::size_t>(c.n_bits);
    std::vector<double> want(n, -7.0), got(n, -7.0), want_totals(n, -7.0), got_totals(n, -7.0);
    double want_iterations = -7.0, got_iterations = -7.0;
    bool want_satisfied = false, got_satisfied = true;
    standin::call_scope scope;
    const decode_status s =
        decode_lists(c.max_iterations, data_or_null(got), c.n_checks, c.n_bits, &got_iterations, data_or_null(c.llr),
                     data_or_null(c.check_lists), c.check_degree, c.check_pad, data_or_null(c.bit_lists), c.bit_degree,
                     c.bit_pad, {}, {data_or_null(got_totals), &got_satisfied});
    ASSERT_EQ(static_cast<int>(s.fault), static_cast<int>(c.expected));
    if (c.expected != decode_fault::none) {
        EXPECT_EQ(got_iterations, -7.0) << "a fault must leave the outputs alone";
        EXPECT_TRUE(testdata::same_bits(got_totals, std::vector<double>(n, -7.0)));
        return;
    }
    literal_decode_lists(c.max_iterations, data_or_null(want), c.n_checks, c.n_bits, &want_iterations,
                         data_or_null(c.llr), data_or_null(c.check_lists), c.check_degree, c.check_pad,
                         data_or_null(c.bit_lists), c.bit_degree, c.bit_pad, data_or_null(want_totals),
                         &want_satisfied);
    EXPECT_EQ(got_iterations, want_iterations);
    EXPECT_TRUE(testdata::same_bits(got, want));
    EXPECT_TRUE(testdata::same_totals(got_totals, want_totals));
    EXPECT_EQ(got_satisfied, want_satisfied);
}

// NaN pads and NaN entries count as pads: the lists below are all pads, or end
// at the NaN. An entry in (-1, 0) truncates to index 0, which does not exist
// when there are no checks (bit lists) or no bits (check lists).
INSTANTIATE_TEST_SUITE_P(
    Minimised, ListFuzzFinding,
    testing::Values(
        list_case{"nan_bit_pad_no_iteration",
                  0,
                  2,
                  0.0,
                  {0.0, 0.0},
                  {},
                  0,
                  nan_value,
                  {nan_value, nan_value},
                  1,
                  nan_value,
                  decode_fault::none},
        list_case{
            "nan_bit_pad", 1, 2, 3.0, {1.5, -2.0}, {0, 1}, 2, -1, {nan_value, 0.0}, 1, nan_value, decode_fault::none},
        list_case{"nan_check_pad", 1, 2, 3.0, {1.5, -2.0}, {0, 1}, 2, nan_value, {0, 0}, 1, -1, decode_fault::none},
        list_case{"nan_entry_ends_lists",
                  2,
                  3,
                  4.0,
                  {1.0, -0.5, 2.0},
                  {0, 2, nan_value, 1, 1, -1},
                  3,
                  -1,
                  {0, 1, nan_value, -1, 0, nan_value},
                  2,
                  -1,
                  decode_fault::none},
        list_case{
            "bit_entry_minus_half_without_checks", 0, 1, 1.0, {0.5}, {}, 0, -1, {-0.5}, 1, -1, decode_fault::bit_entry},
        list_case{
            "check_entry_minus_half_without_bits", 1, 0, 1.0, {}, {-0.5}, 1, -1, {}, 1, -1, decode_fault::check_entry}),
    [](const testing::TestParamInfo<list_case>& info) { return std::string(info.param.name); });

}  // namespace
