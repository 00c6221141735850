// The thread policy (affinity mask, OMP_NUM_THREADS) and the worker team:
// every item of a pass runs exactly once under stress, a paused member holds
// up only its own chunk, a stop test ends a pass early, and a body that
// throws leaves the team usable.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/threads/threads.h"

namespace {

using namespace std::chrono_literals;

/// Sets (or unsets, for null) an environment variable for one scope.
class scoped_env {
public:
    scoped_env(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~scoped_env()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

/// Narrows the calling thread's affinity mask to its first `n` allowed CPUs
/// for one scope; ok() is false when fewer are allowed.
class scoped_affinity {
public:
    explicit scoped_affinity(int n)
    {
        CPU_ZERO(&saved_);
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0 || CPU_COUNT(&saved_) < n) return;
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &narrow);
                ++taken;
            }
        ok_ = sched_setaffinity(0, sizeof narrow, &narrow) == 0;
    }
    ~scoped_affinity()
    {
        if (ok_) sched_setaffinity(0, sizeof saved_, &saved_);
    }
    bool ok() const { return ok_; }

private:
    cpu_set_t saved_;
    bool ok_ = false;
};

TEST(thread_policy, cap_from_omp_num_threads)
{
    struct row {
        const char* value;
        int cap;
    };
    const row rows[] = {
        {nullptr, 0}, {"4", 4},     {"4,2", 4}, {" 8 ", 8}, {"3,junk", 3}, {"0", 0},  {"junk", 0},
        {"", 0},      {"4junk", 0}, {"-3", 0},  {"+3", 0},  {"1.5", 0},    {",4", 0}, {"99999999999", INT_MAX},
    };
    for (const row& r : rows)
        EXPECT_EQ(thread_cap_from_env(r.value), r.cap) << "OMP_NUM_THREADS=" << (r.value ? r.value : "(unset)");
}

TEST(thread_policy, affinity_mask_of_two_cpus_bounds_the_count)
{
    scoped_affinity two(2);
    if (!two.ok()) GTEST_SKIP() << "this process may use fewer than 2 CPUs";
    struct row {
        const char* omp_num_threads;
        int expected;
    };
    const row rows[] = {{nullptr, 2}, {"4", 2}, {"4,2", 2}, {"1", 1}, {"0", 2}, {"junk", 2}};
    for (const row& r : rows) {
        scoped_env env("OMP_NUM_THREADS", r.omp_num_threads);
        EXPECT_EQ(available_threads(), r.expected)
            << "OMP_NUM_THREADS=" << (r.omp_num_threads ? r.omp_num_threads : "(unset)");
    }
}

TEST(thread_policy, one_cpu_and_the_whole_mask)
{
    scoped_env env("OMP_NUM_THREADS", nullptr);
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int quota = cgroup_cpu_cap();
    EXPECT_EQ(available_threads(), quota > 0 ? std::min(quota, CPU_COUNT(&all)) : CPU_COUNT(&all));
    scoped_affinity one(1);
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(available_threads(), 1);
}

/// A made-up /proc and cgroup tree in a temporary folder: the cgroup and
/// mountinfo files of "self", and limit files below the mount points.
class fake_system {
public:
    fake_system() : root_(std::filesystem::temp_directory_path() / ("threads_test_" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "proc/self");
    }
    ~fake_system() { std::filesystem::remove_all(root_); }
    /// Writes `text` to `relative` under the root, making its folders.
    void write(const std::string& relative, const std::string& text) const
    {
        const auto path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }
    std::string proc() const { return path("proc"); }

private:
    std::filesystem::path root_;
};

