// The exact math kernels: the scalar and AVX2 replicas of tanh and log against
// the linked libm (decoder arguments, every exponent, random bit patterns,
// branch boundaries, every lane position and array tail), the power of those
// inputs to catch a single lost fusion, the guard's decisions with each
// failure injected, and the decision of a process whose libm dispatch or
// environment setting differs.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/math/exact_math.h"
#include "common/math/exact_math_avx2.h"
#include "common/math/exact_math_guard.h"
#include "common/math/exact_math_replica.h"

namespace {

using namespace exact_math;

double unit(std::mt19937_64& g) { return static_cast<double>(g() >> 11) * 0x1p-53; }

/// This process's facts as the guard sees them, less a VELTRIN_KERNELS=scalar
/// setting of the test run (each guard test sets what it examines itself).
guard_facts machine_facts()
{
    guard_facts f = gather_guard_facts();
    f.forced_scalar = false;
    return f;
}

/// Whether this machine may run the AVX2 kernels at all.
bool cpu_has_avx2_fma() { return gather_guard_facts().cpu_avx2_fma; }

/// A family of arguments of one function.
struct family {
    const char* name;
    bool is_log;
    double (*draw)(std::mt19937_64&);
};

const family families[] = {
    {"tanh_decoder", false, [](std::mt19937_64& g) { return (unit(g) * 2 - 1) * 40; }},
    {"tanh_below_2", false, [](std::mt19937_64& g) { return (unit(g) * 2 - 1) * 2; }},
    {"tanh_every_exponent", false,
     [](std::mt19937_64& g) {
         return std::ldexp(unit(g) + 0.5, static_cast<int>(g() % 2200) - 1100) * ((g() & 1) ? 1 : -1);
     }},
    {"tanh_any_bits", false, [](std::mt19937_64& g) { return from_bits(g()); }},
    {"log_decoder_ratios", true, [](std::mt19937_64& g) { return (1 - unit(g)) * 4000; }},
    {"log_near_one", true, [](std::mt19937_64& g) { return 1 + (unit(g) * 2 - 1) * 0.07; }},
    {"log_every_exponent", true,
     [](std::mt19937_64& g) { return std::ldexp(unit(g) + 0.5, static_cast<int>(g() % 2200) - 1100); }},
    {"log_any_bits", true, [](std::mt19937_64& g) { return from_bits(g()); }},
};

void PrintTo(const family& f, std::ostream* os) { *os << f.name; }

/// The first index where y differs from the linked function on x, or -1.
long first_difference(const family& f, const std::vector<double>& x, const std::vector<double>& y)
{
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double want = f.is_log ? std::log(x[i]) : std::tanh(x[i]);
        if (bits_of(y[i]) != bits_of(want)) return static_cast<long>(i);
    }
    return -1;
}

class ReplicaFamily : public testing::TestWithParam<family> {};

// Each family, 2^20 arguments: the scalar replica, the AVX2 kernel and the
// array entry point (whichever path the guard chose) give the linked results.
TEST_P(ReplicaFamily, EqualsTheLinkedLibmBitForBit)
{
    const family& f = GetParam();
    std::mt19937_64 g(std::hash<std::string>{}(f.name));
    std::vector<double> x(1 << 20), y(x.size());
    for (double& v : x) v = f.draw(g);

    for (std::size_t i = 0; i < x.size(); ++i) y[i] = f.is_log ? replica_log(x[i]) : replica_tanh(x[i]);
    long at = first_difference(f, x, y);
    EXPECT_EQ(at, -1) << "scalar replica at " << (at >= 0 ? x[at] : 0.0);

    (f.is_log ? log_array : tanh_array)(x.data(), y.data(), x.size());
    at = first_difference(f, x, y);
    EXPECT_EQ(at, -1) << "array entry point at " << (at >= 0 ? x[at] : 0.0);

    if (!cpu_has_avx2_fma()) GTEST_SKIP() << "no AVX2+FMA on this CPU: the vector kernel is not run";
    (f.is_log ? log_array_avx2 : tanh_array_avx2)(x.data(), y.data(), x.size());
    at = first_difference(f, x, y);
    EXPECT_EQ(at, -1) << "AVX2 kernel at " << (at >= 0 ? x[at] : 0.0);
}

