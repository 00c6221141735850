// The list decoder: checks and compiles the padded lists into a tanner_graph,
// then runs the flooding schedule with the list rule (clip 1000, NaN counted
// as +1).
#include "decode_lists.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/graph/tanner_graph.h"
#include "common/schedule/schedule.h"
#include "common/seam/alloc.h"

namespace {

/// A list position holds the pad when its entry compares equal to the pad;
/// a comparison with a NaN on either side counts as equal.
inline bool is_pad(double entry, double pad) { return entry == pad || std::isnan(entry) || std::isnan(pad); }

/// Whether an entry truncates to an index in 0..limit-1 (so -0.5 is index 0,
/// which is out of range when limit is 0).
inline bool in_range(double entry, int limit)
{
    return limit > 0 && entry > -1.0 && entry < static_cast<double>(limit);
}

/// Everything a list decode needs, read from the call's arguments.
struct lists {
    int n_checks;
    int n_bits;
    const double* check_lists;  ///< n_checks x check_degree, column-major
    std::int64_t check_degree;
    double check_pad;
    const double* bit_lists;  ///< bit_degree x n_bits, column-major
    std::int64_t bit_degree;
    double bit_pad;
    check_numbering checks;  ///< the checks the graph stores

    double check_entry(std::int64_t i, std::int64_t k) const { return check_lists[i + k * n_checks]; }
    double bit_entry(std::int64_t k, std::int64_t j) const { return bit_lists[k + j * bit_degree]; }
    /// The stored check a bit-list entry before its pad names.
    std::size_t check_of(double entry) const { return checks.id(static_cast<std::uint32_t>(static_cast<int>(entry))); }
};

decode_status fault_at(decode_fault fault, std::int64_t list, std::int64_t position, double value)
{
    return decode_status{fault, list, position, value};
}

/// Checks every bit-list entry before its list's first pad (the entries the
/// set-up indexes, whether or not an iteration runs) and counts them.
///   n_entries  out: the number of such entries
decode_status check_bit_lists(const lists& in, std::size_t& n_entries)
{
    n_entries = 0;
    for (std::int64_t j = 0; j < in.n_bits; ++j)
        for (std::int64_t k = 0; k < in.bit_degree; ++k) {
            const double e = in.bit_entry(k, j);
            if (is_pad(e, in.bit_pad)) break;
            if (!in_range(e, in.n_checks)) return fault_at(decode_fault::bit_entry, j, k, e);
            ++n_entries;
        }
    return {};
}

/// The check side of the graph: cells in list order per check, and for the
/// irregular checks (that repeat a cell or hold entries after a pad) their
/// factor lists. With a check degree of 0 there are no cells, and the stored
/// checks are those the bit lists name.
/// Returns a fault for an entry the iterations would index out of range:
/// any entry before the first pad, and any non-pad entry after it when the
/// check has an entry before its pad (the product walks all positions).
///   cell_bit  out: per cell its bit (n_checks x check_degree entries of room)
decode_status compile_checks(const lists& in, tanner_graph& g, std::uint32_t* cell_bit)
{
    const std::int64_t room = static_cast<std::int64_t>(in.n_checks) * in.check_degree;
    if (room == 0) {
        g.check_start = host_zeroed<std::uint32_t>(static_cast<std::size_t>(in.checks.n_stored) + 1);
        return {};
    }
    g.check_start = host_array<std::uint32_t>(static_cast<std::size_t>(in.n_checks) + 1);
    g.check_start[0] = 0;
    auto* local = host_array<std::int32_t>(static_cast<std::size_t>(in.n_bits));  // bit -> cell of this check, or -1
    for (int b = 0; b < in.n_bits; ++b) local[b] = -1;

    std::uint32_t n_cells = 0;
    std::uint32_t n_factors = 0;
    for (std::int64_t i = 0; i < in.n_checks; ++i) {
        const std::uint32_t first = n_cells;
        bool irregular = false;
        std::int64_t first_pad = 0;
        for (; first_pad < in.check_degree; ++first_pad) {
            const double e = in.check_entry(i, first_pad);
            if (is_pad(e, in.check_pad)) break;
            if (!in_range(e, in.n_bits)) return fault_at(decode_fault::check_entry, i, first_pad, e);
            const auto b = static_cast<std::uint32_t>(static_cast<int>(e));
            if (local[b] < 0) {
                local[b] = static_cast<std::int32_t>(n_cells - first);
                cell_bit[n_cells++] = b;
            } else {
                irregular = true;
            }
        }
        if (n_cells > first)
            for (std::int64_t m = first_pad + 1; m < in.check_degree; ++m) {
                const double e = in.check_entry(i, m);
                if (is_pad(e, in.check_pad)) continue;
                if (!in_range(e, in.n_bits)) return fault_at(decode_fault::check_entry, i, m, e);
                irregular = true;
            }
        if (irregular && !g.irregular_start) {
            g.irregular_start = host_zeroed<std::uint32_t>(static_cast<std::size_t>(in.n_checks) + 1);
            g.factor_cell = host_array<std::int32_t>(static_cast<std::size_t>(room));
            g.factor_value = host_array<double>(static_cast<std::size_t>(room));
            g.cell_exclude = host_array<double>(static_cast<std::size_t>(room));
        }
        if (irregular) {
            for (std::int64_t m = 0; m < in.check_degree; ++m) {
                const double e = in.check_entry(i, m);
                if (is_pad(e, in.check_pad)) continue;
                g.factor_cell[n_factors] = local[static_cast<int>(e)];
                g.factor_value[n_factors] = e;
                ++n_factors;
            }
            // Several positions may write one cell; the last one's message stays.
            for (std::int64_t m = 0; m < first_pad; ++m) {
                const double e = in.check_entry(i, m);
                g.cell_exclude[first + local[static_cast<int>(e)]] = e;
            }
        }
        if (g.irregular_start) g.irregular_start[i + 1] = n_factors;
        g.check_start[i + 1] = n_cells;
        if (n_cells - first > g.max_check_cells) g.max_check_cells = n_cells - first;
        for (std::uint32_t c = first; c < n_cells; ++c) local[cell_bit[c]] = -1;
    }
    g.n_cells = n_cells;
    return {};
}

/// The parity matrix when the bit lists name cells the check lists do not,
/// or name a cell twice: the distinct cells the bit lists name, by check in
/// ascending bit order, each with term 1.
void compile_parity_rows(const lists& in, tanner_graph& g)
{
    const auto n_checks = static_cast<std::size_t>(in.checks.n_stored);
    const auto n_bits = static_cast<std::size_t>(in.n_bits);
    auto* last_bit = host_array<std::int64_t>(n_checks);  // check -> last bit counted in its row
    const auto each_distinct_cell = [&](auto&& visit) {
        for (std::size_t i = 0; i < n_checks; ++i) last_bit[i] = -1;
        for (std::size_t j = 0; j < n_bits; ++j)
            for (std::int64_t k = 0; k < in.bit_degree; ++k) {
                const double e = in.bit_entry(k, j);
                if (is_pad(e, in.bit_pad)) break;
                const std::size_t i = in.check_of(e);
                if (last_bit[i] == static_cast<std::int64_t>(j)) continue;  // H[i][j] is simply 1.0
                last_bit[i] = static_cast<std::int64_t>(j);
                visit(i, j);
            }
    };
    g.parity_start = host_zeroed<std::uint32_t>(n_checks + 1);
    each_distinct_cell([&](std::size_t i, std::size_t) { ++g.parity_start[i + 1]; });
    counts_to_offsets(g.parity_start, n_checks);
    g.parity_bit = host_array<std::uint32_t>(g.parity_start[n_checks]);
    auto* fill = host_array<std::uint32_t>(n_checks);
    for (std::size_t i = 0; i < n_checks; ++i) fill[i] = g.parity_start[i];
    each_distinct_cell([&](std::size_t i, std::size_t j) { g.parity_bit[fill[i]++] = static_cast<std::uint32_t>(j); });
}

/// Whether every bit's list, up to its first pad, names exactly the checks of
/// that bit's cells in the order given (ascending check).
///   by_bit_start  n_bits + 1 offsets into by_bit_check
///   by_bit_check  the check of each cell, bit by bit
bool lists_follow_cells(const lists& in, const std::uint32_t* by_bit_start, const std::uint32_t* by_bit_check)
{
    for (std::int64_t j = 0; j < in.n_bits; ++j) {
        std::uint32_t s = by_bit_start[j];
        for (std::int64_t k = 0; k < in.bit_degree; ++k) {
            const double e = in.bit_entry(k, j);
            if (is_pad(e, in.bit_pad)) break;
            if (s == by_bit_start[j + 1] || in.check_of(e) != by_bit_check[s]) return false;
            ++s;
        }
        if (s != by_bit_start[j + 1]) return false;
    }
    return true;
}

/// The bit side: per bit the cells whose messages it adds (in its list's
/// order, with repeats), which cells take its total as their value, and the
/// parity matrix H of the stopping test (term 1 at every cell the bit lists
/// name, 0.0 elsewhere).
///   cell_bit   per cell its bit, from compile_checks
///   n_entries  bit-list entries before their pads, from check_bit_lists
void compile_bits(const lists& in, tanner_graph& g, std::uint32_t* cell_bit, std::size_t n_entries)
{
    const auto n_checks = static_cast<std::size_t>(in.checks.n_stored);
    const auto n_bits = static_cast<std::size_t>(in.n_bits);

    // The cells of each bit with their checks, ascending check (a counting sort).
    auto* by_bit_start = host_zeroed<std::uint32_t>(n_bits + 1);
    for (std::uint32_t c = 0; c < g.n_cells; ++c) ++by_bit_start[cell_bit[c] + 1];
    counts_to_offsets(by_bit_start, n_bits);
    auto* cursor = host_array<std::uint32_t>(n_bits);
    for (std::size_t j = 0; j < n_bits; ++j) cursor[j] = by_bit_start[j];
    auto* by_bit_cell = host_array<std::uint32_t>(g.n_cells);
    auto* by_bit_check = host_array<std::uint32_t>(g.n_cells);
    for (std::size_t i = 0; i < n_checks; ++i)
        for (std::uint32_t c = g.check_start[i]; c < g.check_start[i + 1]; ++c) {
            const std::uint32_t slot = cursor[cell_bit[c]]++;
            by_bit_cell[slot] = c;
            by_bit_check[slot] = static_cast<std::uint32_t>(i);
        }

    g.parity_term = nullptr;  // every cell of H built from the bit lists holds 1.0
    if (n_entries == g.n_cells && lists_follow_cells(in, by_bit_start, by_bit_check)) {
        // Each bit's list names exactly its cells, in the ascending check
        // order the counting sort put them in: they are its summation order,
        // every cell takes its bit's total, and H's cells are the checks'.
        g.bit_start = by_bit_start;
        g.bit_cell = by_bit_cell;
        g.cell_value_bit = cell_bit;
        g.parity_start = g.check_start;
        g.parity_bit = cell_bit;
        return;
    }

    g.cell_value_bit = host_array<std::uint32_t>(g.n_cells);
    for (std::uint32_t c = 0; c < g.n_cells; ++c) g.cell_value_bit[c] = static_cast<std::uint32_t>(in.n_bits);
    g.bit_start = host_array<std::uint32_t>(n_bits + 1);
    g.bit_start[0] = 0;
    g.bit_cell = host_array<std::uint32_t>(n_entries);
    auto* cell_of_check = host_array<std::int64_t>(n_checks);  // check -> this bit's cell, or -1
    for (std::size_t i = 0; i < n_checks; ++i) cell_of_check[i] = -1;

    std::uint32_t n_summed = 0;
    std::uint32_t n_named = 0;  // cells that some bit list names
    for (std::size_t j = 0; j < n_bits; ++j) {
        for (std::uint32_t s = by_bit_start[j]; s < by_bit_start[j + 1]; ++s)
            cell_of_check[by_bit_check[s]] = by_bit_cell[s];
        for (std::int64_t k = 0; k < in.bit_degree; ++k) {
            const double e = in.bit_entry(k, j);
            if (is_pad(e, in.bit_pad)) break;
            const std::size_t i = in.check_of(e);
            if (cell_of_check[i] >= 0) {
                const auto c = static_cast<std::uint32_t>(cell_of_check[i]);
                g.bit_cell[n_summed++] = c;
                if (g.cell_value_bit[c] != static_cast<std::uint32_t>(j)) ++n_named;
                g.cell_value_bit[c] = static_cast<std::uint32_t>(j);
            }
        }
        g.bit_start[j + 1] = n_summed;
        for (std::uint32_t s = by_bit_start[j]; s < by_bit_start[j + 1]; ++s) cell_of_check[by_bit_check[s]] = -1;
    }

    if (n_entries == g.n_cells && n_named == g.n_cells) {
        // The lists agree and name no cell twice: H's cells are exactly the
        // check's cells. With every term 1 a check's parity only toggles
        // between 0 and 1, so the order of its cells does not matter.
        g.parity_start = g.check_start;
        g.parity_bit = cell_bit;
    } else {
        compile_parity_rows(in, g);
    }
}

/// The lists of `code` with checked degrees; a fault for counts, degrees or
/// a size the decoder cannot take.
decode_status read_lists(const code_lists& code, lists& in)
{
    if (code.n_checks < 0) return fault_at(decode_fault::num_checks, -1, -1, code.n_checks);
    if (code.n_bits < 0) return fault_at(decode_fault::num_bits, -1, -1, code.n_bits);
    if (!usable_degree(code.check_degree)) return fault_at(decode_fault::check_degree, -1, -1, code.check_degree);
    if (!usable_degree(code.bit_degree)) return fault_at(decode_fault::bit_degree, -1, -1, code.bit_degree);
    in = lists{code.n_checks,
               code.n_bits,
               code.check_lists,
               static_cast<std::int64_t>(code.check_degree),
               code.check_pad,
               code.bit_lists,
               static_cast<std::int64_t>(code.bit_degree),
               code.bit_pad,
               check_numbering{static_cast<std::uint32_t>(code.n_checks), nullptr}};
    // Cells and list entries are addressed with 32-bit offsets.
    constexpr std::int64_t addressable = 0xFFFFFFF0;
    if (in.n_checks * in.check_degree > addressable || in.bit_degree * in.n_bits > addressable)
        return fault_at(decode_fault::too_large, -1, -1, 0.0);
    return {};
}

/// Without check lists to walk, the stored checks are those the bit lists
/// name (see number_checks): a code of 2^31 - 1 checks and no edges then
/// costs nothing.
void number_checks_of_bit_lists(lists& in, std::size_t n_entries)
{
    if (in.n_checks * in.check_degree != 0) return;
    auto* named = host_array<std::uint32_t>(n_entries);
    std::size_t n = 0;
    for (std::int64_t j = 0; j < in.n_bits; ++j)
        for (std::int64_t k = 0; k < in.bit_degree; ++k) {
            const double e = in.bit_entry(k, j);
            if (is_pad(e, in.bit_pad)) break;
            named[n++] = static_cast<std::uint32_t>(static_cast<int>(e));
        }
    in.checks = number_checks(named, n, nullptr, 0, static_cast<std::size_t>(in.n_checks));
}

}  // namespace

