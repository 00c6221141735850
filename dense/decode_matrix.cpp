// The matrix decoder: reads H (full or sparse, double or logical) and q_init
// once into a tanner_graph (edges where H is exactly 1.0, parity terms
// wherever a cell's term is nonzero), then runs the flooding schedule with the
// matrix rule (clip 50, NaN products kept NaN).
#include "decode_matrix.h"

#include <cstdint>
#include <cstring>

#include "common/graph/tanner_graph.h"
#include "common/schedule/schedule.h"
#include "common/seam/alloc.h"
#include "dense/matrix_scan.h"

namespace {

/// Edges and parity cells of a column-major matrix, in the order it is read
/// (column by column, ascending check within a column). While every cell
/// with a nonzero parity term is an edge (H holds only 0.0 and 1.0 there, the
/// common case), the parity cells are the edges and are not kept apart.
struct matrix_cells {
    growing_array<std::uint32_t> edge_check;  ///< check of each edge
    std::uint32_t* edge_col_start = nullptr;  ///< n_bits + 1 offsets into the edges
    /// Whether the parity cells so far are exactly the edges, each with term 1.
    bool parity_is_edges = true;
    /// Once a cell with a nonzero term is no edge: every parity cell so far
    /// (the edges before it included), its term and n_bits + 1 column offsets.
    growing_array<std::uint32_t> parity_check;
    growing_array<std::int32_t> parity_term;
    std::uint32_t* parity_col_start = nullptr;

    /// Takes in the cell of check i in column j holding `value` (other than +0.0).
    void add(std::uint32_t i, std::size_t j, double value, std::size_t n_bits)
    {
        if (value == 1.0) {
            edge_check.push(i);
            if (!parity_is_edges) {
                parity_check.push(i);
                parity_term.push(1);
            }
            return;
        }
        // Only a cell with a nonzero term can change a parity (see
        // compressed_check_parity); 1.0 has the term 1, +-0.0 the term 0.
        const std::int32_t term = parity_integer(value);
        if (term == 0) return;
        if (parity_is_edges) keep_parity_apart(j, n_bits);
        parity_check.push(i);
        parity_term.push(term);
    }

    /// Starts the parity cells as a copy of the edges read so far (columns
    /// before j and the part of column j already read), each with term 1.
    void keep_parity_apart(std::size_t j, std::size_t n_bits)
    {
        parity_is_edges = false;
        parity_col_start = host_array<std::uint32_t>(n_bits + 1);
        for (std::size_t k = 0; k <= j; ++k) parity_col_start[k] = edge_col_start[k];
        for (std::size_t e = 0; e < edge_check.size; ++e) {
            parity_check.push(edge_check.data[e]);
            parity_term.push(1);
        }
    }

