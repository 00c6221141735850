// The vector-code decision of the process (see vector_path.h).
#include "common/math/vector_path.h"

#include <cstdlib>
#include <cstring>

namespace vector_path {

const facts& process_facts()
{
    // The lambda runs once, so changing the environment after the first call has no effect.
    static const facts f = [] {
        facts r;
        const char* setting = std::getenv("VELTRIN_KERNELS");
        // Exact, case-sensitive match: "Scalar" or an empty value leaves vector code allowed.
        r.forced_scalar = setting != nullptr && std::strcmp(setting, "scalar") == 0;
#if VELTRIN_AVX2_LOOPS
        __builtin_cpu_init();
        r.cpu_avx2 = __builtin_cpu_supports("avx2");
        r.cpu_fma = __builtin_cpu_supports("fma");
#endif
        return r;
    }();
    return f;
}

bool avx2()
{
    const facts& f = process_facts();
    // cpu_fma is left out, so callers needing fused operations must test it themselves.
    return f.cpu_avx2 && !f.forced_scalar;
}

const char* scalar_reason()
{
    const facts& f = process_facts();
    if (f.forced_scalar) return "VELTRIN_KERNELS=scalar in the environment";
    // Must precede the CPU test: without the loops cpu_avx2 stays false and the CPU would be
    // blamed.
    if (!VELTRIN_AVX2_LOOPS) return "this build has no AVX2 loops (they need x86-64 and GCC or Clang)";
    if (!f.cpu_avx2) return "the CPU lacks AVX2";
    return "";
}

}  // namespace vector_path