INSTANTIATE_TEST_SUITE_P(Families, ReplicaFamily, testing::ValuesIn(families),
                         [](const testing::TestParamInfo<family>& info) { return std::string(info.param.name); });

// The self-check's inputs hold every branch boundary of both algorithms, the
// table intervals' edges and the special values: the scalar replicas and the
// AVX2 kernels give the linked results on all of them.
TEST(ExactMath, BranchBoundariesAndSpecialValues)
{
    for (bool is_log : {false, true}) {
        const std::vector<double> x = is_log ? self_check_log_inputs() : self_check_tanh_inputs();
        const family f{"", is_log, nullptr};
        std::vector<double> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) y[i] = is_log ? replica_log(x[i]) : replica_tanh(x[i]);
        const long at = first_difference(f, x, y);
        EXPECT_EQ(at, -1) << (is_log ? "log" : "tanh") << " scalar replica at " << (at >= 0 ? x[at] : 0.0);
        if (!cpu_has_avx2_fma()) continue;
        (is_log ? log_array_avx2 : tanh_array_avx2)(x.data(), y.data(), x.size());
        const long vat = first_difference(f, x, y);
        EXPECT_EQ(vat, -1) << (is_log ? "log" : "tanh") << " AVX2 kernel at " << (vat >= 0 ? x[vat] : 0.0);
    }
}

// A value the vector code leaves to the linked function (NaN for tanh; zero,
// negative, subnormal, Inf, NaN for log) at every position of arrays of every
// length up to 49 (past two of the widest kernel steps, 24 elements, and the
// shorter masked steps), in place (x and y the same array) and not, among
// arguments of each kind a kernel step treats apart: for tanh all |x| >= 1,
// all |x| < 1 and both; for log all in the table branch, all near 1 and both.
// Every element still equals the linked result.
TEST(ExactMath, RareLanesAndTailsAtEveryPosition)
{
    if (!cpu_has_avx2_fma()) GTEST_SKIP() << "no AVX2+FMA on this CPU";
    const double tanh_rare[] = {NAN, -NAN};
    const double log_rare[] = {0.0, -0.0, -1.5, 0x1p-1070, INFINITY, -INFINITY, NAN};
    struct pattern {
        const char* name;
        bool is_log;
        double (*value)(std::size_t i);
    };
    const pattern patterns[] = {
        {"tanh |x| >= 1", false, [](std::size_t i) { return (i % 2 ? -1.0 : 1.0) * (1.0 + 0.37 * i); }},
        {"tanh |x| < 1", false, [](std::size_t i) { return (i % 2 ? -1.0 : 1.0) * (0.02 + 0.019 * i); }},
        {"tanh both", false, [](std::size_t i) { return -3.0 + 0.55 * (i % 12); }},
        {"log table", true, [](std::size_t i) { return 0.25 + 0.7 * i; }},
        {"log near 1", true, [](std::size_t i) { return 0.95 + 0.002 * i; }},
        {"log both", true, [](std::size_t i) { return i % 3 ? 1.01 : 0.25 + 0.7 * i; }},
    };
    for (const pattern& p : patterns) {
        const family f{"", p.is_log, nullptr};
        const auto kernel = p.is_log ? log_array_avx2 : tanh_array_avx2;
        const double* rare = p.is_log ? log_rare : tanh_rare;
        const std::size_t n_rare = p.is_log ? std::size(log_rare) : std::size(tanh_rare);
        for (std::size_t n = 1; n <= 49; ++n)
            for (std::size_t at = 0; at < n; ++at)
                for (std::size_t r = 0; r < n_rare; ++r) {
                    std::vector<double> x(n);
                    for (std::size_t i = 0; i < n; ++i) x[i] = p.value(i);
                    x[at] = rare[r];
                    std::vector<double> y(n), in_place = x;
                    kernel(x.data(), y.data(), n);
                    kernel(in_place.data(), in_place.data(), n);
                    EXPECT_EQ(first_difference(f, x, y), -1)
                        << p.name << ": n " << n << " rare " << rare[r] << " at " << at;
                    EXPECT_EQ(first_difference(f, x, in_place), -1)
                        << p.name << ", in place: n " << n << " rare " << rare[r] << " at " << at;
                }
    }
}

