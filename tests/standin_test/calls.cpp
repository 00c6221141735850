// Tests of the stand-in host, part of standin_test: host errors unwinding to
// the caller, output slots and their overrun check, inputs, and scopes on
// several threads at once.
#include <gtest/gtest.h>

#include <barrier>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "standin.h"

namespace {

using standin::array_class;

// Every case struct below has a PrintTo: gtest would otherwise print a case as
// its raw bytes, padding included, which valgrind rightly reports as reading
// uninitialised memory.

// ---- Host errors ----

// What the error-raising entry does; each thread has its own.
thread_local int error_case = 0;
// Becomes true only if the chosen case came back to raise_error instead of unwinding. The test
// clears it before each call, as the value would otherwise carry over from the previous one.
thread_local bool after_error_reached = false;
thread_local bool local_destroyed = false;

// Makes one block and one array, fills the first output slot, and then raises the error that
// error_case selects. The selector is a thread-local variable because the entry's parameters are
// fixed by the host's call.
void raise_error(int /*nlhs*/, mxArray* plhs[], int /*nrhs*/, const mxArray* /*prhs*/[])
{
    // Declared before the switch, so it is alive when the error is raised. Its destructor runs
    // only if the host unwinds this frame.
    struct local {
        ~local() { local_destroyed = true; }
    } resource;
    // The pointer is dropped because the test wants the block to stay live: it is the one block
    // counted in the scope afterwards.
    mxCalloc(4, sizeof(double));
    plhs[0] = mxCreateDoubleScalar(1.0);
    static const std::string long_text(5000, 'x');
    switch (error_case) {
    case 0:
        mexErrMsgIdAndTxt("mod:plain", "no arguments");
        break;
    case 1:
        mexErrMsgIdAndTxt("mod:args", "input %d (%s) must be %g", 3, "llr", 1.5);
        break;
    case 2:
        // The doubled percent sign must pass through the formatter once, giving "100% sure".
        mexErrMsgIdAndTxt("mod:percent", "100%% sure");
        break;
    case 3:
        // With the added "!" the message is 5001 characters, and the test compares all of it, so a
        // host that cut messages to a shorter buffer would fail here.
        mexErrMsgIdAndTxt("mod:long", "%s!", long_text.c_str());
        break;
    case 4:
        mexErrMsgIdAndTxt("mod:sizes", "%zu x %zu", static_cast<size_t>(3), static_cast<size_t>(4));
        break;
    case 5:
        // The byte count does not fit in size_t: the largest value times 2 wraps around. The host
        // has to report this as an error and must not add a block, since the test still expects
        // just the one made above.
        mxCalloc(std::numeric_limits<size_t>::max(), 2);
        break;
    }
    after_error_reached = true;
}

// One expected outcome per value of error_case. The message stays empty for case 5, where the test
// looks only for the function's name in the text.
struct error_case_row {
    int which;
    const char* identifier;
    std::string message;
};
void PrintTo(const error_case_row& c, std::ostream* os) { *os << "case " << c.which << " (" << c.identifier << ")"; }

class HostError : public testing::TestWithParam<error_case_row> {};

TEST_P(HostError, UnwindsToCallWithIdentifierAndFormattedMessage)
{
    const error_case_row& c = GetParam();
    standin::call_scope scope;
    error_case = c.which;
    after_error_reached = false;
    local_destroyed = false;
    // Two outputs are asked for although the entry fills one, so that the second shows an
    // unwritten slot stays null after an error.
    const standin::call_result r = standin::call(raise_error, 2, {});
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.identifier, c.identifier);
    if (c.which == 5)
        EXPECT_NE(r.message.find("mxCalloc"), std::string::npos) << r.message;
    else
        EXPECT_EQ(r.message, c.message);
    EXPECT_FALSE(after_error_reached) << "the error returned to the entry";
    EXPECT_TRUE(local_destroyed) << "the entry's frame was not unwound";
    // What the entry made before the error stays with the caller's scope.
    EXPECT_EQ(scope.blocks(), 1u);
    EXPECT_EQ(scope.arrays(), 1u);
    // The size has to be asserted, not merely expected, because the lines below index both
    // outputs.
    ASSERT_EQ(r.outputs.size(), 2u);
    ASSERT_NE(r.outputs[0], nullptr);
    EXPECT_EQ(mxGetScalar(r.outputs[0]), 1.0);
    EXPECT_EQ(r.outputs[1], nullptr);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostError,
                         testing::Values(error_case_row{0, "mod:plain", "no arguments"},
                                         error_case_row{1, "mod:args", "input 3 (llr) must be 1.5"},
                                         error_case_row{2, "mod:percent", "100% sure"},
                                         error_case_row{3, "mod:long", std::string(5000, 'x') + "!"},
                                         error_case_row{4, "mod:sizes", "3 x 4"},
                                         error_case_row{5, "standin:outOfMemory", ""}),
                         [](const auto& info) { return "case_" + std::to_string(info.param.which); });

