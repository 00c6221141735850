// Per-call figures of the two fast decoders against the literal reference
// decoders, the libm floor of the iteration arithmetic, and the working memory
// of one list decode of a long code.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bench_support.h"

using namespace bench;

namespace {

/// Seeds: codes and channel frames are the same in every run.
constexpr std::uint64_t code_seed = 1008;
constexpr std::uint64_t frame_seed = 20240601;

/// Noise levels: words do not converge at 0 dB (every call runs the full
/// limit) and mostly converge in a few iterations at 3 dB.
constexpr double ebn0_noisy = 0.0;
constexpr double ebn0_clean = 3.0;
constexpr double fixed_iterations = 50.0;

/// Largest dense H the benchmark builds (cells); 4000 x 8000 fits.
constexpr std::size_t dense_cells = std::size_t{40} << 20;

struct settings {
    bool quick = false;
    bool smoke = false;
    bool dense_literal_long = true;  ///< run the dense literal decoder on the N = 8000 code
};

/// How long one size point is measured.
struct size_point {
    const char* label;
    int frames;          ///< frames of the fast decoders
    int fast_reps;       ///< repeats of every fast frame
    int literal_frames;  ///< frames of the literal list decoder (the first ones)
    int literal_reps;
    int dense_literal_frames;  ///< 0: the dense literal decoder is skipped
    int dense_literal_reps;
};

int mismatches = 0;

void report_mismatch(const std::string& what)
{
    std::printf("MISMATCH: %s\n", what.c_str());
    ++mismatches;
}

std::string ms(double seconds) { return format("%.3f", seconds * 1e3); }

/// One row of a per-call table.
std::vector<std::string> figure_row(const std::string& name, const code& c, const kernel_result& r,
                                    const std::string& speed_up, const std::string& goal = "")
{
    const double per_call = r.per_call();
    const double iters = r.iterations();
    const double calls = static_cast<double>(r.best_seconds.size());
    const double ns_edge = per_call * calls / (static_cast<double>(c.n_edges) * iters) * 1e9;
    return {name,
            format("%zu x %d", r.best_seconds.size(), r.repeats),
            ms(per_call),
            format("%.1f", 1.0 / per_call),
            format("%.2f", c.n_bits / per_call / 1e6),
            format("%.1f", iters / calls),
            format("%.2f", ns_edge),
            speed_up,
            goal};
}

/// Compares the outcomes of `fast` with `reference` on the frames both ran.
void compare(const std::string& what, const kernel_result& fast, const kernel_result& reference)
{
    const std::size_t n = std::min(fast.outputs.size(), reference.outputs.size());
    for (std::size_t f = 0; f < n; ++f)
        if (!same_output(fast.outputs[f], reference.outputs[f]))
            report_mismatch(format("%s frame %zu: %g iterations vs %g", what.c_str(), f, fast.outputs[f].iterations,
                                   reference.outputs[f].iterations));
    for (std::size_t f = 0; f < fast.outputs.size(); ++f)
        if (!fast.outputs[f].ok) report_mismatch(what + ": the decoder reported a fault");
}

/// Speed-up of `fast` over `literal` on the literal's frames.
std::string speed_up(const kernel_result& literal, const kernel_result& fast)
{
    const std::size_t n = literal.best_seconds.size();
    return format("%.1fx", literal.per_call(n) / fast.per_call(n));
}

/// A speed-up goal as printed beside the figure ("" when there is none).
std::string goal(double speed_up_goal) { return speed_up_goal > 0.0 ? format(">= %gx", speed_up_goal) : ""; }

/// Per-call figures of one code at one noise level: both literal decoders and both
/// fast ones on the same frames, side by side.
void per_call_point(const code& c, double ebn0, const size_point& sp, double sparse_goal, double dense_goal)
{
    const auto frames = awgn_frames(c, ebn0, sp.frames, frame_seed);
    const bool dense = !c.H.empty();
    std::vector<std::vector<double>> q_init;
    if (dense)
        for (const auto& llr : frames) q_init.push_back(make_q_init(c, llr));

    const engine_options one{1, true};
    const engine_options automatic{0, true};
    std::vector<kernel> kernels = {
        [&](std::size_t f) { return run_literal_sparse(c, frames[f], fixed_iterations); },
        [&](std::size_t f) { return run_sparse(c, frames[f], fixed_iterations, one); },
        [&](std::size_t f) { return run_sparse(c, frames[f], fixed_iterations, automatic); },
    };
    std::vector<std::size_t> counts = {static_cast<std::size_t>(sp.literal_frames), static_cast<std::size_t>(sp.frames),
                                       static_cast<std::size_t>(sp.frames)};
    std::vector<int> reps = {sp.literal_reps, sp.fast_reps, sp.fast_reps};
    if (dense) {
        kernels.push_back([&](std::size_t f) { return run_literal_dense(c, q_init[f], frames[f], fixed_iterations); });
        kernels.push_back([&](std::size_t f) { return run_dense(c, q_init[f], frames[f], fixed_iterations, one); });
        counts.push_back(static_cast<std::size_t>(sp.dense_literal_frames));
        counts.push_back(static_cast<std::size_t>(sp.frames));
        reps.push_back(sp.dense_literal_frames ? sp.dense_literal_reps : 0);
        reps.push_back(sp.fast_reps);
    }
    const auto r = time_side_by_side(kernels, counts, reps);

    std::printf("%s, Eb/N0 %.1f dB (rate %.4f), limit %g iterations, %s:\n", c.name.c_str(), ebn0, c.rate,
                fixed_iterations, sp.label);
    table t({"decoder", "frames x reps", "ms/call", "frames/s", "Mbit/s", "iters", "ns/edge/iter", "speed-up", "goal"});
    t.row(figure_row("literal_decode_lists", c, r[0], "1"));
    t.row(figure_row("decode_lists 1 thread", c, r[1], speed_up(r[0], r[1]), goal(sparse_goal)));
    t.row(figure_row("decode_lists auto threads", c, r[2], speed_up(r[0], r[2]), goal(sparse_goal)));
    compare(c.name + " decode_lists 1 thread vs literal", r[1], r[0]);
    compare(c.name + " decode_lists auto vs 1 thread", r[2], r[1]);
    if (dense) {
        if (sp.dense_literal_frames) {
            t.row(figure_row("literal_decode_matrix", c, r[3], "1"));
            t.row(figure_row("decode_matrix 1 thread", c, r[4], speed_up(r[3], r[4]), goal(dense_goal)));
            compare(c.name + " decode_matrix vs literal", r[4], r[3]);
        } else {
            t.row(figure_row("decode_matrix 1 thread", c, r[4], "literal skipped"));
        }
    }
    t.print();
    if (dense && !sp.dense_literal_frames)
        std::printf("(literal_decode_matrix skipped at this size: %s)\n\n",
                    "it needs four dense M x N matrices (1 GB here) and 5..50 s per call; the full run includes it");
}

/// The floor beside the decoder on one code: 0 dB, 50 iterations, one thread,
/// shortcuts on and off.
void floor_row(table& t, const code& c, int frames_count, int reps)
{
    const auto frames = awgn_frames(c, ebn0_noisy, frames_count, frame_seed);
    // Slices of recorded arguments: all iterations when they fit in ~48 MB.
    const std::size_t max_slices = std::max<std::size_t>(4, (std::size_t{48} << 20) / (8 * c.n_edges));
    const floor_arguments args = record_floor_arguments(c, frames, static_cast<int>(fixed_iterations), max_slices);

    std::vector<double> floor_runs;
    const engine_options on{1, true};
    const engine_options off{1, false};
    const std::vector<kernel> kernels = {
        [&](std::size_t f) { return run_sparse(c, frames[f], fixed_iterations, on); },
        [&](std::size_t f) { return run_sparse(c, frames[f], fixed_iterations, off); },
        [&](std::size_t) {
            // The floor takes one turn per repeat (its one frame), the best of
            // three runs, between the decoder runs.
            floor_runs.push_back(floor_seconds_per_pass(c, args, static_cast<int>(fixed_iterations), 3));
            return outcome{};
        },
    };
    const auto n = static_cast<std::size_t>(frames_count);
    const auto r = time_side_by_side(kernels, {n, n, 1}, {reps, reps, reps});
    compare(c.name + " shortcuts off vs on", r[1], r[0]);

    const double edges = static_cast<double>(c.n_edges);
    const double on_ns = r[0].per_call() * n / (edges * r[0].iterations()) * 1e9;
    const double off_ns = r[1].per_call() * n / (edges * r[1].iterations()) * 1e9;
    const double floor_ns = minimum(floor_runs) / edges * 1e9;
    t.row({c.name, format("%d", c.n_bits), format("%zu", c.n_edges), format("%.1f", r[0].iterations() / n),
           format("%.2f", on_ns), format("%.2f", off_ns), format("%.2f", floor_ns), format("%.2f", on_ns / floor_ns),
           format("%.2f", off_ns / floor_ns)});
}

/// Working memory of one list decode of the longest standard code, measured
/// in a child process: its peak resident size starts from what is resident at
/// the fork (freed heap pages returned first), so the growth over the call is
/// the decode's own, whatever the parent touched before.
void memory_section(const code& c)
{
    const auto llr = awgn_frame(c.n_bits, ebn0_noisy, c.rate, frame_seed, 0);
    malloc_trim(0);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        std::printf("Working memory: skipped (fork failed)\n\n");
        return;
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            report_mismatch(c.name + " memory run: the measuring process failed or saw differing outputs");
        return;
    }
    const std::size_t rss_before = max_rss_bytes();
    const outcome one = run_sparse(c, llr, fixed_iterations, {1, true});
    const std::size_t rss_after = max_rss_bytes();
    const outcome automatic = run_sparse(c, llr, fixed_iterations, {0, true});
    const bool same = same_output(one, automatic) && one.ok && automatic.ok;
    if (!same) std::printf("MISMATCH: %s memory run: auto threads vs 1 thread\n", c.name.c_str());

