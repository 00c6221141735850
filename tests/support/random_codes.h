// Test data makers: seeded random LDPC structures in the list form and the
// dense form, saturating LLRs, and injectors of the in-range oddities that the
// decoders must handle exactly like the literal algorithm (repeated entries,
// entries after a pad, lists that disagree, odd pads and odd matrix values).
// The channel LLRs come from support/channel.h, included here.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sparse/decode_lists.h"
#include "support/channel.h"

namespace testdata {

using rng_t = std::mt19937_64;

/// A code's structure in every form the decoders take. The lists hold 0-based
/// indices as doubles, filled up with the pads; H is 1.0 at the edges and 0.0
/// elsewhere unless an injector changed it.
struct list_code {
    int n_checks = 0;  ///< M
    int n_bits = 0;    ///< N
    double check_degree = 0.0;
    double bit_degree = 0.0;
    double check_pad = -1.0;
    double bit_pad = -1.0;
    std::vector<double> check_lists;  ///< M x check_degree, column-major
    std::vector<double> bit_lists;    ///< bit_degree x N, column-major
    std::vector<double> H;            ///< M x N, column-major

    /// The eight list values as the decoders take them (pointing into this code).
    code_lists lists() const
    {
        return {n_checks, n_bits, check_lists.data(), check_degree, check_pad, bit_lists.data(), bit_degree, bit_pad};
    }

    /// Position k of the list of check i.
    double& check_entry(int i, int k)
    {
        return check_lists[static_cast<std::size_t>(i) + static_cast<std::size_t>(k) * n_checks];
    }
    /// Position k of the list of bit j.
    double& bit_entry(int k, int j)
    {
        return bit_lists[static_cast<std::size_t>(k) +
                         static_cast<std::size_t>(j) * static_cast<std::size_t>(bit_degree)];
    }
    /// Cell (i, j) of H.
    double& h(int i, int j) { return H[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n_checks]; }
};

/// An edge (check, bit).
struct edge {
    int check;
    int bit;
};

/// Builds all three forms from edges. Each check lists its bits, and each bit
/// its checks, in the order the edges come; the degrees are the longest lists
/// plus `extra_check_pads` / `extra_bit_pads` positions of pad.
///   n_checks, n_bits  M, N
///   edges             the edges in list order (a repeated edge repeats in both lists)
///   check_pad, bit_pad  pad values (must not equal an index the lists use)
list_code code_from_edges(int n_checks, int n_bits, const std::vector<edge>& edges, double check_pad = -1.0,
                          double bit_pad = -1.0, int extra_check_pads = 0, int extra_bit_pads = 0);

/// Reads a code in alist form (read_alist_lists in support/codes.h). The lists
/// come from the column lists: each bit's checks and the edges in file order,
/// pads -1. Returns false when the file cannot be read or is malformed.
bool read_alist(const std::string& path, list_code& out);

/// Edges of a (dv, dc)-regular code with N bits and N*dv/dc checks (N*dv
/// must be a multiple of dc), no repeated edge, made by matching edge sockets
/// at random; in random order.
std::vector<edge> regular_edges(int n_bits, int dv, int dc, rng_t& rng);

/// The code of regular_edges in the list form, so its lists are not sorted.
list_code regular_code(int n_bits, int dv, int dc, rng_t& rng);

/// Irregular code: each bit joins a uniform number of distinct checks in
/// min_bit_degree..max_bit_degree (0 allowed: a bit in no check); checks that
/// end up with no bit stay empty. Random edge order, random pads among
/// harmless values, 0..2 extra pad positions per list.
list_code irregular_code(int n_checks, int n_bits, int min_bit_degree, int max_bit_degree, rng_t& rng);

/// A uniformly random codeword of the 0/1 matrix given by the cells of H that
/// equal 1.0 (GF(2) null space by elimination); each element 0 or 1.
std::vector<int> random_codeword(int n_checks, int n_bits, const std::vector<double>& H, rng_t& rng);

/// LLRs of magnitude 10^u with u uniform in [3, 300] and random sign; each is
/// replaced by +-Inf with probability inf_share. Tanh of half of any of them
/// rounds to +-1, so check products are exactly +-1.
std::vector<double> saturating_llr(int n, double inf_share, rng_t& rng);

/// A value drawn from the doubles that are odd as LLRs or matrix starting
/// values: NaN, +-Inf, +-0.0, +-denorm_min, +-1e300, +-1e-300.
double odd_llr_value(rng_t& rng);

/// The matrix cell values other than 0.0 and 1.0 that the tests and fuzzers
/// draw: 2.0, 3.0, 0.5, -1.0, -3.0, NaN, +-Inf, 1e10, 2^31, 2^40, -0.0,
/// 1 +- 1e-10, -2^31 - 1.
const std::vector<double>& odd_matrix_values();

/// A value drawn uniformly from odd_matrix_values().
double odd_matrix_value(rng_t& rng);

/// In-range oddities of the lists. Each keeps every entry that the decoder
/// indexes in range (before a pad, and after a pad in a check list whose first
/// position is not a pad), so a literal implementation runs them safely.
enum class list_oddity {
    repeat_in_check,        ///< a check list names a bit twice (appended, or over another entry)
    repeat_in_bit,          ///< a bit list names a check twice
    equal_truncation,       ///< a check list holds v and v + 0.5 (same cell, different value)
    fraction_entry,         ///< an entry becomes v + a fraction in (0, 1), in either list
    negative_zero_entry,    ///< an index 0 stored as -0.0 or -0.5, in either list
    check_entry_after_pad,  ///< a pad inside a check list, in-range entries after it
    bit_entry_after_pad,    ///< a pad inside a bit list, arbitrary values after it
    garbage_after_pad,      ///< a check list starting with its pad, arbitrary values after it
    disagree_check,         ///< a check-list entry replaced by another bit (lists disagree)
    disagree_bit,           ///< a bit-list entry replaced by another check (lists disagree)
    check_pad_is_index,     ///< the check pad becomes a bit index that the lists use
    bit_pad_is_index,       ///< the bit pad becomes a check index that the lists use
    nan_check_pad,          ///< check pad NaN: every check-list entry is a pad
    nan_bit_pad,            ///< bit pad NaN: every bit-list entry is a pad
    nan_check_entry,        ///< a NaN inside a check list (acts as its pad)
    nan_bit_entry,          ///< a NaN inside a bit list (acts as its pad)
};
inline constexpr int list_oddity_count = 16;

/// Name of an oddity, for traces.
const char* name(list_oddity oddity);

/// Applies one oddity at a random place (H is kept as the bit lists name the
/// edges). Returns false, changing nothing, when the code has no place for it.
bool inject(list_code& code, list_oddity oddity, rng_t& rng);

/// Sets `count` random cells of H that are not 1.0 to odd matrix values.
void spoil_non_edges(list_code& code, int count, rng_t& rng);

/// Sets `count` random cells of H that are 1.0 to odd matrix values (the
/// matrix decoder then sees no edge there).
void spoil_edges(list_code& code, int count, rng_t& rng);

/// An M x N column-major block of starting bit-to-check values for the matrix
/// decoder: at_edge(i, j) at every cell where H is 1.0, and garbage elsewhere
/// (odd values, huge values, random values), which must have no effect.
std::vector<double> q_init_with_garbage(const list_code& code, const std::function<double(int, int)>& at_edge,
                                        rng_t& rng);

/// Short description of a code's shape for traces.
std::string describe(const list_code& code);

}  // namespace testdata