// Runs a failing call inside a running one and turns its result into a number: 42 if the inner
// call returned the expected error, -1 otherwise. It opens no scope, so both calls share the
// test's.
void call_failing_entry_then_succeed(int /*nlhs*/, mxArray* plhs[], int /*nrhs*/, const mxArray* /*prhs*/[])
{
    error_case = 1;
    const standin::call_result inner = standin::call(raise_error, 1, {});
    plhs[0] = mxCreateDoubleScalar(inner.error && inner.identifier == "mod:args" ? 42.0 : -1.0);
}

TEST(HostErrorNesting, ErrorReturnsToTheInnermostCall)
{
    standin::call_scope scope;
    const standin::call_result outer = standin::call(call_failing_entry_then_succeed, 1, {});
    EXPECT_FALSE(outer.error) << outer.identifier << ": " << outer.message;
    // Had the error gone to the outer call, the slot would still be null, and reading it would
    // crash the test.
    ASSERT_NE(outer.outputs[0], nullptr);
    EXPECT_EQ(mxGetScalar(outer.outputs[0]), 42.0);
}

// ---- Output slots and inputs ----

thread_local int slots_to_write = 0;
thread_local bool slots_null_on_entry = false;
thread_local std::vector<const mxArray*> inputs_seen;

// Records what the host passed in, then writes slots_to_write scalars whatever nlhs says, which is
// how the tests run past the slots. Slot i gets the value i + 1.
void write_slots(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    slots_null_on_entry = true;
    // One slot exists even when nlhs is 0, so at least one is checked. This must come before the
    // writes below.
    for (int i = 0; i < std::max(nlhs, 1); ++i) slots_null_on_entry = slots_null_on_entry && plhs[i] == nullptr;
    inputs_seen.assign(prhs, prhs + nrhs);
    for (int i = 0; i < slots_to_write; ++i) plhs[i] = mxCreateDoubleScalar(i + 1.0);
}

// An overrun is expected when writes exceeds the larger of nlhs and 1: with nlhs 0, one write is
// fine and two are too many.
struct slot_case {
    int nlhs;
    int writes;
    bool overrun;
};
void PrintTo(const slot_case& c, std::ostream* os) { *os << "nlhs " << c.nlhs << ", writes " << c.writes; }

class OutputSlots : public testing::TestWithParam<slot_case> {};

TEST_P(OutputSlots, HoldMaxOfNlhsAndOneAndDetectWritesPastThem)
{
    const slot_case& c = GetParam();
    standin::call_scope scope;
    slots_to_write = c.writes;
    const standin::call_result r = standin::call(write_slots, c.nlhs, {});
    EXPECT_TRUE(slots_null_on_entry);
    const std::size_t n_slots = static_cast<std::size_t>(std::max(c.nlhs, 1));
    ASSERT_EQ(r.outputs.size(), n_slots);
    // Checked for overruns too: values written inside the slots must survive. With nlhs 2 and 4
    // writes, the slots hold 1.0 and 2.0; with nlhs 3 and 2 writes, the third stays null.
    for (std::size_t i = 0; i < n_slots; ++i) {
        if (i < static_cast<std::size_t>(c.writes)) {
            ASSERT_NE(r.outputs[i], nullptr) << "slot " << i;
            EXPECT_EQ(mxGetScalar(r.outputs[i]), i + 1.0);
        } else {
            EXPECT_EQ(r.outputs[i], nullptr) << "slot " << i;
        }
    }
    EXPECT_EQ(r.error, c.overrun) << r.message;
    if (c.overrun) {
        EXPECT_EQ(r.identifier, "standin:outputSlotOverrun");
        // The message counts slots from one, so for nlhs 2 the first slot past the end is "slot
        // 3".
        EXPECT_NE(r.message.find("slot " + std::to_string(n_slots + 1)), std::string::npos) << r.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, OutputSlots,
                         testing::Values(slot_case{0, 0, false}, slot_case{0, 1, false}, slot_case{0, 2, true},
                                         slot_case{1, 1, false}, slot_case{1, 2, true}, slot_case{2, 2, false},
                                         slot_case{3, 2, false}, slot_case{2, 4, true}, slot_case{2, 6, true}),
                         [](const auto& info) {
                             return "nlhs_" + std::to_string(info.param.nlhs) + "_writes_" +
                                    std::to_string(info.param.writes);
                         });

TEST(OutputSlots, OverrunIsReportedInPlaceOfTheEntrysOwnError)
{
    standin::call_scope scope;
    const standin::call_result r = standin::call(
        [](int, mxArray* plhs[], int, const mxArray*[]) {
            // With one output asked for, index 1 is the first slot past the end. The error raised
            // next must not hide this write; its text is expected inside the overrun message.
            plhs[1] = mxCreateDoubleScalar(0.0);
            mexErrMsgIdAndTxt("mod:late", "after the overrun");
        },
        1, {});
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.identifier, "standin:outputSlotOverrun");
    EXPECT_NE(r.message.find("after the overrun"), std::string::npos) << r.message;
}