    /// Closes column j: the offsets of column j + 1.
    void end_column(std::size_t j)
    {
        edge_col_start[j + 1] = static_cast<std::uint32_t>(edge_check.size);
        if (!parity_is_edges) parity_col_start[j + 1] = static_cast<std::uint32_t>(parity_check.size);
    }
};

using matrix_scan::nonzero_run;
using matrix_scan::zero_run;

/// next_nonzero_run of a full logical matrix: the first run start
/// k' = k + t * zero_run (t >= 0) whose run of the n_cells logicals at `cells`
/// is not all 0, with its nonzero cells.
inline nonzero_run next_nonzero_run(const std::uint8_t* cells, std::size_t k, std::size_t n_cells)
{
    for (; k + zero_run <= n_cells; k += zero_run) {
        std::uint64_t w[zero_run / sizeof(std::uint64_t)];
        std::memcpy(w, cells + k, sizeof w);
        if ((w[0] | w[1]) == 0) continue;
        std::uint32_t mask = 0;
        for (std::size_t m = 0; m < zero_run; ++m) mask |= static_cast<std::uint32_t>(cells[k + m] != 0) << m;
        return {k, mask};
    }
    return {k, 0};
}

/// Whether one cell of a full matrix is passed over: +0.0 (no edge, parity
/// term 0), or a logical 0.
inline bool passed_over(const double* cell) { return matrix_scan::pattern(cell) == 0; }
inline bool passed_over(const std::uint8_t* cell) { return *cell == 0; }

/// The value full(double(H)) holds at a cell that is not passed over.
inline double cell_value(const double* cell) { return *cell; }
inline double cell_value(const std::uint8_t*) { return 1.0; }

/// The cells of a full M x N matrix in column-major order, in one pass over
/// its elements as one array: runs of zero_run cells that are all passed over,
/// the common case, are skipped by next(cells, k, n_cells) (the first run from
/// k on that is not, with its cells that are not, as next_nonzero_run).
/// visit(i, j, value) for every cell not passed over, end_column(j) once
/// column j has been read (in ascending j, for every column); stops when
/// end_column returns false.
template <class T, class Next, class Visit, class EndColumn>
bool scan_full(const T* cells, std::size_t M, std::size_t N, Next&& next, Visit& visit, EndColumn& end_column)
{
    const std::size_t n_cells = M * N;
    std::size_t j = 0;
    std::size_t column_start = 0;
    const auto take = [&](std::size_t k) {
        while (k >= column_start + M) {
            if (!end_column(j)) return false;
            ++j;
            column_start += M;
        }
        visit(k - column_start, j, cell_value(cells + k));
        return true;
    };
    std::size_t k = 0;
    for (;; k += zero_run) {
        const nonzero_run run = next(cells, k, n_cells);
        k = run.start;
        if (k + zero_run > n_cells) break;
        for (std::uint32_t mask = run.cells; mask != 0; mask &= mask - 1)
            if (!take(k + matrix_scan::lowest_bit(mask))) return false;
    }
    for (; k < n_cells; ++k)
        if (!passed_over(cells + k) && !take(k)) return false;
    for (; j < N; ++j)
        if (!end_column(j)) return false;
    return true;
}

/// visit(i, j, value) for the cells of H that may be other than +0.0, column
/// by column in ascending row order, with the value full(double(H)) holds
/// there, and end_column(j) after each column; stops when end_column returns
/// false (and returns false). A cell passed over is +0.0: no edge and parity
/// term 0. Any other value, -0.0 included, is visited.
template <class Visit, class EndColumn>
bool for_each_cell(const matrix_view& h, Visit&& visit, EndColumn&& end_column)
{
    const auto M = static_cast<std::size_t>(h.n_checks);
    const auto N = static_cast<std::size_t>(h.n_bits);
    switch (h.kind) {
    case matrix_storage::full_double: {
        const bool wide = vector_path::avx2();
        const auto next = [wide](const double* cells, std::size_t k, std::size_t n_cells) {
            return matrix_scan::next_nonzero_run(cells, k, n_cells, wide);
        };
        return scan_full(h.values, M, N, next, visit, end_column);
    }
    case matrix_storage::full_logical:
        return scan_full(
            h.logicals, M, N,
            [](const std::uint8_t* cells, std::size_t k, std::size_t n_cells) {
                return next_nonzero_run(cells, k, n_cells);
            },
            visit, end_column);
    case matrix_storage::sparse_double:
    case matrix_storage::sparse_logical:
        for (std::size_t j = 0; j < N; ++j) {
            for (std::size_t e = h.col_start[j]; e < h.col_start[j + 1]; ++e) {
                if (h.kind == matrix_storage::sparse_double)
                    visit(h.row_index[e], j, h.values[e]);
                else if (h.logicals[e])
                    visit(h.row_index[e], j, 1.0);
            }
            if (!end_column(j)) return false;
        }
        return true;
    }
    return true;
}

/// Scatters column-ordered cells into check order: `check_of` gives each
/// cell's check; returns n_checks + 1 offsets and writes each cell's slot.
/// Cells of one check keep their column order, so each row is ascending.
std::uint32_t* by_check(const std::uint32_t* check_of, std::size_t n_cells, std::size_t n_checks, std::uint32_t* slot)
{
    auto* start = host_zeroed<std::uint32_t>(n_checks + 1);
    for (std::size_t c = 0; c < n_cells; ++c) ++start[check_of[c] + 1];
    counts_to_offsets(start, n_checks);
    auto* cursor = host_array<std::uint32_t>(n_checks);
    for (std::size_t i = 0; i < n_checks; ++i) cursor[i] = start[i];
    for (std::size_t c = 0; c < n_cells; ++c) slot[c] = cursor[check_of[c]]++;
    return start;
}

/// The parity rows when they are kept apart from the edges: cells by check in
/// ascending bit order, with their terms (nullptr when every term is 1).
void build_parity(const matrix_cells& cells, std::size_t n_checks, std::size_t n_bits, tanner_graph& g)
{
    const auto n_parity = cells.parity_check.size;
    auto* parity_slot = host_array<std::uint32_t>(n_parity);
    g.parity_start = by_check(cells.parity_check.data, n_parity, n_checks, parity_slot);
    g.parity_bit = host_array<std::uint32_t>(n_parity);
    bool all_ones = true;
    auto* terms = host_array<std::int32_t>(n_parity);
    for (std::size_t j = 0; j < n_bits; ++j)
        for (std::uint32_t c = cells.parity_col_start[j]; c < cells.parity_col_start[j + 1]; ++c) {
            g.parity_bit[parity_slot[c]] = static_cast<std::uint32_t>(j);
            terms[parity_slot[c]] = cells.parity_term.data[c];
            all_ones = all_ones && cells.parity_term.data[c] == 1;
        }
    g.parity_term = all_ones ? nullptr : terms;
}

/// The graph of the cells read from H. q_init, when given, is read at the
/// edges alone, after the scan of H, in one loop of independent loads.
void build_graph(matrix_cells& cells, const double* q_init, std::size_t n_code_checks, std::size_t n_bits,
                 tanner_graph& g)
{
    const auto N = n_bits;
    g.n_cells = static_cast<std::uint32_t>(cells.edge_check.size);
    g.bit_start = cells.edge_col_start;
    g.bit_cell = host_array<std::uint32_t>(g.n_cells);
    g.q_first = q_init ? host_array<double>(g.n_cells) : nullptr;

    // Every check that holds a parity term holds an edge when the parity
    // cells are the edges; they are named twice, as when kept apart, so the
    // choice of the stored checks does not depend on how they are kept.
    const std::uint32_t* parity_named = cells.parity_is_edges ? cells.edge_check.data : cells.parity_check.data;
    const std::size_t n_parity_named = cells.parity_is_edges ? cells.edge_check.size : cells.parity_check.size;
    const check_numbering checks =
        number_checks(cells.edge_check.data, cells.edge_check.size, parity_named, n_parity_named, n_code_checks);
    const auto M = static_cast<std::size_t>(checks.n_stored);
    g.n_checks = static_cast<int>(M);

    if (checks.stored) {
        // The code's check numbers are still needed for q_init: the slots
        // first, from a renumbered copy.
        auto* stored_check = host_array<std::uint32_t>(g.n_cells);
        for (std::uint32_t e = 0; e < g.n_cells; ++e) stored_check[e] = checks.id(cells.edge_check.data[e]);
        g.check_start = by_check(stored_check, g.n_cells, M, g.bit_cell);
        if (!cells.parity_is_edges)
            for (std::size_t e = 0; e < cells.parity_check.size; ++e)
                cells.parity_check.data[e] = checks.id(cells.parity_check.data[e]);
    } else {
        // Cells by check in ascending bit order: the order of each check's
        // product. Each bit sums its messages in ascending check order, the
        // column order.
        g.check_start = by_check(cells.edge_check.data, g.n_cells, M, g.bit_cell);
    }
    g.cell_value_bit = host_array<std::uint32_t>(g.n_cells);
    for (std::size_t j = 0; j < N; ++j)
        for (std::uint32_t e = g.bit_start[j]; e < g.bit_start[j + 1]; ++e)
            g.cell_value_bit[g.bit_cell[e]] = static_cast<std::uint32_t>(j);
    if (q_init) {
        const auto code_rows = n_code_checks;
        for (std::size_t j = 0; j < N; ++j)
            for (std::uint32_t e = g.bit_start[j]; e < g.bit_start[j + 1]; ++e)
                g.q_first[g.bit_cell[e]] = q_init[j * code_rows + cells.edge_check.data[e]];
    }
    for (std::size_t i = 0; i < M; ++i)
        if (g.check_start[i + 1] - g.check_start[i] > g.max_check_cells)
            g.max_check_cells = g.check_start[i + 1] - g.check_start[i];

    if (cells.parity_is_edges) {
        // H's cells with a nonzero term are the edges, each with term 1: the
        // parity rows are the checks' cells, in the same ascending bit order.
        g.parity_start = g.check_start;
        g.parity_bit = g.cell_value_bit;
        g.parity_term = nullptr;
    } else {
        build_parity(cells, M, N, g);
    }
}

/// compile_matrix for dimensions already checked; throws host_out_of_memory.
decode_status compile_cells(const matrix_view& h, const double* q_init, tanner_graph& g)
{
    const auto M = static_cast<std::size_t>(h.n_checks);
    const auto N = static_cast<std::size_t>(h.n_bits);
    matrix_cells cells;
    cells.edge_col_start = host_array<std::uint32_t>(N + 1);
    cells.edge_col_start[0] = 0;
    constexpr std::size_t addressable = 0xFFFFFFF0;
    const bool read = for_each_cell(
        h,
        [&](std::size_t i, std::size_t j, double value) {
            if (value != 0.0) cells.add(static_cast<std::uint32_t>(i), j, value, N);
        },
        [&](std::size_t j) {
            if (cells.edge_check.size > addressable || cells.parity_check.size > addressable) return false;
            cells.end_column(j);
            return true;
        });
    if (!read) return decode_status{decode_fault::too_large, -1, -1, 0.0};
    g = tanner_graph{};
    g.n_bits = h.n_bits;
    build_graph(cells, q_init, M, N, g);
    return {};
}

}  // namespace

