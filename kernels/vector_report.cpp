// The paths of the parts with vector code (see vector_report.h).
#include "kernels/vector_report.h"

#include "common/math/exact_math_guard.h"
#include "common/math/vector_path.h"

std::vector<part_path> vector_report()
{
    // The math kernels have their own guard, so their path can differ from that of the other three
    // parts, which share one decision.
    const exact_math::kernel_choice& math = exact_math::active_kernels();
    const bool wide = vector_path::avx2();
    const char* loops = wide ? "avx2" : "scalar";
    // The texts passed in describe the AVX2 loops, so on the scalar path the reason for it takes
    // their place.
    const auto because = [wide](const char* what) { return wide ? std::string(what) : vector_path::scalar_reason(); };
    // "math" must stay first: make_info copies the first entry into the top-level path and reason.
    return {
        {"math", math.path == exact_math::kernel_path::avx2 ? "avx2" : "scalar", math.reason},
        {"lanes", loops,
         because("AVX2 loops: four words per instruction in the batch's cell, product, ratio, min-sum, "
                 "layered-update and bit passes")},
        {"channel", loops, because("AVX2 loops: the generator, uniforms, square root and LLRs eight or four wide")},
        {"matrix", loops, because("AVX2 loops: the test of a full double H's cells for +0.0, sixteen at a time")},
    };
}
