// The matrix compile's scan of a full H: the plain and the AVX2 zero test stop
// at the same run for a single set bit anywhere and mark the same cells in
// it, and compile_matrix finds one cell of each kind at every position of
// full and logical matrices whose columns end inside a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/math/vector_path.h"
#include "dense/decode_matrix.h"
#include "dense/matrix_scan.h"
#include "standin.h"

namespace {

using matrix_scan::nonzero_run;
using matrix_scan::zero_run;

/// A double with the given bit pattern.
double with_pattern(std::uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

/// The run both forms of next_nonzero_run find from `k`, checked against
/// `want`; the AVX2 form where this process may run it.
void expect_run(const std::vector<double>& cells, std::size_t k, const nonzero_run& want, const std::string& where)
{
    const nonzero_run plain = matrix_scan::next_nonzero_run(cells.data(), k, cells.size());
    EXPECT_EQ(plain.start, want.start) << where;
    EXPECT_EQ(plain.cells, want.cells) << where;
    if (vector_path::avx2()) {
        const nonzero_run wide = matrix_scan::next_nonzero_run(cells.data(), k, cells.size(), true);
        EXPECT_EQ(wide.start, want.start) << "AVX2, " << where;
        EXPECT_EQ(wide.cells, want.cells) << "AVX2, " << where;
    }
}

/// From every start, both forms stop at the run a single set bit (each of
/// the 64) sits in and mark that cell alone, at every cell of a buffer that
/// ends with a part run: a test that missed a bit, a lane or a load would
/// pass over that cell.
TEST(MatrixScan, BothFormsFindAnySetBit)
{
    const std::size_t n_cells = 5 * zero_run + 7;
    const std::size_t tail = n_cells / zero_run * zero_run;  // the part run's start
    std::vector<double> cells(n_cells, 0.0);
    for (std::size_t at = 0; at < n_cells; ++at)
        for (int bit = 0; bit < 64; ++bit) {
            cells[at] = with_pattern(std::uint64_t{1} << bit);
            const std::size_t run = at / zero_run * zero_run;
            for (std::size_t k = 0; k <= n_cells; k += zero_run) {
                // The set cell's run when it is a whole run at or after k,
                // else the first run from k on that does not fit.
                const bool found = run < tail && run >= k;
                const nonzero_run want =
                    found ? nonzero_run{run, std::uint32_t{1} << (at - run)} : nonzero_run{std::max(k, tail), 0};
                expect_run(cells, k, want,
                           "cell " + std::to_string(at) + " bit " + std::to_string(bit) + " from " + std::to_string(k));
                if (testing::Test::HasFailure()) return;
            }
            cells[at] = 0.0;
        }
}

/// Every set of cells of one run (each of the 2^16), holding 1.0, -0.0 or a
/// NaN, is marked cell for cell by both forms.
TEST(MatrixScan, BothFormsMarkEveryCellOfARun)
{
    const double values[] = {1.0, -0.0, std::numeric_limits<double>::quiet_NaN()};
    std::vector<double> cells(3 * zero_run, 0.0);
    for (std::uint32_t mask = 1; mask < (1u << zero_run); ++mask) {
        for (std::size_t m = 0; m < zero_run; ++m)
            cells[zero_run + m] = (mask >> m & 1u) ? values[(mask + m) % 3] : 0.0;
        expect_run(cells, 0, {zero_run, mask}, "mask " + std::to_string(mask));
        if (testing::Test::HasFailure()) return;
    }
}

/// The graph of a matrix holding one cell of value `value` at (i, j), all
/// else +0.0, in a full double or a full logical store.
struct one_cell_case {
    const char* name;
    int n_checks;
    int n_bits;
};

class MatrixScanCompile : public testing::TestWithParam<one_cell_case> {};

/// Every position of H in turn holds 1.0 (an edge), 3.0 (a parity term
/// alone), 2.0 (an even parity term) or -0.0 and a subnormal (neither), among
/// +0.0 cells, with a run of 1.0 before it in the same column when there is
/// room: the compiled graph has exactly the cells and parity terms the
/// position gives, whether the column ends inside a run or not.
TEST_P(MatrixScanCompile, FindsEachCellAtEveryPosition)
{
    const one_cell_case& p = GetParam();
    const auto M = static_cast<std::size_t>(p.n_checks);
    const auto N = static_cast<std::size_t>(p.n_bits);
    struct value_case {
        double value;
        bool edge;
        std::int32_t term;
    };
    const value_case values[] = {
        {1.0, true, 1}, {3.0, false, 3}, {2.0, false, 2}, {-0.0, false, 0}, {with_pattern(1), false, 0}};
    for (const value_case& v : values)
        for (std::size_t at = 0; at < M * N; ++at) {
            const std::size_t i = at % M;
            const std::size_t j = at / M;
            std::vector<double> H(M * N, 0.0);
            H[at] = v.value;
            // An edge just above it in its column: the parity rows then hold
            // both when the value has a term of its own.
            const bool above = i > 0;
            if (above) H[at - 1] = 1.0;
            const std::string where =
                "value " + std::to_string(v.value) + " at (" + std::to_string(i) + ", " + std::to_string(j) + ")";

            std::vector<std::uint8_t> logical(M * N);
            for (std::size_t k = 0; k < M * N; ++k) logical[k] = H[k] == 1.0 ? 1 : 0;
            for (const bool as_logical : {false, true}) {
                if (as_logical && !v.edge) continue;
                standin::call_scope scope;
                matrix_view h;
                h.n_checks = p.n_checks;
                h.n_bits = p.n_bits;
                h.kind = as_logical ? matrix_storage::full_logical : matrix_storage::full_double;
                h.values = H.data();
                h.logicals = logical.data();
                std::vector<double> q_init(M * N, 0.0);
                q_init[at] = 7.5;
                if (above) q_init[at - 1] = -2.5;
                compiled_code compiled;
                ASSERT_TRUE(compile_matrix(h, q_init.data(), compiled).ok()) << where;
                const tanner_graph& g = compiled.graph;
                const std::uint32_t edges = (v.edge ? 1u : 0u) + (above ? 1u : 0u);
                ASSERT_EQ(g.n_cells, edges) << where;
                ASSERT_EQ(g.n_bits, p.n_bits);
                // Every edge of column j, by check: the cell's bit and start value.
                for (std::size_t b = 0; b <= N; ++b)
                    EXPECT_EQ(g.bit_start[b], b <= j ? 0u : edges) << where << " bit " << b;
                std::vector<std::pair<std::uint32_t, double>> want;  // (check, q) in ascending check
                if (above) want.push_back({static_cast<std::uint32_t>(i - 1), -2.5});
                if (v.edge) want.push_back({static_cast<std::uint32_t>(i), 7.5});
                for (const auto& [check, q] : want) {
                    const std::uint32_t c = g.check_start[check];
                    ASSERT_EQ(g.check_start[check + 1], c + 1) << where << " check " << check;
                    EXPECT_EQ(g.cell_value_bit[c], j) << where;
                    EXPECT_EQ(g.q_first[c], q) << where;
                }
                // The parity rows: the edges with term 1 and the value's own term.
                std::vector<std::pair<std::uint32_t, std::int32_t>> parity;
                if (above) parity.push_back({static_cast<std::uint32_t>(i - 1), 1});
                if (v.term != 0) parity.push_back({static_cast<std::uint32_t>(i), v.term});
                std::uint32_t n_parity = 0;
                for (int c = 0; c < g.n_checks; ++c) n_parity += g.parity_start[c + 1] - g.parity_start[c];
                ASSERT_EQ(n_parity, parity.size()) << where;
                for (const auto& [check, term] : parity) {
                    const std::uint32_t c = g.parity_start[check];
                    ASSERT_EQ(g.parity_start[check + 1], c + 1) << where << " parity check " << check;
                    EXPECT_EQ(g.parity_bit[c], j) << where;
                    EXPECT_EQ(g.parity_term ? g.parity_term[c] : 1, term) << where;
                }
            }
        }
}

const one_cell_case one_cell_cases[] = {
    {"one_run_per_column", 16, 3},   // columns end where runs end
    {"columns_inside_runs", 5, 9},   // several columns per run, a part run at the end
    {"runs_across_columns", 21, 4},  // runs straddle column ends
    {"one_row", 1, 37},
    {"shorter_than_a_run", 3, 2},
};

INSTANTIATE_TEST_SUITE_P(Shapes, MatrixScanCompile, testing::ValuesIn(one_cell_cases),
                         [](const testing::TestParamInfo<one_cell_case>& info) { return info.param.name; });

}  // namespace
