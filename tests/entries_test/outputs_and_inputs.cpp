// Tests of the module entries, part of entries_test: output slots for 0 to 4
// outputs, and how the inputs are read and converted.
#include "entries_test/suite.h"

namespace {

// ---- Output slots ----

struct slot_case {
    module target;
    // Outputs the caller asks for, 0 to 4. With 0 the call still has one slot, as a host call
    // without an assignment does.
    int nlhs;
};
// GoogleTest finds this by argument lookup and prints the case with it in failure messages, for
// example "veltrin nlhs=3".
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
    // Taken after the inputs are made, so the difference below counts just what the entry makes.
    // With nlhs 0 or 1 that is still 2 arrays, with 4 it is 4.
    const std::size_t arrays_before = scope.arrays();
    const standin::call_result r = standin::call(entry_of(c.target), c.nlhs, in);
    ASSERT_FALSE(r.error) << r.identifier << ": " << r.message;
    EXPECT_EQ(scope.arrays() - arrays_before, static_cast<std::size_t>(std::max(c.nlhs, 2)));
    // An ASSERT, because the indexing below relies on this size: slot k is looked at only when
    // nlhs is above k, and slot 0 exists even for nlhs 0.
    ASSERT_EQ(r.outputs.size(), static_cast<std::size_t>(std::max(c.nlhs, 1)));
    // One word: a row from the one-word modules, a column from the batch.
    const std::size_t rows = c.target == module::batch ? small_n : 1;
    ASSERT_NE(r.outputs[0], nullptr);
    EXPECT_EQ(mxGetM(r.outputs[0]), rows);
    EXPECT_EQ(standin::values(r.outputs[0]), std::vector<double>(small_n, 0.0));
    // The expected count comes from a separate two-output call. It runs after the array count was
    // checked, since it makes arrays of its own in the same scope.
    const double iterations = decode(c.target, inputs_of(c.target)).iterations;
    if (c.nlhs >= 2) {
        ASSERT_NE(r.outputs[1], nullptr);
        EXPECT_EQ(standin::values(r.outputs[1]), std::vector<double>{iterations});
    }
    if (c.nlhs >= 3) {
        ASSERT_NE(r.outputs[2], nullptr);
        EXPECT_EQ(mxGetM(r.outputs[2]), rows);
        EXPECT_EQ(mxGetNumberOfElements(r.outputs[2]), static_cast<std::size_t>(small_n));
        // The sign carries the decision: a negative total means bit 0, so six zero bits need six
        // totals below zero.
        for (double total : standin::values(r.outputs[2])) EXPECT_LT(total, 0.0) << "every bit decided 0";
    }
    if (c.nlhs >= 4) {
        ASSERT_NE(r.outputs[3], nullptr);
        // Checked with ASSERT first, so the flags are read as logicals only from an array that is
        // one.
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
        // The edits go by position in the list small_words builds: f[1] is count and f[2] is
        // ebno_db. Reordering the fields there would silently change what this test sends.
        const inputs in = {small_code(), small_words([](std::vector<standin::field>& f) {
                               f[1].value = make_scalar(3);
                               f[2].value = make_scalar(12);
                           }),
                           make_scalar(50)};
        const std::size_t arrays_before = scope.arrays();
        const standin::call_result r = standin::call(veltrin_batch_mexFunction, nlhs, in);
        ASSERT_FALSE(r.error) << r.identifier << ": " << r.message;
        // The empty third output counts as an array too: nlhs 3 must give 3 new arrays although
        // the last one holds no elements.
        EXPECT_EQ(scope.arrays() - arrays_before, static_cast<std::size_t>(std::max(nlhs, 2))) << "nlhs " << nlhs;
        ASSERT_EQ(r.outputs.size(), static_cast<std::size_t>(std::max(nlhs, 1)));
        ASSERT_NE(r.outputs[0], nullptr);
        EXPECT_EQ(mxGetM(r.outputs[0]), 1u);
        EXPECT_EQ(standin::values(r.outputs[0]), std::vector<double>(3, 0.0)) << "nlhs " << nlhs;
        if (nlhs >= 2) {
            // Only a lower bound is checked: under a limit of 50 each word runs at least one
            // iteration, and the exact count is left open.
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

// Three entries times five values of nlhs give 15 cases, so each entry is also called with no
// output requested.
std::vector<slot_case> slot_cases()
{
    std::vector<slot_case> cases;
    for (module m : {module::list, module::matrix, module::batch})
        for (int nlhs = 0; nlhs <= 4; ++nlhs) cases.push_back({m, nlhs});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, OutputSlots, testing::ValuesIn(slot_cases()),
                         [](const testing::TestParamInfo<slot_case>& info) {
                             // Test names allow only letters, digits and underscores, so the
                             // PrintTo text with its space and equals sign cannot serve here. List
                             // with no outputs becomes "veltrin_new_0".
                             return std::string(name_of(info.param.target)) + "_" + std::to_string(info.param.nlhs);
                         });

// ---- Reading and converting the inputs ----

struct limit_case {
    const char* name;
    // A function and not a finished array: the table is built during static initialization, while
    // the array has to be made in the running test, inside its call_scope.
    std::function<mxArray*()> limit;
    double iterations;  ///< on a word that never converges
};
void PrintTo(const limit_case& c, std::ostream* os) { *os << c.name; }

// The expected counts are those of a loop that runs while the iteration number is below the limit.
// For 2.4 it runs at 0, 1 and 2 and stops at 3, so the count is 3. Zero, negative limits and NaN
// fail the first comparison and give 0.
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
         // Two values are given for four elements; the case relies only on the first one, 4.
         return make_array(array_class::uint64, 2, 2, {4, 1});
     },
     4},
    {"sparse_two", [] { return make_array(array_class::double_, 1, 1, {2}, {}, true); }, 2},
};