TEST(thread_policy, cgroup_cpu_quota)
{
    struct row {
        const char* what;
        const char* self_cgroup;
        const char* mount;  ///< "v2" or "v1" (cpu,cpuacct), mount root "/", or "v2 container": root /pod/c1
        std::vector<std::pair<const char*, const char*>> files;  ///< under the mount point
        int cap;
    };
    const row rows[] = {
        {"v2 without a limit", "0::/job\n", "v2", {{"job/cpu.max", "max 100000\n"}}, 0},
        {"v2 limit rounded up", "0::/job\n", "v2", {{"job/cpu.max", "250000 100000\n"}}, 3},
        {"v2 limit of an ancestor",
         "0::/a/b\n",
         "v2",
         {{"a/b/cpu.max", "max 100000\n"}, {"a/cpu.max", "200000 100000\n"}},
         2},
        {"v2 tightest along the path",
         "0::/a/b\n",
         "v2",
         {{"a/b/cpu.max", "100000 100000\n"}, {"a/cpu.max", "400000 100000\n"}},
         1},
        {"v2 container mount of its own cgroup", "0::/pod/c1\n", "v2 container", {{"cpu.max", "300000 100000\n"}}, 3},
        {"v1 quota",
         "4:cpu,cpuacct:/job\n0::/\n",
         "v1",
         {{"job/cpu.cfs_quota_us", "150000\n"}, {"job/cpu.cfs_period_us", "100000\n"}},
         2},
        {"v1 no quota",
         "4:cpu,cpuacct:/job\n",
         "v1",
         {{"job/cpu.cfs_quota_us", "-1\n"}, {"job/cpu.cfs_period_us", "100000\n"}},
         0},
        {"no limit files", "0::/job\n", "v2", {}, 0},
        {"garbage", "0::/job\n", "v2", {{"job/cpu.max", "lots\n"}}, 0},
    };
    for (const row& r : rows) {
        fake_system sys;
        const std::string mount_root = std::string(r.mount) == "v2 container" ? "/pod/c1" : "/";
        const bool v2 = std::string(r.mount) != "v1";
        sys.write("proc/self/cgroup", r.self_cgroup);
        sys.write("proc/self/mountinfo",
                  "22 1 0:20 / /proc rw - proc proc rw\n"
                  "30 22 0:27 " +
                      mount_root + " " + sys.path("cg") + " rw,nosuid - " +
                      (v2 ? "cgroup2 cgroup2 rw" : "cgroup cgroup rw,cpu,cpuacct") + "\n");
        for (const auto& [file, text] : r.files) sys.write("cg/" + std::string(file), text);
        EXPECT_EQ(cgroup_cpu_cap(sys.proc().c_str()), r.cap) << r.what;
    }
    fake_system empty;
    EXPECT_EQ(cgroup_cpu_cap(empty.proc().c_str()), 0) << "no cgroup files at all";
}

/// Runs one pass over n_items and checks that each item ran exactly once, in
/// calls of whole chunks, on members of the team; returns items per member.
std::vector<int> checked_pass(worker_team& team, std::size_t n_items, std::size_t chunk)
{
    std::vector<int> runs(n_items, 0);  // plain ints: a doubly run item is also a data race
    std::vector<std::atomic<int>> per_member(static_cast<std::size_t>(team.size()));
    std::atomic<int> bad_calls{0};
    const std::size_t step = std::max<std::size_t>(chunk, 1);
    team.run_pass(n_items, chunk, [&](std::size_t first, std::size_t last, int member) {
        if (first >= last || last > n_items || first % step != 0 || (last - first != step && last != n_items) ||
            member < 0 || member >= team.size())
            ++bad_calls;
        else
            per_member[static_cast<std::size_t>(member)] += static_cast<int>(last - first);
        for (std::size_t i = first; i < last && i < n_items; ++i) ++runs[i];
    });
    EXPECT_EQ(bad_calls.load(), 0) << n_items << " items in chunks of " << chunk;
    std::size_t wrong = 0;
    for (int r : runs) wrong += r != 1;
    EXPECT_EQ(wrong, 0u) << "items not run exactly once; " << n_items << " items in chunks of " << chunk << " on "
                         << team.size() << " members";
    std::vector<int> out;
    for (auto& m : per_member) out.push_back(m.load());
    return out;
}

TEST(worker_team, every_item_once_for_every_shape)
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    struct row {
        std::size_t n_items, chunk;
    };
    const row rows[] = {{0, 4}, {1, 1}, {1, 100}, {7, 0}, {10, 3}, {1000, 1}, {1000, 999}, {4097, 16}, {100000, 7}};
    for (int threads : {1, 2, 3, 8, 2 * cores + 1}) {
        worker_team team(threads);
        ASSERT_EQ(team.size(), threads);
        for (const row& r : rows) checked_pass(team, r.n_items, r.chunk);
    }
}

