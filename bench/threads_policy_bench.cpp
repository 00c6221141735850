// Figures behind the thread policy: the cost of making a worker team, the
// latency and throughput of its passes for 1 ... all threads, and a synthetic
// flooding-like loop (three passes per iteration) on the machine as it is and
// with one busy process per core, each against one thread and against an
// OpenMP parallel for with schedule(dynamic).
//
//   threads_policy_bench [--quick] [--smoke]
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/threads/threads.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

/// The load line of /proc/loadavg, printed beside every table.
std::string load_average()
{
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

/// A fixed amount of arithmetic per item: a dependent chain, so the time per
/// item does not depend on the thread that runs it or on memory.
inline double item_work(std::size_t i, int reps)
{
    double x = static_cast<double>(i & 1023) * 1e-3;
    for (int k = 0; k < reps; ++k) x = x * 0.999999 + 0.5;
    return x;
}

/// A pass runner: items, chunk, per-item work; writes out[i] for every item.
struct runner {
    std::string name;
    std::function<void(std::size_t n_items, std::size_t chunk, int reps, double* out)> pass;
};

runner team_runner(worker_team& team, const std::string& name)
{
    return {name, [&team](std::size_t n_items, std::size_t chunk, int reps, double* out) {
                team.run_pass(n_items, chunk, [&](std::size_t first, std::size_t last, int) {
                    for (std::size_t i = first; i < last; ++i) out[i] = item_work(i, reps);
                });
            }};
}

/// The OpenMP comparison; in a build without OpenMP its rows are the serial
/// loop, named so.
runner omp_runner(int threads)
{
#ifdef VELTRIN_OPENMP
    const char* name = "openmp dynamic";
#else
    const char* name = "no openmp: serial";
#endif
    return {name, [threads](std::size_t n_items, std::size_t chunk, int reps, double* out) {
                const auto n = static_cast<std::int64_t>(n_items);
                const auto c = static_cast<int>(chunk);
#ifdef VELTRIN_OPENMP
#pragma omp parallel for num_threads(threads) schedule(dynamic, c)
#else
                (void)threads;
                (void)c;
#endif
                for (std::int64_t i = 0; i < n; ++i) out[i] = item_work(static_cast<std::size_t>(i), reps);
            }};
}

runner serial_runner()
{
    return {"one thread", [](std::size_t n_items, std::size_t, int reps, double* out) {
                for (std::size_t i = 0; i < n_items; ++i) out[i] = item_work(i, reps);
            }};
}

/// Chunk of the engine's passes: about 16 chunks per thread, at least 16.
std::size_t pass_chunk(std::size_t n_items, int threads)
{
    return std::max<std::size_t>(16, n_items / (16 * static_cast<std::size_t>(std::max(threads, 1))));
}

/// One busy-loop child process per core for the life of the object; each is
/// stopped by its PID (and dies with this process if that ends first).
class busy_machine {
public:
    explicit busy_machine(int n)
    {
        for (int k = 0; k < n; ++k) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) children_.push_back(pid);
        }
    }
    ~busy_machine()
    {
        for (pid_t pid : children_) kill(pid, SIGKILL);
        for (pid_t pid : children_) waitpid(pid, nullptr, 0);
    }
    int size() const { return static_cast<int>(children_.size()); }

private:
    std::vector<pid_t> children_;
};

struct settings {
    bool quick = false;
    bool smoke = false;
};

void creation_table(int max_threads, const settings& s)
{
    std::printf(
        "\nTeam of a call: constructor, then a pass of one chunk per member that ends once every member "
        "holds one, then join; median us, load %s\n",
        load_average().c_str());
    std::printf("%8s %12s %14s %12s\n", "threads", "create", "all working", "join");
    const int reps = s.smoke ? 5 : 200;
    for (int t = 1; t <= max_threads; ++t) {
        std::vector<double> create, ready, join;
        for (int r = 0; r < reps; ++r) {
            auto start = clock_type::now();
            auto team = std::make_unique<worker_team>(t);
            create.push_back(seconds_since(start) * 1e6);
            start = clock_type::now();
            // A member holding a chunk cannot take another, so the pass ends
            // only when each member has one (or after a second).
            std::atomic<int> arrived{0};
            const int n = team->size();
            team->run_pass(static_cast<std::size_t>(n), 1, [&](std::size_t, std::size_t, int) {
                ++arrived;
                const auto deadline = clock_type::now() + std::chrono::seconds(1);
                while (arrived.load() < n && clock_type::now() < deadline) std::this_thread::yield();
            });
            ready.push_back(seconds_since(start) * 1e6);
            start = clock_type::now();
            team.reset();
            join.push_back(seconds_since(start) * 1e6);
        }
        std::printf("%8d %12.1f %14.1f %12.1f\n", t, median(create), median(ready), median(join));
    }
}

