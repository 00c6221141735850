// Tests of the three module entries called through the stand-in host: every
// rejected call with its identifier and message (raised before anything is
// allocated, nothing stored), output slots for 0 to 4 outputs, how the inputs
// are read and converted, decodes that match the literal decoders (with the
// optional totals and satisfied outputs), the batch entry against the
// one-word entries word by word, and calls stopped by the host's interrupt.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "standin.h"
#include "support/channel.h"
#include "support/literal.h"
#include "support/random_codes.h"
#include "support/values.h"

// The entries, each built into its own library with mexFunction renamed
// (see veltrin_entries_standin).
extern "C" void veltrin_new_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
extern "C" void veltrin_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
extern "C" void veltrin_batch_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

using standin::array_class;
using standin::make_array;
using standin::make_double;
using standin::make_scalar;
using inputs = std::vector<const mxArray*>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

enum class module { list, matrix, batch };

standin::entry_fn entry_of(module m)
{
    return m == module::list     ? veltrin_new_mexFunction
           : m == module::matrix ? veltrin_mexFunction
                                 : veltrin_batch_mexFunction;
}
const char* name_of(module m)
{
    return m == module::list ? "veltrin_new" : m == module::matrix ? "veltrin" : "veltrin_batch";
}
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

/// The small code as the batch entry's lists form, with `edit` applied to its
/// fields first.
mxArray* small_code(const std::function<void(std::vector<standin::field>&)>& edit = {})
{
    std::vector<standin::field> fields = {{"form", standin::make_char("lists")},
                                          {"check_lists", make_double(small_m, 3, small_check_lists)},
                                          {"check_degree", make_scalar(3)},
                                          {"check_pad", make_scalar(-1)},
                                          {"bit_lists", make_double(2, small_n, small_bit_lists)},
                                          {"bit_degree", make_scalar(2)},
                                          {"bit_pad", make_scalar(-1)},
                                          {"num_checks", make_scalar(small_m)},
                                          {"num_bits", make_scalar(small_n)}};
    if (edit) edit(fields);
    return standin::make_struct(fields);
}

/// The small code as the matrix form, H given by `h`.
mxArray* small_matrix_code(const mxArray* h)
{
    return standin::make_struct({{"form", standin::make_char("matrix")}, {"H", h}});
}

/// Words for the batch entry to send (its words form), with `edit` applied
/// to the fields first.
mxArray* small_words(const std::function<void(std::vector<standin::field>&)>& edit = {})
{
    std::vector<standin::field> fields = {{"first_word", make_scalar(0)},
                                          {"count", make_scalar(2)},
                                          {"ebno_db", make_scalar(1)},
                                          {"rate", make_scalar(0.5)},
                                          {"seed", make_scalar(1)}};
    if (edit) edit(fields);
    return standin::make_struct(fields);
}

inputs batch_inputs() { return {small_code(), make_double(small_n, 1, small_llr), make_scalar(50)}; }

inputs inputs_of(module m)
{
    return m == module::list ? list_inputs() : m == module::matrix ? matrix_inputs() : batch_inputs();
}

