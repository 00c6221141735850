// GF(2) elimination on packed rows (see gf2.h).
#include "support/gf2.h"

#include <utility>

namespace testdata {

// The word count rounds up, so 65 columns take 2 words. `rows` is sized from `words`, which works
// because `words` is declared first and so initialized first.
gf2_matrix::gf2_matrix(int n_rows_, int n_cols_)
    : n_rows(n_rows_),
      n_cols(n_cols_),
      words((static_cast<std::size_t>(n_cols_) + 63) / 64),
      rows(static_cast<std::size_t>(n_rows_), std::vector<std::uint64_t>(words, 0))
{
}

bool gf2_matrix::at(int i, int j) const
{
    return (rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j) / 64] >> (j % 64)) & 1u;
}

void gf2_matrix::flip(int i, int j)
{
    // The 1 must be 64 bits wide, since the shift reaches 63. Column 70 is bit 6 of word 1.
    rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j) / 64] ^= std::uint64_t{1} << (j % 64);
}

gf2_matrix check_rows(int n_checks, int n_bits, const std::vector<std::vector<int>>& check_bits)
{
    gf2_matrix m(n_checks, n_bits);
    for (int i = 0; i < n_checks; ++i)
        for (int b : check_bits[static_cast<std::size_t>(i)]) m.flip(i, b);
    return m;
}

std::vector<int> reduce(gf2_matrix& m)
{
    std::vector<int> pivot_col;
    std::size_t rank = 0;
    for (int j = 0; j < m.n_cols && rank < m.rows.size(); ++j) {
        // Rows above `rank` already own a pivot, so the search starts below them. A column without
        // a candidate is passed over and `rank` stays.
        std::size_t p = rank;
        while (p < m.rows.size() && !m.at(static_cast<int>(p), j)) ++p;
        if (p == m.rows.size()) continue;
        std::swap(m.rows[p], m.rows[rank]);
        // Words before j / 64 of the pivot row are zero: earlier columns are
        // pivots cleared from it, or columns without a pivot that it lacks.
        const std::size_t first = static_cast<std::size_t>(j) / 64;
        const auto& top = m.rows[rank];
        // Rows above the pivot are cleared as well as those below, which gives the reduced form.
        // The pivot row is skipped because adding it to itself would erase it.
        for (std::size_t r = 0; r < m.rows.size(); ++r)
            if (r != rank && m.at(static_cast<int>(r), j))
                for (std::size_t w = first; w < m.words; ++w) m.rows[r][w] ^= top[w];
        pivot_col.push_back(j);
        ++rank;
    }
    return pivot_col;
}

int gf2_rank(int n_checks, int n_bits, const std::vector<std::vector<int>>& check_bits)
{
    gf2_matrix m = check_rows(n_checks, n_bits, check_bits);
    return static_cast<int>(reduce(m).size());
}

}  // namespace testdata
