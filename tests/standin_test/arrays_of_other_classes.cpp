// Tests of the stand-in host, part of standin_test: sparse, logical, char,
// struct and string arrays, and building structs with char fields and who owns
// their values.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "standin.h"

namespace {

using standin::array_class;

// Every case struct below has a PrintTo: gtest would otherwise print a case as
// its raw bytes, padding included, which valgrind rightly reports as reading
// uninitialised memory.

// ---- Sparse, logical, char and struct arrays ----

struct sparse_case {
    const char* name;
    array_class cls;
    std::size_t m;
    std::size_t n;
    // The full array in column-major order, zeros included; elements past the end of the list
    // count as zero.
    std::vector<double> values;
    std::vector<double> imag;
    std::vector<mwIndex> ir;  ///< rows of the stored elements
    std::vector<mwIndex> jc;  ///< column offsets
    std::vector<double> pr;   ///< stored values as doubles
};
void PrintTo(const sparse_case& c, std::ostream* os) { *os << c.name; }

// Takes the dense description of a case, has make_array store it as sparse, and checks both the
// raw storage and the dense view rebuilt from it.
class SparseStorage : public testing::TestWithParam<sparse_case> {};

// Compressed-column storage as the hosts hold it: only nonzeros, rows
// ascending within a column, at least one slot; the full view is unchanged.
TEST_P(SparseStorage, HoldsTheNonzerosByColumn)
{
    const sparse_case& c = GetParam();
    standin::call_scope scope;
    const mxArray* a = standin::make_array(c.cls, c.m, c.n, c.values, c.imag, true);
    ASSERT_TRUE(mxIsSparse(a));
    EXPECT_EQ(mxGetNumberOfElements(a), c.m * c.n);
    const mwIndex* jc = mxGetJc(a);
    ASSERT_NE(jc, nullptr);
    // There is one offset more than there are columns. Column j owns the stored entries from jc[j]
    // up to but not including jc[j + 1], so an empty column repeats its offset and the last entry
    // is the number of stored elements.
    EXPECT_EQ(std::vector<mwIndex>(jc, jc + c.n + 1), c.jc);
    const std::size_t nnz = jc[c.n];
    EXPECT_EQ(std::vector<mwIndex>(mxGetIr(a), mxGetIr(a) + nnz), c.ir);
    // With nothing stored, the capacity is still 1, so it cannot serve as the count of nonzeros;
    // jc[n] gives that.
    EXPECT_EQ(mxGetNzmax(a), std::max<std::size_t>(nnz, 1));
    std::vector<double> pr;
    // Stored logical values are reached through mxGetLogicals and doubles through mxGetPr, so the
    // class decides which accessor is read.
    for (std::size_t p = 0; p < nnz; ++p)
        pr.push_back(c.cls == array_class::logical ? static_cast<double>(mxGetLogicals(a)[p]) : mxGetPr(a)[p]);
    EXPECT_EQ(pr, c.pr);
    // The dense array to expect is built from the input: zero by default, with any nonzero value
    // turned into 1 for logical, so 0.5 is compared as 1.
    std::vector<double> full(c.m * c.n, 0.0);
    for (std::size_t k = 0; k < c.values.size(); ++k)
        full[k] = c.cls == array_class::logical ? (c.values[k] != 0.0 ? 1.0 : 0.0) : c.values[k];
    EXPECT_EQ(c.cls == array_class::logical ? standin::logicals(a) : standin::values(a), full);
    // For a sparse array the scalar is the first stored value, not the element at row 0, column 0:
    // double_3x2 begins with a zero but gives 4. With nothing stored the result is 0.
    EXPECT_EQ(mxGetScalar(a), nnz > 0 ? c.pr[0] : 0.0);
}

// In double_3x2 the columns are {0, 4, 0} and {5, 0, -6}. The first stores 4 at row 1, the second
// 5 at row 0 and -6 at row 2, which gives rows {1, 0, 2} and offsets {0, 1, 3}. In the complex
// case the element 0 + 2i is stored although its real part is zero.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SparseStorage,
    testing::Values(
        sparse_case{
            "double_3x2", array_class::double_, 3, 2, {0, 4, 0, 5, 0, -6}, {}, {1, 0, 2}, {0, 1, 3}, {4, 5, -6}},
        sparse_case{"empty_column_first", array_class::double_, 2, 3, {0, 0, 0, 7}, {}, {1}, {0, 0, 1, 1}, {7}},
        sparse_case{"all_zero_keeps_a_slot", array_class::double_, 2, 2, {}, {}, {}, {0, 0, 0}, {}},
        sparse_case{"no_columns", array_class::double_, 4, 0, {}, {}, {}, {0}, {}},
        sparse_case{"complex_keeps_pure_imaginary", array_class::double_, 2, 1, {0, 3}, {2, 0}, {0, 1}, {0, 2}, {0, 3}},
        sparse_case{"logical", array_class::logical, 2, 2, {0, 0.5, 0, 1}, {}, {1, 1}, {0, 1, 2}, {1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogicalArrays, CreatedFalseAndWritableThroughGetLogicals)
{
    standin::call_scope scope;
    mxArray* a = mxCreateLogicalMatrix(1, 3);
    EXPECT_TRUE(mxIsLogical(a));
    EXPECT_FALSE(mxIsSparse(a));
    EXPECT_EQ(standin::logicals(a), (std::vector<double>{0, 0, 0}));
    mxGetLogicals(a)[2] = true;
    EXPECT_EQ(standin::logicals(a), (std::vector<double>{0, 0, 1}));
    // Null has two causes here: an array without elements, and, on the next line, an array that is
    // not logical.
    EXPECT_EQ(mxGetLogicals(mxCreateLogicalMatrix(0, 4)), nullptr);
    EXPECT_EQ(mxGetLogicals(standin::make_scalar(1)), nullptr);
    // A full array has no row indices and no nonzero capacity.
    EXPECT_EQ(mxGetIr(a), nullptr);
    EXPECT_EQ(mxGetNzmax(a), 0u);
}

TEST(CharArrays, ConvertToUtf8AndAreFreedLikeBlocks)
{
    standin::call_scope scope;
    const mxArray* word = standin::make_char("lists");
    EXPECT_TRUE(mxIsChar(word));
    EXPECT_EQ(mxGetN(word), 5u);
    char* text = mxArrayToString(word);
    EXPECT_STREQ(text, "lists");
    // The converted text is a block of the scope, so mxFree may release it early; the texts below
    // are left for the scope to reclaim.
    mxFree(text);
    // 2 x 2, read column-major; codes above 0x7F become UTF-8.
    char* square = mxArrayToString(standin::make_array(array_class::char_, 2, 2, {97, 0xE9, 98, 0x20AC}));
    // Column-major order gives 97, 0xE9, 98, 0x20AC, encoded in 1, 2, 1 and 3 bytes. The literal
    // is split because the b would otherwise be read as another hex digit of the escape before it.
    EXPECT_STREQ(square,
                 "a\xC3\xA9"
                 "b\xE2\x82\xAC");
    // An empty char array converts to an empty string, while an array of another class gives null,
    // so callers can tell the two apart.
    char* empty = mxArrayToString(standin::make_array(array_class::char_, 0, 0));
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(mxArrayToString(standin::make_scalar(65)), nullptr);
    // The codes themselves, 16 bits each, column-major.
    const mxChar* codes = mxGetChars(standin::make_array(array_class::char_, 2, 1, {0x20AC, 98}));
    ASSERT_NE(codes, nullptr);
    EXPECT_EQ(codes[0], 0x20AC);
    EXPECT_EQ(codes[1], 98);
    // Unlike mxArrayToString, mxGetChars gives null for an empty char array as well as for another
    // class.
    EXPECT_EQ(mxGetChars(standin::make_array(array_class::char_, 1, 0)), nullptr);
    EXPECT_EQ(mxGetChars(standin::make_scalar(98)), nullptr);
}

TEST(StructArrays, FieldsByNameAndNumber)
{
    standin::call_scope scope;
    const mxArray* form = standin::make_char("matrix");
    const mxArray* h = standin::make_double(1, 2, {1, 1});
    // A null value declares the field but leaves it unset, so it still counts among the three
    // fields.
    const mxArray* s = standin::make_struct({{"form", form}, {"H", h}, {"unset", nullptr}});
    EXPECT_TRUE(mxIsStruct(s));
    EXPECT_FALSE(mxIsNumeric(s));
    EXPECT_TRUE(mxIsClass(s, "struct"));
    EXPECT_EQ(mxGetClassID(s), mxSTRUCT_CLASS);
    EXPECT_EQ(mxGetNumberOfElements(s), 1u);
    EXPECT_EQ(mxGetNumberOfFields(s), 3);
    EXPECT_STREQ(mxGetFieldNameByNumber(s, 1), "H");
    // Field numbers start at 0, so 3 is one past the last of the three.
    EXPECT_EQ(mxGetFieldNameByNumber(s, 3), nullptr);
    EXPECT_EQ(mxGetFieldNumber(s, "H"), 1);
    EXPECT_EQ(mxGetFieldNumber(s, "h"), -1) << "field names are case-sensitive";
    // The field gives back the very array that was put in, not a copy; the comparison is of
    // pointers.
    EXPECT_EQ(mxGetField(s, 0, "form"), form);
    EXPECT_EQ(mxGetField(s, 0, "H"), h);
    // Null from mxGetField does not tell why: an unset field, an unknown name, an element out of
    // range and an array that is not a struct all look the same here.
    EXPECT_EQ(mxGetField(s, 0, "unset"), nullptr);
    EXPECT_EQ(mxGetField(s, 0, "missing"), nullptr);
    EXPECT_EQ(mxGetField(s, 1, "form"), nullptr) << "element past the end";
    EXPECT_EQ(mxGetField(h, 0, "form"), nullptr) << "not a struct";

    const mxArray* many = standin::make_struct_array(2, 3, {"form"});
    EXPECT_EQ(mxGetNumberOfElements(many), 6u);
    // Elements are numbered through the whole array, so 5 is the last of the 2 x 3 and its field
    // is merely unset.
    EXPECT_EQ(mxGetField(many, 5, "form"), nullptr);
    EXPECT_TRUE(mxIsEmpty(standin::make_struct_array(0, 1, {"form"})));
}

TEST(StringObjects, BecomeCharThroughTheHostsCharFunction)
{
    standin::call_scope scope;
    mxArray* text = standin::make_string_object("threads");
    EXPECT_TRUE(mxIsClass(text, "string"));
    EXPECT_FALSE(mxIsChar(text));
    EXPECT_FALSE(mxIsNumeric(text));
    // A string object is not a char array, so direct conversion gives null; it has to pass through
    // the host's char function first.
    EXPECT_EQ(mxArrayToString(text), nullptr);
    mxArray* converted = nullptr;
    // One output and one input; a return value of 0 means that the call succeeded and converted
    // has been set.
    EXPECT_EQ(mexCallMATLAB(1, &converted, 1, &text, "char"), 0);
    ASSERT_NE(converted, nullptr);
    char* chars = mxArrayToString(converted);
    EXPECT_STREQ(chars, "threads");
    EXPECT_FALSE(mxIsClass(converted, "string"));
}

// ---- Building structs with char fields ----

struct string_case {
    const char* name;
    std::string utf8;
    // The expected elements are 16-bit units, so a character beyond 0xFFFF takes two of them.
    std::vector<mxChar> codes;
    std::string back;  ///< mxArrayToString of the result
};
void PrintTo(const string_case& c, std::ostream* os) { *os << c.name; }

class CreateString : public testing::TestWithParam<string_case> {};

TEST_P(CreateString, DecodesUtf8IntoACharRowThatReadsBack)
{
    const string_case& c = GetParam();
    standin::call_scope scope;
    const mxArray* a = mxCreateString(c.utf8.c_str());
    EXPECT_EQ(scope.arrays(), 1u);
    EXPECT_TRUE(mxIsChar(a));
    EXPECT_EQ(mxGetM(a), 1u);
    // An assertion rather than an expectation, because the range read below relies on this length.
    ASSERT_EQ(mxGetN(a), c.codes.size());
    const mxChar* codes = mxGetChars(a);
    // The empty text has no element memory, so null stands for an empty list. For any other text,
    // null then shows as a mismatch instead of being read through.
    EXPECT_EQ(codes == nullptr ? std::vector<mxChar>{} : std::vector<mxChar>(codes, codes + c.codes.size()), c.codes);
    char* text = mxArrayToString(a);
    EXPECT_EQ(std::string(text), c.back);
    mxFree(text);
}

// Malformed bytes become 0xFFFD, which reads back as EF BF BD, so those texts do not return
// unchanged. E2 82 is a valid start cut short and gives one replacement, while C0 AF cannot begin
// any character and gives one per byte. For the surrogate pair, 0x1F600 - 0x10000 = 0xF600; its
// upper ten bits 0x3D give 0xD83D and its lower ten 0x200 give 0xDE00.
INSTANTIATE_TEST_SUITE_P(
    Texts, CreateString,
    testing::Values(
        string_case{"ascii", "avx2 (cpu)", {'a', 'v', 'x', '2', ' ', '(', 'c', 'p', 'u', ')'}, "avx2 (cpu)"},
        string_case{"empty", "", {}, ""}, string_case{"two_byte", "x\xC3\xA9", {'x', 0xE9}, "x\xC3\xA9"},
        string_case{"three_byte", "\xE2\x82\xAC", {0x20AC}, "\xE2\x82\xAC"},
        string_case{"four_byte_is_a_surrogate_pair", "\xF0\x9F\x98\x80!", {0xD83D, 0xDE00, '!'}, "\xF0\x9F\x98\x80!"},
        string_case{"lone_continuation",
                    "a\x80"
                    "b",
                    {'a', 0xFFFD, 'b'},
                    "a\xEF\xBF\xBD"
                    "b"},
        string_case{"truncated_sequence_is_one_replacement", "\xE2\x82z", {0xFFFD, 'z'}, "\xEF\xBF\xBDz"},
        string_case{"overlong_form", "\xC0\xAF", {0xFFFD, 0xFFFD}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        string_case{
            "encoded_surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        string_case{"beyond_10FFFF",
                    "\xF4\x90\x80\x80",
                    {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD},
                    "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

struct struct_shape_case {
    std::size_t m;
    std::size_t n;
    std::vector<std::string> names;
};
void PrintTo(const struct_shape_case& c, std::ostream* os)
{
    *os << c.m << " x " << c.n << ", " << c.names.size() << " fields";
}

class CreateStructMatrix : public testing::TestWithParam<struct_shape_case> {};

TEST_P(CreateStructMatrix, HasTheShapeAndFieldsInOrderAllUnset)
{
    const struct_shape_case& c = GetParam();
    standin::call_scope scope;
    // These pointers refer into the strings of the case, which outlive the call.
    std::vector<const char*> names;
    for (const std::string& name : c.names) names.push_back(name.c_str());
    // Without fields there is no name list to pass, so the pointer is null together with a count
    // of 0.
    const mxArray* s =
        mxCreateStructMatrix(c.m, c.n, static_cast<int>(names.size()), names.empty() ? nullptr : names.data());
    EXPECT_EQ(scope.arrays(), 1u);
    EXPECT_TRUE(mxIsStruct(s));
    EXPECT_EQ(mxGetM(s), c.m);
    EXPECT_EQ(mxGetN(s), c.n);
    ASSERT_EQ(mxGetNumberOfFields(s), static_cast<int>(c.names.size()));
    for (std::size_t f = 0; f < c.names.size(); ++f) {
        // One side is a std::string, so this compares the text and not the pointers.
        EXPECT_EQ(mxGetFieldNameByNumber(s, static_cast<int>(f)), c.names[f]);
        EXPECT_EQ(mxGetFieldNumber(s, c.names[f].c_str()), static_cast<int>(f));
        // Walks through each element by its linear number; for the 0 x 1 case there is none and
        // the loop does nothing.
        for (std::size_t k = 0; k < c.m * c.n; ++k) EXPECT_EQ(mxGetField(s, k, c.names[f].c_str()), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CreateStructMatrix,
                         testing::Values(struct_shape_case{1, 1, {"path", "reason"}},
                                         struct_shape_case{2, 3, {"a_1", "B", "form"}}, struct_shape_case{0, 1, {"x"}},
                                         struct_shape_case{1, 1, {}}, struct_shape_case{1, 2, {std::string(63, 'n')}}),
                         [](const auto& info) {
                             return std::to_string(info.param.m) + "x" + std::to_string(info.param.n) + "_" +
                                    std::to_string(info.param.names.size()) + "_fields" +
                                    (!info.param.names.empty() && info.param.names[0].size() == 63 ? "_longest_name"
                                                                                                   : "");
                         });

// Follows ownership through the scope: arrays() counts what was created, held_arrays() what the
// scope itself still has to reclaim. Setting a value into a struct moves it out of the second
// number but not the first.
TEST(SetField, PlacesEachValueAtItsElementAndFieldAndHandsItToTheStruct)
{
    standin::call_scope scope;
    const char* names[] = {"path", "reason", "code"};
    mxArray* s = mxCreateStructMatrix(2, 1, 3, names);
    mxArray* path = mxCreateString("avx2");
    mxArray* reason = mxCreateString("cpu");
    mxArray* code = mxCreateDoubleScalar(7);
    mxSetField(s, 1, "path", path);
    // Element 0, field 1, so the same slot as mxSetField(s, 0, "reason", reason).
    mxSetFieldByNumber(s, 0, 1, reason);
    mxSetField(s, 1, "code", code);
    EXPECT_EQ(scope.arrays(), 4u);
    EXPECT_EQ(scope.held_arrays(), 1u) << "the values belong to the struct, not the scope";
    // One row per element and one column per field, in the order of names.
    const std::vector<std::vector<const mxArray*>> expected = {{nullptr, reason, nullptr}, {path, nullptr, code}};
    for (mwIndex k = 0; k < 2; ++k)
        for (int f = 0; f < 3; ++f) EXPECT_EQ(mxGetField(s, k, names[f]), expected[k][f]) << k << ", " << names[f];

    // Replacing and unsetting change only that field; the replaced value stays the struct's.
    mxArray* other = mxCreateString("scalar");
    mxSetField(s, 1, "path", other);
    // A null value unsets the field; the 7 stored there before is no longer reachable through it.
    mxSetFieldByNumber(s, 1, 2, nullptr);
    EXPECT_EQ(mxGetField(s, 1, "path"), other);
    EXPECT_EQ(mxGetField(s, 1, "code"), nullptr);
    EXPECT_EQ(mxGetField(s, 0, "reason"), reason);
    EXPECT_EQ(scope.held_arrays(), 1u);

    // A struct set into a struct takes its own values along.
    mxArray* outer = mxCreateStructMatrix(1, 1, 1, names);
    // A count of 1 takes only the first entry of names, so outer has the single field path.
    // Creating it raised the held arrays to 2, and handing s over brings them back to 1.
    mxSetField(outer, 0, "path", s);
    EXPECT_EQ(scope.held_arrays(), 1u);
    EXPECT_EQ(mxGetField(mxGetField(outer, 0, "path"), 0, "reason"), reason);
}

TEST(SetField, AValueOutlivesTheScopeItWasMadeInWhenItsStructDoes)
{
    standin::call_scope outer;
    const char* names[] = {"reason"};
    mxArray* s = mxCreateStructMatrix(1, 1, 1, names);
    {
        standin::call_scope inner;
        // The string is made in the inner scope but goes into a struct of the outer one, so the
        // inner scope still counts it as created and no longer holds it.
        mxSetField(s, 0, "reason", mxCreateString("made inside"));
        EXPECT_EQ(inner.arrays(), 1u);
        EXPECT_EQ(inner.held_arrays(), 0u);
    }
    // Had the inner scope reclaimed it, this would read freed memory (the
    // sanitizer and valgrind runs report that).
    char* text = mxArrayToString(mxGetField(s, 0, "reason"));
    EXPECT_STREQ(text, "made inside");
    EXPECT_EQ(outer.held_arrays(), 1u);
}

// An entry function that returns one struct. Its two strings belong to the struct once set, so
// only info itself is handed out through plhs.
void struct_entry(int /*nlhs*/, mxArray* plhs[], int /*nrhs*/, const mxArray* /*prhs*/[])
{
    const char* names[] = {"path", "reason"};
    mxArray* info = mxCreateStructMatrix(1, 1, 2, names);
    mxSetField(info, 0, "path", mxCreateString("scalar"));
    mxSetField(info, 0, "reason", mxCreateString("no AVX2"));
    plhs[0] = info;
}

// Makes the same string both the second output and a field of the first. After mxSetField the
// struct owns it, yet plhs[1] still points to it, which the call must refuse.
void field_as_output_entry(int /*nlhs*/, mxArray* plhs[], int /*nrhs*/, const mxArray* /*prhs*/[])
{
    const char* names[] = {"path"};
    mxArray* info = mxCreateStructMatrix(1, 1, 1, names);
    plhs[0] = info;
    plhs[1] = mxCreateString("scalar");
    mxSetField(info, 0, "path", plhs[1]);
}

TEST(StructOutputs, AStructBuiltByAnEntryReturnsWhileAFieldValueCannotBeAnOutput)
{
    standin::call_scope scope;
    const standin::call_result r = standin::call(struct_entry, 1, {});
    // Stops here on an error, since outputs[0] is read next; the message shows what the entry
    // reported.
    ASSERT_FALSE(r.error) << r.identifier << ": " << r.message;
    char* path = mxArrayToString(mxGetField(r.outputs[0], 0, "path"));
    char* reason = mxArrayToString(mxGetField(r.outputs[0], 0, "reason"));
    EXPECT_STREQ(path, "scalar");
    EXPECT_STREQ(reason, "no AVX2");
    // The returned struct is held by the calling scope; its two strings are part of it and are not
    // counted separately.
    EXPECT_EQ(scope.held_arrays(), 1u);

    const standin::call_result shared = standin::call(field_as_output_entry, 2, {});
    // The refusal comes back in the result rather than ending the test, with outputs numbered from
    // 1 in the message, so plhs[1] is output 2.
    EXPECT_TRUE(shared.error);
    EXPECT_EQ(shared.identifier, "standin:outputOwnedByStruct");
    EXPECT_NE(shared.message.find("output 2"), std::string::npos) << shared.message;
}

}  // namespace