// More chunks than the pass counter can index: the chunk grows so that the
// pass still covers every item once, in fewer than max_chunks calls.
TEST(worker_team, a_pass_of_more_chunks_than_the_counter_holds)
{
    const std::size_t n_items = std::size_t{worker_team::max_chunks} + 2;
    std::vector<std::uint8_t> runs(n_items, 0);
    std::atomic<std::size_t> calls{0};
    worker_team team(2);
    team.run_pass(n_items, 1, [&](std::size_t first, std::size_t last, int) {
        ++calls;
        for (std::size_t i = first; i < last; ++i) ++runs[i];
    });
    std::size_t wrong = 0;
    for (std::uint8_t r : runs) wrong += r != 1;
    EXPECT_EQ(wrong, 0u);
    EXPECT_LE(calls.load(), std::size_t{worker_team::max_chunks});
}

TEST(worker_team, one_member_runs_inline_in_order)
{
    worker_team team(1);
    EXPECT_EQ(team.size(), 1);
    const auto caller = std::this_thread::get_id();
    std::vector<std::size_t> firsts;
    bool elsewhere = false;
    team.run_pass(10, 3, [&](std::size_t first, std::size_t, int member) {
        elsewhere |= std::this_thread::get_id() != caller || member != 0;
        firsts.push_back(first);
    });
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(firsts, (std::vector<std::size_t>{0, 3, 6, 9}));
    EXPECT_EQ(worker_team(0).size(), 1);
    EXPECT_EQ(worker_team(-5).size(), 1);
}

// Many back-to-back passes of random shapes on more threads than cores, with a
// member now and then paused inside a chunk: every pass runs each of its items
// once, and only with its own body (a member waking late that took a chunk of
// a newer pass with an older pass's body would show here).
TEST(worker_team, stress_many_uneven_passes_with_paused_members)
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::mt19937_64 rng(20261222);
    struct row {
        int threads;
        int cpus;  ///< affinity mask of the team's threads; 0: as it is
    };
    const row rows[] = {{2, 0}, {5, 0}, {cores + 3, 0}, {8, 1}};
    for (const row& r : rows) {
        const int threads = r.threads;
        // Threads inherit the mask of the thread that starts them: with one
        // CPU every member but one is paused at any moment.
        std::optional<scoped_affinity> mask;
        if (r.cpus > 0) mask.emplace(r.cpus);
        worker_team team(threads);
        std::atomic<int> current{-1};
        std::atomic<int> foreign{0};
        std::vector<int> runs;
        for (int pass = 0; pass < 1500; ++pass) {
            const std::size_t n_items = std::uniform_int_distribution<std::size_t>(0, 3000)(rng);
            const std::size_t chunk = std::uniform_int_distribution<std::size_t>(1, 64)(rng);
            const int sleeper = pass % 50 == 0 ? static_cast<int>(rng() % static_cast<unsigned>(threads)) : -1;
            runs.assign(n_items, 0);
            current = pass;
            team.run_pass(n_items, chunk, [&, pass](std::size_t first, std::size_t last, int member) {
                if (current.load() != pass) ++foreign;
                if (member == sleeper && first == 0) std::this_thread::sleep_for(2ms);
                for (std::size_t i = first; i < last; ++i) ++runs[i];
            });
            current = -1;
            std::size_t wrong = 0;
            for (int r : runs) wrong += r != 1;
            ASSERT_EQ(wrong, 0u) << "pass " << pass << ": " << n_items << " items, chunks of " << chunk << ", "
                                 << threads << " threads";
        }
        EXPECT_EQ(foreign.load(), 0) << threads << " threads";
        if (r.cpus > 0) {
            EXPECT_TRUE(mask->ok());
        }
    }
}

