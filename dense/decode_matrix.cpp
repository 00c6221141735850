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

namespace {

/// Edges and parity cells of a column-major matrix, in the order it is read
/// (column by column, ascending check within a column).
struct matrix_cells {
    growing_array<std::uint32_t> edge_check;    ///< check of each edge
    growing_array<double> edge_q;               ///< q_init at each edge
    growing_array<std::uint32_t> parity_check;  ///< check of each cell with a nonzero term
    growing_array<std::int32_t> parity_term;    ///< its term
    std::uint32_t* edge_col_start;              ///< n_bits + 1 offsets into the edges
    std::uint32_t* parity_col_start;            ///< n_bits + 1 offsets into the parity cells
};

/// Cells tested together for being +0.0.
constexpr std::size_t zero_block = 8;

/// Whether the zero_block doubles at `cells` are all +0.0 (bit pattern 0).
inline bool all_positive_zero(const double* cells)
{
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < zero_block; ++k) {
        std::uint64_t pattern;
        std::memcpy(&pattern, cells + k, sizeof pattern);
        bits |= pattern;
    }
    return bits == 0;
}

/// Whether the zero_block bytes at `cells` are all 0.
inline bool all_zero_bytes(const std::uint8_t* cells)
{
    std::uint64_t bits;
    static_assert(sizeof bits == zero_block);
    std::memcpy(&bits, cells, sizeof bits);
    return bits == 0;
}

