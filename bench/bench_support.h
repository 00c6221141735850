// Shared pieces of the benchmark programs: codes (alist reader, seeded regular
// codes), BPSK/AWGN channel frames, timed decoder runs under a host call scope,
// the libm floor kernel, small statistics and table printing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/engine.h"

namespace bench {

/// A code's structure in every form the decoders take.
struct code {
    std::string name;
    int n_checks = 0;  ///< M
    int n_bits = 0;    ///< N
    std::size_t n_edges = 0;
    /// Per check its 0-based bits, per bit its 0-based checks (ascending).
    std::vector<std::vector<int>> check_bits;
    std::vector<std::vector<int>> bit_checks;
    /// Padded lists as decode_sparse takes them, pad -1: M x check_degree and
    /// bit_degree x N, column-major.
    double check_degree = 0.0;
    double bit_degree = 0.0;
    std::vector<double> check_lists;
    std::vector<double> bit_lists;
    /// Dense M x N column-major H (1.0 at edges), only when M x N is small
    /// enough (see make_dense); empty otherwise.
    std::vector<double> H;
    /// Code rate used for Eb/N0: (N - rank H) / N when the rank was computed,
    /// else (N - M) / N.
    double rate = 0.0;
    bool rank_known = false;
};

/// Builds a code from its check lists (0-based bits per check, no repeats).
/// Computes the GF(2) rank when M x N <= rank_limit cells.
///   name        label printed in tables
///   n_checks    M;  n_bits  N
///   check_bits  M lists of distinct bits in 0..N-1
code code_from_checks(std::string name, int n_checks, int n_bits, std::vector<std::vector<int>> check_bits,
                      std::size_t rank_limit = std::size_t{1} << 27);

/// Reads an alist file: "N M", the largest column and row weights, N column
/// weights, M row weights, then N lists of 1-based checks and M lists of
/// 1-based bits; zero padding optional, lines starting with '#' ignored.
/// The column and row lists must describe the same edges. Throws
/// std::runtime_error with the file name on any inconsistency.
code read_alist(const std::string& path);

/// (dv, dc)-regular code of n_bits bits and n_bits*dv/dc checks, no repeated
/// edge, from a fixed seed (edge sockets matched at random, repeats swapped
/// away).
code regular_code(int n_bits, int dv, int dc, std::uint64_t seed);

/// Fills in the dense H of `c` if M x N <= max_cells (returns whether it did).
bool make_dense(code& c, std::size_t max_cells);

/// The folder of standard codes: $VELTRIN_CODES_DIR, or the default compiled in.
std::string codes_dir();

/// Sorted paths of the *.alist files in `dir` (empty when the folder is absent).
std::vector<std::string> alist_files(const std::string& dir);

/// Channel LLRs of the all-zero codeword sent as BPSK (bit b -> 2b - 1) over
/// AWGN at Eb/N0 `ebn0_db` for code rate `rate`: llr = 2 y / sigma^2 with
/// sigma^2 = 1 / (2 rate 10^(ebn0/10)), so a positive LLR favours 1.
/// Frame `frame` of a given `seed` is always the same sequence.
std::vector<double> awgn_frame(int n_bits, double ebn0_db, double rate, std::uint64_t seed, std::uint64_t frame);

/// `count` frames 0..count-1 of awgn_frame.
std::vector<std::vector<double>> awgn_frames(const code& c, double ebn0_db, int count, std::uint64_t seed);

/// What one decode call gave.
struct outcome {
    std::vector<double> bits;
    double iterations = 0.0;
    double seconds = 0.0;         ///< wall time of the decode call alone
    std::size_t peak_bytes = 0;   ///< host allocator peak of the call
    bool ok = true;               ///< the decoder reported no fault
};

/// One frame through each decoder, inside its own host call scope; the scope's
/// set-up and reclaim are outside the timed region (they are the host's work).
///   c      the code (dense H needed for the dense decoders)
///   llr    n_bits channel LLRs
///   max_iterations  iteration limit
///   options         threads and shortcuts of the fast decoders
outcome run_sparse(const code& c, const std::vector<double>& llr, double max_iterations,
                   const engine_options& options);
outcome run_literal_sparse(const code& c, const std::vector<double>& llr, double max_iterations);
/// The dense decoders take q_init = the channel LLR of each cell's bit; `q_init`
/// must be that M x N matrix (make_q_init).
outcome run_dense(const code& c, const std::vector<double>& q_init, const std::vector<double>& llr,
                  double max_iterations, const engine_options& options);
outcome run_literal_dense(const code& c, const std::vector<double>& q_init, const std::vector<double>& llr,
                          double max_iterations);

/// M x N column-major starting values: llr[j] at every edge of bit j, 0 elsewhere.
std::vector<double> make_q_init(const code& c, const std::vector<double>& llr);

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
std::vector<kernel_result> time_side_by_side(const std::vector<kernel>& kernels,
                                             const std::vector<std::size_t>& frames, const std::vector<int>& reps,
                                             double budget = 0.0);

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

/// Median and minimum of a sample (the sample is copied).
double median(std::vector<double> v);
double minimum(const std::vector<double>& v);

/// Online cores, the OpenMP default thread count, compiler and build flags.
int online_cores();
void print_machine(const char* program);

/// Process peak resident set size in bytes (getrusage).
std::size_t max_rss_bytes();

/// printf-style formatting to a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/// A plain text table with right-aligned columns (the first left-aligned).
class table {
public:
    explicit table(std::vector<std::string> header);
    void row(std::vector<std::string> cells);
    void print() const;

private:
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace bench
