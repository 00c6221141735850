// The module veltrin_kernels through the stand-in host: the struct {path,
// reason, parts} is this process's decision for the math kernels and for
// every part with vector code, extra inputs are never read, and more than one
// output is an error.
#include <gtest/gtest.h>

#include <string>

#include "common/math/exact_math_guard.h"
#include "common/math/vector_path.h"
#include "standin.h"

extern "C" void veltrin_kernels_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

/// The text of char field `name` of element k of the struct `s`, or "<missing>".
std::string text_field(const mxArray* s, const char* name, std::size_t k = 0)
{
    const mxArray* f = mxGetField(s, k, name);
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
        ASSERT_EQ(mxGetNumberOfFields(s), 3);
        EXPECT_STREQ(mxGetFieldNameByNumber(s, 0), "path");
        EXPECT_STREQ(mxGetFieldNameByNumber(s, 1), "reason");
        EXPECT_STREQ(mxGetFieldNameByNumber(s, 2), "parts");
        const std::string math_path = choice.path == exact_math::kernel_path::avx2 ? "avx2" : "scalar";
        EXPECT_EQ(text_field(s, "path"), math_path);
        EXPECT_EQ(text_field(s, "reason"), choice.reason);
        // Every part with vector code: the math kernels by their guard, the
        // lanes and the channel by the process's one decision.
        const mxArray* parts = mxGetField(s, 0, "parts");
        ASSERT_NE(parts, nullptr);
        ASSERT_TRUE(mxIsStruct(parts));
        ASSERT_EQ(mxGetNumberOfElements(parts), 4u);
        const std::string loops = vector_path::avx2() ? "avx2" : "scalar";
        const std::string names[] = {"math", "lanes", "channel", "matrix"};
        const std::string paths[] = {math_path, loops, loops, loops};
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(text_field(parts, "name", k), names[k]);
            EXPECT_EQ(text_field(parts, "path", k), paths[k]) << names[k];
            EXPECT_FALSE(text_field(parts, "reason", k).empty()) << names[k];
        }
        if (!vector_path::avx2()) {
            EXPECT_EQ(text_field(parts, "reason", 1), vector_path::scalar_reason());
        }
        EXPECT_EQ(text_field(parts, "reason", 0), choice.reason);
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
