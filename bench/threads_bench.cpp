// Per-call thread scaling of decode_lists on the standard codes, at a fixed
// 50 iterations and with early termination near a frame error rate of
// 1e-2..1e-3; the set-up share of a call, the saving of the exact shortcuts,
// and the libm floor. Every output is checked against the one-thread output.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "standin.h"

using namespace bench;

namespace {

constexpr std::uint64_t frame_seed = 777;
constexpr std::uint64_t fer_seed = 4242;
constexpr double fixed_iterations = 50.0;
constexpr double ebn0_noisy = 0.0;

/// Eb/N0 (dB) at which each standard code, decoded with a limit of 50
/// iterations, shows a frame error rate between 1e-2 and 1e-3 on this
/// benchmark's channel (measured with --search; the FER seen is printed on
/// every run). Codes not listed are searched at start-up.
const std::map<std::string, double> et_points = {
    {"WIMAX_288_576", 2.25},              // 13 / 3000 frame errors
    {"MACKAY_504_1008", 2.25},            // 15 / 3000
    {"IEEE802.11n_1944_972_R12", 1.5},    // 14 / 3000
    {"10GBPS-ETHERNET_1723_2048", 3.75},  // 7 / 3000
    {"DVB-S2_64800x32400", 0.9},          // 3 / 1500
};

struct settings {
    bool quick = false;
    bool smoke = false;
    bool search = false;                      ///< search the early-termination point of every code
    bool points_only = false;                 ///< stop after the table of early-termination points
    std::map<std::string, double> overrides;  ///< --point NAME=dB
    int fer_frames = 0;                       ///< frames of each FER measurement; 0: by code size
};

int mismatches = 0;
std::size_t compared = 0;

/// Kernels of one side-by-side timing with their frame and repeat counts.
struct plan {
    std::vector<kernel> kernels;
    std::vector<std::size_t> frames;
    std::vector<int> reps;

