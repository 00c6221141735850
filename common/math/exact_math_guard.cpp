// The guard of the array math functions: which path runs, decided once per
// process from the CPU, the identity of the linked libm, the floating-point
// environment and a self-check of the vector kernels against the linked
// functions; the reason names the first check that failed.
#include "common/math/exact_math_guard.h"

#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/math/exact_math_avx2.h"
#include "common/math/exact_math_replica.h"
#include "common/math/vector_path.h"

#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define VELTRIN_EXACT_MATH_X86_LINUX 1
#include <link.h>
#include <xmmintrin.h>
#endif

namespace exact_math {
namespace {

// The builds verified with tools/exact_math_verify (hashes of the first
// hashed_bytes code bytes of each function, and the offsets of tanh's call
// into expm1 and of log's jump to its implementation, as the program prints them).
const verified_build builds[] = {
    {"Debian 12 glibc 2.36-9+deb12u14 x86-64, FMA builds of expm1 and log", 0x3264f5e323932ec8u, 0xb1556f8e437cfb25u,
     0xd1501592b7210f16u, 0x106ec5bf3b3247d6u, 0x81, 0x0a},
};

constexpr std::size_t hashed_bytes = 1024;

/// Deterministic 64-bit generator (splitmix64) for the self-check's random inputs.
struct splitmix {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    /// Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

/// x and its neighbours up to `ulps` steps either side, for both signs.
void add_around(std::vector<double>& v, double x, int ulps)
{
    for (int sign = 0; sign < 2; ++sign) {
        const std::uint64_t b = bits_of(x) ^ (static_cast<std::uint64_t>(sign) << 63);
        for (int s = -ulps; s <= ulps; ++s) v.push_back(from_bits(b + static_cast<std::uint64_t>(s)));
    }
}

// Inputs where a replica with one fusion computed unfused (the variants of
// exact_math_replica.h) differs from the linked function: found by
// tools/exact_math_verify --sites; each tells the fused build from an unfused one.
const double tanh_fusion_inputs[] = {
    // R1 = 1 + hxs Q1
    -0x1.5f81d4cf6afbbp-3,
    -0x1.7a194d4d30cc1p-3,
    0x1.77d9ef56dfe88p-3,
    0x1.dbaf5e508a2b4p-2,
    // 3 - r1 hfx
    0x1.f658fb3102bfep-4,
    0x1.9158695d1a083p-3,
    0x1.16754a4cb7fa2p-1,
    0x1.84246bc08d75dp-3,
    // 6 - x t
    0x1.11c01c952cc0bp-3,
    -0x1.20a68ddea34c9p-1,
    0x1.3b8870fa816d3p-3,
    -0x1.500f200e4a198p-3,
    // x e - hxs
    0x1.5e9138fb6c783p-3,
    0x1.34e4c54642ba6p-5,
    -0x1.55ddd1fe42a73p-3,
    -0x1.e2ba1cc9de1aap-4,
    // x (e - c) - c
    -0x1.02adad3dfc04dp-1,
    0x1.fb6ced0ca5978p-2,
    0x1.977ef5f715e07p-3,
    0x1.6ecdd80606f33p-3,
};
const double log_fusion_inputs[] = {
    // z invc - 1
    0x1.10c5915ff51edp+0,
    0x1.9349e76de8f5p+11,
    0x1.11b37955fa37ap+0,
    0x1.a344184f49277p+10,
    // lo + r2 A0
    0x1.10048ed4732d3p+9,
    0x1.882b6cb004e56p+8,
    0x1.5c403c8b168c8p+9,
    0x1.d23670dcabaffp+10,
    // near 1: B1 + r B2, B4 + r B5, (...) + r2 B3, p1 + r3 q2
    0x1.0d23df1b77c5dp+0,
    0x1.e129ba1d485c9p-1,
    0x1.0b53347e6450cp+0,
    0x1.0fdc04daf8cf2p+0,
    0x1.0fcc850cfe412p+0,
    0x1.ebde70f9d1429p-1,
    0x1.0ece9ddd28fecp+0,
    0x1.e12f7336a664ep-1,
    0x1.0e029b5ae87bep+0,
    0x1.e0214237d85c7p-1,
    0x1.105212c7c8719p+0,
    // near 1: lo + r3 q1
    0x1.0dcea7b4fdd9ep+0,
    0x1.e4cd670dceb66p-1,
    0x1.0cc5989fe0b9dp+0,
    0x1.e2ba9160c781ep-1,
};

}  // namespace

std::vector<double> self_check_tanh_inputs()
{
    std::vector<double> v;
    // tanh's own branches: 2^-55, 1, 22; zero, subnormal, huge, Inf, NaN.
    for (double x : {0x1p-55, 1.0, 22.0, 0x1p-1074, 0x1p-1022, 1e300}) add_around(v, x, 3);
    for (double x : {0.0, double(INFINITY), double(NAN)}) add_around(v, x, 0);
    // expm1's branches at its argument a = -2|x| (|x| < 1) or 2|x|: the
    // high words 0x3fd62e42 (ln2/2), 0x3ff0a2b2 (1.5 ln2), 0x4043687a (56 ln2).
    for (std::uint64_t hx : {0x3fd62e42u, 0x3fd62e43u, 0x3ff0a2b1u, 0x3ff0a2b2u, 0x40436879u, 0x4043687au})
        add_around(v, 0.5 * from_bits(hx << 32), 3);
    // Every change of k: a = (j + 1/2) ln2.
    for (int j = -4; j <= 64; ++j) add_around(v, 0.5 * std::fabs((j + 0.5) * 0x1.62e42fefa39efp-1), 3);
    v.insert(v.end(), std::begin(tanh_fusion_inputs), std::end(tanh_fusion_inputs));
    splitmix g{0x7a6e68u};
    for (int i = 0; i < 16384; ++i) v.push_back((g.unit() * 2.0 - 1.0) * 40.0);  // decoder-like
    for (int i = 0; i < 4096; ++i) v.push_back((g.unit() * 2.0 - 1.0) * 2.0);
    for (int i = 0; i < 4096; ++i) v.push_back(from_bits(g.next()));  // any bit pattern
    return v;
}

std::vector<double> self_check_log_inputs()
{
    std::vector<double> v;
    // The near-1 window [1 - 2^-4, 1 + 0x1.09p-4) and 1 itself.
    for (double x : {1.0, 1.0 - 0x1p-4, 1.0 + 0x1.09p-4}) add_around(v, x, 3);
    // Every table interval's first z, at five exponents.
    for (int i = 0; i < 128; ++i)
        for (int e : {-1021, -1, 0, 1, 1023}) {
            const std::uint64_t b = 0x3fe6000000000000u + (static_cast<std::uint64_t>(i) << 45) +
                                    (static_cast<std::uint64_t>(static_cast<std::int64_t>(e)) << 52);
            for (int s = -1; s <= 1; ++s) v.push_back(from_bits(b + static_cast<std::uint64_t>(s)));
        }
    // Zero, subnormal, smallest normal, largest finite, Inf, NaN, negative.
    for (double x : {0x1p-1074, 0x1p-1022, 1.7976931348623157e308}) add_around(v, x, 2);
    for (double x : {0.0, double(INFINITY), double(NAN), 1.0}) add_around(v, x, 0);
    v.insert(v.end(), std::begin(log_fusion_inputs), std::end(log_fusion_inputs));
    splitmix g{0x6c6f67u};
    for (int i = 0; i < 16384; ++i) v.push_back(g.unit() * 4000.0);  // decoder-like ratios
    for (int i = 0; i < 4096; ++i) v.push_back(1.0 + (g.unit() * 2.0 - 1.0) * 0.07);
    for (int i = 0; i < 4096; ++i) v.push_back(from_bits(g.next()));
    return v;
}

namespace {

/// The first element where `kernel` differs from `linked`, as a message; empty when none.
std::string compare(const char* name, array_function kernel, double (*linked)(double), const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    kernel(x.data(), y.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double want = linked(x[i]);
        if (bits_of(y[i]) != bits_of(want)) {
            char text[160];
            std::snprintf(text, sizeof text, "self-check failed: %s(%a) gave %a, the linked %s gives %a", name, x[i],
                          y[i], name, want);
            return text;
        }
    }
    return {};
}

double linked_tanh(double x) { return std::tanh(x); }

double linked_log(double x) { return std::log(x); }

#ifdef VELTRIN_EXACT_MATH_X86_LINUX
/// Bytes from `address` to the end of the loaded, readable segment that holds
/// it, at most `limit`; 0 when no loaded object maps it.
std::size_t readable_bytes(const void* address, std::size_t limit)
{
    struct search {
        std::uintptr_t address;
        std::size_t available;
    } s{reinterpret_cast<std::uintptr_t>(address), 0};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<search*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& p = info->dlpi_phdr[i];
                if (p.p_type != PT_LOAD || !(p.p_flags & PF_R)) continue;
                const std::uintptr_t first = info->dlpi_addr + p.p_vaddr;
                const std::uintptr_t end = first + p.p_memsz;
                if (s->address >= first && s->address < end) {
                    s->available = end - s->address;
                    return 1;
                }
            }
            return 0;
        },
        &s);
    return s.available < limit ? s.available : limit;
}

