// Where a decode_matrix call's time goes: the whole call as core_bench times
// it, the same call inside the module's call arena, the compile step (also
// right after a compile of the same H, which leaves H in the caches) and the
// iterations apart, the stand-in host's blocks of one call alone, and the
// literal and the whole call with those blocks left unfilled, side by side
// with the literal matrix decoder on the same frames.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dense/decode_matrix.h"
#include "host/call.h"
#include "standin.h"
#include "support/literal.h"

using namespace bench;

namespace {

constexpr std::uint64_t code_seed = 1008;
constexpr std::uint64_t frame_seed = 20240601;
constexpr double fixed_iterations = 50.0;
constexpr std::size_t dense_cells = std::size_t{40} << 20;

int mismatches = 0;

/// Times `body` inside a host call scope (and, with `arena`, the call arena a
/// module entry opens), the scope's set-up and reclaim outside the timing.
template <class Body>
outcome timed(bool arena, Body&& body)
{
    outcome o;
    standin::call_scope scope;
    const auto start = std::chrono::steady_clock::now();
    if (arena) {
        host_call_arena call_memory;
        body(o);
    } else {
        body(o);
    }
    o.seconds = seconds_since(start);
    o.peak_bytes = scope.peak_bytes();
    return o;
}

/// The literal matrix decoder on one frame.
outcome literal_call(const code& c, const std::vector<double>& q_init, const std::vector<double>& llr)
{
    return timed(false, [&](outcome& o) {
        o.bits.assign(static_cast<std::size_t>(c.n_bits), 0.0);
        literal_decode_matrix(0.0, c.H.data(), fixed_iterations, q_init.data(), o.bits.data(), c.n_checks, c.n_bits,
                              &o.iterations, llr.data());
    });
}

/// What `run` gives with fresh stand-in blocks left unfilled, as the hosts
/// leave them.
template <class Run>
outcome unfilled(Run&& run)
{
    standin::set_malloc_poison(false);
    outcome o = run();
    standin::set_malloc_poison(true);
    return o;
}

/// The whole decode_matrix call on one frame.
outcome whole_call(const code& c, const std::vector<double>& q_init, const std::vector<double>& llr, bool arena)
{
    return timed(arena, [&](outcome& o) {
        o.bits.assign(static_cast<std::size_t>(c.n_bits), 0.0);
        const decode_status s = decode_matrix(0.0, c.H.data(), fixed_iterations, q_init.data(), o.bits.data(),
                                              c.n_checks, c.n_bits, &o.iterations, llr.data(), engine_options{1, true});
        o.ok = s.ok();
    });
}

/// compile_matrix alone.
outcome compile_only(const code& c, const std::vector<double>& q_init, bool arena)
{
    return timed(arena, [&](outcome& o) {
        matrix_view h;
        h.n_checks = c.n_checks;
        h.n_bits = c.n_bits;
        h.values = c.H.data();
        compiled_code compiled;
        o.ok = compile_matrix(h, q_init.data(), compiled).ok();
        o.iterations = compiled.graph.n_cells;  // the edge count, compared between frames
    });
}

/// The stand-in's share of one call: `blocks` blocks of mxMalloc making
/// `bytes` bytes in all (equal sizes), each filled with the poison pattern and
/// kept in the stand-in's table, as the call's own blocks are.
outcome host_blocks(std::size_t blocks, std::size_t bytes)
{
    return timed(false, [&](outcome& o) {
        for (std::size_t b = 0; b < blocks; ++b) o.ok = o.ok && mxMalloc(bytes / blocks) != nullptr;
    });
}

/// The iterations and outputs of one frame on a code compiled before the timing.
outcome iterations_only(const code& c, const compiled_code& compiled, const std::vector<double>& llr)
{
    return timed(true, [&](outcome& o) {
        o.bits.assign(static_cast<std::size_t>(c.n_bits), 0.0);
        o.ok = decode_word(compiled, fixed_iterations, llr.data(), o.bits.data(), &o.iterations, {},
                           engine_options{1, true})
                   .ok();
    });
}

std::string ms(double seconds) { return format("%.3f", seconds * 1e3); }

void point(const code& c, double ebn0, int frames_count, int reps, int literal_reps)
{
    const auto frames = awgn_frames(c, ebn0, frames_count, frame_seed);
    std::vector<std::vector<double>> q_init;
    for (const auto& llr : frames) q_init.push_back(make_q_init(c, llr));

    // One compiled code per frame, kept for the iterations-only runs.
    standin::call_scope keep;
    std::vector<compiled_code> compiled(frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        matrix_view h;
        h.n_checks = c.n_checks;
        h.n_bits = c.n_bits;
        h.values = c.H.data();
        if (!compile_matrix(h, q_init[f].data(), compiled[f]).ok()) {
            std::printf("MISMATCH: %s: the matrix does not compile\n", c.name.c_str());
            ++mismatches;
            return;
        }
    }

    // The host blocks of one core_bench call of each frame.
    std::vector<std::size_t> blocks(frames.size()), bytes(frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        standin::call_scope scope;
        std::vector<double> bits(static_cast<std::size_t>(c.n_bits));
        double iterations = 0.0;
        decode_matrix(0.0, c.H.data(), fixed_iterations, q_init[f].data(), bits.data(), c.n_checks, c.n_bits,
                      &iterations, frames[f].data(), engine_options{1, true});
        blocks[f] = std::max<std::size_t>(scope.blocks(), 1);
        bytes[f] = scope.bytes();
    }

    const auto n = static_cast<std::size_t>(frames_count);
    const std::vector<kernel> kernels = {
        [&](std::size_t f) { return literal_call(c, q_init[f], frames[f]); },
        [&](std::size_t f) { return whole_call(c, q_init[f], frames[f], false); },
        [&](std::size_t f) { return whole_call(c, q_init[f], frames[f], true); },
        [&](std::size_t f) { return compile_only(c, q_init[f], false); },
        [&](std::size_t f) { return compile_only(c, q_init[f], true); },
        [&](std::size_t f) { return iterations_only(c, compiled[f], frames[f]); },
        [&](std::size_t f) {
            compile_only(c, q_init[f], true);
            return compile_only(c, q_init[f], true);
        },
        [&](std::size_t f) { return host_blocks(blocks[f], bytes[f]); },
        [&](std::size_t f) { return unfilled([&] { return literal_call(c, q_init[f], frames[f]); }); },
        [&](std::size_t f) { return unfilled([&] { return whole_call(c, q_init[f], frames[f], false); }); },
    };
    const auto r = time_side_by_side(kernels, {n, n, n, n, n, n, n, n, n, n},
                                     {literal_reps, reps, reps, reps, reps, reps, reps, reps, literal_reps, reps});
    for (const std::size_t k : {std::size_t{1}, std::size_t{2}, std::size_t{8}, std::size_t{9}})
        for (std::size_t f = 0; f < n; ++f)
            if (!same_output(r[k].outputs[f], r[0].outputs[f]) || !r[k].outputs[f].ok) {
                std::printf("MISMATCH: %s frame %zu: decode_matrix vs literal\n", c.name.c_str(), f);
                ++mismatches;
            }
    for (std::size_t k = 3; k < r.size(); ++k)
        for (std::size_t f = 0; f < n; ++f)
            if (!r[k].outputs[f].ok) {
                std::printf("MISMATCH: %s frame %zu: phase %zu failed\n", c.name.c_str(), f, k);
                ++mismatches;
            }

    const double literal = r[0].per_call();
    const double whole = r[1].per_call();
    std::printf(
        "%s (M=%d, N=%d, %zu edges, H %.1f MB), Eb/N0 %.1f dB, limit %g, %.1f iterations per call, %.0f stand-in "
        "blocks of %.0f KB in all per call:\n",
        c.name.c_str(), c.n_checks, c.n_bits, c.n_edges, c.H.size() * 8.0 / (1 << 20), ebn0, fixed_iterations,
        r[1].iterations() / static_cast<double>(n), static_cast<double>(blocks[0]), bytes[0] / 1024.0);
    table t({"phase", "frames x reps", "ms/call", "share of the call", "literal / this"});
    const auto row = [&](const char* name, const kernel_result& k) {
        t.row({name, format("%zu x %d", k.best_seconds.size(), k.repeats), ms(k.per_call()),
               format("%.0f %%", 100.0 * k.per_call() / whole), format("%.1fx", literal / k.per_call())});
    };
    row("literal_decode_matrix", r[0]);
    row("decode_matrix (core_bench's call)", r[1]);
    row("decode_matrix in the call arena", r[2]);
    row("compile_matrix", r[3]);
    row("compile_matrix in the call arena", r[4]);
    row("iterations and outputs", r[5]);
    row("compile_matrix, H just read", r[6]);
    row("the call's stand-in blocks alone", r[7]);
    row("literal, stand-in blocks unfilled", r[8]);
    row("decode_matrix, stand-in blocks unfilled", r[9]);
    t.print();
    std::printf("speed-up over the literal decoder with the stand-in's blocks filled %.1fx, unfilled %.1fx\n\n",
                literal / whole, r[8].per_call() / r[9].per_call());
}

}  // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    bool smoke = false;
    for (int a = 1; a < argc; ++a) {
        if (!std::strcmp(argv[a], "--quick")) {
            quick = true;
        } else if (!std::strcmp(argv[a], "--smoke")) {
            smoke = true;
        } else {
            std::printf(
                "usage: matrix_bench [--quick] [--smoke]\n"
                "  --quick  fewer frames and repeats\n"
                "  --smoke  a tiny generated code only (checks that the program runs)\n");
            return std::strcmp(argv[a], "--help") ? 1 : 0;
        }
    }
    print_machine("matrix_bench: where a decode_matrix call's time goes, beside the literal decoder");
    std::printf(
        "core_bench's call runs without the call arena, so every array is a stand-in block of its own (filled\n"
        "with a poison pattern, kept in the stand-in's table); a module entry opens the arena first.\n\n");
    try {
        if (smoke) {
            code c = seeded_regular_code(96, 3, 6, code_seed);
            make_dense(c, dense_cells);
            point(c, 0.0, 2, 2, 1);
        } else {
            code gen = seeded_regular_code(1008, 3, 6, code_seed);
            make_dense(gen, dense_cells);
            const int frames = quick ? 4 : 8;
            const int reps = quick ? 7 : 15;
            for (double ebn0 : {0.0, 3.0}) point(gen, ebn0, frames, reps, quick ? 1 : 2);
            for (const auto& path : alist_files(codes_dir())) {
                code c = read_alist(path);
                if (c.n_bits != 1008 || !make_dense(c, dense_cells)) continue;
                for (double ebn0 : {0.0, 3.0}) point(c, ebn0, frames, reps, quick ? 1 : 2);
            }
        }
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    return bench::outputs_verdict(mismatches);
}