    std::size_t add(kernel k, std::size_t n_frames, int n_reps)
    {
        kernels.push_back(std::move(k));
        frames.push_back(n_frames);
        reps.push_back(n_reps);
        return kernels.size() - 1;
    }
};

/// Every output of `r` against the reference `ref` (bits and iterations).
void check_identical(const std::string& what, const kernel_result& r, const kernel_result& ref)
{
    for (std::size_t f = 0; f < std::min(r.outputs.size(), ref.outputs.size()); ++f) {
        ++compared;
        if (!r.outputs[f].ok || !same_output(r.outputs[f], ref.outputs[f])) {
            std::printf("MISMATCH: %s, frame %zu: %g iterations vs %g with one thread\n", what.c_str(), f,
                        r.outputs[f].iterations, ref.outputs[f].iterations);
            ++mismatches;
        }
    }
}

double ns_per_edge_iteration(const code& c, const kernel_result& r)
{
    const double calls = static_cast<double>(r.best_seconds.size());
    return r.per_call() * calls / (static_cast<double>(c.n_edges) * r.iterations()) * 1e9;
}

/// Frames per timed set: about `budget` seconds of one-thread work at an
/// assumed 30 ns per edge per iteration, between 2 and 16.
std::size_t frames_for(const code& c, double iterations, double budget)
{
    const double call = static_cast<double>(c.n_edges) * iterations * 30e-9;
    return static_cast<std::size_t>(std::clamp(budget / call, 2.0, 16.0));
}

/// Seconds after which a kernel of a timing stops repeating: on a busy machine
/// a thread count that oversubscribes the cores can take a hundred times longer
/// per call, and would otherwise dominate the run.
constexpr double kernel_budget = 2.0;

/// Frame errors and frames decoded at `ebn0`: `count` frames, or fewer when
/// the errors pass `give_up` first. Frames are decoded one thread each, as
/// many at once as there are cores (throughput, not per-call latency).
std::pair<int, int> frame_errors(const code& c, double ebn0, int count, int give_up = -1)
{
    std::atomic<int> next{0}, errors{0}, done{0};
    const auto worker = [&] {
        for (;;) {
            const int f = next++;
            if (f >= count || (give_up >= 0 && errors.load() > give_up)) return;
            const auto llr = awgn_frame(c.n_bits, ebn0, c.rate, fer_seed, static_cast<std::uint64_t>(f));
            if (frame_error(run_sparse(c, llr, fixed_iterations, {1, true}))) ++errors;
            ++done;
        }
    };
    std::vector<std::thread> pool;
    for (int w = 0; w < online_cores(); ++w) pool.emplace_back(worker);
    for (auto& t : pool) t.join();
    return {errors.load(), done.load()};
}

/// Frames of a frame-error-rate measurement of `c`.
int fer_frames(const code& c, const settings& s)
{
    if (s.fer_frames) return s.fer_frames;
    const int full = c.n_bits > 10000 ? 1000 : 3000;
    return s.quick ? full / 5 : full;
}

/// The early-termination point of a code: a short search upward in 0.25 dB
/// steps for the first Eb/N0 with a frame error rate at or below 1e-2.
double search_point(const code& c, const settings& s)
{
    const int frames = fer_frames(c, s);
    std::printf("search %s:", c.name.c_str());
    for (double ebn0 = 0.0; ebn0 <= 8.0; ebn0 += 0.25) {
        // A step fails as soon as its errors pass 1% of the frames.
        const auto [errors, count] = frame_errors(c, ebn0, frames, frames / 100);
        std::printf(" %.2f dB %d/%d;", ebn0, errors, count);
        std::fflush(stdout);
        if (errors <= frames / 100) {
            std::printf("\n");
            return ebn0;
        }
    }
    std::printf("\n");
    return 8.0;
}

/// Threads 1, 2, 4, 8 and all cores, then 0: the automatic choice, by size.
std::vector<int> thread_counts(int cores)
{
    std::vector<int> counts;
    for (int t : {1, 2, 4, 8, cores})
        if (t <= cores && std::find(counts.begin(), counts.end(), t) == counts.end()) counts.push_back(t);
    counts.push_back(0);
    return counts;
}

std::string thread_label(int t) { return t ? format("%d", t) : "auto"; }

/// Index of the largest thread count.
std::size_t all_cores(const std::vector<int>& threads)
{
    return static_cast<std::size_t>(std::max_element(threads.begin(), threads.end()) - threads.begin());
}

std::string ms(double seconds) { return format("%.3f", seconds * 1e3); }

/// One code's measurements.
struct code_run {
    const code* c = nullptr;
    double et_ebn0 = 0.0;
    std::pair<int, int> fer{0, 0};
    // Per thread count: per-call seconds and ns/edge/iteration.
    std::vector<double> fixed_call, fixed_ns, et_call, et_ns, et_iters, one_iteration_call;
    std::vector<std::string> fixed_runs, et_runs;  // "frames x repeats"
    double fixed_iters = 0.0;
    bool setup_measured = false;
    double floor_ns = 0.0;
    // Shortcuts off at the early-termination point (1 thread, all cores): per-call seconds.
    bool shortcuts_measured = false;
    double off_one = 0.0, off_all = 0.0;
};

/// Fixed 50 iterations at 0 dB: every thread count, with the one-iteration
/// calls (set-up share) and the floor side by side.
void fixed_section(code_run& run, const std::vector<int>& threads, bool setup, int reps)
{
    const code& c = *run.c;
    const std::size_t n = frames_for(c, fixed_iterations, 0.15);
    const auto frames = awgn_frames(c, ebn0_noisy, static_cast<int>(n), frame_seed);
    const std::size_t max_slices = std::max<std::size_t>(4, (std::size_t{48} << 20) / (8 * c.n_edges));
    const std::vector<std::vector<double>> floor_frames(frames.begin(), frames.begin() + std::min<std::size_t>(2, n));
    const floor_arguments args =
        record_floor_arguments(c, floor_frames, static_cast<int>(fixed_iterations), max_slices);

    plan p;
    // The floor goes first in every repeat, after one-thread work rather than
    // right after a many-thread kernel whose idle threads may still be spinning;
    // each turn takes the best of three runs.
    std::vector<double> floor_runs;
    p.add(
        [&](std::size_t) {
            floor_runs.push_back(floor_seconds_per_pass(c, args, static_cast<int>(fixed_iterations), 3));
            return outcome{};
        },
        1, reps);
    std::vector<std::size_t> fixed, single;
    for (int t : threads)
        fixed.push_back(p.add(
            [&, t](std::size_t f) {
                return run_sparse(c, frames[f], fixed_iterations, {t, true});
            },
            n, reps));
    if (setup)
        for (int t : threads)
            single.push_back(p.add(
                [&, t](std::size_t f) {
                    return run_sparse(c, frames[f], 1.0, {t, true});
                },
                n, reps));
    const auto r = time_side_by_side(p.kernels, p.frames, p.reps, kernel_budget);

    run.fixed_iters = r[fixed[0]].iterations() / static_cast<double>(n);
    for (std::size_t k = 0; k < threads.size(); ++k) {
        const std::string label = thread_label(threads[k]);
        check_identical(format("%s 50 iterations, %s threads", c.name.c_str(), label.c_str()), r[fixed[k]],
                        r[fixed[0]]);
        run.fixed_call.push_back(r[fixed[k]].per_call());
        run.fixed_runs.push_back(format("%zu x %d", n, r[fixed[k]].repeats));
        run.fixed_ns.push_back(ns_per_edge_iteration(c, r[fixed[k]]));
        if (setup) {
            check_identical(format("%s 1 iteration, %s threads", c.name.c_str(), label.c_str()), r[single[k]],
                            r[single[0]]);
            run.one_iteration_call.push_back(r[single[k]].per_call());
        }
    }
    run.setup_measured = setup;
    run.floor_ns = minimum(floor_runs) / static_cast<double>(c.n_edges) * 1e9;
}

/// Early termination at the code's point: every thread count, and shortcuts
/// off (one thread and all cores) when asked.
void et_section(code_run& run, const std::vector<int>& threads, bool shortcuts, int reps)
{
    const code& c = *run.c;
    const std::size_t n = frames_for(c, 15.0, 0.15);
    const auto frames = awgn_frames(c, run.et_ebn0, static_cast<int>(n), frame_seed);
    plan p;
    std::vector<std::size_t> on;
    for (int t : threads)
        on.push_back(p.add(
            [&, t](std::size_t f) {
                return run_sparse(c, frames[f], fixed_iterations, {t, true});
            },
            n, reps));
    std::size_t off1 = 0, off_all = 0;
    const int all = threads[all_cores(threads)];
    if (shortcuts) {
        off1 = p.add([&](std::size_t f) { return run_sparse(c, frames[f], fixed_iterations, {1, false}); }, n, reps);
        off_all = p.add(
            [&](std::size_t f) {
                return run_sparse(c, frames[f], fixed_iterations, {all, false});
            },
            n, reps);
    }
    const auto r = time_side_by_side(p.kernels, p.frames, p.reps, kernel_budget);
    for (std::size_t k = 0; k < threads.size(); ++k) {
        check_identical(format("%s early termination, %s threads", c.name.c_str(), thread_label(threads[k]).c_str()),
                        r[on[k]], r[on[0]]);
        run.et_call.push_back(r[on[k]].per_call());
        run.et_runs.push_back(format("%zu x %d", n, r[on[k]].repeats));
        run.et_ns.push_back(ns_per_edge_iteration(c, r[on[k]]));
        run.et_iters.push_back(r[on[k]].iterations() / static_cast<double>(n));
    }
    if (shortcuts) {
        check_identical(format("%s shortcuts off, 1 thread", c.name.c_str()), r[off1], r[on[0]]);
        check_identical(format("%s shortcuts off, %d threads", c.name.c_str(), all), r[off_all], r[on[0]]);
        run.shortcuts_measured = true;
        run.off_one = r[off1].per_call();
        run.off_all = r[off_all].per_call();
    }
}

void print_scaling(const std::vector<code_run>& runs, const std::vector<int>& threads, bool et)
{
    table t({"code", "N", "edges", "threads", "frames x reps", "iters", "ms/call", "frames/s", "Mbit/s", "ns/edge/iter",
             "speed-up vs 1"});
    for (const auto& run : runs) {
        const auto& call = et ? run.et_call : run.fixed_call;
        const auto& ns = et ? run.et_ns : run.fixed_ns;
        for (std::size_t k = 0; k < threads.size(); ++k)
            t.row({k == 0 ? run.c->name : "", k == 0 ? format("%d", run.c->n_bits) : "",
                   k == 0 ? format("%zu", run.c->n_edges) : "", thread_label(threads[k]),
                   et ? run.et_runs[k] : run.fixed_runs[k], format("%.1f", et ? run.et_iters[k] : run.fixed_iters),
                   ms(call[k]), format("%.1f", 1.0 / call[k]), format("%.2f", run.c->n_bits / call[k] / 1e6),
                   format("%.2f", ns[k]), format("%.2fx", call[0] / call[k])});
    }
    t.print();
}

void usage()
{
    std::printf(
        "usage: threads_bench [--quick] [--smoke] [--search] [--point NAME=dB]... [--fer-frames N]\n"
        "                     [--points-only]\n"
        "  --quick          fewer frames and repeats\n"
        "  --smoke          a tiny generated code only (checks that the program runs)\n"
        "  --search         search every code's early-termination point instead of the measured table\n"
        "  --point NAME=dB  use this Eb/N0 as the early-termination point of code NAME (file stem)\n"
        "  --fer-frames N   frames of each frame-error-rate measurement (default 3000, 1000 above 10000 bits)\n"
        "  --points-only    print the early-termination points with their FER and stop\n"
        "Standard codes are read from $VELTRIN_CODES_DIR when set, else from %s.\n",
        codes_dir().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    standin::set_malloc_poison(false);  // fresh blocks as the hosts leave them (bench/README.md)
    settings s;
    for (int a = 1; a < argc; ++a) {
        if (!std::strcmp(argv[a], "--quick"))
            s.quick = true;
        else if (!std::strcmp(argv[a], "--smoke"))
            s.smoke = true;
        else if (!std::strcmp(argv[a], "--search"))
            s.search = true;
        else if (!std::strcmp(argv[a], "--fer-frames") && a + 1 < argc)
            s.fer_frames = std::max(1, std::atoi(argv[++a]));
        else if (!std::strcmp(argv[a], "--points-only"))
            s.points_only = true;
        else if (!std::strcmp(argv[a], "--point") && a + 1 < argc && std::strchr(argv[a + 1], '=')) {
            const std::string assignment = argv[++a];
            const auto eq = assignment.rfind('=');
            s.overrides[assignment.substr(0, eq)] = std::atof(assignment.c_str() + eq + 1);
        } else {
            usage();
            return std::strcmp(argv[a], "--help") ? 1 : 0;
        }
    }
    print_machine("threads_bench: per-call thread scaling of decode_lists");
    const int cores = online_cores();
    const std::vector<int> threads = s.smoke ? std::vector<int>{1, 2, 0} : thread_counts(cores);
    const int reps = s.smoke ? 1 : (s.quick ? 2 : 5);

    std::vector<code> codes;
    try {
        if (s.smoke) {
            codes.push_back(seeded_regular_code(96, 3, 6, 96));
        } else {
            const std::string dir = codes_dir();
            for (const auto& path : alist_files(dir)) codes.push_back(read_alist(path));
            if (codes.empty()) {
                std::printf("%s; nothing to measure\n", codes_not_found("standard codes (*.alist)").c_str());
                return 0;
            }
            std::printf("standard codes from %s: %zu\n", dir.c_str(), codes.size());
        }
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    std::sort(codes.begin(), codes.end(), [](const code& a, const code& b) { return a.n_bits < b.n_bits; });

    std::vector<code_run> runs;
    for (const auto& c : codes) {
        code_run run;
        run.c = &c;
        const auto known = et_points.find(c.name);
        if (s.smoke)
            run.et_ebn0 = 3.0;
        else if (s.overrides.count(c.name))
            run.et_ebn0 = s.overrides.at(c.name);
        else if (known != et_points.end() && !s.search)
            run.et_ebn0 = known->second;
        else
            run.et_ebn0 = search_point(c, s);
        run.fer = s.smoke ? frame_errors(c, run.et_ebn0, 20) : frame_errors(c, run.et_ebn0, fer_frames(c, s));
        runs.push_back(run);
    }
    std::printf("\nEarly-termination points (limit %g iterations):\n", fixed_iterations);
    {
        table t({"code", "N", "M", "edges", "rate", "Eb/N0 dB", "frame errors", "FER seen"});
        for (const auto& run : runs)
            t.row({run.c->name, format("%d", run.c->n_bits), format("%d", run.c->n_checks),
                   format("%zu", run.c->n_edges), format("%.4f%s", run.c->rate, run.c->rank_known ? "" : " (N-M)/N"),
                   format("%.2f", run.et_ebn0), format("%d / %d", run.fer.first, run.fer.second),
                   format("%.2e", static_cast<double>(run.fer.first) / run.fer.second)});
        t.print();
    }
    if (s.points_only) return 0;

    for (auto& run : runs) {
        const int n = run.c->n_bits;
        fixed_section(run, threads, s.smoke || n == 576 || n == 1008, reps);
        et_section(run, threads, s.smoke || n == 1008 || n == 1944, reps);
    }

    std::printf(
        "== Fixed %g iterations at Eb/N0 %.1f dB (per call: per-frame minimum over up to %d repeats,\n"
        "   fewer once a kernel has taken %g s, then the mean over the frames) ==\n\n",
        fixed_iterations, ebn0_noisy, reps, kernel_budget);
    print_scaling(runs, threads, false);
    std::printf("== Early termination (limit %g) at each code's point above ==\n\n", fixed_iterations);
    print_scaling(runs, threads, true);

    std::printf(
        "== Set-up share: T(1) = per call at max_iterations = 1 (0 dB frames); per-iteration cost\n"
        "   c = (T(50) - T(1)) / (iterations - 1) from the fixed run; set-up = T(1) - c ==\n\n");
    {
        table t({"code", "threads", "T(1) ms", "c ms/iter", "set-up ms", "set-up / iteration",
                 "set-up / early-terminated call"});
        for (const auto& run : runs) {
            if (!run.setup_measured) continue;
            for (std::size_t k = 0; k < threads.size(); ++k) {
                const double t1 = run.one_iteration_call[k];
                const double c_iter = (run.fixed_call[k] - t1) / (run.fixed_iters - 1.0);
                const double setup = t1 - c_iter;
                t.row({k == 0 ? run.c->name : "", thread_label(threads[k]), ms(t1), ms(c_iter), ms(setup),
                       format("%.2f", setup / c_iter), format("%.1f%%", 100.0 * setup / run.et_call[k])});
            }
        }
        t.print();
    }

    std::printf("== Exact shortcuts at the early-termination point: per call, off / on ==\n\n");
    {
        table t({"code", "threads", "on ms/call", "off ms/call", "off / on"});
        for (const auto& run : runs) {
            if (!run.shortcuts_measured) continue;
            const std::size_t last = all_cores(threads);
            t.row(
                {run.c->name, "1", ms(run.et_call[0]), ms(run.off_one), format("%.2f", run.off_one / run.et_call[0])});
            t.row({"", format("%d", threads[last]), ms(run.et_call[last]), ms(run.off_all),
                   format("%.2f", run.off_all / run.et_call[last])});
        }
        t.print();
    }

    std::printf("== Floor (one tanh, prefix-shared products, one log per edge; arguments recorded at 0 dB) ==\n\n");
    {
        table t({"code", "floor ns/edge/iter", "decoder 1 thread ns/edge/iter", "decoder / floor"});
        for (const auto& run : runs)
            t.row({run.c->name, format("%.2f", run.floor_ns), format("%.2f", run.fixed_ns[0]),
                   format("%.2f", run.fixed_ns[0] / run.floor_ns)});
        t.print();
    }

    if (mismatches) {
        std::printf(
            "outputs differ: %d of %zu differ from the one-thread, shortcuts-on output (see the MISMATCH lines)\n",
            mismatches, compared);
        return 2;
    }
    std::printf("all %zu outputs bit-identical to one thread with shortcuts on (bits and iterations)\n", compared);
    return 0;
}