/// How a fusion of the replicas relates to its unfused variant.
enum class fusion { observable, exact };

struct fusion_case {
    bool is_log;
    int site;
    fusion kind;
};

// The sites whose unfused form differs from the linked build on some input
// (found by tools/exact_math_verify --sites, kept among the self-check's
// inputs), and the sites whose product is exact, so that fusing cannot matter.
// The other sites (the higher polynomial terms) change the result too rarely
// to be found by search: about one input in 2^30 or fewer.
const fusion_case fusion_cases[] = {
    {false, expm1_r1_q1, fusion::observable},   {false, expm1_three, fusion::observable},
    {false, expm1_six, fusion::observable},     {false, expm1_final_k0, fusion::observable},
    {false, expm1_final_c, fusion::observable}, {false, expm1_reduce_hi, fusion::exact},
    {false, expm1_final_km1, fusion::exact},    {false, expm1_final_k1, fusion::exact},
    {true, log_r, fusion::observable},          {true, log_lo_a0, fusion::observable},
    {true, log_near_b1, fusion::observable},    {true, log_near_b4, fusion::observable},
    {true, log_near_b3, fusion::observable},    {true, log_near_q1, fusion::observable},
    {true, log_near_y, fusion::observable},     {true, log_w, fusion::exact},
    {true, log_near_split, fusion::exact},      {true, log_near_rhi, fusion::exact},
    {true, log_near_hi, fusion::exact},         {true, log_near_lo, fusion::exact},
};

// The self-check's inputs would catch a libm build (or a replica) that lost any
// one observable fusion: the variant without it differs from the linked
// result somewhere on them. For the exact sites the variant equals the
// replica everywhere, on those inputs and on 2^18 random ones.
TEST(ExactMath, SelfCheckInputsCatchTheLossOfOneFusion)
{
    const std::vector<double> tanh_x = self_check_tanh_inputs();
    const std::vector<double> log_x = self_check_log_inputs();
    std::mt19937_64 g(99);
    std::vector<double> tanh_random(1 << 18), log_random(1 << 18);
    for (double& v : tanh_random) v = (unit(g) * 2 - 1) * 1.2;
    for (std::size_t i = 0; i < log_random.size(); ++i)
        log_random[i] = i % 2 ? 1 + (unit(g) * 2 - 1) * 0.07 : (1 - unit(g)) * 4000;

    for (const fusion_case& c : fusion_cases) {
        const auto variant = [&](double x) {
            return c.is_log ? replica_log_unfused(x, c.site) : replica_tanh_unfused(x, c.site);
        };
        const auto replica = [&](double x) { return c.is_log ? replica_log(x) : replica_tanh(x); };
        const auto linked = [&](double x) { return c.is_log ? std::log(x) : std::tanh(x); };
        const std::vector<double>& x = c.is_log ? log_x : tanh_x;
        int differences = 0;
        for (double v : x) differences += bits_of(variant(v)) != bits_of(linked(v));
        if (c.kind == fusion::observable) {
            EXPECT_GT(differences, 0) << (c.is_log ? "log" : "tanh") << " site " << c.site;
            continue;
        }
        EXPECT_EQ(differences, 0) << (c.is_log ? "log" : "tanh") << " site " << c.site;
        for (double v : c.is_log ? log_random : tanh_random)
            ASSERT_EQ(bits_of(variant(v)), bits_of(replica(v)))
                << (c.is_log ? "log" : "tanh") << " site " << c.site << " at " << v;
    }
}