    const double mb = 1024.0 * 1024.0;
    std::printf("Working memory of one decode_lists call on %s (N=%d, M=%d, %zu edges), 0 dB, %g iterations:\n",
                c.name.c_str(), c.n_bits, c.n_checks, c.n_edges, one.iterations);
    table t({"threads", "peak host-allocator bytes", "maxrss growth", "ms/call", "goal"});
    t.row({"1", format("%.2f MB", one.peak_bytes / mb), format("%.2f MB", (rss_after - rss_before) / mb),
           ms(one.seconds), "< 64 MB"});
    t.row({"auto", format("%.2f MB", automatic.peak_bytes / mb), "(high-water mark already set)", ms(automatic.seconds),
           "< 64 MB"});
    t.print();
    std::fflush(stdout);
    _exit(same ? 0 : 2);
}

void usage()
{
    std::printf(
        "usage: core_bench [--quick] [--smoke] [--no-dense-literal-8000]\n"
        "  --quick                  fewer frames and repeats; skips the dense literal decoder at N = 8000\n"
        "  --smoke                  a tiny generated code only (checks that the program runs)\n"
        "  --no-dense-literal-8000  skip the dense literal decoder at N = 8000 (1.5 GB, 5..50 s per call)\n"
        "Standard codes are read from $VELTRIN_CODES_DIR when set, else from %s.\n",
        codes_dir().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    settings s;
    for (int a = 1; a < argc; ++a) {
        if (!std::strcmp(argv[a], "--quick")) {
            s.quick = true;
            s.dense_literal_long = false;
        } else if (!std::strcmp(argv[a], "--smoke")) {
            s.smoke = true;
        } else if (!std::strcmp(argv[a], "--no-dense-literal-8000")) {
            s.dense_literal_long = false;
        } else {
            usage();
            return std::strcmp(argv[a], "--help") ? 1 : 0;
        }
    }
    print_machine("core_bench: per-call figures of decode_lists and decode_matrix against the literal decoders");

    if (s.smoke) {
        code c = seeded_regular_code(96, 3, 6, code_seed);
        make_dense(c, dense_cells);
        const size_point tiny{"smoke", 2, 2, 2, 1, 2, 1};
        per_call_point(c, ebn0_noisy, tiny, 0.0, 0.0);
        table t({"code", "N", "edges", "iters", "on ns/e/it", "off ns/e/it", "floor ns/e/it", "on/floor", "off/floor"});
        floor_row(t, c, 2, 2);
        t.print();
        std::printf("%s\n", mismatches ? "outputs differ: see MISMATCH lines" : "outputs identical");
        return mismatches ? 2 : 0;
    }

    try {
        const std::string dir = codes_dir();
        std::vector<code> standard;
        for (const auto& path : alist_files(dir)) standard.push_back(read_alist(path));
        if (standard.empty())
            std::printf("%s; their rows are skipped\n\n", codes_not_found("standard codes (*.alist)").c_str());
        else
            std::printf("standard codes from %s: %zu\n\n", dir.c_str(), standard.size());

        // 1. Memory first, while the process's high-water mark is still low.
        const code* longest = nullptr;
        for (const auto& c : standard)
            if (!longest || c.n_bits > longest->n_bits) longest = &c;
        if (longest && longest->n_bits >= 10000)
            memory_section(*longest);
        else
            std::printf("Working memory: skipped (no standard code of 10000 bits or more)\n\n");

        // 2. Per-call figures.
        code short_gen = seeded_regular_code(1008, 3, 6, code_seed);
        code long_gen = seeded_regular_code(8000, 3, 6, code_seed);
        make_dense(short_gen, dense_cells);
        make_dense(long_gen, dense_cells);
        const code* mackay = nullptr;
        for (auto& c : standard)
            if (c.n_bits == 1008) {
                make_dense(c, dense_cells);
                mackay = &c;
            }
        const size_point short_point =
            s.quick ? size_point{"N=1008 quick", 4, 5, 4, 2, 2, 1} : size_point{"N=1008", 6, 11, 6, 3, 4, 1};
        const size_point long_point = s.quick ? size_point{"N=8000 quick", 2, 3, 1, 1, 0, 0}
                                              : size_point{"N=8000", 3, 5, 2, 1, s.dense_literal_long ? 1 : 0, 1};
        std::printf(
            "== Per-call figures: literal vs fast, same frames side by side "
            "(per-frame minimum over the repeats, then the mean) ==\n\n");
        for (double ebn0 : {ebn0_noisy, ebn0_clean}) {
            per_call_point(short_gen, ebn0, short_point, 5.0, 100.0);
            if (mackay) per_call_point(*mackay, ebn0, short_point, 5.0, 100.0);
            per_call_point(long_gen, ebn0, long_point, 30.0, 100.0);
        }
        if (!mackay) std::printf("(the 1008-bit standard code was not found: its rows are skipped)\n\n");

        // 3. The floor.
        std::printf(
            "== Floor: ns per edge per iteration, 0 dB, %g iterations, one thread ==\n"
            "floor = per edge one tanh of a recorded argument, the prefix-shared check products and one\n"
            "0.5*log((1+p)/(1-p)); decoder = decode_lists with shortcuts on / off (goal: on/floor and off/floor <= "
            "1.5)\n\n",
            fixed_iterations);
        long_gen.H.clear();
        long_gen.H.shrink_to_fit();
        table t({"code", "N", "edges", "iters", "on ns/e/it", "off ns/e/it", "floor ns/e/it", "on/floor", "off/floor"});
        const int reps = s.quick ? 2 : 4;
        floor_row(t, short_gen, s.quick ? 2 : 4, reps);
        floor_row(t, long_gen, 2, reps);
        for (const auto& c : standard) floor_row(t, c, c.n_bits > 10000 ? 1 : (s.quick ? 2 : 4), reps);
        t.print();
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    return bench::outputs_verdict(mismatches);
}