// Paired only with the list and matrix entries, because stuck_of returns the matrix inputs for any
// module that is not the list, which the batch entry does not take.
class IterationLimit : public testing::TestWithParam<std::tuple<module, limit_case>> {};

// The limit reaches the decoder as the host's scalar read gives it: no
// rounding, any class, the first element.
TEST_P(IterationLimit, ReachesTheDecoderUnchanged)
{
    const auto& [target, c] = GetParam();
    standin::call_scope scope;
    const decoded d = decode(target, stuck_of(target, c.limit()));
    EXPECT_EQ(d.iterations, c.iterations);
    // Three LLRs of 5000 decide three ones, whose odd parity fails the single check every time.
    // With no iteration run, the bits stay at zero.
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
    // Column-major, one column per bit, and consistent with the check lists. Bit 3 is in check 0
    // only, so its column is 0 and then the pad -1.
    const std::vector<double> bit_lists = {0, 2, 0, 1, 1, 2, 0, -1, 1, 2};
    // The sixth value goes in only with the count 5.7. If that count were rounded up to 6, the
    // result would have a sixth bit and the size check below would fail.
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
    // A positive channel value decides 1, so -1, 2, -3, 0.5, -0.25 give 0, 1, 0, 1, 0. No check
    // can fail, so decoding ends after the first iteration and not at the limit of 4.
    EXPECT_EQ(no_checks.bits, (std::vector<double>{0, 1, 0, 1, 0}));
    EXPECT_EQ(no_checks.iterations, 1.0);
}

TEST(ListEntry, ScalarsOfAnyClassActAsTheirFirstElement)
{
    standin::call_scope scope;
    const decoded plain = decode(module::list, list_inputs());
    // The replacements hold the same leading values as list_inputs, in other classes. Where there
    // is a second element (7 for the bit pad, 1 for the bit count), using it would change the
    // decode.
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

// The batch entry is left out: it takes options after its limit, such as 'threads', so a further
// input there is not ignored.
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
    // The comparison is bytewise, so a change from 0 to -0 would also be caught. The number
    // printed is the input's position counted from 1.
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
        // Fresh inputs for each candidate, so only the first one differs from the plain call.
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
    // Laid out like h, one column of 3 per bit, and nonzero exactly where h has a 1: the first
    // column 4, 0, 3 matches 1, 0, 1.
    const std::vector<double> q = {4, 0, 3, -3, -5, 0, 0, 1, 0, 2, 0, 0, 0, -6, 2, 0, 0, -1};
    const std::vector<double> llr = {0.3, -0.2, 0.1, -0.4, 0.25, -0.15};
    auto with_q = [&](std::size_t m, std::size_t n, const std::vector<double>& block) {
        return decode(module::matrix, {make_scalar(0), make_double(3, 6, h), make_scalar(1), make_double(m, n, block),
                                       make_double(1, 6, llr)});
    };
    const decoded plain = with_q(3, 6, q);
    // Each shape holds the same 18 values in the same order, so only the dimensions differ from
    // the plain call.
    for (const auto& [m, n] : {std::pair<std::size_t, std::size_t>{18, 1}, {1, 18}, {6, 3}, {2, 9}}) {
        const decoded d = with_q(m, n, q);
        EXPECT_EQ(d.bits, plain.bits) << m << " x " << n;
        EXPECT_EQ(d.iterations, plain.iterations);
    }
    // Lists q row by row, beginning 4, -3, 0, 2, 0, 0, which as a 6 x 3 array is the true
    // transpose of q.
    std::vector<double> transposed;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 6; ++j) transposed.push_back(q[static_cast<std::size_t>(i + 3 * j)]);
    // An entry that indexed by the array's own dimensions could undo the transpose and match the
    // plain bits. The block must instead decode just as it does when labelled 3 x 6.
    EXPECT_NE(with_q(6, 3, transposed).bits, plain.bits);
    EXPECT_EQ(with_q(6, 3, transposed).bits, with_q(3, 6, transposed).bits);
}

TEST(MatrixEntry, OutputWidthIsTheColumnsOfH)
{
    standin::call_scope scope;
    inputs in = matrix_inputs();
    // Nine LLRs for an H of six columns: the first six are the small word, and the three positive
    // extras would show up as ones if the width followed this input.
    in[4] = make_double(1, 9, {-2.1, -1.7, 0.4, -2.5, -1.2, -0.9, 3, 3, 3});
    const decoded d = decode(module::matrix, in);
    EXPECT_EQ(d.bits, std::vector<double>(small_n, 0.0));
    EXPECT_EQ(d.bits_m, 1u);
}

}  // namespace