TEST(Inputs, ArePassedByPositionAndCounted)
{
    standin::call_scope scope;
    const mxArray* a = standin::make_scalar(1);
    const mxArray* b = standin::make_array(array_class::int8, 2, 2);
    const mxArray* c = standin::make_double(1, 3, {1, 2, 3});
    // Thread-local values outlast a test, so the count left by an earlier case has to be cleared.
    slots_to_write = 0;
    standin::call(write_slots, 1, {a, b, c, a});
    // Pointers are compared, so the entry must receive the very arrays passed in, in order, with
    // the repeated one kept. The call after this shows that no inputs gives an empty list.
    EXPECT_EQ(inputs_seen, (std::vector<const mxArray*>{a, b, c, a}));
    standin::call(write_slots, 1, {});
    EXPECT_TRUE(inputs_seen.empty());
}

// ---- Threads ----

void thread_entry(int /*nlhs*/, mxArray* plhs[], int /*nrhs*/, const mxArray* prhs[])
{
    // The tag travels from the input through a block to the output, so memory mixed up between
    // threads would show as a wrong value. The output is set before an odd tag raises its error,
    // so it can be checked either way.
    const double tag = mxGetScalar(prhs[0]);
    double* work = static_cast<double*>(mxCalloc(16, sizeof(double)));
    work[15] = tag;
    plhs[0] = mxCreateDoubleScalar(work[15]);
    if (static_cast<long>(tag) % 2 == 1) mexErrMsgIdAndTxt("thread:odd", "tag %.0f", tag);
}

TEST(Threads, EightThreadsRunTheirOwnScopesAndErrorsAtOnce)
{
    constexpr int n_threads = 8;
    constexpr int calls_per_thread = 300;
    // Holds the threads until all eight have arrived, so that their calls overlap.
    std::barrier start(n_threads);
    // Each thread counts in its own element, so no lock is needed, and the totals are read after
    // the joins.
    std::vector<int> mismatches(n_threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < n_threads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            standin::call_scope thread_scope;
            for (int i = 0; i < calls_per_thread; ++i) {
                standin::call_scope scope;
                // The size differs by thread, from 8 bytes for thread 0 to 64 for thread 7, so a
                // block counted in another thread's scope would change the byte total.
                const std::size_t own_bytes = 8 * static_cast<std::size_t>(t + 1);
                mxMalloc(own_bytes);
                // 1000 * t is even, so the tag is odd exactly when i is: thread 3 at i = 7 has tag
                // 3007 and expects an error.
                const double tag = 1000.0 * t + i;
                const standin::call_result r = standin::call(thread_entry, 1, {standin::make_scalar(tag)});
                const bool odd = i % 2 == 1;
                // The two blocks are the one above and the entry's 16 doubles, so thread 2 expects
                // 24 + 128 = 152 bytes. The two arrays are the input and the output scalar.
                const bool ok = scope.blocks() == 2 && scope.bytes() == own_bytes + 16 * sizeof(double) &&
                                scope.arrays() == 2 && r.error == odd &&
                                (!odd || (r.identifier == "thread:odd" &&
                                          r.message == "tag " + std::to_string(static_cast<long>(tag)))) &&
                                r.outputs[0] != nullptr && mxGetScalar(r.outputs[0]) == tag;
                if (!ok) ++mismatches[t];
            }
            // Everything was made while an inner scope was open, so the thread's outer scope must
            // have stayed empty.
            if (thread_scope.blocks() != 0 || thread_scope.arrays() != 0) ++mismatches[t];
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < n_threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
