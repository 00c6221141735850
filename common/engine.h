// The one flooding iteration engine both decoders run on their compiled graph.
#pragma once

#include "blocks.h"
#include "tanner_graph.h"

/// How the engine may run a call. Neither setting changes any output bit.
struct engine_options {
    /// Threads for one call: 0 picks automatically (the OpenMP default, which
    /// honours OMP_NUM_THREADS, cut down so that each thread gets
    /// cells_per_thread cells, then to what the runtime's dynamic adjustment
    /// grants on a busy machine unless OMP_DYNAMIC is set); 1 runs on the
    /// caller's thread alone; any other count is used as given.
    int threads = 0;
    /// Exact shortcuts: no tanh where it returns exactly +-1, no logarithm for
    /// a zero product. Off only for measuring what they save.
    bool shortcuts = true;
};

/// Fewest cells per thread for which the automatic choice adds a thread.
inline constexpr std::uint32_t cells_per_thread = 8192;

/// Runs sum-product iterations (tanh pass, check messages, bit totals and
/// decisions, parity test) on `graph` until every check holds or the limit is
/// reached, and writes the outputs. All working memory is taken from the host
/// allocator on the calling thread before any iteration.
///   R               NaN rule of the check messages' clipped atanh
///   graph           the compiled structure
///   clip            saturation of the clipped atanh (messages reach 2 x clip)
///   max_iterations  limit compared as a double with the count; must be > 0
///   llr             n_bits channel LLRs
///   bits            out: n_bits decisions of the last iteration
///   iterations      out: number of iterations performed
///   options         threads and shortcuts
template <nan_rule R>
void run_flooding(const tanner_graph& graph, double clip, double max_iterations, const double* llr,
                  double* bits, double* iterations, const engine_options& options);
