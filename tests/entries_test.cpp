// Tests of the two module entries called through the stand-in host: every
// rejected call with its identifier and message (raised before anything is
// allocated, nothing stored), output slots for 0, 1 and 2 outputs, how the
// inputs are read and converted, and decodes that match the literal decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "standin.h"
#include "support/literal.h"
#include "support/random_codes.h"

// The entries, each built into its own library with mexFunction renamed
// (see veltrin_entries_standin).
extern "C" void veltrin_new_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
extern "C" void veltrin_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

using standin::array_class;
using standin::make_array;
using standin::make_double;
using standin::make_scalar;
using inputs = std::vector<const mxArray*>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

enum class module { list, matrix };

standin::entry_fn entry_of(module m) { return m == module::list ? veltrin_new_mexFunction : veltrin_mexFunction; }
const char* name_of(module m) { return m == module::list ? "veltrin_new" : "veltrin"; }
void PrintTo(module m, std::ostream* os) { *os << name_of(m); }

// A (2,3)-regular code of 4 checks and 6 bits (check i: bits of row i of H),
// and a word with one bit received wrong; both modules decode it to zeros.
constexpr int small_m = 4;
constexpr int small_n = 6;
const std::vector<double> small_h = {1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1};
const std::vector<double> small_check_lists = {0, 2, 0, 1, 1, 3, 4, 3, 2, 4, 5, 5};  // 4 x 3
const std::vector<double> small_bit_lists = {0, 2, 0, 3, 0, 1, 1, 3, 1, 2, 2, 3};    // 2 x 6
const std::vector<double> small_llr = {-2.1, -1.7, 0.4, -2.5, -1.2, -0.9};

inputs list_inputs()
{
    return {make_scalar(50),
            make_double(1, small_n, small_llr),
            make_double(small_m, 3, small_check_lists),
            make_scalar(3),
            make_scalar(-1),
            make_double(2, small_n, small_bit_lists),
            make_scalar(2),
            make_scalar(-1),
            make_scalar(small_m),
            make_scalar(small_n)};
}

std::vector<double> repeated_rows(const std::vector<double>& row, int m)
{
    std::vector<double> block;
    for (double v : row)
        for (int i = 0; i < m; ++i) block.push_back(v);
    return block;
}

inputs matrix_inputs()
{
    return {make_scalar(0), make_double(small_m, small_n, small_h), make_scalar(50),
            make_double(small_m, small_n, repeated_rows(small_llr, small_m)), make_double(1, small_n, small_llr)};
}

inputs inputs_of(module m) { return m == module::list ? list_inputs() : matrix_inputs(); }

// A word that never satisfies its one check (LLRs beyond any message), so the
// iteration count shows the limit the decoder saw.
inputs stuck_list(const mxArray* limit)
{
    return {limit, make_double(1, 3, {5000, 5000, 5000}), make_double(1, 3, {0, 1, 2}), make_scalar(3),
            make_scalar(-1), make_double(1, 3, {0, 0, 0}), make_scalar(1), make_scalar(-1), make_scalar(1),
            make_scalar(3)};
}

inputs stuck_matrix(const mxArray* limit)
{
    return {make_scalar(0), make_double(1, 3, {1, 1, 1}), limit, make_double(1, 3, {5000, 5000, 5000}),
            make_double(1, 3, {5000, 5000, 5000})};
}

inputs stuck_of(module m, const mxArray* limit) { return m == module::list ? stuck_list(limit) : stuck_matrix(limit); }

/// Bits and iteration count of a call that must succeed with two outputs.
struct decoded {
    std::vector<double> bits;
    double iterations = 0.0;
    std::size_t bits_m = 0;
};

decoded decode(module m, const inputs& in)
{
    const standin::call_result r = standin::call(entry_of(m), 2, in);
    EXPECT_FALSE(r.error) << r.identifier << ": " << r.message;
    if (r.error) return {};
    return {standin::values(r.outputs[0]), standin::values(r.outputs[1]).at(0), mxGetM(r.outputs[0])};
}