/// 64-bit FNV-1a of the first hashed_bytes bytes at `address` (fewer at the
/// end of its segment); 0 when nothing is mapped there.
std::uint64_t hash_code(const void* address)
{
    const std::size_t n = readable_bytes(address, hashed_bytes);
    const auto* p = static_cast<const unsigned char*>(address);
    std::uint64_t h = 0xcbf29ce484222325u;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3u;
    return n == 0 ? 0 : h;
}

/// Where the direct call or jump (E8 / E9 rel32) at `code` leads when that
/// target is a PLT entry (jmp *slot(%rip), after an optional endbr64 and bnd
/// prefix): the address in its slot, which the dynamic linker filled with the
/// resolved function. nullptr for any other code.
const void* through_plt(const unsigned char* code)
{
    if (readable_bytes(code, 5) < 5 || (code[0] != 0xe8 && code[0] != 0xe9)) return nullptr;
    std::int32_t rel;
    std::memcpy(&rel, code + 1, sizeof rel);
    const unsigned char* plt = code + 5 + rel;
    if (readable_bytes(plt, 11) < 11) return nullptr;
    if (std::memcmp(plt, "\xf3\x0f\x1e\xfa", 4) == 0) plt += 4;
    if (plt[0] == 0xf2) ++plt;
    if (plt[0] != 0xff || plt[1] != 0x25) return nullptr;
    std::int32_t disp;
    std::memcpy(&disp, plt + 2, sizeof disp);
    const unsigned char* slot = plt + 6 + disp;
    if (readable_bytes(slot, sizeof(void*)) < sizeof(void*)) return nullptr;
    const void* target;
    std::memcpy(&target, slot, sizeof target);
    return target;
}
#endif

