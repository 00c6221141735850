// Tests of the three module entries called through the stand-in host: every
// rejected call with its identifier and message (raised before anything is
// allocated, nothing stored). The rest of the suite is in entries_test/
// (output slots and inputs, decodes, the batch entry, the host's memory and
// interrupt).
#include "entries_test/suite.h"

namespace {

// ---- Rejected calls ----

using change = std::function<void(inputs&)>;

/// Replaces input `position` (1-based) by the array `make` builds.
change with(int position, std::function<mxArray*()> make)
{
    // The closure takes copies of `position` and `make`, so the array is built when the test
    // applies the edit, not while the table is being initialised. Positions follow the numbering
    // in the messages: with(10, ...) replaces in[9], which the messages call input 10. `at` throws
    // if the position lies outside the inputs of the module under test, so a mistyped position
    // stops the test instead of writing past the end.
    return [position, make](inputs& in) { in.at(static_cast<std::size_t>(position - 1)) = make(); };
}

/// Keeps the first `count` inputs.
change first(std::size_t count)
{
    // Meant for counts below the module's full input count, since a larger count would make
    // `resize` append empty entries. The rows use 0 for the list and matrix modules and otherwise
    // one less than the required number: 9 of 10, 4 of 5 and 2 of 3.
    return [count](inputs& in) { in.resize(count); };
}

/// One input appended after the three of a batch call: text, or an array.
struct option_arg {
    // Neither constructor is explicit, so one braced list can mix texts and makers, as in
    // options({"rule", number(1)}). Only the pointer is kept, and the edit runs long after the
    // table is built, so the text has to outlive the table; a string literal does.
    option_arg(const char* t) : text(t) {}
    // A bare lambda in the braced list of `options` would need two user-defined conversions, first
    // to std::function and then to option_arg, and the language allows one. That is why `number`
    // returns a std::function, and why the batch_early_stop_two row wraps its lambda in one by
    // hand.
    option_arg(std::function<mxArray*()> m) : make(std::move(m)) {}
    // Doubles as the selector: when it is not null the input is a char array of this text, and
    // when it is null `make` is called. The constructors set just one of the two.
    const char* text = nullptr;
    // Stays empty for a text argument. Calling an empty std::function throws, so `text` has to be
    // tested first.
    std::function<mxArray*()> make;
};

/// Appends name/value inputs to a batch call.
change options(std::vector<option_arg> args)
{
    // The list is captured by value because `args` is gone by the time the edit runs, and each run
    // of the edit builds its own arrays.
    return [args](inputs& in) {
        // Order matters because the expected messages number the inputs. After the three fixed
        // inputs of a batch call, the first name is input 4 and its value input 5, the second name
        // input 6 and its value input 7. So "rule", "normalized-min-sum", "scale", number(0) is
        // reported at input 7, while the row that puts "scale" first is reported at input 5.
        for (const option_arg& a : args) in.push_back(a.text ? standin::make_char(a.text) : a.make());
    };
}

/// A maker of the scalar x.
std::function<mxArray*()> number(double x)
{
    // Returns a maker rather than the array itself, so the scalar comes into being only when the
    // edit runs inside the test. The std::function return type is what lets the result convert
    // directly to an option_arg.
    return [x] { return make_scalar(x); };
}

/// Changes nothing (the call itself is wrong, e.g. its output count).
void unchanged(inputs&) {}

// Row k and column j are 0-based here, while the error messages print them 1-based:
// bit_lists_with(1, 4, 4) is reported as entry (2, 5), and bit_lists_with(0, 3, -2) as entry (1,
// 4).
std::vector<double> bit_lists_with(int k, int j, double value)
{
    // Works on a copy, so the shared list stays valid for the other rows and for the decode that
    // follows each rejected call.
    std::vector<double> lists = small_bit_lists;
    // The list is column-major with two rows, one column of two entries per bit, so (1, 4) lands
    // at 1 + 4 * 2 = 9 of the 12 elements. `at` guards only the total length: k = 2, j = 0 would
    // pass and change entry (0, 1) instead.
    lists.at(static_cast<std::size_t>(k + j * 2)) = value;
    return lists;
}

// One row of the table: a valid call of one module, the edit that spoils it, and the error it has
// to raise. Rows are filled in by position, so a new member belongs at the end with a default
// value; one put in the middle would shift the values of every row.
struct error_case {
    // Becomes the last part of the test's name, so GoogleTest requires it to be unique in the
    // table and made of letters, digits and underscores only.
    const char* name;
    // Selects three things that have to agree: the entry that is called, the valid inputs the edit
    // starts from, and the module name the message must begin with.
    module target;
    // Applied to a fresh set of valid inputs. Rows whose only mistake is the number of outputs use
    // `unchanged`, so that the inputs cannot be the cause of the error.
    change edit;
    // The number of outputs requested. The modules return at most 4, so 5 is the value that
    // triggers tooManyOutputs; the other rows ask for 1 or 2, which is allowed.
    int nlhs;
    // Compared for equality, module prefix included, so the same mistake has a different
    // identifier in each module: veltrin_new:complexInput, veltrin:complexInput and
    // veltrin_batch:complexInput.
    const char* identifier;
    // Matched as a substring, exact in case, spacing and punctuation. Some rows spell out a whole
    // sentence, and others give only the label of the input to pin down which one is blamed. It is
    // passed to std::string::find, so it must not be null.
    const char* text;               ///< must appear in the message
    // Rows that leave it out demand that the call makes nothing. The indexOutOfRange rows set it
    // to false, which only drops that demand: they pass whether or not something was allocated
    // before the bad entry was found.
    bool before_allocation = true;  ///< raised before any array or block is made
};
// GoogleTest finds this overload through the namespace of error_case, so it has to stay beside the
// type. Without it, a failing row would be printed as the raw bytes of the struct instead of its
// name.
void PrintTo(const error_case& c, std::ostream* os) { *os << c.name; }

// The rows hold closures, not arrays, so building the table at program start makes no host arrays;
// they are made inside each test's call scope. Rows that edit a field of small_code by number
// depend on its field order: 0 form, 1 check_lists, 3 check_pad, 4 bit_lists, 5 bit_degree, 6
// bit_pad, 7 num_checks and 8 num_bits. Reordering those fields would make such rows spoil the
// wrong one. Each row should hold a single mistake, since only the first error raised is seen.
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
         // Input 4, check_degree, at the largest value it may take. It has to be a whole number,
         // so unlike the count below it can carry no fraction.
         in[3] = make_scalar(2147483647.0);
         // Input 9, num_checks, is truncated, so 2147483647.9 still counts as 2147483647, whereas
         // 2147483648 would be refused as badCount. The product (2^31 - 1)^2 = 4611686014132420609
         // fits in 64 bits, but in 32 bits it would wrap to 1, and the 12 elements present would
         // then look sufficient. The full number in the expected text shows that this did not
         // happen.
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
         // With a limit of 0 there is no iteration that would use the list, so this row shows that
         // the entries are checked whatever the limit is.
         in[0] = make_scalar(0);
         // The entry is 4 where num_checks is 4, so the valid indices are 0 to 3 and this is the
         // smallest value that is out of range.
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
         // In the matrix form the number of bits is the column count of H, so this row checks that
         // the expected 6 rows are also derived when the code has no num_bits field.
         in[0] = small_matrix_code(make_double(small_m, small_n, small_h));
         // One row too many, and two columns so that the message has a shape of its own to report,
         // 7 x 2. Only the dimensions matter, so no values are given.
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
         // The names differ only in case and still count as the same option. The first is input 4
         // and the second input 6, and the message has to name both, with the option spelled in
         // lower case. The values 2 and 3 are each valid, so the repetition is the only mistake.
         in.insert(in.end(), {standin::make_char("threads"), make_scalar(2), standin::make_char("THREADS"),
                              make_scalar(3)});
     },
     1, "veltrin_batch:repeatedOption",
     "option 'threads' (input 6 (option name)) was already given as input 4; each option may be given once."},
    {"batch_llr_sign_repeated", module::batch,
     [](inputs& in) {
         // Here the repeated value is the same, 'p0' both times, which shows that a repetition is
         // refused even when the two values agree.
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
              // Positions are 1-based and the code has 6 bits. The first entry, 1, is valid, so
              // the error has to come from the second, and the message must give its place in the
              // list (entry 2) as well as its value (7).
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
         // Input 2 becomes the struct of words to send, which leaves no LLR matrix for a sign
         // convention to apply to.
         in[1] = small_words();
         // 'p0' is a correct value of llr_sign, so the expected identifier is optionNotApplicable
         // and not badLlrSign: the complaint is about the combination with the words form.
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
         // The first option is valid, so reading has to go on past it and keep counting: threads
         // takes inputs 4 and 5, llr_sign is input 6, and its bad value is input 7.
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
         // The error belongs to a pair of settings: the infinite limit here and early stopping
         // turned off in the next statement. With both, nothing would ever end the decoding of a
         // word.
         in[2] = make_scalar(inf);
         // The flag has to be a logical array, because a double 0 is refused earlier as
         // badEarlyStop, as the batch_early_stop_number row shows, and the check for an endless
         // run would not be reached.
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
         // Field 4 of the code struct is bit_lists. Its entry (2, 5) becomes 4, one past the last
         // of the four checks.
         in[0] = small_code([](auto& f) { f[4].value = make_double(2, 6, bit_lists_with(1, 4, 4)); });
         // The batch counterpart of list_bit_entry_without_iterations: a limit of 0 must not skip
         // the check of the lists.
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
         // 2147483648 rows is one more than the largest supported size. The matrix is sparse and
         // has no columns, so such a height can be declared without storage for any element.
         in[0] = small_matrix_code(make_array(array_class::double_, 2147483648u, 0, {}, {}, true));
         // H has 0 columns, so the matching LLR matrix has 0 rows. The usual 6-row input would be
         // wrong for this code as well, and the row could then fail with llrRows instead of
         // tooLarge.
         in[1] = make_double(0, 1, {});
     },
     1, "veltrin_batch:tooLarge",
     "field H of input 1 (code) is 2147483648 x 0; at most 2147483647 rows and columns are supported."},
    {"batch_cell_h", module::batch,
     with(1, [] { return small_matrix_code(make_array(array_class::cell, 1, 1)); }), 1, "veltrin_batch:notDouble",
     "it is of class cell."},
};