/// Microseconds per pass of `n_items` items of `reps` work each, median of
/// several timed runs of `passes` back-to-back passes.
double us_per_pass(const runner& r, std::size_t n_items, std::size_t chunk, int reps, int passes, int runs)
{
    std::vector<double> out(n_items);
    r.pass(n_items, chunk, reps, out.data());
    std::vector<double> times;
    for (int k = 0; k < runs; ++k) {
        const auto start = clock_type::now();
        for (int p = 0; p < passes; ++p) r.pass(n_items, chunk, reps, out.data());
        times.push_back(seconds_since(start) * 1e6 / passes);
    }
    return median(times);
}

void latency_and_throughput_tables(int max_threads, const settings& s)
{
    const int passes = s.smoke ? 20 : s.quick ? 2000 : 20000;
    const int runs = s.smoke ? 1 : 5;
    std::printf("\nPass latency: 16 items per thread, chunk 1, no work (us per pass), load %s\n",
                load_average().c_str());
    std::printf("%8s %14s %14s %14s\n", "threads", "team", "team no spin", "openmp dyn");
    for (int t = 1; t <= max_threads; ++t) {
        const std::size_t n = 16 * static_cast<std::size_t>(t);
        worker_team team(t);
        worker_team blocking(t, std::chrono::nanoseconds(0));
        std::printf("%8d %14.2f %14.2f %14.2f\n", t, us_per_pass(team_runner(team, "team"), n, 1, 0, passes, runs),
                    us_per_pass(team_runner(blocking, "team"), n, 1, 0, passes, runs),
                    us_per_pass(omp_runner(t), n, 1, 0, passes, runs));
    }

    const std::size_t n_items = s.smoke ? 2000 : 100000;
    const int reps = 200;
    const int tp_passes = s.smoke ? 2 : s.quick ? 10 : 40;
    std::printf("\nPass throughput: %zu items of %d dependent multiply-adds, chunk n/(16 t) (M items/s), load %s\n",
                n_items, reps, load_average().c_str());
    std::printf("%8s %14s %10s %14s %10s\n", "threads", "team", "x 1 thr", "openmp dyn", "x 1 thr");
    double one = 0.0;
    for (int t = 1; t <= max_threads; ++t) {
        worker_team team(t);
        const std::size_t chunk = pass_chunk(n_items, t);
        const double team_rate =
            n_items / us_per_pass(team_runner(team, "team"), n_items, chunk, reps, tp_passes, runs);
        const double omp_rate = n_items / us_per_pass(omp_runner(t), n_items, chunk, reps, tp_passes, runs);
        if (t == 1) one = n_items / us_per_pass(serial_runner(), n_items, chunk, reps, tp_passes, runs);
        std::printf("%8d %14.1f %10.2f %14.1f %10.2f\n", t, team_rate, team_rate / one, omp_rate, omp_rate / one);
    }
}

/// The shape of one synthetic iteration: a heavy pass over the checks, a
/// lighter one over the bits, a light one over the checks (parity).
struct flooding_shape {
    std::size_t n_checks = 32400, n_bits = 64800;
    int check_reps = 0, bit_reps = 0, parity_reps = 0;
};

/// Milliseconds per iteration of one run of `iterations` iterations of `r`
/// (a run that exceeds `budget` seconds stops early and counts what it did).
double ms_per_iteration(const runner& r, int threads, const flooding_shape& f, int iterations, double budget)
{
    std::vector<double> out(std::max(f.n_checks, f.n_bits));
    const auto start = clock_type::now();
    int done = 0;
    while (done < iterations && (done == 0 || seconds_since(start) < budget)) {
        r.pass(f.n_checks, pass_chunk(f.n_checks, threads), f.check_reps, out.data());
        r.pass(f.n_bits, pass_chunk(f.n_bits, threads), f.bit_reps, out.data());
        r.pass(f.n_checks, pass_chunk(f.n_checks, threads), f.parity_reps, out.data());
        ++done;
    }
    return seconds_since(start) * 1e3 / done;
}

