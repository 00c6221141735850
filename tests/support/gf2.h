// Linear algebra over GF(2) on rows packed into 64-bit words: the rank of a
// code's checks and the reduced row echelon form that random codewords are
// drawn from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testdata {

/// An n_rows x n_cols matrix over GF(2), each row packed into `words` 64-bit
/// words (column j is bit j % 64 of word j / 64).
struct gf2_matrix {
    int n_rows = 0;
    int n_cols = 0;
    std::size_t words = 0;
    std::vector<std::vector<std::uint64_t>> rows;

    /// An all-zero matrix of the given size.
    gf2_matrix(int n_rows, int n_cols);

    /// Entry (i, j).
    bool at(int i, int j) const;
    /// Adds 1 to entry (i, j) (a repeated edge cancels).
    void flip(int i, int j);
};

/// The rows of a code's checks: row i holds 1 at every bit of check i.
///   n_checks, n_bits  M, N
///   check_bits        M lists of bits in 0..N-1
gf2_matrix check_rows(int n_checks, int n_bits, const std::vector<std::vector<int>>& check_bits);

/// Brings `m` into reduced row echelon form by Gauss-Jordan elimination
/// (pivot: the first remaining row holding the column) and returns the pivot
/// column of each of the first rank rows, in order.
std::vector<int> reduce(gf2_matrix& m);

/// Rank over GF(2) of the checks of a code (repeated bits in a check cancel).
int gf2_rank(int n_checks, int n_bits, const std::vector<std::vector<int>>& check_bits);

}  // namespace testdata
