// Codes for tests, benchmarks and fuzzers in the plain form (per check its
// bits, per bit its checks, padded lists, an optional dense H, the rate):
// the alist reader, the folder of standard codes, seeded regular codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sparse/decode_lists.h"

namespace testdata {

/// A code's structure in every form the decoders take, lists with pad -1.
struct code {
    std::string name;
    int n_checks = 0;  ///< M
    int n_bits = 0;    ///< N
    std::size_t n_edges = 0;
    /// Per check its 0-based bits (in the order given), per bit its 0-based
    /// checks (ascending).
    std::vector<std::vector<int>> check_bits;
    std::vector<std::vector<int>> bit_checks;
    /// Padded lists as decode_lists takes them, pad -1: M x check_degree and
    /// bit_degree x N, column-major.
    double check_degree = 0.0;
    double bit_degree = 0.0;
    std::vector<double> check_lists;
    std::vector<double> bit_lists;
    /// Dense M x N column-major H (1.0 at edges), only once make_dense filled
    /// it in; empty otherwise.
    std::vector<double> H;
    /// Code rate used for Eb/N0: (N - rank H) / N when the rank was computed,
    /// else (N - M) / N.
    double rate = 0.0;
    bool rank_known = false;

    /// The eight list values as the decoders take them (pad -1, pointing into
    /// this code).
    code_lists lists() const
    {
        return {n_checks, n_bits, check_lists.data(), check_degree, -1.0, bit_lists.data(), bit_degree, -1.0};
    }
};

/// Builds a code from its check lists (0-based bits per check, no repeats).
/// Computes the GF(2) rank when M x N <= rank_limit cells.
///   name        label printed in tables
///   n_checks    M;  n_bits  N
///   check_bits  M lists of distinct bits in 0..N-1
code code_from_checks(std::string name, int n_checks, int n_bits, std::vector<std::vector<int>> check_bits,
                      std::size_t rank_limit = std::size_t{1} << 27);

/// The two halves of an alist file: per bit its 1-based checks turned 0-based
/// (column lists, in file order) and per check its bits (row lists, in file
/// order).
struct alist_lists {
    int n_checks = 0;
    int n_bits = 0;
    std::vector<std::vector<int>> bit_checks;
    std::vector<std::vector<int>> check_bits;
};

/// Reads an alist file: "N M", the largest column and row weights, N column
/// weights, M row weights, then N lists of 1-based checks and M lists of
/// 1-based bits; zero padding optional, lines starting with '#' ignored.
/// The column and row lists must describe the same edges, without repeats.
/// Throws std::runtime_error naming the file on any inconsistency.
alist_lists read_alist_lists(const std::string& path);

/// The code of an alist file (read_alist_lists), named after the file's stem,
/// its check lists in row-list order; the rank is computed up to 2^24 cells.
code read_alist(const std::string& path);

/// (dv, dc)-regular code of n_bits bits and n_bits*dv/dc checks without
/// repeated edges from a fixed seed (testdata::regular_edges on a generator
/// seeded with `seed`), named "regular(dv,dc) N=n_bits".
code seeded_regular_code(int n_bits, int dv, int dc, std::uint64_t seed);

/// Fills in the dense H of `c` if M x N <= max_cells (returns whether it did).
bool make_dense(code& c, std::size_t max_cells);

/// M x N column-major starting values for the matrix decoders: llr[j] at every
/// edge of bit j, 0 elsewhere.
std::vector<double> make_q_init(const code& c, const std::vector<double>& llr);

/// The folder of standard codes: $VELTRIN_CODES_DIR when set and not empty,
/// else the folder compiled in (the CMake setting VELTRIN_CODES_DIR, by
/// default shared/codes beside the project).
std::string codes_dir();

/// Path of `file` in codes_dir(), or empty when there is no such file.
std::string standard_code_path(const std::string& file);

/// What to print when standard codes are missing: `what` was not found in
/// codes_dir(), and how to point the tests at the folder (the environment
/// variable VELTRIN_CODES_DIR at run time or the CMake setting
/// VELTRIN_CODES_DIR at configure time).
std::string codes_not_found(const std::string& what);

/// Sorted paths of the *.alist files in `dir` (empty when the folder is absent).
std::vector<std::string> alist_files(const std::string& dir);

}  // namespace testdata