// replica_expm1 itself (tanh reaches only part of its range; the k = 1 branch
// only from expm1) against the linked expm1, 2^20 arguments in |x| < 45.
TEST(ExactMath, Expm1ReplicaEqualsTheLinkedExpm1)
{
    std::mt19937_64 g(7);
    for (int i = 0; i < (1 << 20); ++i) {
        const double x = (unit(g) * 2 - 1) * ((i & 1) ? 1.2 : 45.0);
        ASSERT_EQ(bits_of(replica_expm1(x)), bits_of(std::expm1(x))) << x;
    }
}

// --- The guard ------------------------------------------------------------------------------------------------

/// Array kernels with one deliberate fault each, for the self-check.
void tanh_losing_a_fusion(const double* x, double* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) y[i] = replica_tanh_unfused(x[i], expm1_final_k0);
}

void log_losing_a_fusion(const double* x, double* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) y[i] = replica_log_unfused(x[i], log_r);
}

void tanh_wrong_on_nan(const double* x, double* y, std::size_t n)
{
    tanh_array_avx2(x, y, n);
    for (std::size_t i = 0; i < n; ++i)
        if (std::isnan(x[i])) y[i] = 0.0;
}

/// Whether the facts of this process reach the self-check (so that a row
/// injecting one failure is the only failing check).
bool reaches_self_check(const guard_facts& f)
{
    vector_kernels failing{tanh_wrong_on_nan, log_array_avx2};
    return f.cpu_avx2_fma && decide_kernels(f, failing).reason.rfind("self-check failed", 0) == 0;
}

struct guard_case {
    const char* name;
    void (*inject)(guard_facts&, vector_kernels&);
    const char* reason;  // the start of the expected reason
};

const guard_case guard_cases[] = {
    {"forced_scalar", [](guard_facts& f, vector_kernels&) { f.forced_scalar = true; }, "VELTRIN_KERNELS=scalar"},
    {"no_vector_code", [](guard_facts& f, vector_kernels&) { f.vector_code = false; }, "no vector kernels"},
    {"no_avx2", [](guard_facts& f, vector_kernels&) { f.cpu_avx2_fma = false; }, "the CPU lacks AVX2 or FMA"},
    {"libm_unreadable", [](guard_facts& f, vector_kernels&) { f.libm.found = false; }, "the code of the linked libm's"},
    {"unknown_tanh", [](guard_facts& f, vector_kernels&) { f.libm.tanh ^= 1; }, "the linked libm is not a build"},
    {"unknown_expm1", [](guard_facts& f, vector_kernels&) { f.libm.expm1 ^= 1; }, "the linked libm is not a build"},
    {"unknown_log", [](guard_facts& f, vector_kernels&) { f.libm.log ^= 1; }, "the linked libm is not a build"},
    {"unknown_log_impl", [](guard_facts& f, vector_kernels&) { f.libm.log_impl ^= 1; },
     "the linked libm is not a build"},
    {"tanh_calls_other_expm1", [](guard_facts& f, vector_kernels&) { f.libm.tanh_calls_expm1 = false; },
     "the linked tanh does not call"},
    {"rounding_mode", [](guard_facts& f, vector_kernels&) { f.round_to_nearest = false; },
     "the rounding mode is not round-to-nearest"},
    {"mxcsr_flush_to_zero", [](guard_facts& f, vector_kernels&) { f.mxcsr |= 0x8000; }, "the SSE control register"},
    {"mxcsr_denormals_are_zero", [](guard_facts& f, vector_kernels&) { f.mxcsr |= 0x40; }, "the SSE control register"},
    {"mxcsr_rounding", [](guard_facts& f, vector_kernels&) { f.mxcsr |= 0x6000; }, "the SSE control register"},
    {"mxcsr_unmasked_exception", [](guard_facts& f, vector_kernels&) { f.mxcsr &= ~0x0200u; },
     "the SSE control register"},
    {"self_check_tanh", [](guard_facts&, vector_kernels& k) { k.tanh = tanh_losing_a_fusion; },
     "self-check failed: tanh("},
    {"self_check_log", [](guard_facts&, vector_kernels& k) { k.log = log_losing_a_fusion; }, "self-check failed: log("},
    {"self_check_rare_lane", [](guard_facts&, vector_kernels& k) { k.tanh = tanh_wrong_on_nan; },
     "self-check failed: tanh("},
};