/// Scales the per-item work so that one iteration on one thread takes about
/// `target_ms`.
flooding_shape calibrate(double target_ms)
{
    flooding_shape f;
    f.check_reps = 12;
    f.bit_reps = 4;
    f.parity_reps = 1;
    std::vector<double> base;
    for (int k = 0; k < 3; ++k) base.push_back(ms_per_iteration(serial_runner(), 1, f, 20, 10.0));
    const double scale = std::max(target_ms / median(base), 0.05);
    f.check_reps = std::max(1, static_cast<int>(f.check_reps * scale));
    f.bit_reps = std::max(1, static_cast<int>(f.bit_reps * scale));
    f.parity_reps = std::max(1, static_cast<int>(f.parity_reps * scale));
    return f;
}

void flooding_table(int max_threads, const settings& s, bool busy)
{
    const double targets[] = {1.0, 10.0};
    for (double target : targets) {
        const flooding_shape f = calibrate(target);
        const int iterations = s.smoke ? 3 : static_cast<int>((s.quick ? 100.0 : 400.0) / target);
        const int runs = s.smoke ? 1 : 5;
        const double budget = s.smoke || s.quick ? 0.5 : 2.0;
        std::vector<int> counts;
        for (int t : {2, 4, 8, max_threads})
            if (t <= max_threads && (counts.empty() || counts.back() != t)) counts.push_back(t);
        std::unique_ptr<busy_machine> load;
        if (busy) load = std::make_unique<busy_machine>(max_threads);
        std::printf(
            "\nFlooding-like loop, 3 passes per iteration (%zu/%zu/%zu items), about %.0f ms per iteration "
            "on one quiet thread; %s; load %s\n",
            f.n_checks, f.n_bits, f.n_checks, target,
            busy ? (std::to_string(load->size()) + " busy processes").c_str() : "no added load",
            load_average().c_str());
        // Every runner of a row is timed once per round, round after round, so
        // a change in the machine's load falls on all of them alike.
        const double spins_us[] = {0.0, 5.0, 20.0, 50.0};
        std::printf("%8s %-22s %14s %12s\n", "threads", "runner", "ms/iteration", "x 1 thread");
        for (int t : counts) {
            std::vector<std::unique_ptr<worker_team>> teams;
            std::vector<runner> runners{serial_runner()};
            for (double us : spins_us) {
                teams.push_back(
                    std::make_unique<worker_team>(t, std::chrono::nanoseconds(static_cast<std::int64_t>(us * 1e3))));
                char name[40];
                std::snprintf(name, sizeof name, "team, %g us spin", us);
                runners.push_back(team_runner(*teams.back(), name));
            }
            runners.push_back(omp_runner(t));
            std::vector<std::vector<double>> times(runners.size());
            for (int round = 0; round < runs; ++round)
                for (std::size_t k = 0; k < runners.size(); ++k)
                    times[k].push_back(ms_per_iteration(runners[k], k == 0 ? 1 : t, f, iterations, budget));
            const double one = median(times[0]);
            for (std::size_t k = 0; k < runners.size(); ++k) {
                const double ms = median(times[k]);
                std::printf("%8d %-22s %14.3f %12.2f\n", k == 0 ? 1 : t, runners[k].name.c_str(), ms, one / ms);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures appear as they are measured
    settings s;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--quick") == 0)
            s.quick = true;
        else if (std::strcmp(argv[k], "--smoke") == 0)
            s.smoke = true;
        else {
            std::fprintf(stderr, "usage: threads_policy_bench [--quick] [--smoke]\n");
            return 2;
        }
    }
    const int max_threads = s.smoke ? std::min(available_threads(), 3) : available_threads();
    std::printf(
        "threads_policy_bench: %d threads available (affinity mask, cgroup quota, OMP_NUM_THREADS), %u cores online, "
        "OMP_WAIT_POLICY=%s, load %s\n",
        max_threads, std::thread::hardware_concurrency(),
        std::getenv("OMP_WAIT_POLICY") ? std::getenv("OMP_WAIT_POLICY") : "(unset)", load_average().c_str());
    creation_table(max_threads, s);
    latency_and_throughput_tables(max_threads, s);
    flooding_table(max_threads, s, false);
    flooding_table(max_threads, s, true);
    return 0;
}