decode_status compile_matrix(const matrix_view& h, const double* q_init, compiled_code& compiled)
{
    if (h.n_checks < 0) return decode_status{decode_fault::num_checks, -1, -1, static_cast<double>(h.n_checks)};
    if (h.n_bits < 0) return decode_status{decode_fault::num_bits, -1, -1, static_cast<double>(h.n_bits)};
    try {
        compiled.rule = matrix_rule();
        return compile_cells(h, q_init, compiled.graph);
    } catch (const host_out_of_memory& e) {
        return decode_status{decode_fault::out_of_memory, -1, -1, e.bytes};
    }
}

decode_status decode_matrix(double ignored_scalar, const double* H, double max_iterations, const double* q_init,
                            double* bits, int n_checks, int n_bits, double* iterations, const double* llr,
                            const engine_options& options, const optional_outputs& extra)
{
    (void)ignored_scalar;
    if (n_checks < 0) return decode_status{decode_fault::num_checks, -1, -1, static_cast<double>(n_checks)};
    if (n_bits < 0) return decode_status{decode_fault::num_bits, -1, -1, static_cast<double>(n_bits)};
    compiled_code compiled;
    compiled.rule = matrix_rule();
    compiled.graph.n_bits = n_bits;
    // No iteration: H is never read (decode_word gives the outputs and leaves
    // the bits as the caller put them).
    if (max_iterations > 0.0) {
        matrix_view h;
        h.n_checks = n_checks;
        h.n_bits = n_bits;
        h.values = H;
        if (const decode_status s = compile_matrix(h, q_init, compiled); !s.ok()) return s;
    }
    return decode_word(compiled, max_iterations, llr, bits, iterations, extra, options);
}