void PrintTo(const guard_case& c, std::ostream* os) { *os << c.name; }

class GuardDecision : public testing::TestWithParam<guard_case> {};

// Each failure injected alone into this process's facts ends on the scalar
// path with its reason. Only the facts and the kernels passed in change:
// nothing global is touched.
TEST_P(GuardDecision, EndsOnTheScalarPathWithItsReason)
{
    guard_facts facts = machine_facts();
    if (!reaches_self_check(facts))
        GTEST_SKIP() << "this machine fails an earlier check ("
                     << decide_kernels(facts, default_vector_kernels()).reason
                     << "), so one injected failure cannot be told apart";
    vector_kernels kernels = default_vector_kernels();
    GetParam().inject(facts, kernels);
    const kernel_choice c = decide_kernels(facts, kernels);
    EXPECT_EQ(c.path, kernel_path::scalar);
    EXPECT_EQ(c.reason.rfind(GetParam().reason, 0), 0u) << c.reason;
}

INSTANTIATE_TEST_SUITE_P(Injected, GuardDecision, testing::ValuesIn(guard_cases),
                         [](const testing::TestParamInfo<guard_case>& info) { return std::string(info.param.name); });

// On a machine that passes every check, the decision is the vector path and
// the reason names the verified build; the process-wide decision is that one.
TEST(ExactMathGuard, VerifiedMachineTakesTheVectorPath)
{
    const kernel_choice c = decide_kernels(machine_facts(), default_vector_kernels());
    if (c.path != kernel_path::avx2) GTEST_SKIP() << "scalar path on this machine: " << c.reason;
    EXPECT_NE(c.reason.find("self-check passed"), std::string::npos) << c.reason;
    if (!gather_guard_facts().forced_scalar) {
        EXPECT_EQ(active_kernels().path, kernel_path::avx2) << active_kernels().reason;
    }
}

/// Restores the rounding mode and the SSE control register at scope end.
class scoped_fp_environment {
public:
    scoped_fp_environment() : rounding_(std::fegetround()), mxcsr_(_mm_getcsr()) {}
    ~scoped_fp_environment()
    {
        std::fesetround(rounding_);
        _mm_setcsr(mxcsr_);
    }

private:
    int rounding_;
    unsigned mxcsr_;
};

// The environment really changed (rounding upward; flush-to-zero): the facts
// gathered then lead to the scalar path; the environment is restored after.
TEST(ExactMathGuard, ChangedFloatingPointEnvironmentIsSeen)
{
    guard_facts upward;
    guard_facts flushing;
    {
        scoped_fp_environment keep;
        std::fesetround(FE_UPWARD);
        upward = machine_facts();
    }
    {
        scoped_fp_environment keep;
        _mm_setcsr(_mm_getcsr() | 0x8040);
        flushing = machine_facts();
    }
    EXPECT_FALSE(upward.round_to_nearest);
    EXPECT_FALSE(mxcsr_allows_vector(upward.mxcsr));
    EXPECT_FALSE(mxcsr_allows_vector(flushing.mxcsr));
    EXPECT_TRUE(mxcsr_allows_vector(gather_guard_facts().mxcsr));
    const kernel_choice a = decide_kernels(upward, default_vector_kernels());
    const kernel_choice b = decide_kernels(flushing, default_vector_kernels());
    EXPECT_EQ(a.path, kernel_path::scalar);
    EXPECT_EQ(b.path, kernel_path::scalar);
    if (reaches_self_check(machine_facts())) {
        EXPECT_EQ(a.reason.rfind("the rounding mode", 0), 0u) << a.reason;
        EXPECT_EQ(b.reason.rfind("the SSE control register", 0), 0u) << b.reason;
    }
}

