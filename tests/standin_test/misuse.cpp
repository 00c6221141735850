// Tests of the stand-in host, part of standin_test: misuse of the host
// functions aborts with a clear message.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "standin.h"

namespace {

using standin::array_class;

// Every case struct below has a PrintTo: gtest would otherwise print a case as
// its raw bytes, padding included, which valgrind rightly reports as reading
// uninitialised memory.

// ---- Misuse ----

/// An entry for the calls that must abort before it runs.
void no_entry(int /*nlhs*/, mxArray* /*plhs*/[], int /*nrhs*/, const mxArray* /*prhs*/[]) {}

// The function is a plain pointer, so the lambdas below cannot capture and must build all they
// need themselves. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores. The message is a regular expression that may match any part of
// what the dying process prints to stderr.
struct misuse_case {
    const char* name;
    void (*run)();
    const char* message;
};
void PrintTo(const misuse_case& c, std::ostream* os) { *os << c.name; }

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so keep that ending: it
// lets these tests start before other tests create threads.
class MisuseDeathTest : public testing::TestWithParam<misuse_case> {};

TEST_P(MisuseDeathTest, AbortsWithAClearMessage)
{
    // In this style the child process starts the test program afresh and runs just this test,
    // rather than continuing from a bare fork, which is unreliable once threads exist. It must be
    // set before EXPECT_DEATH.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The misuse runs in the child, so the aborted host state does not reach later tests. The test
    // fails if the function returns, or if the child dies with other text.
    EXPECT_DEATH(GetParam().run(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MisuseDeathTest,
    testing::Values(misuse_case{"malloc_without_scope", [] { mxMalloc(8); },
                                "mxMalloc: called with no standin::call_scope open"},
                    misuse_case{"calloc_without_scope", [] { mxCalloc(1, 8); },
                                "mxCalloc: called with no standin::call_scope open"},
                    misuse_case{"create_without_scope", [] { mxCreateDoubleScalar(0); },
                                "mxCreateDoubleScalar: called with no standin::call_scope open"},
                    misuse_case{"call_without_scope", [] { standin::call(no_entry, 1, {}); },
                                "standin::call: called with no standin::call_scope open"},
                    misuse_case{"free_of_foreign_pointer",
                                [] {
                                    // A scope is opened first in the cases that are not about a
                                    // missing one, so that the abort comes from the misuse under
                                    // test.
                                    standin::call_scope scope;
                                    // A valid, aligned address that the host did not hand out, so
                                    // the abort has to come from the host's own record of live
                                    // blocks and not from a bad access.
                                    static double not_a_block;
                                    mxFree(&not_a_block);
                                },
                                "mxFree: not a live mxCalloc/mxMalloc block"},
                    misuse_case{"free_twice",
                                [] {
                                    standin::call_scope scope;
                                    void* block = mxMalloc(8);
                                    mxFree(block);
                                    // The first free ends the block's life, so the same pointer is
                                    // now refused just like a foreign one.
                                    mxFree(block);
                                },
                                "mxFree: not a live"},
                    misuse_case{"error_outside_call", [] { mexErrMsgIdAndTxt("mod:x", "n=%d", 5); },
                                "mexErrMsgIdAndTxt outside standin::call: mod:x: n=5"},
                    misuse_case{"scopes_ended_out_of_order",
                                [] {
                                    // Made with new because local scopes would end in reverse
                                    // order by themselves; only explicit deletes can end them the
                                    // wrong way round.
                                    auto* outer = new standin::call_scope;
                                    auto* inner = new standin::call_scope;
                                    // The inner scope is still open here, which breaks the rule
                                    // that the scope opened last ends first.
                                    delete outer;
                                    delete inner;
                                },
                                "reverse order"},
                    misuse_case{"sparse_int8",
                                [] {
                                    standin::call_scope scope;
                                    // The last argument asks for a sparse array. The size is valid
                                    // and no values are given, so the class is the sole reason to
                                    // refuse.
                                    standin::make_array(array_class::int8, 1, 1, {}, {}, true);
                                },
                                "only double and logical arrays can be sparse"},
                    misuse_case{"complex_logical",
                                [] {
                                    standin::call_scope scope;
                                    // The second list holds imaginary parts. Both lists fit the
                                    // single element, so the refusal is about the class and not
                                    // the number of values.
                                    standin::make_array(array_class::logical, 1, 1, {1}, {1});
                                },
                                "only numeric arrays can be complex"},
                    misuse_case{"too_many_values",
                                [] {
                                    standin::call_scope scope;
                                    // A 1 by 2 array has two elements, so the third value has no
                                    // place.
                                    standin::make_double(1, 2, {1, 2, 3});
                                },
                                "more values than elements"},
                    misuse_case{"struct_from_make_array",
                                [] {
                                    standin::call_scope scope;
                                    // Refused for its class alone, even with a valid size and no
                                    // values; the message names the function to use instead.
                                    standin::make_array(array_class::struct_, 1, 1);
                                },
                                "come from make_struct"},
                    misuse_case{"repeated_field",
                                [] {
                                    standin::call_scope scope;
                                    standin::make_struct_array(1, 1, {"a", "a"});
                                },
                                "a field name is given twice"},
                    misuse_case{"struct_field_name_starts_with_digit",
                                [] {
                                    standin::call_scope scope;
                                    // The first name is valid, so the expected message, which
                                    // quotes "2nd", shows that names after the first are checked
                                    // too.
                                    const char* names[] = {"path", "2nd"};
                                    mxCreateStructMatrix(1, 1, 2, names);
                                },
                                "mxCreateStructMatrix: field name \"2nd\" does not start"},
                    misuse_case{"struct_field_name_empty",
                                [] {
                                    standin::call_scope scope;
                                    // An empty name has no first character, so it falls under the
                                    // rule that a name starts with a letter.
                                    const char* names[] = {""};
                                    mxCreateStructMatrix(1, 1, 1, names);
                                },
                                "does not start with a letter"},
                    misuse_case{"struct_field_name_with_dash",
                                [] {
                                    standin::call_scope scope;
                                    // Starts with a letter, so it passes that rule and is stopped
                                    // by the one on the characters that follow.
                                    const char* names[] = {"a-b"};
                                    mxCreateStructMatrix(1, 1, 1, names);
                                },
                                "\"a-b\" holds a character other than"},
                    misuse_case{"struct_field_name_of_64_characters",
                                [] {
                                    standin::call_scope scope;
                                    // One character over the limit of 63, and all letters, so
                                    // length is the only rule it breaks.
                                    static const std::string long_name(64, 'n');
                                    const char* names[] = {long_name.c_str()};
                                    mxCreateStructMatrix(1, 1, 1, names);
                                },
                                "longer than 63 characters"},
                    misuse_case{"struct_field_name_twice",
                                [] {
                                    standin::call_scope scope;
                                    // Each name is valid by itself; only the repetition is
                                    // refused. The expected text includes the function's name,
                                    // which sets it apart from the helper's case above.
                                    const char* names[] = {"path", "path"};
                                    mxCreateStructMatrix(1, 1, 2, names);
                                },
                                "mxCreateStructMatrix: a field name is given twice"},
                    misuse_case{"string_of_null",
                                [] {
                                    standin::call_scope scope;
                                    mxCreateString(nullptr);
                                },
                                "mxCreateString: null text"},
                    misuse_case{"set_absent_field",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {"path"};
                                    // Field names are matched by case, so "Path" does not find
                                    // "path". The call must abort rather than add the field or
                                    // ignore the value.
                                    mxSetField(mxCreateStructMatrix(1, 1, 1, names), 0, "Path", mxCreateString("x"));
                                },
                                "mxSetField: no field named \"Path\""},
                    misuse_case{"set_field_past_the_end",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {"path"};
                                    // Element indexes start at 0, so a 2 by 1 struct array has
                                    // elements 0 and 1, and 2 is the first index past the end. The
                                    // field name is valid, which leaves the index as the cause.
                                    mxSetField(mxCreateStructMatrix(2, 1, 1, names), 2, "path", mxCreateString("x"));
                                },
                                "element index past the end"},
                    misuse_case{"set_field_by_number_past_the_fields",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {"path"};
                                    // Field numbers start at 0 as well: with a single field, 1 is
                                    // the first number past the end. The element index 0 is valid.
                                    mxSetFieldByNumber(mxCreateStructMatrix(1, 1, 1, names), 0, 1, mxCreateString("x"));
                                },
                                "mxSetFieldByNumber: no such field"},
                    misuse_case{"set_field_of_non_struct",
                                [] {
                                    standin::call_scope scope;
                                    // The target is a string. Element and field are both 0, so the
                                    // check on the target's type is what must stop the call.
                                    mxSetFieldByNumber(mxCreateString("s"), 0, 0, mxCreateString("x"));
                                },
                                "not a struct array"},
                    misuse_case{"value_set_twice",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {"a", "b"};
                                    mxArray* s = mxCreateStructMatrix(1, 1, 2, names);
                                    mxArray* value = mxCreateString("x");
                                    mxSetField(s, 0, "a", value);
                                    // The first call made the value part of the struct. A second
                                    // field may not take it too, even in the same struct, since
                                    // each value has one owner.
                                    mxSetField(s, 0, "b", value);
                                },
                                "the value already belongs to a struct"},
                    misuse_case{"struct_into_one_it_holds",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {"a"};
                                    mxArray* outer = mxCreateStructMatrix(1, 1, 1, names);
                                    mxArray* inner = mxCreateStructMatrix(1, 1, 1, names);
                                    mxSetField(outer, 0, "a", inner);
                                    // Closes a ring: outer already holds inner, and inner would
                                    // now hold outer. The two pointers differ, so comparing the
                                    // value with the target is not enough; the host has to look
                                    // through what the value holds.
                                    mxSetField(inner, 0, "a", outer);
                                },
                                "a struct cannot hold itself"},
                    misuse_case{"struct_into_itself",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {"a"};
                                    mxArray* s = mxCreateStructMatrix(1, 1, 1, names);
                                    // The shortest ring, where the value and the target are the
                                    // same array.
                                    mxSetField(s, 0, "a", s);
                                },
                                "a struct cannot hold itself"},
                    misuse_case{"input_set_as_field",
                                [] {
                                    standin::call_scope scope;
                                    standin::call(
                                        [](int, mxArray* plhs[], int, const mxArray* prhs[]) {
                                            const char* names[] = {"a"};
                                            plhs[0] = mxCreateStructMatrix(1, 1, 1, names);
                                            // The cast is needed because inputs arrive as const.
                                            // An input belongs to the caller, so a struct made by
                                            // the entry may not take it over. The struct and field
                                            // are valid, so only the value's origin is refused.
                                            mxSetField(plhs[0], 0, "a", const_cast<mxArray*>(prhs[0]));
                                        },
                                        1, {standin::make_scalar(1)});
                                },
                                "the value is an input of the running call"},
                    misuse_case{"call_of_other_function",
                                [] {
                                    standin::call_scope scope;
                                    mxArray* in = standin::make_scalar(1);
                                    mxArray* out = nullptr;
                                    mexCallMATLAB(1, &out, 1, &in, "disp");
                                },
                                "the stand-in only has"},
                    misuse_case{"values_of_int8",
                                [] {
                                    standin::call_scope scope;
                                    // The array itself is valid, but its elements are int8, and
                                    // values reads doubles. The abort keeps a test from reading
                                    // them as the wrong type.
                                    standin::values(standin::make_array(array_class::int8, 1, 1));
                                },
                                "standin::values: not a double array"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