bool same_identity(const verified_build& b, const libm_identity& id)
{
    return id.found && b.tanh == id.tanh && b.expm1 == id.expm1 && b.log == id.log && b.log_impl == id.log_impl;
}

}  // namespace

const verified_build* verified_builds(std::size_t* count)
{
    *count = sizeof builds / sizeof builds[0];
    return builds;
}

libm_identity identify_libm()
{
    libm_identity id;
#ifdef VELTRIN_EXACT_MATH_X86_LINUX
    // The functions std::tanh and std::log reach, through this program's own
    // links: an indirect function (expm1) comes resolved to the build in use.
    const void* tanh_code = reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::tanh));
    const void* expm1_code = reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::expm1));
    const void* log_code = reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::log));
    id.tanh = hash_code(tanh_code);
    id.expm1 = hash_code(expm1_code);
    id.log = hash_code(log_code);
    // log's entry is a wrapper that jumps to the implementation, and tanh calls
    // expm1 through the library's own links: where a build of the table has
    // these three hashes, follow them at its offsets.
    for (const verified_build& b : builds) {
        if (b.tanh != id.tanh || b.expm1 != id.expm1 || b.log != id.log) continue;
        const void* log_impl = through_plt(static_cast<const unsigned char*>(log_code) + b.log_dispatch);
        if (log_impl != nullptr) id.log_impl = hash_code(log_impl);
        id.tanh_calls_expm1 =
            through_plt(static_cast<const unsigned char*>(tanh_code) + b.tanh_expm1_call) == expm1_code;
    }
    id.found = id.tanh != 0 && id.expm1 != 0 && id.log != 0;
#endif
    return id;
}