// A caller that changes the rounding mode after the decision still gets the
// linked results: each call checks the SSE control register. The vector
// kernel called directly in that mode differs (tanh(30) rounds 1 - 1e-300
// down), so the check is what keeps the entry point exact.
TEST(ExactMathGuard, EntryPointFollowsARoundingModeChangedLater)
{
    std::vector<double> x = {30.0, -30.0, 0.3, 5.0, 1e-20, 100.0, -2.5};
    std::vector<double> y(x.size()), direct(x.size()), want(x.size());
    std::vector<double> lx = {3.0, 0.99, 1234.5, 7.25};
    std::vector<double> ly(lx.size()), lwant(lx.size());
    (void)active_kernels();  // decide first, as a running decoder would have
    {
        scoped_fp_environment keep;
        std::fesetround(FE_DOWNWARD);
        tanh_array(x.data(), y.data(), x.size());
        for (std::size_t i = 0; i < x.size(); ++i) want[i] = std::tanh(x[i]);
        log_array(lx.data(), ly.data(), lx.size());
        for (std::size_t i = 0; i < lx.size(); ++i) lwant[i] = std::log(lx[i]);
        if (cpu_has_avx2_fma()) tanh_array_avx2(x.data(), direct.data(), x.size());
    }
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(bits_of(y[i]), bits_of(want[i])) << x[i];
    for (std::size_t i = 0; i < lx.size(); ++i) EXPECT_EQ(bits_of(ly[i]), bits_of(lwant[i])) << lx[i];
    if (cpu_has_avx2_fma()) {
        EXPECT_NE(bits_of(direct[0]), bits_of(want[0]));
    }
}

// Run in a child process by the test below (and harmlessly on its own): the
// process-wide decision, printed, equals a fresh decision on this process's facts.
TEST(ExactMathGuard, ProcessDecisionIsPrinted)
{
    const kernel_choice& active = active_kernels();
    const kernel_choice fresh = decide_kernels(gather_guard_facts(), default_vector_kernels());
    std::printf("decision: %s | %s\n", active.path == kernel_path::avx2 ? "avx2" : "scalar", active.reason.c_str());
    EXPECT_EQ(active.path, fresh.path);
    EXPECT_EQ(active.reason, fresh.reason);
}

/// The decision line a child of this test program prints with `environment`
/// prepended to its command line.
std::string child_decision(const std::string& environment)
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "readlink failed";
    self[length] = '\0';
    const std::string command =
        environment + " '" + self + "' --gtest_filter=ExactMathGuard.ProcessDecisionIsPrinted 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return "popen failed";
    std::string line, decision;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child) != nullptr) {
        line = buffer;
        if (line.rfind("decision: ", 0) == 0) decision = line.substr(10);
    }
    const int status = pclose(child);
    return status == 0 ? decision : "child failed: " + decision;
}

// Real processes: VELTRIN_KERNELS=scalar forces the scalar path; glibc
// tunables that turn off AVX2 and FMA make libm dispatch to other builds,
// which the guard does not know. Both end on the scalar path with their reason.
TEST(ExactMathGuard, ProcessesWithOtherSettingsTakeTheScalarPath)
{
    if (decide_kernels(machine_facts(), default_vector_kernels()).path != kernel_path::avx2)
        GTEST_SKIP() << "this machine takes the scalar path anyway";
    EXPECT_EQ(child_decision("env VELTRIN_KERNELS=scalar").rfind("scalar | VELTRIN_KERNELS=scalar", 0), 0u)
        << child_decision("env VELTRIN_KERNELS=scalar");
    const std::string tunables = child_decision("env VELTRIN_KERNELS= GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA");
    EXPECT_EQ(tunables.rfind("scalar | the linked libm is not a build", 0), 0u) << tunables;
    EXPECT_EQ(child_decision("env VELTRIN_KERNELS=").rfind("avx2 | ", 0), 0u);
}

}  // namespace
