// The process's one decision on vector code: whether the AVX2 loops of any
// part (the exact math kernels, the batch's lanes, the channel) may run at
// all. Each part adds its own conditions on top (the math guard verifies the
// libm); none runs vector code where this says no.
#pragma once

#include <cstddef>

/// 1 where this build has AVX2 loops at all (x86-64 with GCC or Clang, whose
/// target attributes compile them beside the plain code), else 0; every part
/// with a vector path compiles it under this one condition.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELTRIN_AVX2_LOOPS 1
#else
#define VELTRIN_AVX2_LOOPS 0
#endif

namespace vector_path {

/// What the decision rests on, read once per process.
struct facts {
    bool forced_scalar = false;  ///< VELTRIN_KERNELS=scalar in the environment
    bool cpu_avx2 = false;       ///< the CPU (and its operating system) runs AVX2 code
    bool cpu_fma = false;        ///< the CPU runs fused multiply-add code (the math replicas need it)
};

/// The facts of this process, taken at first use (thread-safe): the
/// environment variable VELTRIN_KERNELS is read here and nowhere else.
const facts& process_facts();

/// Whether AVX2 loops may run in this process: the build has them, the CPU
/// has AVX2 and VELTRIN_KERNELS=scalar is not set.
bool avx2();

/// Why avx2() is false (VELTRIN_KERNELS=scalar, no AVX2 loops in this build,
/// a CPU without AVX2), or an empty string when it is true.
const char* scalar_reason();

/// Bytes of an array read in scattered order from which the vector loops
/// fetch its elements a few steps ahead: twice the second-level cache of a
/// current core, beyond which most scattered loads wait for memory. Below it
/// a prefetch only costs time (measured on the 2048-bit code, whose 384 KB
/// of messages in four lanes ran no faster with it and took more
/// instructions).
inline constexpr std::size_t prefetch_from_bytes = std::size_t{1} << 20;

}  // namespace vector_path