// A member that stalls inside a chunk holds up that chunk only: here its
// chunk waits until every other chunk of the pass is done, which can happen
// only if the others take over its share. A static split would leave the
// stalled member's other chunks undone and the wait would time out.
TEST(worker_team, a_stalled_member_holds_only_its_chunk)
{
    constexpr std::size_t n_items = 4000, chunk = 10;
    worker_team team(4);
    int stalled_passes = 0;
    for (int pass = 0; pass < 200 && stalled_passes < 5; ++pass) {
        std::atomic<std::size_t> items_done{0};
        std::atomic<bool> stalled{false}, timed_out{false};
        team.run_pass(n_items, chunk, [&](std::size_t first, std::size_t last, int member) {
            if (member == 1 && !stalled.exchange(true)) {
                const auto deadline = std::chrono::steady_clock::now() + 10s;
                while (items_done.load() != n_items - (last - first))
                    if (std::chrono::steady_clock::now() > deadline) {
                        timed_out = true;
                        break;
                    } else {
                        std::this_thread::sleep_for(100us);
                    }
            } else {
                std::this_thread::sleep_for(2us);
            }
            items_done += last - first;
        });
        EXPECT_FALSE(timed_out.load()) << "pass " << pass;
        EXPECT_EQ(items_done.load(), n_items);
        stalled_passes += stalled.load();
    }
    EXPECT_GT(stalled_passes, 0) << "member 1 never took a chunk in 200 passes";
}

// The stop test runs on the caller's thread only; once it says stop, the
// pass skips what nobody has claimed, never runs an item twice, returns
// false, and the team is ready for a full pass again.
TEST(worker_team, stop_test_ends_a_long_pass_early)
{
    const auto caller = std::this_thread::get_id();
    for (int threads : {1, 4}) {
        worker_team team(threads);
        constexpr std::size_t n_items = 4000;  // 1 ms per item: seconds in all
        std::vector<int> runs(n_items, 0);
        std::atomic<bool> stop_now{false};
        std::atomic<int> stop_calls{0}, stop_elsewhere{0};
        std::thread timer([&] {
            std::this_thread::sleep_for(50ms);
            stop_now = true;
        });
        const bool complete = team.run_pass(
            n_items, 4,
            [&](std::size_t first, std::size_t last, int) {
                for (std::size_t i = first; i < last; ++i) {
                    ++runs[i];
                    std::this_thread::sleep_for(1ms);
                }
            },
            [&] {
                ++stop_calls;
                if (std::this_thread::get_id() != caller) ++stop_elsewhere;
                return stop_now.load();
            });
        timer.join();
        EXPECT_FALSE(complete) << threads << " threads";
        EXPECT_GT(stop_calls.load(), 0);
        EXPECT_EQ(stop_elsewhere.load(), 0);
        std::size_t ran = 0, twice = 0;
        for (int r : runs) {
            ran += r;
            twice += r > 1;
        }
        EXPECT_EQ(twice, 0u);
        EXPECT_GT(ran, 0u);
        EXPECT_LT(ran, n_items) << "the stop test did not skip anything";
        checked_pass(team, 5000, 3);
    }
}

// While member 0 waits for a chunk another member holds, it still polls the
// stop test; a pass that is not stopped reports that it ran in full.
TEST(worker_team, stop_test_is_polled_while_waiting)
{
    worker_team team(2);
    std::atomic<bool> member1_started{false}, release{false};
    std::atomic<int> calls_while_held{0};
    const bool complete = team.run_pass(
        2, 1,
        [&](std::size_t first, std::size_t, int member) {
            if (member == 0 && first == 0) {
                // Leave chunk 1 to member 1 and go on only once it holds it.
                const auto deadline = std::chrono::steady_clock::now() + 10s;
                while (!member1_started.load() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(100us);
            }
            if (member == 1) {
                member1_started = true;
                const auto deadline = std::chrono::steady_clock::now() + 10s;
                while (!release.load() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(100us);
            }
        },
        [&] {
            if (member1_started.load() && !release.load() && ++calls_while_held >= 3) release = true;
            return false;
        });
    EXPECT_TRUE(complete);
    EXPECT_GE(calls_while_held.load(), 3) << "member 0 did not poll while it waited";
}

TEST(worker_team, a_throwing_body_on_the_caller_leaves_the_team_usable)
{
    worker_team team(4);
    const auto caller = std::this_thread::get_id();
    std::vector<int> runs(2000, 0);
    EXPECT_THROW(team.run_pass(runs.size(), 5,
                               [&](std::size_t first, std::size_t last, int) {
                                   if (std::this_thread::get_id() == caller) throw std::runtime_error("body failed");
                                   std::this_thread::sleep_for(20us);
                                   for (std::size_t i = first; i < last; ++i) ++runs[i];
                               }),
                 std::runtime_error);
    std::size_t twice = 0;
    for (int r : runs) twice += r > 1;
    EXPECT_EQ(twice, 0u);
    checked_pass(team, 3000, 5);
}

}  // namespace
