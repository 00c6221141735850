// What the benchmark programs measure with: timed decoder runs under a host
// call scope, side-by-side timing of several decoders, the libm floor kernel,
// the machine description and the process's peak memory. Codes, channel
// frames, statistics and tables come from the support library (tests/support).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/schedule/schedule.h"
#include "support/channel.h"
#include "support/codes.h"
#include "support/report.h"

namespace bench {

// The codes, the channel, statistics and tables come from the support library.
using testdata::alist_files;
using testdata::awgn_frame;
using testdata::awgn_frames;
using testdata::code;
using testdata::codes_dir;
using testdata::codes_not_found;
using testdata::format;
using testdata::make_dense;
using testdata::make_q_init;
using testdata::median;
using testdata::minimum;
using testdata::read_alist;
using testdata::seeded_regular_code;
using testdata::table;

/// Compiles the lists of `c` (pads -1) into `out`, on the calling thread
/// inside the caller's host call scope; false, with a line saying so, when
/// they do not compile.
bool compile_code(const code& c, compiled_code& out);

/// What one decode call gave.
struct outcome {
    std::vector<double> bits;
    double iterations = 0.0;
    double seconds = 0.0;        ///< wall time of the decode call alone
    std::size_t peak_bytes = 0;  ///< host allocator peak of the call
    bool ok = true;              ///< the decoder reported no fault
};

/// One frame through each decoder, inside its own host call scope; the scope's
/// set-up and reclaim are outside the timed region (they are the host's work).
///   c      the code (dense H needed for the matrix decoders)
///   llr    n_bits channel LLRs
///   max_iterations  iteration limit
///   options         threads and shortcuts of the fast decoders
outcome run_sparse(const code& c, const std::vector<double>& llr, double max_iterations, const engine_options& options);
outcome run_literal_sparse(const code& c, const std::vector<double>& llr, double max_iterations);
/// The matrix decoders take q_init = the channel LLR of each cell's bit; `q_init`
/// must be that M x N matrix (make_q_init).
outcome run_dense(const code& c, const std::vector<double>& q_init, const std::vector<double>& llr,
                  double max_iterations, const engine_options& options);
outcome run_literal_dense(const code& c, const std::vector<double>& q_init, const std::vector<double>& llr,
                          double max_iterations);

/// Whether the decided bits hold a frame error against the all-zero codeword.
bool frame_error(const outcome& o);

/// Whether two outcomes decided the same bits in the same number of iterations.
bool same_output(const outcome& a, const outcome& b);

/// A decoder bound to a frame set: runs frame `f` and returns what it gave.
using kernel = std::function<outcome(std::size_t f)>;

/// What a kernel gave over its frames in time_side_by_side.
struct kernel_result {
    std::vector<double> best_seconds;  ///< per frame, the minimum over the repeats
    std::vector<outcome> outputs;      ///< per frame, the first repeat's outcome
    int repeats = 0;                   ///< repeats run
    /// Mean of best_seconds over the first `frames` frames (all when 0).
    double per_call(std::size_t frames = 0) const;
    /// Sum of the iterations performed over the first `frames` frames (all when 0).
    double iterations(std::size_t frames = 0) const;
};

/// Times kernels side by side so that machine noise hits them alike: in
/// repeat r, every kernel k with r < reps[k] runs its frames 0..frames[k]-1 in
/// turn, kernel after kernel. With `budget` > 0 a kernel stops repeating once
/// its calls have taken `budget` seconds in all (it always completes a repeat).
std::vector<kernel_result> time_side_by_side(const std::vector<kernel>& kernels, const std::vector<std::size_t>& frames,
                                             const std::vector<int>& reps, double budget = 0.0);

/// Tanh arguments (r - q) / 2 of every cell, in check-list order, recorded
/// from a plain sum-product run: one slice of n_edges values per recorded
/// iteration.
struct floor_arguments {
    std::size_t n_edges = 0;
    std::vector<double> values;  ///< slices one after another
    std::size_t slices() const { return n_edges ? values.size() / n_edges : 0; }
    /// Iterations the recording runs performed in all.
    std::size_t iterations_seen = 0;
};

/// Records the tanh arguments a decode of `frames` at `max_iterations` sees,
/// keeping at most `max_slices` slices spread evenly over all the iterations
/// performed (every one when they fit).
floor_arguments record_floor_arguments(const code& c, const std::vector<std::vector<double>>& frames,
                                       int max_iterations, std::size_t max_slices);

/// The floor: `iterations` passes over the edges of `c`, each doing per edge
/// one tanh of a recorded argument, the check's prefix-shared products
/// (d + d(d-1)/2 multiplications per check of d edges) and one
/// 0.5 * log((1 + p) / (1 - p)) per product; pass k uses slice k mod slices.
/// Returns the best (minimum) seconds per pass over `repeats` runs.
double floor_seconds_per_pass(const code& c, const floor_arguments& args, int iterations, int repeats);

/// Eb/N0 (dB) of a frame error rate of about 1e-2 with a limit of 50
/// iterations on the all-zero word of the benchmark channel, for the standard
/// code `name` (2.0 for a code not in the table); runs print the rate they
/// see. The 64800-bit code's waterfall is steep: its first 256 words gave 74
/// errors at 0.8 dB, 12 at 0.85 and none at 0.875.
double early_point(const std::string& name);

/// Runs `body` on each standard code of the codes folder (codes_dir) whose
/// file name holds `only` (every one when empty), in file order, each read
/// and compiled inside a host call scope of its own; a code whose lists do
/// not compile is skipped with a line saying so. Stops after a call of
/// `body` that returns false. Returns false, with a line saying where the
/// codes were looked for, when the folder holds none.
bool for_each_standard_code(const std::string& only,
                            const std::function<bool(const code& c, compiled_code& g)>& body);

/// Lets the calling thread run only on the CPUs `cpus`; false when the system
/// refuses (or the list is empty).
bool run_on_cpus(const std::vector<int>& cpus);

/// Wall seconds from `start` to now on the steady clock.
double seconds_since(std::chrono::steady_clock::time_point start);

/// The load average of the last 1, 5 and 15 minutes as /proc/loadavg gives
/// it ("unknown" where it cannot be read).
std::string load_average();

/// Online cores of the machine (sysconf).
int online_cores();

/// Prints the program line, the machine's online cores, the threads this
/// process may use (available_threads: affinity mask, OMP_NUM_THREADS), the
/// load average, the build type and the compiler.
void print_machine(const char* program);

/// Process peak resident set size in bytes (getrusage).
std::size_t max_rss_bytes();

/// Prints whether every compared output was identical, given the number of
/// MISMATCH lines printed, and returns the program's exit status: 0, or 2
/// when any differed.
int outputs_verdict(int mismatches);

}  // namespace bench
