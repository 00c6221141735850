// The module veltrin_kernels through the stand-in host: the struct {path,
// reason} is this process's decision, extra inputs are never read, and more
// than one output is an error.
#include <gtest/gtest.h>

#include <string>

#include "common/math/exact_math_guard.h"
#include "standin.h"

extern "C" void veltrin_kernels_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

/// The text of char field `name` of the struct `s`, or "<missing>".
std::string text_field(const mxArray* s, const char* name)
{
    const mxArray* f = mxGetField(s, 0, name);
    if (f == nullptr) return "<missing>";
    char* text = mxArrayToString(f);
    if (text == nullptr) return "<not char>";
    std::string out = text;
    mxFree(text);
    return out;
}

TEST(KernelsEntry, ReturnsThisProcessDecision)
{
    standin::call_scope scope;
    const exact_math::kernel_choice& choice = exact_math::active_kernels();
    for (int nlhs : {0, 1}) {
        const std::size_t held_before = scope.held_arrays();
        const standin::call_result r = standin::call(veltrin_kernels_mexFunction, nlhs, {});
        ASSERT_FALSE(r.error) << r.identifier << ": " << r.message;
        const mxArray* s = r.outputs[0];
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(mxIsStruct(s));
        EXPECT_EQ(mxGetNumberOfElements(s), 1u);
        ASSERT_EQ(mxGetNumberOfFields(s), 2);
        EXPECT_STREQ(mxGetFieldNameByNumber(s, 0), "path");
        EXPECT_STREQ(mxGetFieldNameByNumber(s, 1), "reason");
        EXPECT_EQ(text_field(s, "path"), choice.path == exact_math::kernel_path::avx2 ? "avx2" : "scalar");
        EXPECT_EQ(text_field(s, "reason"), choice.reason);
        // The char fields belong to the struct: the call leaves the scope holding the struct alone.
        EXPECT_EQ(scope.held_arrays(), held_before + 1);
    }
}

TEST(KernelsEntry, ExtraInputsAreNotReadAndTwoOutputsAreAnError)
{
    standin::call_scope scope;
    const standin::call_result extra =
        standin::call(veltrin_kernels_mexFunction, 1, {standin::make_char("x"), mxCreateDoubleScalar(3)});
    EXPECT_FALSE(extra.error) << extra.identifier;
    const standin::call_result two = standin::call(veltrin_kernels_mexFunction, 2, {});
    EXPECT_TRUE(two.error);
    EXPECT_EQ(two.identifier, "veltrin_kernels:tooManyOutputs");
    EXPECT_NE(two.message.find("info = veltrin_kernels()"), std::string::npos) << two.message;
}

}  // namespace
