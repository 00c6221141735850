// Seeded makers of random codes, channel LLRs and in-range list oddities.
#include "support/random_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "support/codes.h"
#include "support/gf2.h"
#include "support/literal.h"

namespace testdata {
namespace {

// Random edges become a code through code_from_edges, which fills the check lists and the bit
// lists; rebuild_h then derives the dense matrix from the bit lists alone. inject alters the lists
// or a pad in place and ends with the same rebuild, so spoil_non_edges and spoil_edges must come
// after it or their values are wiped. Random choices go through the caller's generator, so adding,
// removing or moving a draw changes what later draws give for the same seed.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

int uniform_int(rng_t& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

double uniform_real(rng_t& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

bool coin(rng_t& rng, double p = 0.5) { return std::bernoulli_distribution(p)(rng); }

// `from` must not be empty, since the range 0..-1 is not valid for the distribution; callers test
// for that first. The result refers into `from`, so it has to be copied out before a local vector
// goes away.
template <class T>
const T& pick(rng_t& rng, const std::vector<T>& from)
{
    return from[static_cast<std::size_t>(uniform_int(rng, 0, static_cast<int>(from.size()) - 1))];
}

// Ends the process instead of throwing, so a wrong call from a test cannot be caught and mistaken
// for a failed read.
[[noreturn]] void test_bug(const char* what)
{
    std::fprintf(stderr, "random_codes: %s\n", what);
    std::abort();
}

// The degrees are stored as doubles in list_code; loops and index arithmetic here need them as
// int.
int check_degree_of(const list_code& c) { return static_cast<int>(c.check_degree); }
int bit_degree_of(const list_code& c) { return static_cast<int>(c.bit_degree); }

/// Number of positions before the first pad of check i's list.
int check_prefix(list_code& c, int i)
{
    // Stops at the degree when the list has no pad, so a full list gives k equal to the degree.
    // Entries behind the first pad are not counted, even if they look like indices.
    int k = 0;
    while (k < check_degree_of(c) && !list_equal(c.check_entry(i, k), c.check_pad)) ++k;
    return k;
}

/// Number of positions before the first pad of bit j's list.
int bit_prefix(list_code& c, int j)
{
    int k = 0;
    while (k < bit_degree_of(c) && !list_equal(c.bit_entry(k, j), c.bit_pad)) ++k;
    return k;
}

/// H as the bit lists name the edges: 1.0 at (trunc(entry), j) for every entry
/// before the first pad of bit j, 0.0 elsewhere.
void rebuild_h(list_code& c)
{
    // Starting from zeros drops edges that the lists no longer name and any odd cell values. Cells
    // are addressed by truncation, so 2.5 marks row 2 and -0.5 marks row 0, and a repeated entry
    // marks the same cell again. Entries before the pad must truncate into 0..M-1, because the
    // write has no range check.
    c.H.assign(static_cast<std::size_t>(c.n_checks) * static_cast<std::size_t>(c.n_bits), 0.0);
    for (int j = 0; j < c.n_bits; ++j)
        for (int k = 0; k < bit_prefix(c, j); ++k) c.h(static_cast<int>(c.bit_entry(k, j)), j) = 1.0;
}

/// A value that is no valid index of either list and no harmless pad either:
/// what may stand after a pad where nothing reads it.
double garbage_value(const list_code& c, rng_t& rng)
{
    const std::vector<double> values = {nan_value,
                                        inf_value,
                                        -inf_value,
                                        1e300,
                                        -1e300,
                                        -1.0,
                                        -7.0,
                                        static_cast<double>(c.n_bits),
                                        static_cast<double>(c.n_checks) + 3.0,
                                        2147483648.0,
                                        -0.5,
                                        0.0};
    return pick(rng, values);
}

/// A random in-range check-list value (an index in 0..N-1, sometimes with a fraction).
double check_value(const list_code& c, rng_t& rng)
{
    // Adding 0.5 never leaves the range: the largest value, N-1 + 0.5, still truncates to N-1. N
    // must be at least 1.
    const double v = uniform_int(rng, 0, c.n_bits - 1);
    return coin(rng, 0.25) ? v + 0.5 : v;
}

/// Checks with at least `min_prefix` entries before their first pad.
std::vector<int> checks_with_prefix(list_code& c, int min_prefix)
{
    // Collects the candidates in ascending order. With min_prefix 1 it leaves out lists that start
    // with their pad; the result may be empty, which callers must test before they pick from it.
    std::vector<int> out;
    for (int i = 0; i < c.n_checks; ++i)
        if (check_prefix(c, i) >= min_prefix) out.push_back(i);
    return out;
}

std::vector<int> bits_with_prefix(list_code& c, int min_prefix)
{
    std::vector<int> out;
    for (int j = 0; j < c.n_bits; ++j)
        if (bit_prefix(c, j) >= min_prefix) out.push_back(j);
    return out;
}

/// Copies the entry at position `from` of a list into its first pad slot when
/// it has one, else over another position before the pad. Returns false when
/// neither exists. `at(k)` gives position k, `prefix` the entries before the pad.
template <class At>
bool add_beside(At&& at, int prefix, int degree, double value, int from, rng_t& rng)
{
    // Overwriting the first pad lengthens the list without losing an entry. This needs a pad slot
    // inside the degree, since the storage does not grow.
    if (prefix < degree) {
        at(prefix) = value;
        return true;
    }
    // A full list with a single entry has only the source itself, and overwriting that would leave
    // nothing to repeat.
    if (prefix < 2) return false;
    // Draws among prefix - 1 positions and steps over the source, which keeps the choice uniform.
    // With prefix 4 and from 1, the draws 0, 1, 2 become positions 0, 2, 3.
    int to = uniform_int(rng, 0, prefix - 2);
    if (to >= from) ++to;
    at(to) = value;
    return true;
}

/// Replaces every entry equal to the old pad (NaN-equal) by `new_pad` and makes it the pad.
void change_pad(std::vector<double>& lists, double& pad, double new_pad)
{
    // The loop compares against the old pad, so `pad` may be updated only after it. new_pad is
    // passed by value, so it stays fixed even when it was computed from an entry of these lists.
    for (double& e : lists)
        if (list_equal(e, pad)) e = new_pad;
    pad = new_pad;
}

}  // namespace

list_code code_from_edges(int n_checks, int n_bits, const std::vector<edge>& edges, double check_pad, double bit_pad,
                          int extra_check_pads, int extra_bit_pads)
{
    // Lists are first gathered at their natural lengths, because the common degree is known only
    // once every edge has been placed.
    std::vector<std::vector<int>> check_bits(static_cast<std::size_t>(n_checks));
    std::vector<std::vector<int>> bit_checks(static_cast<std::size_t>(n_bits));
    for (const edge& e : edges) {
        // The check comes before the pushes because both numbers are used directly as vector
        // indices.
        if (e.check < 0 || e.check >= n_checks || e.bit < 0 || e.bit >= n_bits) test_bug("edge out of range");
        check_bits[static_cast<std::size_t>(e.check)].push_back(e.bit);
        bit_checks[static_cast<std::size_t>(e.bit)].push_back(e.check);
    }
    // A repeated edge counts twice in both lengths. Without edges the degrees are just the extra
    // pads, possibly 0, and the lists are then empty vectors.
    std::size_t dc = 0, dv = 0;
    for (const auto& l : check_bits) dc = std::max(dc, l.size());
    for (const auto& l : bit_checks) dv = std::max(dv, l.size());
    dc += static_cast<std::size_t>(extra_check_pads);
    dv += static_cast<std::size_t>(extra_bit_pads);

    // The sizes must be set before entries are written: check_entry strides by n_checks and
    // bit_entry by bit_degree.
    list_code c;
    c.n_checks = n_checks;
    c.n_bits = n_bits;
    c.check_degree = static_cast<double>(dc);
    c.bit_degree = static_cast<double>(dv);
    c.check_pad = check_pad;
    c.bit_pad = bit_pad;
    // Filling with the pad first means that only real entries need writing below; short lists and
    // the extra positions are padded already.
    c.check_lists.assign(static_cast<std::size_t>(n_checks) * dc, check_pad);
    c.bit_lists.assign(dv * static_cast<std::size_t>(n_bits), bit_pad);
    for (int i = 0; i < n_checks; ++i)
        for (std::size_t k = 0; k < check_bits[static_cast<std::size_t>(i)].size(); ++k)
            c.check_entry(i, static_cast<int>(k)) = check_bits[static_cast<std::size_t>(i)][k];
    for (int j = 0; j < n_bits; ++j)
        for (std::size_t k = 0; k < bit_checks[static_cast<std::size_t>(j)].size(); ++k)
            c.bit_entry(static_cast<int>(k), j) = bit_checks[static_cast<std::size_t>(j)][k];
    // Needs the finished bit lists and bit_pad. A pad equal to a check index in use would end that
    // bit's list early and lose edges from H.
    rebuild_h(c);
    return c;
}

bool read_alist(const std::string& path, list_code& out)
{
    // Only the reading is guarded. On failure `out` keeps its old content, while an index out of
    // range in the edges still aborts in code_from_edges.
    alist_lists lists;
    try {
        lists = read_alist_lists(path);
    } catch (const std::exception&) {
        return false;
    }
    std::vector<edge> edges;
    // Walking bit by bit keeps each bit's checks in file order and gives every check its bits in
    // ascending order.
    for (int j = 0; j < lists.n_bits; ++j)
        for (int check : lists.bit_checks[static_cast<std::size_t>(j)]) edges.push_back({check, j});
    out = code_from_edges(lists.n_checks, lists.n_bits, edges);
    return true;
}

std::vector<edge> regular_edges(int n_bits, int dv, int dc, rng_t& rng)
{
    // A check needs dc distinct bits, hence dc <= N. That also gives N*dv/dc >= dv, so there are
    // enough distinct checks for each bit.
    if (dv <= 0 || dc <= 0 || (n_bits * dv) % dc != 0 || dc > n_bits) test_bug("bad regular code shape");
    // Each bit appears dv times, once per edge it must get. With N = 6, dv = 2 and dc = 3 there
    // are 12 sockets, and consecutive groups of 3 form 4 checks.
    std::vector<int> sockets;
    for (int j = 0; j < n_bits; ++j)
        for (int d = 0; d < dv; ++d) sockets.push_back(j);
    const auto check_of = [dc](std::size_t s) { return static_cast<int>(s) / dc; };
    // A socket s belongs to check s / dc. A check that names a bit twice gets
    // one of the two sockets swapped with a random socket whose swap leaves
    // both checks free of repeats.
    const auto holds = [&](int check, int bit, std::size_t except) {
        for (std::size_t s = static_cast<std::size_t>(check) * dc; s < static_cast<std::size_t>(check + 1) * dc; ++s)
            if (s != except && sockets[s] == bit) return true;
        return false;
    };
    // A shuffle whose repeats cannot be repaired is dropped whole and a new one is tried, up to
    // 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::shuffle(sockets.begin(), sockets.end(), rng);
        bool clean = true;
        // One pass is enough: a swap adds no repeat to either check, so groups already passed stay
        // free of them. A bit held three times is repaired at its first socket and again at its
        // second.
        for (std::size_t s = 0; s < sockets.size() && clean; ++s) {
            if (!holds(check_of(s), sockets[s], s)) continue;
            bool fixed = false;
            for (int tries = 0; tries < 1000 && !fixed; ++tries) {
                const auto o = static_cast<std::size_t>(uniform_int(rng, 0, static_cast<int>(sockets.size()) - 1));
                // A swap within one check would leave its set of bits as it was.
                if (check_of(o) == check_of(s)) continue;
                // Both directions are tested: the other check must not already have the bit it
                // receives, nor this check the bit it gets back. Each test leaves out the socket
                // that is being overwritten.
                if (holds(check_of(o), sockets[s], o) || holds(check_of(s), sockets[o], s)) continue;
                std::swap(sockets[s], sockets[o]);
                fixed = true;
            }
            // False after 1000 failed tries, which also ends the loop over the sockets.
            clean = fixed;
        }
        if (!clean) continue;
        std::vector<edge> edges;
        for (std::size_t s = 0; s < sockets.size(); ++s) edges.push_back({check_of(s), sockets[s]});
        // Without this shuffle the edges would run in check order, and every bit would list its
        // checks in ascending order.
        std::shuffle(edges.begin(), edges.end(), rng);
        return edges;
    }
    test_bug("no regular code found");
}

list_code regular_code(int n_bits, int dv, int dc, rng_t& rng)
{
    // The edges are made first because regular_edges rejects shapes for which the division below
    // would not be exact.
    std::vector<edge> edges = regular_edges(n_bits, dv, dc, rng);
    return code_from_edges(n_bits * dv / dc, n_bits, edges);
}

list_code irregular_code(int n_checks, int n_bits, int min_bit_degree, int max_bit_degree, rng_t& rng)
{
    std::vector<edge> edges;
    std::vector<int> checks(static_cast<std::size_t>(n_checks));
    for (int i = 0; i < n_checks; ++i) checks[static_cast<std::size_t>(i)] = i;
    for (int j = 0; j < n_bits; ++j) {
        // The degree is capped at M, as a bit cannot join more distinct checks than there are.
        const int d = std::min(uniform_int(rng, min_bit_degree, max_bit_degree), n_checks);
        // Taking the first d of a shuffled permutation gives d distinct checks without testing for
        // repeats.
        std::shuffle(checks.begin(), checks.end(), rng);
        for (int k = 0; k < d; ++k) edges.push_back({checks[static_cast<std::size_t>(k)], j});
    }
    std::shuffle(edges.begin(), edges.end(), rng);
    // Check lists hold bit indices, so N is the first value past their range; for the bit lists
    // below it is M. NaN is left out because a NaN pad turns every entry into a pad, which inject
    // offers as an oddity of its own.
    const std::vector<double> check_pads = {-1.0, static_cast<double>(n_bits), 1e9, -1e300, inf_value, -inf_value,
                                            -2.5};
    const std::vector<double> bit_pads = {-1.0, static_cast<double>(n_checks), 1e9, -1e300, inf_value, -inf_value,
                                          -2.5};
    const double check_pad = pick(rng, check_pads);
    const double bit_pad = pick(rng, bit_pads);
    return code_from_edges(n_checks, n_bits, edges, check_pad, bit_pad, uniform_int(rng, 0, 2), uniform_int(rng, 0, 2));
}

std::vector<int> random_codeword(int n_checks, int n_bits, const std::vector<double>& H, rng_t& rng)
{
    // Only cells equal to 1.0 count, so odd values placed in H act as zeros here.
    gf2_matrix rows(n_checks, n_bits);
    for (int i = 0; i < n_checks; ++i)
        for (int j = 0; j < n_bits; ++j)
            if (H[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n_checks] == 1.0) rows.flip(i, j);
    // pivot_col[r] is the pivot column of row r. Columns that are no pivot are free, and each
    // choice of the free bits gives exactly one codeword, so fair coins on them make the result
    // uniform.
    const std::vector<int> pivot_col = reduce(rows);
    std::vector<int> word(static_cast<std::size_t>(n_bits), 0);
    std::vector<bool> is_pivot(static_cast<std::size_t>(n_bits), false);
    for (int j : pivot_col) is_pivot[static_cast<std::size_t>(j)] = true;
    for (int j = 0; j < n_bits; ++j)
        if (!is_pivot[static_cast<std::size_t>(j)]) word[static_cast<std::size_t>(j)] = coin(rng) ? 1 : 0;
    // Each pivot row holds its pivot and free columns only: the pivot bit is
    // the parity of the free bits it names.
    for (std::size_t r = 0; r < pivot_col.size(); ++r) {
        // If a row names pivot 0 and free bits 2 and 3, both set to 1, the parity is 0 and so is
        // bit 0. A row with no free bits gives 0.
        int parity = 0;
        for (int j = 0; j < n_bits; ++j)
            if (!is_pivot[static_cast<std::size_t>(j)] && rows.at(static_cast<int>(r), j))
                parity ^= word[static_cast<std::size_t>(j)];
        word[static_cast<std::size_t>(pivot_col[r])] = parity;
    }
    return word;
}

std::vector<double> saturating_llr(int n, double inf_share, rng_t& rng)
{
    std::vector<double> llr;
    for (int j = 0; j < n; ++j) {
        // The sign is drawn first and applies to infinite and finite values alike. The exponent is
        // drawn only for finite ones, and 10^300 still fits a double.
        const double sign = coin(rng) ? 1.0 : -1.0;
        llr.push_back(coin(rng, inf_share) ? sign * inf_value : sign * std::pow(10.0, uniform_real(rng, 3.0, 300.0)));
    }
    return llr;
}

namespace {

/// The double with the given bit pattern (a NaN for the patterns used here).
double nan_with_bits(std::uint64_t pattern)
{
    // Copying the bytes keeps the exact bit pattern, whereas a numeric conversion would turn the
    // integer into an ordinary number.
    double value;
    std::memcpy(&value, &pattern, sizeof value);
    return value;
}

}  // namespace

double odd_llr_value(rng_t& rng)
{
    // Three of the 13 entries are NaNs, so a NaN comes up with probability 3/13.
    const std::vector<double> values = {nan_value, inf_value, -inf_value, 0.0, -0.0,
                                        std::numeric_limits<double>::denorm_min(),
                                        -std::numeric_limits<double>::denorm_min(), 1e300, -1e300, 1e-300, -1e-300,
                                        // NaNs of other signs and payloads: where two meet in
                                        // a sum, the result keeps the first operand's.
                                        nan_with_bits(0xFFF8000000000456u), nan_with_bits(0x7FF8000000000123u)};
    return pick(rng, values);
}

const std::vector<double>& odd_matrix_values()
{
    // Built once and kept for the whole run, so the returned reference stays valid. No entry may
    // equal 1.0: spoil_edges relies on this to remove an edge, and 1 +- 1e-10 are still distinct
    // from 1.0 in a double.
    static const std::vector<double> values = {2.0,
                                               3.0,
                                               0.5,
                                               -1.0,
                                               -3.0,
                                               nan_value,
                                               inf_value,
                                               -inf_value,
                                               1e10,
                                               2147483648.0,
                                               1099511627776.0,
                                               -0.0,
                                               1.0 + 1e-10,
                                               1.0 - 1e-10,
                                               -2147483649.0};
    return values;
}

double odd_matrix_value(rng_t& rng) { return pick(rng, odd_matrix_values()); }

const char* name(list_oddity oddity)
{
    // There is no default label, so a compiler can warn about an enumerator without a case; values
    // outside the enum reach the "?" below.
    switch (oddity) {
    case list_oddity::repeat_in_check:
        return "repeat_in_check";
    case list_oddity::repeat_in_bit:
        return "repeat_in_bit";
    case list_oddity::equal_truncation:
        return "equal_truncation";
    case list_oddity::fraction_entry:
        return "fraction_entry";
    case list_oddity::negative_zero_entry:
        return "negative_zero_entry";
    case list_oddity::check_entry_after_pad:
        return "check_entry_after_pad";
    case list_oddity::bit_entry_after_pad:
        return "bit_entry_after_pad";
    case list_oddity::garbage_after_pad:
        return "garbage_after_pad";
    case list_oddity::disagree_check:
        return "disagree_check";
    case list_oddity::disagree_bit:
        return "disagree_bit";
    case list_oddity::check_pad_is_index:
        return "check_pad_is_index";
    case list_oddity::bit_pad_is_index:
        return "bit_pad_is_index";
    case list_oddity::nan_check_pad:
        return "nan_check_pad";
    case list_oddity::nan_bit_pad:
        return "nan_bit_pad";
    case list_oddity::nan_check_entry:
        return "nan_check_entry";
    case list_oddity::nan_bit_entry:
        return "nan_bit_entry";
    }
    return "?";
}

// A case either finds a place, writes and sets `done`, or breaks out before its first write, so
// false means the code is unchanged. No case resizes a list, which keeps dc and dv valid
// throughout.
bool inject(list_code& c, list_oddity oddity, rng_t& rng)
{
    const int dc = check_degree_of(c);
    const int dv = bit_degree_of(c);
    // These give add_beside one way to address either kind of list by position. The explicit
    // double& matters: a deduced return type would be a plain double, and writes would not reach
    // the list.
    const auto check_at = [&c](int i) { return [&c, i](int k) -> double& { return c.check_entry(i, k); }; };
    const auto bit_at = [&c](int j) { return [&c, j](int k) -> double& { return c.bit_entry(k, j); }; };
    bool done = false;
    switch (oddity) {
    case list_oddity::repeat_in_check:
    case list_oddity::equal_truncation: {
        const auto checks = checks_with_prefix(c, 1);
        if (checks.empty()) break;
        const int i = pick(rng, checks);
        const int prefix = check_prefix(c, i);
        const int from = uniform_int(rng, 0, prefix - 1);
        const double v = c.check_entry(i, from);
        double value = v;
        // Picks a different value with the same truncation: 4 gives 4.5, and 4.5 gives 4.
        if (oddity == list_oddity::equal_truncation) value = (v == std::trunc(v)) ? v + 0.5 : std::trunc(v);
        // Still false when the list is full and has a single entry, as nothing else can be
        // overwritten.
        done = add_beside(check_at(i), prefix, dc, value, from, rng);
        break;
    }
    case list_oddity::repeat_in_bit: {
        const auto bits = bits_with_prefix(c, 1);
        if (bits.empty()) break;
        const int j = pick(rng, bits);
        const int prefix = bit_prefix(c, j);
        const int from = uniform_int(rng, 0, prefix - 1);
        done = add_beside(bit_at(j), prefix, dv, c.bit_entry(from, j), from, rng);
        break;
    }
    case list_oddity::fraction_entry:
    case list_oddity::negative_zero_entry: {
        // Either kind of list may be hit, and `o` is then a check or a bit accordingly.
        const bool in_check = coin(rng);
        const auto owners = in_check ? checks_with_prefix(c, 1) : bits_with_prefix(c, 1);
        if (owners.empty()) break;
        const int o = pick(rng, owners);
        const int k = uniform_int(rng, 0, (in_check ? check_prefix(c, o) : bit_prefix(c, o)) - 1);
        double& e = in_check ? c.check_entry(o, k) : c.bit_entry(k, o);
        if (oddity == list_oddity::fraction_entry) {
            const std::vector<double> fractions = {0.5, 0.25, 0.999, 1e-9};
            // Truncating first drops an earlier fraction, so the sum stays below the next integer:
            // 4.5 becomes at most 4.999 and still names index 4.
            e = std::trunc(e) + pick(rng, fractions);
        } else {
            // Index 0 is always in range here: the list names some index.
            const std::vector<double> zeros = {-0.0, -0.5, -0.999};
            e = pick(rng, zeros);
        }
        done = true;
        break;
    }
    case list_oddity::check_entry_after_pad: {
        const auto checks = checks_with_prefix(c, 1);
        if (checks.empty()) break;
        const int i = pick(rng, checks);
        const int prefix = check_prefix(c, i);
        // Position 0 is never chosen, so the list still starts with a real entry. The entries
        // behind the new pad remain and are in range already.
        if (prefix >= 2 && coin(rng)) {
            c.check_entry(i, uniform_int(rng, 1, prefix - 1)) = c.check_pad;
            done = true;
        } else if (prefix + 1 < dc) {
            // The first pad at `prefix` stays, and filling starts behind it. The values come from
            // check_value, not garbage_value, because a decoder may index entries after a pad when
            // the first position is not one.
            for (int k = prefix + 1; k < dc; ++k)
                if (coin(rng, 0.7)) c.check_entry(i, k) = check_value(c, rng);
            done = true;
        }
        break;
    }
    case list_oddity::bit_entry_after_pad: {
        const auto bits = bits_with_prefix(c, 1);
        if (bits.empty()) break;
        const int j = pick(rng, bits);
        // Unlike in a check list, position 0 may become the pad here, which leaves the bit without
        // edges.
        const int p = uniform_int(rng, 0, bit_prefix(c, j) - 1);
        c.bit_entry(p, j) = c.bit_pad;
        // Arbitrary values are allowed because nothing behind the pad of a bit list is used as an
        // index; rebuild_h stops there too.
        for (int k = p + 1; k < dv; ++k)
            if (coin(rng, 0.5)) c.bit_entry(k, j) = garbage_value(c, rng);
        done = true;
        break;
    }
    case list_oddity::garbage_after_pad: {
        // With a degree below 2 there is no position behind the leading pad, and without checks
        // there is no row to draw.
        if (dc < 2 || c.n_checks == 0) break;
        const int i = uniform_int(rng, 0, c.n_checks - 1);
        // The pad at position 0 is what permits out-of-range values behind it. The bit lists are
        // untouched, so H keeps this check's edges.
        c.check_entry(i, 0) = c.check_pad;
        for (int k = 1; k < dc; ++k) c.check_entry(i, k) = garbage_value(c, rng);
        done = true;
        break;
    }
    case list_oddity::disagree_check: {
        const auto checks = checks_with_prefix(c, 1);
        if (checks.empty()) break;
        const int i = pick(rng, checks);
        // Only the check side changes. H is rebuilt from the bit lists, so it does not follow the
        // new entry.
        c.check_entry(i, uniform_int(rng, 0, check_prefix(c, i) - 1)) = check_value(c, rng);
        done = true;
        break;
    }
    case list_oddity::disagree_bit: {
        const auto bits = bits_with_prefix(c, 1);
        if (bits.empty()) break;
        const int j = pick(rng, bits);
        // Here H follows the change: moving an entry from check 2 to check 5 sets cell (5, j), and
        // clears (2, j) unless the list names check 2 again.
        c.bit_entry(uniform_int(rng, 0, bit_prefix(c, j) - 1), j) = uniform_int(rng, 0, c.n_checks - 1);
        done = true;
        break;
    }
    case list_oddity::check_pad_is_index: {
        const auto checks = checks_with_prefix(c, 1);
        if (checks.empty() || std::isnan(c.check_pad)) break;
        const int i = pick(rng, checks);
        // With pad -1 and the list 3 5 2 -1, picking 5 makes the pad 5 and the list 3 5 2 5, which
        // now ends after the 3. Other lists that hold 5 are cut in the same way.
        change_pad(c.check_lists, c.check_pad,
                   std::trunc(c.check_entry(i, uniform_int(rng, 0, check_prefix(c, i) - 1))));
        done = true;
        break;
    }
    case list_oddity::bit_pad_is_index: {
        const auto bits = bits_with_prefix(c, 1);
        if (bits.empty() || std::isnan(c.bit_pad)) break;
        const int j = pick(rng, bits);
        // The cut reaches H as well: if a bit lists checks 0 3 1 and the pad becomes 3, only the
        // edge to check 0 is left.
        change_pad(c.bit_lists, c.bit_pad, std::trunc(c.bit_entry(uniform_int(rng, 0, bit_prefix(c, j) - 1), j)));
        done = true;
        break;
    }
    case list_oddity::nan_check_pad:
        // Only the pad field changes; the old pad values stay stored in the lists.
        c.check_pad = nan_value;
        done = true;
        break;
    case list_oddity::nan_bit_pad:
        // As every entry now counts as a pad, the rebuild below leaves H all zeros.
        c.bit_pad = nan_value;
        done = true;
        break;
    case list_oddity::nan_check_entry: {
        const auto checks = checks_with_prefix(c, 1);
        if (checks.empty()) break;
        const int i = pick(rng, checks);
        c.check_entry(i, uniform_int(rng, 0, check_prefix(c, i) - 1)) = nan_value;
        done = true;
        break;
    }
    case list_oddity::nan_bit_entry: {
        const auto bits = bits_with_prefix(c, 1);
        if (bits.empty()) break;
        const int j = pick(rng, bits);
        // The NaN ends the list for bit_prefix, so this bit's edges from that position on vanish
        // from H.
        c.bit_entry(uniform_int(rng, 0, bit_prefix(c, j) - 1), j) = nan_value;
        done = true;
        break;
    }
    }
    // Runs for check-side oddities too, where it yields the same H unless cells had been spoiled
    // before.
    if (done) rebuild_h(c);
    return done;
}

void spoil_non_edges(list_code& c, int count, rng_t& rng)
{
    // An empty H means M or N is 0, and the draws below would have no valid range.
    if (c.H.empty()) return;
    for (int n = 0; n < count; ++n) {
        const int i = uniform_int(rng, 0, c.n_checks - 1);
        const int j = uniform_int(rng, 0, c.n_bits - 1);
        // `count` is the number of draws: one that lands on an edge is skipped, and a cell may be
        // hit twice.
        if (c.h(i, j) != 1.0) c.h(i, j) = odd_matrix_value(rng);
    }
}

void spoil_edges(list_code& c, int count, rng_t& rng)
{
    // The edge cells are collected once, before any is spoiled, so a later draw may pick a cell
    // again. The lists are left alone and go on naming those edges.
    std::vector<std::size_t> edges;
    for (std::size_t at = 0; at < c.H.size(); ++at)
        if (c.H[at] == 1.0) edges.push_back(at);
    for (int n = 0; n < count && !edges.empty(); ++n) c.H[pick(rng, edges)] = odd_matrix_value(rng);
}

std::vector<double> q_init_with_garbage(const list_code& c, const std::function<double(int, int)>& at_edge, rng_t& rng)
{
    // Indexes H directly because the h() accessor is not const. Cells changed by spoil_edges are
    // no longer 1.0 and so get garbage, without a call of at_edge.
    std::vector<double> q(c.H.size());
    for (int j = 0; j < c.n_bits; ++j) {
        for (int i = 0; i < c.n_checks; ++i) {
            const std::size_t at = static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * c.n_checks;
            if (c.H[at] == 1.0)
                q[at] = at_edge(i, j);
            else if (coin(rng, 0.3))
                q[at] = odd_llr_value(rng);
            else
                q[at] = uniform_real(rng, -1e6, 1e6);
        }
    }
    return q;
}

std::string describe(const list_code& c)
{
    char text[160];
    // %g prints integral degrees without a decimal point and also copes with infinite or NaN pads;
    // snprintf cuts the text to the buffer.
    std::snprintf(text, sizeof text, "M=%d N=%d check_degree=%g check_pad=%g bit_degree=%g bit_pad=%g", c.n_checks,
                  c.n_bits, c.check_degree, c.check_pad, c.bit_degree, c.bit_pad);
    return text;
}

}  // namespace testdata