// A word that never satisfies its one check (LLRs beyond any message), so the
// iteration count shows the limit the decoder saw.
inputs stuck_list(const mxArray* limit)
{
    return {limit,
            make_double(1, 3, {5000, 5000, 5000}),
            make_double(1, 3, {0, 1, 2}),
            make_scalar(3),
            make_scalar(-1),
            make_double(1, 3, {0, 0, 0}),
            make_scalar(1),
            make_scalar(-1),
            make_scalar(1),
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

/// All four outputs of a call that must succeed, with the shapes of the
/// first and the fourth.
struct decoded_all {
    std::vector<double> bits, iterations, totals, satisfied;
    std::size_t bits_m = 0, bits_n = 0;
    bool satisfied_is_logical = false;
};

decoded_all decode_all(module m, const inputs& in)
{
    const standin::call_result r = standin::call(entry_of(m), 4, in);
    EXPECT_FALSE(r.error) << r.identifier << ": " << r.message;
    if (r.error) return {};
    return {standin::values(r.outputs[0]),
            standin::values(r.outputs[1]),
            standin::values(r.outputs[2]),
            mxIsLogical(r.outputs[3]) ? standin::logicals(r.outputs[3]) : std::vector<double>{},
            mxGetM(r.outputs[0]),
            mxGetN(r.outputs[0]),
            mxIsLogical(r.outputs[3])};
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

/// One input appended after the three of a batch call: text, or an array.
struct option_arg {
    option_arg(const char* t) : text(t) {}
    option_arg(std::function<mxArray*()> m) : make(std::move(m)) {}
    const char* text = nullptr;
    std::function<mxArray*()> make;
};

/// Appends name/value inputs to a batch call.
change options(std::vector<option_arg> args)
{
    return [args](inputs& in) {
        for (const option_arg& a : args) in.push_back(a.text ? standin::make_char(a.text) : a.make());
    };
}

/// A maker of the scalar x.
std::function<mxArray*()> number(double x)
{
    return [x] { return make_scalar(x); };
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
     "needs at least 10 inputs; it was given 0.\nUsage: [bits, iterations, totals, satisfied] = "
     "veltrin_new(max_iterations, llr, check_lists, check_degree, check_pad, bit_lists, bit_degree, bit_pad, "
     "num_checks, num_bits)"},
    {"list_nine_inputs", module::list, first(9), 2, "veltrin_new:notEnoughInputs", "it was given 9."},
    {"list_five_outputs", module::list, unchanged, 5, "veltrin_new:tooManyOutputs",
     "returns at most 4 outputs; 5 were requested.\nUsage: [bits, iterations, totals, satisfied] = veltrin_new("},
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
     "needs at least 5 inputs; it was given 0.\nUsage: [bits, iterations, totals, satisfied] = veltrin(ignored, H, "
     "max_iterations, q_init, llr)"},
    {"matrix_four_inputs", module::matrix, first(4), 2, "veltrin:notEnoughInputs", "it was given 4."},
    {"matrix_five_outputs", module::matrix, unchanged, 5, "veltrin:tooManyOutputs",
     "returns at most 4 outputs; 5 were requested.\nUsage: [bits, iterations, totals, satisfied] = veltrin("},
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
    {"matrix_char_limit", module::matrix, with(3, [] { return make_array(array_class::char_, 1, 2, {53, 48}); }),
     1, "veltrin:notScalar",
     "input 3 (max_iterations) must be a real numeric or logical value; it is of class char."},
    {"matrix_short_q_init", module::matrix, with(4, [] { return make_double(23, 1, {}); }), 1,
     "veltrin:arrayTooShort",
     "input 4 (q_init) must hold at least 24 elements (rows of H x columns of H = 4 x 6); it has 23."},
    {"matrix_short_llr", module::matrix, with(5, [] { return make_double(1, 5, prefix(small_llr, 5)); }), 1,
     "veltrin:arrayTooShort", "input 5 (llr) must hold at least 6 elements (columns of H = 6); it has 5."},
    // A matrix of several words given to a one-word module.
    {"list_llr_of_two_words", module::list, with(2, [] { return make_double(6, 2, {}); }), 1,
     "veltrin_new:llrNotVector",
     "input 2 (llr) is a 6 x 2 matrix, more than one word of 6 bits; give one word as a vector, or decode one word "
     "per column with veltrin_batch."},
    {"matrix_llr_of_ten_words", module::matrix, with(5, [] { return make_double(10, 6, {}); }), 1,
     "veltrin:llrNotVector", "input 5 (llr) is a 10 x 6 matrix"},
    // The batch module: inputs and options.
    {"batch_two_inputs", module::batch, first(2), 1, "veltrin_batch:notEnoughInputs",
     "needs at least 3 inputs; it was given 2.\nUsage: [bits, iterations, totals, satisfied] = veltrin_batch(code, "
     "llr, max_iterations [, name, value ...])"},
    {"batch_five_outputs", module::batch, unchanged, 5, "veltrin_batch:tooManyOutputs",
     "returns at most 4 outputs; 5 were requested."},
    {"batch_code_not_struct", module::batch, with(1, [] { return make_double(4, 6, small_h); }), 1,
     "veltrin_batch:notStruct", "input 1 (code) must be a struct; it is of class double."},
    {"batch_struct_array", module::batch, with(1, [] { return standin::make_struct_array(1, 2, {"form"}); }), 1,
     "veltrin_batch:notStruct", "input 1 (code) must be one struct (1 x 1); it is a 1 x 2 struct array."},
    {"batch_complex_llr", module::batch,
     with(2, [] { return make_array(array_class::double_, small_n, 1, small_llr, {1}); }), 1,
     "veltrin_batch:complexInput", "input 2 (llr) must be real; it is complex."},
    {"batch_sparse_llr", module::batch,
     with(2, [] { return make_array(array_class::double_, small_n, 1, small_llr, {}, true); }), 1,
     "veltrin_batch:sparseInput", "input 2 (llr)"},
    {"batch_cell_limit", module::batch, with(3, [] { return make_array(array_class::cell, 1, 1); }), 1,
     "veltrin_batch:notScalar", "input 3 (max_iterations)"},
    {"batch_llr_row", module::batch, with(2, [] { return make_double(1, small_n, small_llr); }), 1,
     "veltrin_batch:llrRows",
     "input 2 (llr) must have one row per bit of the code (6 rows, one word per column); it is 1 x 6."},
    {"batch_llr_rows_of_matrix_form", module::batch,
     [](inputs& in) {
         in[0] = small_matrix_code(make_double(small_m, small_n, small_h));
         in[1] = make_double(small_n + 1, 2, {});
     },
     1, "veltrin_batch:llrRows", "(6 rows, one word per column); it is 7 x 2."},
    {"batch_option_misspelt", module::batch,
     [](inputs& in) { in.insert(in.end(), {standin::make_char("thread"), make_scalar(2)}); }, 1,
     "veltrin_batch:unknownOption",
     "input 4 (option name) must be an option name: 'threads', 'totals', 'llr_sign', 'rule', 'scale', 'offset', "
     "'schedule' or 'early_stop'."},
    {"batch_threads_repeated_in_another_case", module::batch,
     [](inputs& in) {
         in.insert(in.end(), {standin::make_char("threads"), make_scalar(2), standin::make_char("THREADS"),
                              make_scalar(3)});
     },
     1, "veltrin_batch:repeatedOption",
     "option 'threads' (input 6 (option name)) was already given as input 4; each option may be given once."},
    {"batch_llr_sign_repeated", module::batch,
     [](inputs& in) {
         in.insert(in.end(), {standin::make_char("llr_sign"), standin::make_char("p0"),
                              standin::make_char("LLR_Sign"), standin::make_char("p0")});
     },
     1, "veltrin_batch:repeatedOption", "option 'llr_sign' (input 6 (option name)) was already given as input 4"},
    {"batch_llr_sign_unknown", module::batch,
     [](inputs& in) { in.insert(in.end(), {standin::make_char("llr_sign"), standin::make_char("p2")}); }, 1,
     "veltrin_batch:badLlrSign",
     "input 5 (llr_sign) must be 'p1' (LLR = log P(1)/P(0), the default) or 'p0' (LLR = log P(0)/P(1))."},
    {"batch_llr_sign_number", module::batch,
     [](inputs& in) { in.insert(in.end(), {standin::make_char("llr_sign"), make_scalar(0)}); }, 1,
     "veltrin_batch:badLlrSign", "input 5 (llr_sign)"},
    {"batch_llr_sign_without_value", module::batch, [](inputs& in) { in.push_back(standin::make_char("llr_sign")); },
     1, "veltrin_batch:missingOptionValue", "option 'llr_sign' (input 4 (option name)) has no value after it."},
    {"batch_int8_llr", module::batch,
     with(2, [] { return make_array(array_class::int8, small_n, 1, small_llr); }), 1, "veltrin_batch:notDouble",
     "input 2 (llr) must be a real double or single matrix; it is of class int8."},
    {"batch_complex_single_llr", module::batch,
     with(2, [] { return make_array(array_class::single, small_n, 1, small_llr, {1}); }), 1,
     "veltrin_batch:complexInput", "input 2 (llr) must be real; it is complex."},
    // The batch module's words form: a struct of words to send as input 2.
    {"batch_words_without_seed", module::batch,
     with(2, [] { return small_words([](std::vector<standin::field>& f) { f.pop_back(); }); }), 1,
     "veltrin_batch:missingField", "input 2 (words)"},
    {"batch_words_punctured_past_the_code", module::batch,
     with(2,
          [] {
              return small_words(
                  [](std::vector<standin::field>& f) { f.push_back({"punctured", make_double(1, 2, {1, 7})}); });
          }),
     1, "veltrin_batch:badPositions",
     "field punctured of input 2 (words) must hold positions from 1 to 6; entry 2 is 7."},
    {"batch_words_encoder_not_struct", module::batch,
     with(2,
          [] { return small_words([](std::vector<standin::field>& f) { f.push_back({"encoder", make_scalar(1)}); }); }),
     1, "veltrin_batch:notStruct", "field encoder of input 2 (words)"},
    {"batch_words_llr_sign_p0", module::batch,
     [](inputs& in) {
         in[1] = small_words();
         in.insert(in.end(), {standin::make_char("llr_sign"), standin::make_char("p0")});
     },
     1, "veltrin_batch:optionNotApplicable", "option 'llr_sign' 'p0' applies to LLR input only"},
    {"batch_option_not_text", module::batch, [](inputs& in) { in.insert(in.end(), {make_scalar(4), make_scalar(2)}); },
     1, "veltrin_batch:unknownOption", "input 4 (option name)"},
    {"batch_option_without_value", module::batch, [](inputs& in) { in.push_back(standin::make_char("threads")); }, 1,
     "veltrin_batch:missingOptionValue", "option 'threads' (input 4 (option name)) has no value after it."},
    {"batch_threads_negative", module::batch,
     [](inputs& in) { in.insert(in.end(), {standin::make_char("threads"), make_scalar(-1)}); }, 1,
     "veltrin_batch:badThreads", "input 5 (threads) must be one whole number from 0 (automatic) to 4096 threads."},
    {"batch_threads_fraction", module::batch,
     [](inputs& in) { in.insert(in.end(), {standin::make_char("threads"), make_scalar(1.5)}); }, 1,
     "veltrin_batch:badThreads", "input 5 (threads)"},
    {"batch_threads_nan", module::batch,
     [](inputs& in) { in.insert(in.end(), {standin::make_char("threads"), make_scalar(nan)}); }, 1,
     "veltrin_batch:badThreads", "input 5 (threads)"},
    {"batch_threads_too_many", module::batch,
     [](inputs& in) { in.insert(in.end(), {standin::make_char("threads"), make_scalar(4097)}); }, 1,
     "veltrin_batch:badThreads", "input 5 (threads)"},
    {"batch_threads_two_values", module::batch,
     [](inputs& in) { in.insert(in.end(), {standin::make_char("threads"), make_double(1, 2, {2, 2})}); }, 1,
     "veltrin_batch:badThreads", "input 5 (threads)"},
    {"batch_threads_char", module::batch,
     [](inputs& in) { in.insert(in.end(), {standin::make_char("threads"), standin::make_char("4")}); }, 1,
     "veltrin_batch:badThreads", "input 5 (threads)"},
    {"batch_totals_not_a_flag", module::batch,
     [](inputs& in) { in.insert(in.end(), {standin::make_char("totals"), make_scalar(2)}); }, 1,
     "veltrin_batch:badTotals", "input 5 (totals) must be true or false (1 or 0)."},
    {"batch_totals_text", module::batch,
     [](inputs& in) { in.insert(in.end(), {standin::make_char("totals"), standin::make_char("no")}); }, 1,
     "veltrin_batch:badTotals", "input 5 (totals)"},
    {"batch_totals_without_value", module::batch, [](inputs& in) { in.push_back(standin::make_char("totals")); }, 1,
     "veltrin_batch:missingOptionValue", "option 'totals' (input 4 (option name)) has no value after it."},
    {"batch_second_option_bad", module::batch,
     [](inputs& in) {
         in.insert(in.end(), {standin::make_char("threads"), make_scalar(2), standin::make_char("llr_sign"),
                              make_scalar(0.5)});
     },
     1, "veltrin_batch:badLlrSign", "input 7 (llr_sign)"},
    // The batch module: the decoder's options, and the code's default rule.
    {"batch_rule_unknown", module::batch, options({"rule", "sum_product"}), 1, "veltrin_batch:unknownRule",
     "input 5 (rule) must be 'sum-product', 'min-sum', 'normalized-min-sum' or 'offset-min-sum'."},
    {"batch_rule_not_text", module::batch, options({"rule", number(1)}), 1, "veltrin_batch:unknownRule",
     "input 5 (rule)"},
    {"batch_schedule_unknown", module::batch, options({"schedule", "serial"}), 1, "veltrin_batch:unknownSchedule",
     "input 5 (schedule) must be 'flooding' or 'layered'."},
    {"batch_scale_zero", module::batch, options({"rule", "normalized-min-sum", "scale", number(0)}), 1,
     "veltrin_batch:badScale", "input 7 (scale) must be a real number in (0, 1]."},
    {"batch_scale_above_one", module::batch, options({"rule", "normalized-min-sum", "scale", number(1.25)}),
     1, "veltrin_batch:badScale", "input 7 (scale)"},
    {"batch_scale_nan", module::batch, options({"scale", number(nan), "rule", "normalized-min-sum"}), 1,
     "veltrin_batch:badScale", "input 5 (scale)"},
    {"batch_offset_negative", module::batch, options({"rule", "offset-min-sum", "offset", number(-0.25)}), 1,
     "veltrin_batch:badOffset", "input 7 (offset) must be a finite real number, 0 or more."},
    {"batch_offset_infinite", module::batch, options({"rule", "offset-min-sum", "offset", number(inf)}), 1,
     "veltrin_batch:badOffset", "input 7 (offset)"},
    {"batch_early_stop_number", module::batch, options({"early_stop", number(0)}), 1,
     "veltrin_batch:badEarlyStop", "input 5 (early_stop) must be a logical scalar (true or false)."},
    {"batch_early_stop_two", module::batch,
     options({"early_stop", std::function<mxArray*()>([] { return make_array(array_class::logical, 1, 2, {1, 0}); })}), 1, "veltrin_batch:badEarlyStop",
     "input 5 (early_stop)"},
    {"batch_endless_run", module::batch,
     [](inputs& in) {
         in[2] = make_scalar(inf);
         in.insert(in.end(), {standin::make_char("early_stop"), make_array(array_class::logical, 1, 1, {0})});
     },
     1, "veltrin_batch:endlessRun",
     "input 3 (max_iterations) is Inf and 'early_stop' is false: the words would never stop; give a finite limit."},
    {"batch_scale_with_min_sum", module::batch, options({"rule", "min-sum", "scale", number(0.5)}), 1,
     "veltrin_batch:optionNotApplicable",
     "option 'scale' (input 7 (scale)) applies to rule 'normalized-min-sum' only; the rule is 'min-sum'."},
    {"batch_offset_with_default_rule", module::batch, options({"offset", number(0.5)}), 1,
     "veltrin_batch:optionNotApplicable", "the rule is 'sum-product'."},
    {"batch_code_rule_unknown", module::batch,
     with(1, [] { return small_code([](auto& f) { f.push_back({"rule", standin::make_char("minsum")}); }); }), 1,
     "veltrin_batch:unknownRule", "field rule of input 1 (code) must be 'sum-product', 'min-sum',"},
    {"batch_code_scale_bad", module::batch,
     with(1, [] { return small_code([](auto& f) { f.push_back({"scale", make_scalar(2)}); }); }), 1,
     "veltrin_batch:badScale", "field scale of input 1 (code)"},
    // The batch module: the code's fields.
    {"batch_no_form", module::batch, with(1, [] { return small_code([](auto& f) { f.erase(f.begin()); }); }), 1,
     "veltrin_batch:missingField", "input 1 (code) has no field form ('lists' or 'matrix')."},
    {"batch_form_unknown", module::batch,
     with(1, [] { return small_code([](auto& f) { f[0].value = standin::make_char("rows"); }); }), 1,
     "veltrin_batch:unknownForm", "field form of input 1 (code) must be 'lists' or 'matrix'."},
    {"batch_form_not_text", module::batch,
     with(1, [] { return small_code([](auto& f) { f[0].value = make_scalar(1); }); }), 1, "veltrin_batch:unknownForm",
     "field form of input 1 (code)"},
    {"batch_form_column_of_chars", module::batch,
     with(1, [] { return small_code([](auto& f) { f[0].value = make_array(array_class::char_, 5, 1, {108, 105, 115, 116, 115}); }); }),
     1, "veltrin_batch:unknownForm", "field form of input 1 (code)"},
    {"batch_no_check_pad", module::batch,
     with(1, [] { return small_code([](auto& f) { f.erase(f.begin() + 3); }); }), 1, "veltrin_batch:missingField",
     "input 1 (code) has no field check_pad (field names are case-sensitive)."},
    {"batch_unset_num_bits", module::batch,
     with(1, [] { return small_code([](auto& f) { f[8].value = nullptr; }); }), 1, "veltrin_batch:missingField",
     "has no field num_bits"},
    {"batch_single_check_lists", module::batch,
     with(1, [] { return small_code([](auto& f) { f[1].value = make_array(array_class::single, 4, 3, small_check_lists); }); }),
     1, "veltrin_batch:notDouble",
     "field check_lists of input 1 (code) must be a real double array; it is of class single."},
    {"batch_sparse_bit_lists", module::batch,
     with(1, [] { return small_code([](auto& f) { f[4].value = make_array(array_class::double_, 2, 6, small_bit_lists, {}, true); }); }),
     1, "veltrin_batch:sparseInput", "field bit_lists of input 1 (code) must be a full double array; it is sparse."},
    {"batch_fractional_degree", module::batch,
     with(1, [] { return small_code([](auto& f) { f[5].value = make_scalar(2.5); }); }), 1,
     "veltrin_batch:badDegree", "field bit_degree of input 1 (code) must be a whole number from 0 to 2147483647; it "
     "is 2.5."},
    {"batch_empty_pad", module::batch,
     with(1, [] { return small_code([](auto& f) { f[6].value = make_double(0, 0, {}); }); }), 1,
     "veltrin_batch:notScalar", "field bit_pad of input 1 (code)"},
    {"batch_nan_checks", module::batch,
     with(1, [] { return small_code([](auto& f) { f[7].value = make_scalar(nan); }); }), 1, "veltrin_batch:badCount",
     "field num_checks of input 1 (code) must truncate toward zero to a count from 0 to 2147483647; it is NaN."},
    {"batch_short_check_lists", module::batch,
     with(1, [] { return small_code([](auto& f) { f[1].value = make_double(11, 1, prefix(small_check_lists, 11)); }); }),
     1, "veltrin_batch:arrayTooShort",
     "field check_lists of input 1 (code) must hold at least 12 elements (num_checks x check_degree = 4 x 3); it "
     "has 11."},
    {"batch_check_entry_above", module::batch,
     with(1, [] { return small_code([](auto& f) { f[1].value = make_double(4, 3, check_lists_with(1, 2, 6)); }); }), 1,
     "veltrin_batch:indexOutOfRange",
     "field check_lists of input 1 (code) entry (2, 3) is 6; the decoder indexes it, so it must truncate to a "
     "0-based bit index below num_bits = 6.",
     false},
    {"batch_bit_entry_negative", module::batch,
     with(1, [] { return small_code([](auto& f) { f[4].value = make_double(2, 6, bit_lists_with(0, 3, -2)); }); }), 1,
     "veltrin_batch:indexOutOfRange", "field bit_lists of input 1 (code) entry (1, 4) is -2;", false},
    {"batch_bit_entry_without_iterations", module::batch,
     [](inputs& in) {
         in[0] = small_code([](auto& f) { f[4].value = make_double(2, 6, bit_lists_with(1, 4, 4)); });
         in[2] = make_scalar(0);
     },
     1, "veltrin_batch:indexOutOfRange", "field bit_lists of input 1 (code)", false},
    {"batch_no_h", module::batch,
     with(1, [] { return standin::make_struct({{"form", standin::make_char("matrix")}, {"h", make_scalar(1)}}); }), 1,
     "veltrin_batch:missingField", "input 1 (code) has no field H"},
    {"batch_int8_h", module::batch,
     with(1, [] { return small_matrix_code(make_array(array_class::int8, small_m, small_n, small_h)); }), 1,
     "veltrin_batch:notDouble",
     "field H of input 1 (code) must be a real double or logical matrix, full or sparse; it is of class int8."},
    {"batch_complex_h", module::batch,
     with(1, [] { return small_matrix_code(make_array(array_class::double_, small_m, small_n, small_h, {1})); }), 1,
     "veltrin_batch:complexInput", "field H of input 1 (code) must be real; it is complex."},
    {"batch_h_too_many_rows", module::batch,
     [](inputs& in) {
         in[0] = small_matrix_code(make_array(array_class::double_, 2147483648u, 0, {}, {}, true));
         in[1] = make_double(0, 1, {});
     },
     1, "veltrin_batch:tooLarge",
     "field H of input 1 (code) is 2147483648 x 0; at most 2147483647 rows and columns are supported."},
    {"batch_cell_h", module::batch,
     with(1, [] { return small_matrix_code(make_array(array_class::cell, 1, 1)); }), 1, "veltrin_batch:notDouble",
     "it is of class cell."},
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
// as an error). Bits and count are made on every call and the count stored
// only when asked for; totals and satisfied are made only when asked for, so
// calls with one or two outputs make exactly the two arrays they always did.
TEST_P(OutputSlots, FilledWithinTheSlotsGiven)
{
    const slot_case& c = GetParam();
    standin::call_scope scope;
    const inputs in = inputs_of(c.target);
    const std::size_t arrays_before = scope.arrays();
    const standin::call_result r = standin::call(entry_of(c.target), c.nlhs, in);
    ASSERT_FALSE(r.error) << r.identifier << ": " << r.message;
    EXPECT_EQ(scope.arrays() - arrays_before, static_cast<std::size_t>(std::max(c.nlhs, 2)));
    ASSERT_EQ(r.outputs.size(), static_cast<std::size_t>(std::max(c.nlhs, 1)));
    // One word: a row from the one-word modules, a column from the batch.
    const std::size_t rows = c.target == module::batch ? small_n : 1;
    ASSERT_NE(r.outputs[0], nullptr);
    EXPECT_EQ(mxGetM(r.outputs[0]), rows);
    EXPECT_EQ(standin::values(r.outputs[0]), std::vector<double>(small_n, 0.0));
    const double iterations = decode(c.target, inputs_of(c.target)).iterations;
    if (c.nlhs >= 2) {
        ASSERT_NE(r.outputs[1], nullptr);
        EXPECT_EQ(standin::values(r.outputs[1]), std::vector<double>{iterations});
    }
    if (c.nlhs >= 3) {
        ASSERT_NE(r.outputs[2], nullptr);
        EXPECT_EQ(mxGetM(r.outputs[2]), rows);
        EXPECT_EQ(mxGetNumberOfElements(r.outputs[2]), static_cast<std::size_t>(small_n));
        for (double total : standin::values(r.outputs[2])) EXPECT_LT(total, 0.0) << "every bit decided 0";
    }
    if (c.nlhs >= 4) {
        ASSERT_NE(r.outputs[3], nullptr);
        ASSERT_TRUE(mxIsLogical(r.outputs[3]));
        EXPECT_EQ(standin::logicals(r.outputs[3]), std::vector<double>{1.0}) << "the word converged";
    }
}

// The words form keeps the slots: wrong bits and counts made on every call,
// the empty third output and the flags only when asked for. Three words sent
// at 12 dB all decode to the zero word.
TEST(OutputSlots, WordsFormFilledWithinTheSlotsGiven)
{
    for (int nlhs = 0; nlhs <= 4; ++nlhs) {
        standin::call_scope scope;
        const inputs in = {small_code(), small_words([](std::vector<standin::field>& f) {
                               f[1].value = make_scalar(3);
                               f[2].value = make_scalar(12);
                           }),
                           make_scalar(50)};
        const std::size_t arrays_before = scope.arrays();
        const standin::call_result r = standin::call(veltrin_batch_mexFunction, nlhs, in);
        ASSERT_FALSE(r.error) << r.identifier << ": " << r.message;
        EXPECT_EQ(scope.arrays() - arrays_before, static_cast<std::size_t>(std::max(nlhs, 2))) << "nlhs " << nlhs;
        ASSERT_EQ(r.outputs.size(), static_cast<std::size_t>(std::max(nlhs, 1)));
        ASSERT_NE(r.outputs[0], nullptr);
        EXPECT_EQ(mxGetM(r.outputs[0]), 1u);
        EXPECT_EQ(standin::values(r.outputs[0]), std::vector<double>(3, 0.0)) << "nlhs " << nlhs;
        if (nlhs >= 2) {
            for (double count : standin::values(r.outputs[1])) EXPECT_GE(count, 1.0) << "nlhs " << nlhs;
        }
        if (nlhs >= 3) {
            EXPECT_EQ(mxGetNumberOfElements(r.outputs[2]), 0u);
        }
        if (nlhs >= 4) {
            EXPECT_EQ(standin::logicals(r.outputs[3]), std::vector<double>(3, 1.0));
        }
    }
}

std::vector<slot_case> slot_cases()
{
    std::vector<slot_case> cases;
    for (module m : {module::list, module::matrix, module::batch})
        for (int nlhs = 0; nlhs <= 4; ++nlhs) cases.push_back({m, nlhs});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, OutputSlots, testing::ValuesIn(slot_cases()),
                         [](const testing::TestParamInfo<slot_case>& info) {
                             return std::string(name_of(info.param.target)) + "_" + std::to_string(info.param.nlhs);
                         });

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
    {"row_3_100",
     [] {
         return make_double(1, 2, {3, 100});
     },
     3},
    {"logical_true", [] { return make_array(array_class::logical, 1, 1, {1}); }, 1},
    {"single_two_and_a_half", [] { return make_array(array_class::single, 1, 1, {2.5}); }, 3},
    {"int8_negative", [] { return make_array(array_class::int8, 1, 1, {-3}); }, 0},
    {"uint64_four",
     [] {
         return make_array(array_class::uint64, 2, 2, {4, 1});
     },
     4},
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
                       make_scalar(3), make_scalar(-1), make_double(2, 5, bit_lists), make_scalar(2), make_scalar(-1),
                       make_scalar(m), make_scalar(n)});
    };
    const decoded truncated = call_with(3.2, 5.7, 6);
    const decoded whole = call_with(3, 5, 5);
    EXPECT_EQ(truncated.bits.size(), 5u);
    EXPECT_EQ(truncated.bits_m, 1u);
    EXPECT_EQ(truncated.bits, whole.bits);
    EXPECT_EQ(truncated.iterations, whole.iterations);

    // -0.9 checks give M = 0: one iteration decides every bit from its channel value.
    const decoded no_checks =
        decode(module::list, {make_scalar(4), make_double(1, 5, prefix(llr, 5)), make_double(0, 0, {}), make_scalar(3),
                              make_scalar(-1), make_double(2, 5, std::vector<double>(10, -1.0)), make_scalar(2),
                              make_scalar(-1), make_scalar(-0.9), make_scalar(5)});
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
    for (const mxArray* extra :
         {make_array(array_class::char_, 1, 4, {116, 101, 120, 116}), make_array(array_class::cell, 1, 2),
          make_double(0, 0, {}), make_array(array_class::double_, 1, 1, {1}, {2})}) {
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
    // Never read, so any class, size or storage is accepted.
    for (const mxArray* first :
         {make_scalar(nan), make_scalar(-inf), make_scalar(1e300), make_array(array_class::int8, 1, 1, {5}),
          make_double(1, 3, {7, 8, 9}), make_double(0, 0, {}), make_array(array_class::double_, 1, 1, {0}, {1}),
          standin::make_char("ignored"), make_array(array_class::char_, 0, 0), make_array(array_class::cell, 2, 2),
          standin::make_struct({{"x", make_scalar(1)}}), make_array(array_class::logical, 1, 0, {}, {}, true),
          standin::make_string_object("text")}) {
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

    const mxArray* lists = standin::make_struct(
        {{"form", standin::make_char("lists")},
         {"check_lists", make_double(m, static_cast<std::size_t>(code.check_degree), code.check_lists)},
         {"check_degree", make_scalar(code.check_degree)},
         {"check_pad", make_scalar(code.check_pad)},
         {"bit_lists", make_double(static_cast<std::size_t>(code.bit_degree), n, code.bit_lists)},
         {"bit_degree", make_scalar(code.bit_degree)},
         {"bit_pad", make_scalar(code.bit_pad)},
         {"num_checks", make_scalar(code.n_checks)},
         {"num_bits", make_scalar(code.n_bits)}});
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

// ---- Memory the host does not have ----

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool address_space_can_be_capped = false;  // the sanitizers reserve terabytes of it
#else
constexpr bool address_space_can_be_capped = true;
#endif

/// Bytes of address space this process has mapped now.
std::size_t mapped_bytes()
{
    std::size_t pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

/// In a child process: builds a code of 6 million edges, caps the address
/// space a little above what is mapped then, calls `target` on it on one
/// thread, and exits 0 when the call raised <module>:outOfMemory naming the
/// bytes, 1 otherwise (printing what it got).
[[noreturn]] void call_without_memory(module target)
{
    setenv("OMP_NUM_THREADS", "1", 1);
    standin::call_scope scope;
    constexpr std::size_t n = std::size_t{1} << 20, m = n / 2;
    std::vector<double> check_lists(m * 6), bit_lists(3 * n), llr(n, -1.0);
    for (std::size_t k = 0; k < check_lists.size(); ++k) check_lists[k] = static_cast<double>((k * 7) % n);
    for (std::size_t k = 0; k < bit_lists.size(); ++k) bit_lists[k] = static_cast<double>((k * 5) % m);
    inputs in;
    if (target == module::batch)
        in = {standin::make_struct({{"form", standin::make_char("lists")},
                                    {"check_lists", make_double(m, 6, check_lists)},
                                    {"check_degree", make_scalar(6)},
                                    {"check_pad", make_scalar(-1)},
                                    {"bit_lists", make_double(3, n, bit_lists)},
                                    {"bit_degree", make_scalar(3)},
                                    {"bit_pad", make_scalar(-1)},
                                    {"num_checks", make_scalar(m)},
                                    {"num_bits", make_scalar(n)}}),
              make_double(n, 1, llr), make_scalar(5), standin::make_char("threads"), make_scalar(1)};
    else
        in = {make_scalar(5), make_double(1, n, llr), make_double(m, 6, check_lists),
              make_scalar(6), make_scalar(-1),        make_double(3, n, bit_lists),
              make_scalar(3), make_scalar(-1),        make_scalar(m),
              make_scalar(n)};
    check_lists = {};
    bit_lists = {};
    const rlimit cap{mapped_bytes() + (16u << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(2);
    const standin::call_result r = standin::call(entry_of(target), 2, in);
    const bool ok = r.error && r.identifier == std::string(name_of(target)) + ":outOfMemory" &&
                    r.message.find("could not get ") != std::string::npos &&
                    r.message.find(" bytes of working memory") != std::string::npos;
    if (!ok) std::fprintf(stderr, "got %s: %s\n", r.identifier.c_str(), r.message.c_str());
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

class OutOfMemory : public testing::TestWithParam<module> {};

// A call whose working memory the host cannot give raises outOfMemory with
// the bytes asked for (the inputs were made before the cap).
TEST_P(OutOfMemory, RaisesItsOwnErrorWithTheBytes)
{
    if (!address_space_can_be_capped) GTEST_SKIP() << "the address space cannot be capped under a sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(call_without_memory(GetParam()), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Entries, OutOfMemory, testing::Values(module::list, module::batch),
                         [](const testing::TestParamInfo<module>& info) { return std::string(name_of(info.param)); });

// ---- The host's interrupt ----

std::atomic<int> polls_left{0};

/// Reports an interrupt once `polls_left` polls have been answered.
bool interrupt_after_polls() { return polls_left.fetch_sub(1) <= 0; }

struct interrupt_case {
    const char* name;
    module target;
    int polls;    ///< polls answered "no" before the interrupt
    int threads;  ///< batch only: the 'threads' option
};
void PrintTo(const interrupt_case& c, std::ostream* os) { *os << c.name; }

class HostInterrupt : public testing::TestWithParam<interrupt_case> {};

// A word that never converges under a limit of 1e9 iterations: the call ends
// only by the interrupt. It hands the interrupt to the host (no error), stores
// no output, and the next call runs normally.
TEST_P(HostInterrupt, StopsTheCallWithNoOutput)
{
    const interrupt_case& c = GetParam();
    standin::call_scope scope;
    inputs in;
    const mxArray* limit = make_scalar(1e9);
    if (c.target == module::batch) {
        const mxArray* code = standin::make_struct({{"form", standin::make_char("lists")},
                                                    {"check_lists", make_double(1, 3, {0, 1, 2})},
                                                    {"check_degree", make_scalar(3)},
                                                    {"check_pad", make_scalar(-1)},
                                                    {"bit_lists", make_double(1, 3, {0, 0, 0})},
                                                    {"bit_degree", make_scalar(1)},
                                                    {"bit_pad", make_scalar(-1)},
                                                    {"num_checks", make_scalar(1)},
                                                    {"num_bits", make_scalar(3)}});
        in = {code, make_double(3, 8, std::vector<double>(24, 5000)), limit, standin::make_char("threads"),
              make_scalar(c.threads)};
    } else {
        in = stuck_of(c.target, limit);
    }
    polls_left = c.polls;
    standin::set_interrupt_hook(interrupt_after_polls);
    const standin::call_result r = standin::call(entry_of(c.target), 4, in);
    standin::set_interrupt_hook(nullptr);
    EXPECT_TRUE(r.interrupted);
    EXPECT_FALSE(r.error) << r.identifier << ": " << r.message;
    for (const mxArray* slot : r.outputs) EXPECT_EQ(slot, nullptr) << "an output was stored by an interrupted call";

    const decoded after = decode(c.target, inputs_of(c.target));
    EXPECT_EQ(after.bits, std::vector<double>(small_n, 0.0));
}

INSTANTIATE_TEST_SUITE_P(Table, HostInterrupt,
                         testing::Values(interrupt_case{"list_at_once", module::list, 0, 0},
                                         interrupt_case{"list_later", module::list, 50, 0},
                                         interrupt_case{"matrix_at_once", module::matrix, 0, 0},
                                         interrupt_case{"matrix_later", module::matrix, 50, 0},
                                         interrupt_case{"batch_one_thread", module::batch, 20, 1},
                                         interrupt_case{"batch_three_threads", module::batch, 20, 3}),
                         [](const testing::TestParamInfo<interrupt_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