// Has no state of its own; it only carries the table row, so each row runs as a separate test and
// one failure does not hide the others.
class EntryErrors : public testing::TestWithParam<error_case> {};

// Takes a valid call, spoils it with the row's edit, and checks the error, the absence of side
// effects and the empty outputs. It then runs a valid decode through the same entry, so an error
// path that left the module or the host in a bad state fails here, in the row that caused it.
TEST_P(EntryErrors, RaisedNamingTheInputAndTheHostGoesOn)
{
    const error_case& c = GetParam();
    // Opened before any input is made, and the source of the array and block counts compared
    // below.
    standin::call_scope scope;
    // A new valid set for each row, so an edit cannot carry over into another test.
    inputs in = inputs_of(c.target);
    c.edit(in);
    // Counted after the edit on purpose: the inputs are host arrays too, and counting earlier
    // would charge them to the module. Whatever is added between here and the comparison was made
    // by the call itself.
    const std::size_t arrays_before = scope.arrays();
    const std::size_t blocks_before = scope.blocks();
    const standin::call_result r = standin::call(entry_of(c.target), c.nlhs, in);
    // Stops the test if the call succeeded, since the identifier, the message and the empty
    // outputs checked below make sense only for a failed call.
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.identifier, c.identifier) << r.message;
    EXPECT_NE(r.message.find(c.text), std::string::npos) << r.message;
    // rfind with position 0 can match only at the very start, so the result is 0 when the message
    // begins with the module's name and npos otherwise. A plain find would also accept the name
    // further on, for example in a usage line.
    EXPECT_EQ(r.message.rfind(std::string(name_of(c.target)) + ": ", 0), 0u) << r.message;
    // Comparing the counts for equality covers memory that was taken and is still held as well as
    // output arrays made too early. Rows about list entries skip this part.
    if (c.before_allocation) {
        EXPECT_EQ(scope.arrays(), arrays_before) << "an array was made before the error";
        EXPECT_EQ(scope.blocks(), blocks_before) << "memory was taken before the error";
    }
    // Covers every slot of the result, so a module that fills its first output and then fails is
    // caught as well.
    for (const mxArray* slot : r.outputs) EXPECT_EQ(slot, nullptr) << "an output was stored by a failed call";

    // Uses the unedited inputs of the same module within the same call scope, directly after the
    // error, so nothing is reset in between.
    const decoded after = decode(c.target, inputs_of(c.target));
    // The right answer for the small code and its LLRs is the all-zero word of 6 bits.
    EXPECT_EQ(after.bits, std::vector<double>(small_n, 0.0));
    // At least one iteration has to be reported, so the zeros above cannot come from a decoder
    // that returned without iterating.
    EXPECT_GE(after.iterations, 1.0);
}

// The last argument names each test after its row instead of its index, giving for example
// Table/EntryErrors.RaisedNamingTheInputAndTheHostGoesOn/list_no_inputs. Row names begin with
// list_, matrix_ or batch_, so a test filter can pick the rows of one module, and inserting a row
// does not rename the others.
INSTANTIATE_TEST_SUITE_P(Table, EntryErrors, testing::ValuesIn(error_cases),
                         [](const testing::TestParamInfo<error_case>& info) { return std::string(info.param.name); });

}  // namespace