/// visit(i, value) for the cells of column j that may be other than +0.0, in
/// ascending row order, with the value full(double(H)) holds there. Runs of
/// +0.0 cells of a full matrix, the common case, are passed over a block at a
/// time by their bit patterns: such a cell is no edge and has parity term 0.
/// Any other value, -0.0 included, is visited.
template <class Visit>
void for_each_cell(const matrix_view& h, std::size_t j, Visit&& visit)
{
    const auto M = static_cast<std::size_t>(h.n_checks);
    switch (h.kind) {
    case matrix_storage::full_double: {
        const double* column = h.values + j * M;
        for (std::size_t i = 0; i < M; ++i) {
            if (i % zero_block == 0 && i + zero_block <= M && all_positive_zero(column + i)) {
                i += zero_block - 1;
                continue;
            }
            visit(i, column[i]);
        }
        break;
    }
    case matrix_storage::full_logical: {
        const std::uint8_t* column = h.logicals + j * M;
        for (std::size_t i = 0; i < M; ++i) {
            if (i % zero_block == 0 && i + zero_block <= M && all_zero_bytes(column + i)) {
                i += zero_block - 1;
                continue;
            }
            if (column[i]) visit(i, 1.0);
        }
        break;
    }
    case matrix_storage::sparse_double:
        for (std::size_t e = h.col_start[j]; e < h.col_start[j + 1]; ++e) visit(h.row_index[e], h.values[e]);
        break;
    case matrix_storage::sparse_logical:
        for (std::size_t e = h.col_start[j]; e < h.col_start[j + 1]; ++e)
            if (h.logicals[e]) visit(h.row_index[e], 1.0);
        break;
    }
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

/// The graph of the cells read from H, checks numbered by `checks`.
void build_graph(matrix_cells& cells, const check_numbering& checks, std::size_t n_bits, bool with_q, tanner_graph& g)
{
    const auto M = static_cast<std::size_t>(checks.n_stored);
    const auto N = n_bits;
    if (checks.stored) {
        for (std::size_t e = 0; e < cells.edge_check.size; ++e)
            cells.edge_check.data[e] = checks.id(cells.edge_check.data[e]);
        for (std::size_t e = 0; e < cells.parity_check.size; ++e)
            cells.parity_check.data[e] = checks.id(cells.parity_check.data[e]);
    }
    g.n_checks = static_cast<int>(M);
    g.n_cells = static_cast<std::uint32_t>(cells.edge_check.size);

    // Cells by check in ascending bit order: the order of each check's product.
    // Each bit sums its messages in ascending check order, the column order.
    g.bit_cell = host_array<std::uint32_t>(g.n_cells);
    g.check_start = by_check(cells.edge_check.data, g.n_cells, M, g.bit_cell);
    g.bit_start = cells.edge_col_start;
    g.cell_value_bit = host_array<std::uint32_t>(g.n_cells);
    g.q_first = with_q ? host_array<double>(g.n_cells) : nullptr;
    for (std::size_t j = 0; j < N; ++j)
        for (std::uint32_t e = g.bit_start[j]; e < g.bit_start[j + 1]; ++e) {
            g.cell_value_bit[g.bit_cell[e]] = static_cast<std::uint32_t>(j);
            if (with_q) g.q_first[g.bit_cell[e]] = cells.edge_q.data[e];
        }
    for (std::size_t i = 0; i < M; ++i)
        if (g.check_start[i + 1] - g.check_start[i] > g.max_check_cells)
            g.max_check_cells = g.check_start[i + 1] - g.check_start[i];

    const auto n_parity = cells.parity_check.size;
    auto* parity_slot = host_array<std::uint32_t>(n_parity);
    g.parity_start = by_check(cells.parity_check.data, n_parity, M, parity_slot);
    g.parity_bit = host_array<std::uint32_t>(n_parity);
    bool all_ones = true;
    auto* terms = host_array<std::int32_t>(n_parity);
    for (std::size_t j = 0; j < N; ++j)
        for (std::uint32_t c = cells.parity_col_start[j]; c < cells.parity_col_start[j + 1]; ++c) {
            g.parity_bit[parity_slot[c]] = static_cast<std::uint32_t>(j);
            terms[parity_slot[c]] = cells.parity_term.data[c];
            all_ones = all_ones && cells.parity_term.data[c] == 1;
        }
    g.parity_term = all_ones ? nullptr : terms;
}

/// compile_matrix for dimensions already checked; throws host_out_of_memory.
decode_status compile_cells(const matrix_view& h, const double* q_init, tanner_graph& g)
{
    const auto M = static_cast<std::size_t>(h.n_checks);
    const auto N = static_cast<std::size_t>(h.n_bits);
    matrix_cells cells;
    cells.edge_col_start = host_array<std::uint32_t>(N + 1);
    cells.parity_col_start = host_array<std::uint32_t>(N + 1);
    cells.edge_col_start[0] = cells.parity_col_start[0] = 0;
    constexpr std::size_t addressable = 0xFFFFFFF0;
    for (std::size_t j = 0; j < N; ++j) {
        for_each_cell(h, j, [&](std::size_t i, double value) {
            if (value == 0.0) return;
            if (value == 1.0) {
                cells.edge_check.push(static_cast<std::uint32_t>(i));
                if (q_init) cells.edge_q.push(q_init[j * M + i]);
            }
            // Only a cell with a nonzero term can change a parity (see
            // compressed_check_parity); 1.0 has the term 1.
            if (const std::int32_t term = parity_integer(value); term != 0) {
                cells.parity_check.push(static_cast<std::uint32_t>(i));
                cells.parity_term.push(term);
            }
        });
        if (cells.edge_check.size > addressable || cells.parity_check.size > addressable)
            return decode_status{decode_fault::too_large, -1, -1, 0.0};
        cells.edge_col_start[j + 1] = static_cast<std::uint32_t>(cells.edge_check.size);
        cells.parity_col_start[j + 1] = static_cast<std::uint32_t>(cells.parity_check.size);
    }
    const check_numbering checks = number_checks(cells.edge_check.data, cells.edge_check.size, cells.parity_check.data,
                                                 cells.parity_check.size, M);
    g = tanner_graph{};
    g.n_bits = h.n_bits;
    build_graph(cells, checks, N, q_init != nullptr, g);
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
