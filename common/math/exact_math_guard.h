// The guard that decides, once per process, whether the array math functions
// run the AVX2 replicas or the plain libm loops, and says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace exact_math {

enum class kernel_path { scalar, avx2 };

/// Hashes (64-bit FNV-1a) of the code bytes of the linked libm's functions as
/// this process resolved them: tanh, expm1, the exported log entry and the
/// log implementation it dispatches to (known only for the builds of the
/// table, which give the offset of that jump). `found` is false when the code
/// of tanh, expm1 or log could not be read.
struct libm_identity {
    bool found = false;
    std::uint64_t tanh = 0, expm1 = 0, log = 0, log_impl = 0;
    bool tanh_calls_expm1 = false;  // tanh's call into expm1 reaches the hashed expm1
};

/// A libm build the replicas were verified against (see tools/README.md).
struct verified_build {
    const char* name;
    std::uint64_t tanh, expm1, log, log_impl;  // hashes as in libm_identity
    std::uint32_t tanh_expm1_call;             // offset in tanh of its call into expm1
    std::uint32_t log_dispatch;                // offset in log of its jump to the implementation
};

/// The builds in the table, and their number.
const verified_build* verified_builds(std::size_t* count);

/// Everything the guard looks at besides the self-check.
struct guard_facts {
    bool forced_scalar = false;  // VELTRIN_KERNELS=scalar in the environment
    bool vector_code = false;    // this is an x86-64 build with the vector kernels compiled in
    bool cpu_avx2_fma = false;   // the CPU has AVX2 and FMA
    libm_identity libm;
    bool round_to_nearest = false;  // fegetround() == FE_TONEAREST
    std::uint32_t mxcsr = 0;        // SSE control and status register (0 where there is none)
};

/// The facts of this process and this thread, now.
guard_facts gather_guard_facts();

/// The identity of the linked libm (part of gather_guard_facts).
libm_identity identify_libm();

/// For a maintainer adding a build to the table: the identity, and the first
/// offsets in tanh of a call that reaches expm1 through the library's links
/// and in log of a jump through them (-1: none found), with the hash of that
/// jump's target as identity.log_impl. Confirm both with `objdump -d`.
struct libm_probe {
    libm_identity identity;
    long tanh_expm1_call = -1;
    long log_dispatch = -1;
};
libm_probe probe_libm();

/// Whether an MXCSR value allows the vector path: rounding to nearest, no
/// flush-to-zero, no denormals-are-zero, every exception masked.
bool mxcsr_allows_vector(std::uint32_t mxcsr);

/// An array function, as tanh_array / log_array.
using array_function = void (*)(const double* x, double* y, std::size_t n);

/// The vector kernels the self-check examines: normally tanh_array_avx2 and
/// log_array_avx2; tests pass faulty ones.
struct vector_kernels {
    array_function tanh;
    array_function log;
};
vector_kernels default_vector_kernels();

/// The self-check: `kernels` against the linked tanh and log on every branch
/// boundary of both algorithms, on inputs where an unfused build gives another
/// result, and on random arguments (fixed seed). Returns an empty string when
/// every result is identical, else the first difference. Run it only where
/// the CPU has AVX2 and FMA.
std::string self_check(const vector_kernels& kernels);

/// The inputs self_check gives the tanh and the log kernel, and their total number.
std::vector<double> self_check_tanh_inputs();
std::vector<double> self_check_log_inputs();
std::size_t self_check_size();

struct kernel_choice {
    kernel_path path = kernel_path::scalar;
    std::string reason;  // which check failed, or what was verified
};

/// The decision on `facts`, running the self-check on `kernels` when every
/// other check passed.
kernel_choice decide_kernels(const guard_facts& facts, const vector_kernels& kernels);

/// The decision of this process, taken at first use (thread-safe) from
/// gather_guard_facts() and default_vector_kernels().
const kernel_choice& active_kernels();

}  // namespace exact_math