bool same_doubles(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// ---- Rejected calls ----

using change = std::function<void(inputs&)>;

/// Replaces input `position` (1-based) by the array `make` builds.
change with(int position, std::function<mxArray*()> make)
{
    return [position, make](inputs& in) { in.at(static_cast<std::size_t>(position - 1)) = make(); };
}

/// Keeps the first `count` inputs.
change first(std::size_t count)
{
    return [count](inputs& in) { in.resize(count); };
}

/// Changes nothing (the call itself is wrong, e.g. its output count).
void unchanged(inputs&) {}

/// A copy of the small list code's check lists with one entry changed.
std::vector<double> check_lists_with(int i, int k, double value)
{
    std::vector<double> lists = small_check_lists;
    lists.at(static_cast<std::size_t>(i + k * small_m)) = value;
    return lists;
}

std::vector<double> bit_lists_with(int k, int j, double value)
{
    std::vector<double> lists = small_bit_lists;
    lists.at(static_cast<std::size_t>(k + j * 2)) = value;
    return lists;
}

std::vector<double> prefix(const std::vector<double>& v, std::size_t count) { return {v.begin(), v.begin() + count}; }

struct error_case {
    const char* name;
    module target;
    change edit;
    int nlhs;
    const char* identifier;
    const char* text;               ///< must appear in the message
    bool before_allocation = true;  ///< raised before any array or block is made
};
void PrintTo(const error_case& c, std::ostream* os) { *os << c.name; }

const std::vector<error_case> error_cases = {
    // The list module.
    {"list_no_inputs", module::list, first(0), 1, "veltrin_new:notEnoughInputs",
     "needs at least 10 inputs; it was given 0.\nUsage: [bits, iterations] = veltrin_new(max_iterations, llr, "
     "check_lists, check_degree, check_pad, bit_lists, bit_degree, bit_pad, num_checks, num_bits)"},
    {"list_nine_inputs", module::list, first(9), 2, "veltrin_new:notEnoughInputs", "it was given 9."},
    {"list_three_outputs", module::list, unchanged, 3, "veltrin_new:tooManyOutputs",
     "returns at most 2 outputs; 3 were requested.\nUsage: [bits, iterations] = veltrin_new("},
    {"list_complex_llr", module::list,
     with(2, [] { return make_array(array_class::double_, 1, 6, small_llr, {0, 0, 1}); }), 1,
     "veltrin_new:complexInput", "input 2 (llr) must be real; it is complex."},
    {"list_complex_limit", module::list,
     with(1, [] { return make_array(array_class::double_, 1, 1, {50}, {1}); }), 1, "veltrin_new:complexInput",
     "input 1 (max_iterations)"},
    {"list_complex_zero_imag_count", module::list,
     with(10, [] { return make_array(array_class::double_, 1, 1, {6}, {0}); }), 1, "veltrin_new:complexInput",
     "input 10 (num_bits)"},
    {"list_single_llr", module::list, with(2, [] { return make_array(array_class::single, 1, 6, small_llr); }), 1,
     "veltrin_new:notDouble", "input 2 (llr) must be a real double array; it is of class single."},
    {"list_int32_check_lists", module::list,
     with(3, [] { return make_array(array_class::int32, 4, 3, small_check_lists); }), 1, "veltrin_new:notDouble",
     "input 3 (check_lists)"},
    {"list_logical_bit_lists", module::list,
     with(6, [] { return make_array(array_class::logical, 2, 6, small_bit_lists); }), 1, "veltrin_new:notDouble",
     "input 6 (bit_lists) must be a real double array; it is of class logical."},
    {"list_char_llr", module::list, with(2, [] { return make_array(array_class::char_, 1, 6, {97, 98}); }), 1,
     "veltrin_new:notDouble", "class char"},
    {"list_cell_llr", module::list, with(2, [] { return make_array(array_class::cell, 1, 6); }), 1,
     "veltrin_new:notDouble", "class cell"},
    {"list_sparse_check_lists", module::list,
     with(3, [] { return make_array(array_class::double_, 4, 3, small_check_lists, {}, true); }), 1,
     "veltrin_new:sparseInput", "input 3 (check_lists) must be a full double array; it is sparse."},
    {"list_empty_limit", module::list, with(1, [] { return make_double(0, 0, {}); }), 1, "veltrin_new:notScalar",
     "input 1 (max_iterations) must be a non-empty numeric or logical value (its first element is used); it is "
     "empty."},
    {"list_char_pad", module::list, with(5, [] { return make_array(array_class::char_, 1, 1, {45}); }), 1,
     "veltrin_new:notScalar", "input 5 (check_pad) must be a real numeric or logical value; it is of class char."},
    {"list_cell_degree", module::list, with(7, [] { return make_array(array_class::cell, 1, 1); }), 1,
     "veltrin_new:notScalar", "input 7 (bit_degree)"},
    {"list_empty_int8_pad", module::list, with(8, [] { return make_array(array_class::int8, 0, 3); }), 1,
     "veltrin_new:notScalar", "input 8 (bit_pad)"},
    {"list_nan_checks", module::list, with(9, [] { return make_scalar(nan); }), 1, "veltrin_new:badCount",
     "input 9 (num_checks) must truncate toward zero to a count from 0 to 2147483647; it is NaN."},
    {"list_negative_checks", module::list, with(9, [] { return make_scalar(-1); }), 1, "veltrin_new:badCount",
     "input 9 (num_checks)"},
    {"list_infinite_bits", module::list, with(10, [] { return make_scalar(inf); }), 1, "veltrin_new:badCount",
     "input 10 (num_bits) must truncate toward zero to a count from 0 to 2147483647; it is Inf."},
    {"list_bits_2_pow_31", module::list, with(10, [] { return make_scalar(2147483648.0); }), 1,
     "veltrin_new:badCount", "it is 2147483648."},
    {"list_fractional_degree", module::list, with(4, [] { return make_scalar(2.5); }), 1, "veltrin_new:badDegree",
     "input 4 (check_degree) must be a whole number from 0 to 2147483647; it is 2.5."},
    {"list_negative_degree", module::list, with(4, [] { return make_scalar(-1); }), 1, "veltrin_new:badDegree",
     "input 4 (check_degree)"},
    {"list_nan_degree", module::list, with(7, [] { return make_scalar(nan); }), 1, "veltrin_new:badDegree",
     "input 7 (bit_degree) must be a whole number from 0 to 2147483647; it is NaN."},
    {"list_infinite_degree", module::list, with(7, [] { return make_scalar(-inf); }), 1, "veltrin_new:badDegree",
     "it is -Inf."},
    {"list_degree_2_pow_31", module::list, with(7, [] { return make_scalar(2147483648.0); }), 1,
     "veltrin_new:badDegree", "input 7 (bit_degree)"},
    {"list_short_llr", module::list, with(2, [] { return make_double(1, 5, prefix(small_llr, 5)); }), 1,
     "veltrin_new:arrayTooShort", "input 2 (llr) must hold at least 6 elements (num_bits = 6); it has 5."},
    {"list_short_check_lists", module::list,
     with(3, [] { return make_double(11, 1, prefix(small_check_lists, 11)); }), 1, "veltrin_new:arrayTooShort",
     "input 3 (check_lists) must hold at least 12 elements (num_checks x check_degree = 4 x 3); it has 11."},
    {"list_short_bit_lists", module::list, with(6, [] { return make_double(1, 11, prefix(small_bit_lists, 11)); }),
     1, "veltrin_new:arrayTooShort",
     "input 6 (bit_lists) must hold at least 12 elements (bit_degree x num_bits = 2 x 6); it has 11."},
    {"list_largest_counts_no_overflow", module::list,
     [](inputs& in) {
         in[3] = make_scalar(2147483647.0);
         in[8] = make_scalar(2147483647.9);
     },
     1, "veltrin_new:arrayTooShort",
     "at least 4611686014132420609 elements (num_checks x check_degree = 2147483647 x 2147483647); it has 12."},
    {"list_check_entry_above", module::list, with(3, [] { return make_double(4, 3, check_lists_with(1, 2, 6)); }),
     1, "veltrin_new:indexOutOfRange",
     "input 3 (check_lists) entry (2, 3) is 6; the decoder indexes it, so it must truncate to a 0-based bit index "
     "below num_bits = 6.",
     false},
    {"list_check_entry_below", module::list,
     with(3, [] { return make_double(4, 3, check_lists_with(0, 0, -1.5)); }), 1, "veltrin_new:indexOutOfRange",
     "input 3 (check_lists) entry (1, 1) is -1.5;", false},
    {"list_bit_entry_above", module::list, with(6, [] { return make_double(2, 6, bit_lists_with(1, 4, 4)); }), 1,
     "veltrin_new:indexOutOfRange",
     "input 6 (bit_lists) entry (2, 5) is 4; the decoder indexes it, so it must truncate to a 0-based check index "
     "below num_checks = 4.",
     false},
    {"list_bit_entry_infinite", module::list, with(6, [] { return make_double(2, 6, bit_lists_with(0, 0, inf)); }),
     1, "veltrin_new:indexOutOfRange", "input 6 (bit_lists) entry (1, 1) is Inf;", false},
    {"list_bit_entry_without_iterations", module::list,
     [](inputs& in) {
         in[0] = make_scalar(0);
         in[5] = make_double(2, 6, bit_lists_with(1, 4, 4));
     },
     1, "veltrin_new:indexOutOfRange", "input 6 (bit_lists)", false},
    // The matrix module.
    {"matrix_no_inputs", module::matrix, first(0), 1, "veltrin:notEnoughInputs",
     "needs at least 5 inputs; it was given 0.\nUsage: [bits, iterations] = veltrin(ignored_scalar, H, "
     "max_iterations, q_init, llr)"},
    {"matrix_four_inputs", module::matrix, first(4), 2, "veltrin:notEnoughInputs", "it was given 4."},
    {"matrix_four_outputs", module::matrix, unchanged, 4, "veltrin:tooManyOutputs",
     "returns at most 2 outputs; 4 were requested.\nUsage: [bits, iterations] = veltrin("},
    {"matrix_complex_first", module::matrix,
     with(1, [] { return make_array(array_class::double_, 1, 1, {0}, {1}); }), 1, "veltrin:complexInput",
     "input 1 (ignored_scalar) must be real; it is complex."},
    {"matrix_complex_h", module::matrix,
     with(2, [] { return make_array(array_class::double_, small_m, small_n, small_h, {0, 1}); }), 1,
     "veltrin:complexInput", "input 2 (H)"},
    {"matrix_complex_limit", module::matrix,
     with(3, [] { return make_array(array_class::double_, 1, 1, {50}, {0}); }), 1, "veltrin:complexInput",
     "input 3 (max_iterations)"},
    {"matrix_complex_q_init", module::matrix,
     with(4, [] { return make_array(array_class::double_, small_m, small_n, {}, {1}); }), 1, "veltrin:complexInput",
     "input 4 (q_init)"},
    {"matrix_complex_llr", module::matrix,
     with(5, [] { return make_array(array_class::double_, 1, small_n, small_llr, {1}); }), 1,
     "veltrin:complexInput", "input 5 (llr)"},
    {"matrix_logical_h", module::matrix,
     with(2, [] { return make_array(array_class::logical, small_m, small_n, small_h); }), 1, "veltrin:notDouble",
     "input 2 (H) must be a real double array; it is of class logical."},
    {"matrix_single_q_init", module::matrix,
     with(4, [] { return make_array(array_class::single, small_m, small_n); }), 1, "veltrin:notDouble",
     "input 4 (q_init)"},
    {"matrix_int8_llr", module::matrix, with(5, [] { return make_array(array_class::int8, 1, small_n); }), 1,
     "veltrin:notDouble", "input 5 (llr) must be a real double array; it is of class int8."},
    {"matrix_sparse_h", module::matrix,
     with(2, [] { return make_array(array_class::double_, small_m, small_n, small_h, {}, true); }), 1,
     "veltrin:sparseInput", "input 2 (H) must be a full double array; it is sparse."},
    {"matrix_sparse_llr", module::matrix,
     with(5, [] { return make_array(array_class::double_, 1, small_n, small_llr, {}, true); }), 1,
     "veltrin:sparseInput", "input 5 (llr)"},
    {"matrix_empty_first", module::matrix, with(1, [] { return make_double(1, 0, {}); }), 1, "veltrin:notScalar",
     "input 1 (ignored_scalar)"},
    {"matrix_char_limit", module::matrix, with(3, [] { return make_array(array_class::char_, 1, 2, {53, 48}); }),
     1, "veltrin:notScalar",
     "input 3 (max_iterations) must be a real numeric or logical value; it is of class char."},
    {"matrix_short_q_init", module::matrix, with(4, [] { return make_double(23, 1, {}); }), 1,
     "veltrin:arrayTooShort",
     "input 4 (q_init) must hold at least 24 elements (rows of H x columns of H = 4 x 6); it has 23."},
    {"matrix_short_llr", module::matrix, with(5, [] { return make_double(1, 5, prefix(small_llr, 5)); }), 1,
     "veltrin:arrayTooShort", "input 5 (llr) must hold at least 6 elements (columns of H = 6); it has 5."},
};

class EntryErrors : public testing::TestWithParam<error_case> {};

TEST_P(EntryErrors, RaisedNamingTheInputAndTheHostGoesOn)
{
    const error_case& c = GetParam();
    standin::call_scope scope;
    inputs in = inputs_of(c.target);
    c.edit(in);
    const std::size_t arrays_before = scope.arrays();
    const std::size_t blocks_before = scope.blocks();
    const standin::call_result r = standin::call(entry_of(c.target), c.nlhs, in);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.identifier, c.identifier) << r.message;
    EXPECT_NE(r.message.find(c.text), std::string::npos) << r.message;
    EXPECT_EQ(r.message.rfind(std::string(name_of(c.target)) + ": ", 0), 0u) << r.message;
    if (c.before_allocation) {
        EXPECT_EQ(scope.arrays(), arrays_before) << "an array was made before the error";
        EXPECT_EQ(scope.blocks(), blocks_before) << "memory was taken before the error";
    }
    for (const mxArray* slot : r.outputs) EXPECT_EQ(slot, nullptr) << "an output was stored by a failed call";

    const decoded after = decode(c.target, inputs_of(c.target));
    EXPECT_EQ(after.bits, std::vector<double>(small_n, 0.0));
    EXPECT_GE(after.iterations, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Table, EntryErrors, testing::ValuesIn(error_cases),
                         [](const testing::TestParamInfo<error_case>& info) { return std::string(info.param.name); });

// ---- Output slots ----

struct slot_case {
    module target;
    int nlhs;
};
void PrintTo(const slot_case& c, std::ostream* os) { *os << name_of(c.target) << " nlhs=" << c.nlhs; }

class OutputSlots : public testing::TestWithParam<slot_case> {};

// The host gives max(nlhs, 1) slots (the stand-in reports a write past them
// as an error). Both outputs are made and filled on every call; the second is
// stored only when asked for.
TEST_P(OutputSlots, FilledWithinTheSlotsGiven)
{
    const slot_case& c = GetParam();
    standin::call_scope scope;
    const inputs in = inputs_of(c.target);
    const std::size_t arrays_before = scope.arrays();
    const standin::call_result r = standin::call(entry_of(c.target), c.nlhs, in);
    ASSERT_FALSE(r.error) << r.identifier << ": " << r.message;
    EXPECT_EQ(scope.arrays() - arrays_before, 2u);
    ASSERT_EQ(r.outputs.size(), static_cast<std::size_t>(std::max(c.nlhs, 1)));
    ASSERT_NE(r.outputs[0], nullptr);
    EXPECT_EQ(mxGetM(r.outputs[0]), 1u);
    EXPECT_EQ(standin::values(r.outputs[0]), std::vector<double>(small_n, 0.0));
    if (c.nlhs == 2) {
        ASSERT_NE(r.outputs[1], nullptr);
        EXPECT_EQ(mxGetNumberOfElements(r.outputs[1]), 1u);
        EXPECT_EQ(standin::values(r.outputs[1]), std::vector<double>{decode(c.target, inputs_of(c.target)).iterations});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OutputSlots,
                         testing::Values(slot_case{module::list, 0}, slot_case{module::list, 1},
                                         slot_case{module::list, 2}, slot_case{module::matrix, 0},
                                         slot_case{module::matrix, 1}, slot_case{module::matrix, 2}));

// ---- Reading and converting the inputs ----

struct limit_case {
    const char* name;
    std::function<mxArray*()> limit;
    double iterations;  ///< on a word that never converges
};
void PrintTo(const limit_case& c, std::ostream* os) { *os << c.name; }

const std::vector<limit_case> limit_cases = {
    {"zero", [] { return make_scalar(0); }, 0},
    {"negative", [] { return make_scalar(-3); }, 0},
    {"nan", [] { return make_scalar(nan); }, 0},
    {"half", [] { return make_scalar(0.5); }, 1},
    {"two_and_a_half", [] { return make_scalar(2.5); }, 3},
    {"two_point_four", [] { return make_scalar(2.4); }, 3},
    {"three", [] { return make_scalar(3); }, 3},
    {"int32_fifty", [] { return make_array(array_class::int32, 1, 1, {50}); }, 50},
    {"row_3_100", [] { return make_double(1, 2, {3, 100}); }, 3},
    {"logical_true", [] { return make_array(array_class::logical, 1, 1, {1}); }, 1},
    {"single_two_and_a_half", [] { return make_array(array_class::single, 1, 1, {2.5}); }, 3},
    {"int8_negative", [] { return make_array(array_class::int8, 1, 1, {-3}); }, 0},
    {"uint64_four", [] { return make_array(array_class::uint64, 2, 2, {4, 1}); }, 4},
    {"sparse_two", [] { return make_array(array_class::double_, 1, 1, {2}, {}, true); }, 2},
};

class IterationLimit : public testing::TestWithParam<std::tuple<module, limit_case>> {};

// The limit reaches the decoder as the host's scalar read gives it: no
// rounding, any class, the first element.
TEST_P(IterationLimit, ReachesTheDecoderUnchanged)
{
    const auto& [target, c] = GetParam();
    standin::call_scope scope;
    const decoded d = decode(target, stuck_of(target, c.limit()));
    EXPECT_EQ(d.iterations, c.iterations);
    EXPECT_EQ(d.bits, std::vector<double>(3, c.iterations > 0 ? 1.0 : 0.0));
}

INSTANTIATE_TEST_SUITE_P(Table, IterationLimit,
                         testing::Combine(testing::Values(module::list, module::matrix),
                                          testing::ValuesIn(limit_cases)),
                         [](const testing::TestParamInfo<std::tuple<module, limit_case>>& info) {
                             return std::string(name_of(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
                         });

TEST(ListEntry, TruncatesTheCountsTowardZero)
{
    standin::call_scope scope;
    // 3 checks x 5 bits: check lists 3 x 3, bit lists 2 x 5.
    const std::vector<double> check_lists = {0, 1, 0, 1, 2, 2, 3, 4, 4};
    const std::vector<double> bit_lists = {0, 2, 0, 1, 1, 2, 0, -1, 1, 2};
    const std::vector<double> llr = {-1, 2, -3, 0.5, -0.25, 9};
    auto call_with = [&](double m, double n, std::size_t llr_size) {
        return decode(module::list,
                      {make_scalar(4), make_double(1, llr_size, prefix(llr, llr_size)), make_double(3, 3, check_lists),
                       make_scalar(3), make_scalar(-1), make_double(2, 5, bit_lists), make_scalar(2),
                       make_scalar(-1), make_scalar(m), make_scalar(n)});
    };
    const decoded truncated = call_with(3.2, 5.7, 6);
    const decoded whole = call_with(3, 5, 5);
    EXPECT_EQ(truncated.bits.size(), 5u);
    EXPECT_EQ(truncated.bits_m, 1u);
    EXPECT_EQ(truncated.bits, whole.bits);
    EXPECT_EQ(truncated.iterations, whole.iterations);

    // -0.9 checks give M = 0: one iteration decides every bit from its channel value.
    const decoded no_checks =
        decode(module::list, {make_scalar(4), make_double(1, 5, prefix(llr, 5)), make_double(0, 0, {}),
                              make_scalar(3), make_scalar(-1), make_double(2, 5, std::vector<double>(10, -1.0)),
                              make_scalar(2), make_scalar(-1), make_scalar(-0.9), make_scalar(5)});
    EXPECT_EQ(no_checks.bits, (std::vector<double>{0, 1, 0, 1, 0}));
    EXPECT_EQ(no_checks.iterations, 1.0);
}

TEST(ListEntry, ScalarsOfAnyClassActAsTheirFirstElement)
{
    standin::call_scope scope;
    const decoded plain = decode(module::list, list_inputs());
    inputs odd = list_inputs();
    odd[0] = make_array(array_class::uint16, 1, 1, {50});
    odd[3] = make_array(array_class::int32, 1, 1, {3});
    odd[4] = make_array(array_class::int8, 1, 1, {-1});
    odd[6] = make_array(array_class::single, 1, 1, {2});
    odd[7] = make_double(1, 2, {-1, 7});
    odd[8] = make_array(array_class::uint8, 1, 1, {4});
    odd[9] = make_array(array_class::int64, 2, 1, {6, 1});
    const decoded d = decode(module::list, odd);
    EXPECT_EQ(d.bits, plain.bits);
    EXPECT_EQ(d.iterations, plain.iterations);
}

class AnyEntry : public testing::TestWithParam<module> {};

TEST_P(AnyEntry, InputsAfterTheLastAreNeverRead)
{
    standin::call_scope scope;
    const decoded plain = decode(GetParam(), inputs_of(GetParam()));
    for (const mxArray* extra : {make_array(array_class::char_, 1, 4, {116, 101, 120, 116}),
                                 make_array(array_class::cell, 1, 2), make_double(0, 0, {}),
                                 make_array(array_class::double_, 1, 1, {1}, {2})}) {
        inputs in = inputs_of(GetParam());
        in.push_back(extra);
        const decoded d = decode(GetParam(), in);
        EXPECT_EQ(d.bits, plain.bits);
        EXPECT_EQ(d.iterations, plain.iterations);
    }
}

TEST_P(AnyEntry, InputsKeepTheirContents)
{
    standin::call_scope scope;
    const inputs in = inputs_of(GetParam());
    std::vector<std::vector<double>> before;
    for (const mxArray* a : in) before.push_back(standin::values(a));
    decode(GetParam(), in);
    for (std::size_t k = 0; k < in.size(); ++k) EXPECT_TRUE(same_doubles(standin::values(in[k]), before[k])) << k + 1;
}

INSTANTIATE_TEST_SUITE_P(Both, AnyEntry, testing::Values(module::list, module::matrix),
                         [](const testing::TestParamInfo<module>& info) { return std::string(name_of(info.param)); });

TEST(MatrixEntry, FirstInputHasNoEffect)
{
    standin::call_scope scope;
    const decoded plain = decode(module::matrix, matrix_inputs());
    for (const mxArray* first : {make_scalar(nan), make_scalar(-inf), make_scalar(1e300),
                                 make_array(array_class::int8, 1, 1, {5}), make_double(1, 3, {7, 8, 9})}) {
        inputs in = matrix_inputs();
        in[0] = first;
        const decoded d = decode(module::matrix, in);
        EXPECT_EQ(d.bits, plain.bits);
        EXPECT_EQ(d.iterations, plain.iterations);
    }
}

// q_init is read as an M x N column-major block whatever its shape; with one
// iteration the result depends on it, so a transposed block decodes
// differently.
TEST(MatrixEntry, ReadsQInitColumnMajorWhateverItsShape)
{
    standin::call_scope scope;
    const std::vector<double> h = {1, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1};  // 3 x 6
    const std::vector<double> q = {4, 0, 3, -3, -5, 0, 0, 1, 0, 2, 0, 0, 0, -6, 2, 0, 0, -1};
    const std::vector<double> llr = {0.3, -0.2, 0.1, -0.4, 0.25, -0.15};
    auto with_q = [&](std::size_t m, std::size_t n, const std::vector<double>& block) {
        return decode(module::matrix, {make_scalar(0), make_double(3, 6, h), make_scalar(1), make_double(m, n, block),
                                       make_double(1, 6, llr)});
    };
    const decoded plain = with_q(3, 6, q);
    for (const auto& [m, n] : {std::pair<std::size_t, std::size_t>{18, 1}, {1, 18}, {6, 3}, {2, 9}}) {
        const decoded d = with_q(m, n, q);
        EXPECT_EQ(d.bits, plain.bits) << m << " x " << n;
        EXPECT_EQ(d.iterations, plain.iterations);
    }
    std::vector<double> transposed;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 6; ++j) transposed.push_back(q[static_cast<std::size_t>(i + 3 * j)]);
    EXPECT_NE(with_q(6, 3, transposed).bits, plain.bits);
    EXPECT_EQ(with_q(6, 3, transposed).bits, with_q(3, 6, transposed).bits);
}

TEST(MatrixEntry, OutputWidthIsTheColumnsOfH)
{
    standin::call_scope scope;
    inputs in = matrix_inputs();
    in[4] = make_double(1, 9, {-2.1, -1.7, 0.4, -2.5, -1.2, -0.9, 3, 3, 3});
    const decoded d = decode(module::matrix, in);
    EXPECT_EQ(d.bits, std::vector<double>(small_n, 0.0));
    EXPECT_EQ(d.bits_m, 1u);
}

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
// through the matrix entry and the literal matrix decoder: identical bits and
// counts. The oddity cases feed inputs a literal decoder runs safely, which
// the entry must accept.
TEST_P(MatchesLiteral, OnRandomCodes)
{
    const literal_case& c = GetParam();
    testdata::rng_t rng(0x5eed0000u + static_cast<unsigned>(c.oddity + 1) * 7919u + static_cast<unsigned>(c.limit));
    for (int trial = 0; trial < 6; ++trial) {
        standin::call_scope scope;
        testdata::list_code code = trial % 2 == 0 ? testdata::regular_code(24, 3, 6, rng)
                                                  : testdata::irregular_code(9, 20, 0, 4, rng);
        if (c.oddity >= 0 && !testdata::inject(code, static_cast<testdata::list_oddity>(c.oddity), rng)) continue;
        const std::vector<int> word = testdata::random_codeword(code.n_checks, code.n_bits, code.H, rng);
        const std::vector<double> llr = testdata::awgn_llr(word, testdata::noise_sigma(1.5, 0.5), rng);
        const auto m = static_cast<std::size_t>(code.n_checks);
        const auto n = static_cast<std::size_t>(code.n_bits);
        SCOPED_TRACE(testdata::describe(code) + " trial " + std::to_string(trial));

        const decoded listed = decode(
            module::list,
            {make_scalar(c.limit), make_double(1, n, llr),
             make_double(m, static_cast<std::size_t>(code.check_degree), code.check_lists),
             make_scalar(code.check_degree), make_scalar(code.check_pad),
             make_double(static_cast<std::size_t>(code.bit_degree), n, code.bit_lists), make_scalar(code.bit_degree),
             make_scalar(code.bit_pad), make_scalar(code.n_checks), make_scalar(code.n_bits)});
        std::vector<double> bits(n, 0.0);
        double iterations = -1.0;
        literal_decode_sparse(c.limit, bits.data(), code.n_checks, code.n_bits, &iterations, llr.data(),
                              code.check_lists.data(), code.check_degree, code.check_pad, code.bit_lists.data(),
                              code.bit_degree, code.bit_pad);
        EXPECT_TRUE(same_doubles(listed.bits, bits));
        EXPECT_EQ(listed.iterations, iterations);

        const std::vector<double> q_init =
            testdata::q_init_with_garbage(code, [&](int, int j) { return llr[static_cast<std::size_t>(j)]; }, rng);
        const decoded dense = decode(module::matrix, {make_scalar(nan), make_double(m, n, code.H),
                                                      make_scalar(c.limit), make_double(m, n, q_init),
                                                      make_double(1, n, llr)});
        std::fill(bits.begin(), bits.end(), 0.0);
        iterations = -1.0;
        literal_decode_dense(nan, code.H.data(), c.limit, q_init.data(), bits.data(), code.n_checks, code.n_bits,
                             &iterations, llr.data());
        EXPECT_TRUE(same_doubles(dense.bits, bits));
        EXPECT_EQ(dense.iterations, iterations);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MatchesLiteral, testing::ValuesIn(literal_cases()),
                         [](const testing::TestParamInfo<literal_case>& info) { return std::string(info.param.name); });

}  // namespace
