// Tests of the module entries, part of entries_test: memory the host does not
// have, and calls stopped by the host's interrupt.
#include "entries_test/suite.h"

namespace {

// ---- Memory the host does not have ----

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool address_space_can_be_capped = false;  // the sanitizers reserve terabytes of it
#else
constexpr bool address_space_can_be_capped = true;
#endif

/// Bytes of address space this process has mapped now.
std::size_t mapped_bytes()
{
    std::size_t pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

/// In a child process: builds a code of 6 million edges, caps the address
/// space a little above what is mapped then, calls `target` on it on one
/// thread, and exits 0 when the call raised <module>:outOfMemory naming the
/// bytes, 1 otherwise (printing what it got).
[[noreturn]] void call_without_memory(module target)
{
    setenv("OMP_NUM_THREADS", "1", 1);
    standin::call_scope scope;
    constexpr std::size_t n = std::size_t{1} << 20, m = n / 2;
    std::vector<double> check_lists(m * 6), bit_lists(3 * n), llr(n, -1.0);
    for (std::size_t k = 0; k < check_lists.size(); ++k) check_lists[k] = static_cast<double>((k * 7) % n);
    for (std::size_t k = 0; k < bit_lists.size(); ++k) bit_lists[k] = static_cast<double>((k * 5) % m);
    inputs in;
    if (target == module::batch)
        in = {standin::make_struct(list_code_fields(m, 6, -1, check_lists, n, 3, -1, bit_lists)),
              make_double(n, 1, llr), make_scalar(5), standin::make_char("threads"), make_scalar(1)};
    else
        in = {make_scalar(5), make_double(1, n, llr), make_double(m, 6, check_lists),
              make_scalar(6), make_scalar(-1),        make_double(3, n, bit_lists),
              make_scalar(3), make_scalar(-1),        make_scalar(m),
              make_scalar(n)};
    check_lists = {};
    bit_lists = {};
    const rlimit cap{mapped_bytes() + (16u << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(2);
    const standin::call_result r = standin::call(entry_of(target), 2, in);
    const bool ok = r.error && r.identifier == std::string(name_of(target)) + ":outOfMemory" &&
                    r.message.find("could not get ") != std::string::npos &&
                    r.message.find(" bytes of working memory") != std::string::npos;
    if (!ok) std::fprintf(stderr, "got %s: %s\n", r.identifier.c_str(), r.message.c_str());
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

class OutOfMemory : public testing::TestWithParam<module> {};

// A call whose working memory the host cannot give raises outOfMemory with
// the bytes asked for (the inputs were made before the cap).
TEST_P(OutOfMemory, RaisesItsOwnErrorWithTheBytes)
{
    if (!address_space_can_be_capped) GTEST_SKIP() << "the address space cannot be capped under a sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(call_without_memory(GetParam()), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Entries, OutOfMemory, testing::Values(module::list, module::batch),
                         [](const testing::TestParamInfo<module>& info) { return std::string(name_of(info.param)); });

// ---- The host's interrupt ----

std::atomic<int> polls_left{0};

/// Reports an interrupt once `polls_left` polls have been answered.
bool interrupt_after_polls() { return polls_left.fetch_sub(1) <= 0; }

struct interrupt_case {
    const char* name;
    module target;
    int polls;    ///< polls answered "no" before the interrupt
    int threads;  ///< batch only: the 'threads' option
};
void PrintTo(const interrupt_case& c, std::ostream* os) { *os << c.name; }

class HostInterrupt : public testing::TestWithParam<interrupt_case> {};

// A word that never converges under a limit of 1e9 iterations: the call ends
// only by the interrupt. It hands the interrupt to the host (no error), stores
// no output, and the next call runs normally.
TEST_P(HostInterrupt, StopsTheCallWithNoOutput)
{
    const interrupt_case& c = GetParam();
    standin::call_scope scope;
    inputs in;
    const mxArray* limit = make_scalar(1e9);
    if (c.target == module::batch) {
        const mxArray* code = standin::make_struct(list_code_fields(1, 3, -1, {0, 1, 2}, 3, 1, -1, {0, 0, 0}));
        in = {code, make_double(3, 8, std::vector<double>(24, 5000)), limit, standin::make_char("threads"),
              make_scalar(c.threads)};
    } else {
        in = stuck_of(c.target, limit);
    }
    polls_left = c.polls;
    standin::set_interrupt_hook(interrupt_after_polls);
    const standin::call_result r = standin::call(entry_of(c.target), 4, in);
    standin::set_interrupt_hook(nullptr);
    EXPECT_TRUE(r.interrupted);
    EXPECT_FALSE(r.error) << r.identifier << ": " << r.message;
    for (const mxArray* slot : r.outputs) EXPECT_EQ(slot, nullptr) << "an output was stored by an interrupted call";

    const decoded after = decode(c.target, inputs_of(c.target));
    EXPECT_EQ(after.bits, std::vector<double>(small_n, 0.0));
}

INSTANTIATE_TEST_SUITE_P(Table, HostInterrupt,
                         testing::Values(interrupt_case{"list_at_once", module::list, 0, 0},
                                         interrupt_case{"list_later", module::list, 50, 0},
                                         interrupt_case{"matrix_at_once", module::matrix, 0, 0},
                                         interrupt_case{"matrix_later", module::matrix, 50, 0},
                                         interrupt_case{"batch_one_thread", module::batch, 20, 1},
                                         interrupt_case{"batch_three_threads", module::batch, 20, 3}),
                         [](const testing::TestParamInfo<interrupt_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