decode_status check_list_code(const code_lists& code)
{
    lists in{};
    if (const decode_status s = read_lists(code, in); !s.ok()) return s;
    std::size_t n_entries = 0;
    return check_bit_lists(in, n_entries);
}

decode_status compile_lists(const code_lists& code, compiled_code& compiled)
{
    compiled.rule = list_rule();
    tanner_graph& g = compiled.graph;
    lists in{};
    if (const decode_status s = read_lists(code, in); !s.ok()) return s;
    std::size_t n_entries = 0;
    if (const decode_status s = check_bit_lists(in, n_entries); !s.ok()) return s;
    try {
        number_checks_of_bit_lists(in, n_entries);
        g = tanner_graph{};
        g.n_checks = static_cast<int>(in.checks.n_stored);
        g.n_bits = in.n_bits;
        auto* cell_bit = host_array<std::uint32_t>(static_cast<std::size_t>(in.n_checks * in.check_degree));
        if (const decode_status s = compile_checks(in, g, cell_bit); !s.ok()) return s;
        compile_bits(in, g, cell_bit, n_entries);
    } catch (const host_out_of_memory& e) {
        return fault_at(decode_fault::out_of_memory, -1, -1, e.bytes);
    }
    return {};
}

decode_status decode_lists(double max_iterations, double* bits, int n_checks, int n_bits, double* iterations,
                           const double* llr, const double* check_lists, double check_degree, double check_pad,
                           const double* bit_lists, double bit_degree, double bit_pad, const engine_options& options,
                           const optional_outputs& extra)
{
    const code_lists code{n_checks, n_bits, check_lists, check_degree, check_pad, bit_lists, bit_degree, bit_pad};
    compiled_code compiled;
    compiled.graph.n_bits = n_bits;
    // No iteration: the check lists are never indexed (decode_word gives the
    // outputs and leaves the bits as the caller put them).
    const decode_status s = 0 < max_iterations ? compile_lists(code, compiled) : check_list_code(code);
    if (!s.ok()) return s;
    return decode_word(compiled, max_iterations, llr, bits, iterations, extra, options);
}