libm_probe probe_libm()
{
    libm_probe probe;
    probe.identity = identify_libm();
#ifdef VELTRIN_EXACT_MATH_X86_LINUX
    const auto* tanh_code = reinterpret_cast<const unsigned char*>(static_cast<double (*)(double)>(&::tanh));
    const void* expm1_code = reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::expm1));
    const auto* log_code = reinterpret_cast<const unsigned char*>(static_cast<double (*)(double)>(&::log));
    const std::size_t tanh_n = readable_bytes(tanh_code, hashed_bytes);
    for (std::size_t i = 0; i + 5 <= tanh_n && probe.tanh_expm1_call < 0; ++i)
        if (tanh_code[i] == 0xe8 && through_plt(tanh_code + i) == expm1_code)
            probe.tanh_expm1_call = static_cast<long>(i);
    const std::size_t log_n = readable_bytes(log_code, hashed_bytes);
    for (std::size_t i = 0; i + 5 <= log_n && probe.log_dispatch < 0; ++i) {
        if (log_code[i] != 0xe9) continue;
        const void* target = through_plt(log_code + i);
        if (target == nullptr) continue;
        probe.log_dispatch = static_cast<long>(i);
        probe.identity.log_impl = hash_code(target);
    }
#endif
    return probe;
}

bool mxcsr_allows_vector(std::uint32_t mxcsr)
{
    // Bits 7..12 exception masks (all set), 13..14 rounding (00 = nearest),
    // 15 flush-to-zero and 6 denormals-are-zero (both clear).
    return (mxcsr & 0xffc0u) == 0x1f80u;
}

guard_facts gather_guard_facts()
{
    guard_facts f;
    const vector_path::facts& process = vector_path::process_facts();
    f.forced_scalar = process.forced_scalar;
    f.round_to_nearest = std::fegetround() == FE_TONEAREST;
#ifdef VELTRIN_EXACT_MATH_X86_LINUX
    f.vector_code = true;
    f.cpu_avx2_fma = process.cpu_avx2 && process.cpu_fma;
    f.mxcsr = _mm_getcsr();
    f.libm = identify_libm();
#endif
    return f;
}

vector_kernels default_vector_kernels() { return {tanh_array_avx2, log_array_avx2}; }

std::size_t self_check_size() { return self_check_tanh_inputs().size() + self_check_log_inputs().size(); }

std::string self_check(const vector_kernels& kernels)
{
    std::string failure = compare("tanh", kernels.tanh, linked_tanh, self_check_tanh_inputs());
    if (failure.empty()) failure = compare("log", kernels.log, linked_log, self_check_log_inputs());
    return failure;
}

kernel_choice decide_kernels(const guard_facts& facts, const vector_kernels& kernels)
{
    kernel_choice c;
    if (facts.forced_scalar) {
        c.reason = "VELTRIN_KERNELS=scalar in the environment";
        return c;
    }
    if (!facts.vector_code) {
        c.reason = "no vector kernels for this platform (they need x86-64 GNU/Linux)";
        return c;
    }
    if (!facts.cpu_avx2_fma) {
        c.reason = "the CPU lacks AVX2 or FMA";
        return c;
    }
    if (!facts.libm.found) {
        c.reason = "the code of the linked libm's tanh, expm1 or log could not be read";
        return c;
    }
    const verified_build* match = nullptr;
    for (const verified_build& b : builds)
        if (same_identity(b, facts.libm)) match = &b;
    if (match == nullptr) {
        char text[240];
        std::snprintf(text, sizeof text,
                      "the linked libm is not a build the replicas were verified against (tanh %016" PRIx64
                      ", expm1 %016" PRIx64 ", log %016" PRIx64 ", log implementation %016" PRIx64 ")",
                      facts.libm.tanh, facts.libm.expm1, facts.libm.log, facts.libm.log_impl);
        c.reason = text;
        return c;
    }
    if (!facts.libm.tanh_calls_expm1) {
        c.reason = "the linked tanh does not call the expm1 build this program resolves";
        return c;
    }
    if (!facts.round_to_nearest) {
        c.reason = "the rounding mode is not round-to-nearest";
        return c;
    }
    if (!mxcsr_allows_vector(facts.mxcsr)) {
        c.reason =
            "the SSE control register is not the default (flush-to-zero, denormals-are-zero, a rounding "
            "mode or an unmasked exception)";
        return c;
    }
    const std::string failure = self_check(kernels);
    if (!failure.empty()) {
        c.reason = failure;
        return c;
    }
    c.path = kernel_path::avx2;
    c.reason = std::string("AVX2+FMA replicas; libm verified as: ") + match->name + "; self-check passed on " +
               std::to_string(self_check_size()) + " inputs";
    return c;
}

const kernel_choice& active_kernels()
{
    static const kernel_choice choice = decide_kernels(gather_guard_facts(), default_vector_kernels());
    return choice;
}

}  // namespace exact_math
