// Differential fuzz target: both decoder cores against the literal reference
// decoders on structurally valid inputs made from the fuzz bytes, with every
// thread count and shortcut setting, with and without the optional outputs;
// any difference in a bit, the iteration count, a total or the satisfied flag
// aborts with a description of the input.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "dense/decode_matrix.h"
#include "fuzz_bytes.h"
#include "sparse/decode_lists.h"
#include "standin.h"
#include "support/literal.h"
#include "support/random_codes.h"
#include "support/values.h"

namespace {

using fuzzing::fuzz_bytes;
using testdata::data_or_null;
using testdata::list_code;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

/// The core settings compared with the oracle for one input: the automatic
/// choice with shortcuts (what the entries run), one thread without
/// shortcuts, and on every fourth input (chosen by the last byte) four
/// threads, which take the parallel check, bit and parity passes even on
/// small graphs, with shortcuts on or off. Starting a team of threads costs
/// more than decoding a small word, so the threaded runs are not on every
/// input.
std::vector<engine_options> variants(fuzz_bytes& in)
{
    std::vector<engine_options> v = {{0, true}, {1, false}};
    switch (in.pick(8)) {
    case 0:
        v.push_back({4, true});
        break;
    case 1:
        v.push_back({4, false});
        break;
    default:
        break;
    }
    return v;
}

/// Whether an entry truncates to an index in 0..limit-1 (none when limit is 0).
bool in_range(double entry, int limit) { return limit > 0 && entry > -1.0 && entry < static_cast<double>(limit); }

/// A count of checks or bits: mostly tiny or small, sometimes above the 64
/// checks that the parallel parity test probes serially.
int dimension(fuzz_bytes& in)
{
    switch (in.pick(8)) {
    case 0:
    case 1:
        return in.range(0, 3);
    case 2:
    case 3:
    case 4:
        return in.range(0, 16);
    case 5:
    case 6:
        return in.range(0, 64);
    default:
        return in.range(65, 96);
    }
}

/// A pad value: harmless ones, NaN, and values equal to an index (`limit` is
/// the index range of the list's entries).
double pad_value(fuzz_bytes& in, int limit)
{
    switch (in.pick(8)) {
    case 0:
        return nan_value;
    case 1:
        return static_cast<double>(limit);
    case 2:
        return 1e9;
    case 3:
        return limit > 0 ? in.range(0, limit - 1) : -1.0;  // a pad that is also an index
    case 4:
        return -inf_value;
    case 5:
        return -2.5;
    default:
        return -1.0;
    }
}

/// A list entry for position `k` of a list that already holds `list` (the
/// entries of earlier positions): an index, one with a fraction, a negative
/// zero, NaN, the pad, a repeat, or a value out of range (which the caller
/// makes safe again where the decoders would index it).
double entry_value(fuzz_bytes& in, int limit, double pad, const std::vector<double>& list)
{
    const auto index = [&] { return limit > 0 ? static_cast<double>(in.range(0, limit - 1)) : -1.0; };
    switch (in.pick(10)) {
    case 0:
        return pad;
    case 1:
        return index() + (in.pick(4) + 1) * 0.2499999;
    case 2:
        return in.chance(128) ? -0.0 : -0.75;
    case 3:
        return nan_value;
    case 4:
        return list.empty() ? index() : list[in.pick(static_cast<unsigned>(list.size()))];
    case 5: {
        static constexpr double garbage[] = {-1.0, 1e300, -1e300, inf_value, 2147483648.0, -7.0};
        return in.chance(64) ? static_cast<double>(limit) : garbage[in.pick(6)];
    }
    default:
        return index();
    }
}

/// Replaces the entries that the decoders would index out of range: bit-list
/// entries before their list's first pad, and every non-pad entry of a check
/// list that does not start with its pad (check pass 2 walks all positions).
/// Entries after a bit list's pad and in a check list that starts with its
/// pad stay as they are: nothing reads them as indices.
void make_in_range(list_code& c, fuzz_bytes& in)
{
    for (int j = 0; j < c.n_bits; ++j)
        for (int k = 0; k < static_cast<int>(c.bit_degree); ++k) {
            double& e = c.bit_entry(k, j);
            if (list_equal(e, c.bit_pad)) break;
            if (!in_range(e, c.n_checks)) e = c.n_checks > 0 ? in.range(0, c.n_checks - 1) : c.bit_pad;
            if (list_equal(e, c.bit_pad)) break;
        }
    for (int i = 0; i < c.n_checks; ++i) {
        const int degree = static_cast<int>(c.check_degree);
        if (degree == 0) continue;
        double& first = c.check_entry(i, 0);
        if (!list_equal(first, c.check_pad) && !in_range(first, c.n_bits))
            first = c.n_bits > 0 ? in.range(0, c.n_bits - 1) : c.check_pad;
        if (list_equal(first, c.check_pad)) continue;
        for (int k = 1; k < degree; ++k) {
            double& e = c.check_entry(i, k);
            if (!list_equal(e, c.check_pad) && !in_range(e, c.n_bits)) e = in.range(0, c.n_bits - 1);
        }
    }
}

/// Agreeing lists of a random edge set (repeats possible), then a few
/// positions overwritten with odd values, then made safe to index.
list_code make_lists(fuzz_bytes& in)
{
    list_code c;
    c.n_checks = dimension(in);
    c.n_bits = dimension(in);
    std::vector<std::vector<double>> check_bits(static_cast<std::size_t>(c.n_checks));
    std::vector<std::vector<double>> bit_checks(static_cast<std::size_t>(c.n_bits));
    if (c.n_checks > 0) {
        const int max_bit_degree = in.range(0, 5);
        for (int j = 0; j < c.n_bits; ++j) {
            const int d = in.range(0, max_bit_degree);
            for (int k = 0; k < d; ++k) {
                const int i = in.range(0, c.n_checks - 1);
                if (check_bits[static_cast<std::size_t>(i)].size() >= 24) continue;  // keeps check pass 2 quick
                check_bits[static_cast<std::size_t>(i)].push_back(j);
                bit_checks[static_cast<std::size_t>(j)].push_back(i);
            }
        }
    }
    std::size_t dc = 0, dv = 0;
    for (const auto& l : check_bits) dc = std::max(dc, l.size());
    for (const auto& l : bit_checks) dv = std::max(dv, l.size());
    c.check_degree = static_cast<double>(dc + in.pick(3));
    c.bit_degree = static_cast<double>(dv + in.pick(3));
    c.check_lists.assign(static_cast<std::size_t>(c.n_checks) * static_cast<std::size_t>(c.check_degree), -1.0);
    c.bit_lists.assign(static_cast<std::size_t>(c.bit_degree) * static_cast<std::size_t>(c.n_bits), -1.0);
    for (int i = 0; i < c.n_checks; ++i)
        for (std::size_t k = 0; k < check_bits[static_cast<std::size_t>(i)].size(); ++k)
            c.check_entry(i, static_cast<int>(k)) = check_bits[static_cast<std::size_t>(i)][k];
    for (int j = 0; j < c.n_bits; ++j)
        for (std::size_t k = 0; k < bit_checks[static_cast<std::size_t>(j)].size(); ++k)
            c.bit_entry(static_cast<int>(k), j) = bit_checks[static_cast<std::size_t>(j)][k];

    // The pads: -1 stays -1 unless a byte asks for another (then every -1
    // position takes the new value, so the lists stay filled up with it).
    const double check_pad = in.chance(96) ? pad_value(in, c.n_bits) : -1.0;
    const double bit_pad = in.chance(96) ? pad_value(in, c.n_checks) : -1.0;
    for (double& e : c.check_lists)
        if (e == -1.0) e = check_pad;
    for (double& e : c.bit_lists)
        if (e == -1.0) e = bit_pad;
    c.check_pad = check_pad;
    c.bit_pad = bit_pad;

    // Oddities: single positions overwritten, in either list.
    const int n_odd = in.pick(8) < 5 ? 0 : in.range(1, 8);
    for (int n = 0; n < n_odd; ++n) {
        if (in.chance(128) && !c.check_lists.empty()) {
            const int i = in.range(0, c.n_checks - 1);
            const int k = in.range(0, static_cast<int>(c.check_degree) - 1);
            std::vector<double> before;
            for (int m = 0; m < k; ++m) before.push_back(c.check_entry(i, m));
            c.check_entry(i, k) = entry_value(in, c.n_bits, c.check_pad, before);
        } else if (!c.bit_lists.empty()) {
            const int j = in.range(0, c.n_bits - 1);
            const int k = in.range(0, static_cast<int>(c.bit_degree) - 1);
            std::vector<double> before;
            for (int m = 0; m < k; ++m) before.push_back(c.bit_entry(m, j));
            c.bit_entry(k, j) = entry_value(in, c.n_checks, c.bit_pad, before);
        }
    }
    make_in_range(c, in);
    return c;
}

/// Prints the doubles of a vector with full precision.
void print_values(const char* name, const std::vector<double>& v)
{
    std::fprintf(stderr, "%s\n", testdata::values_text(name, v).c_str());
}

/// The value every output starts with: never a decision or a flag, so an
/// output the decoder leaves alone is told apart from one it writes.
constexpr double untouched = -7.0;

/// What a decode writes, starting from `untouched`.
struct outputs : testdata::word_outputs {
    explicit outputs(int n_bits) : word_outputs(n_bits, untouched) {}
    /// Where the optional outputs go.
    optional_outputs extra() { return {data_or_null(totals), &satisfied}; }
};

/// Whether `got` holds what `want` holds, bit for bit; the totals and the flag
/// only when `extras`.
bool same_outputs(const outputs& want, const outputs& got, bool extras)
{
    if (!testdata::same_bits(want.bits, got.bits) || !testdata::same_bits(want.iterations, got.iterations))
        return false;
    return !extras || (testdata::same_totals(want.totals, got.totals) && want.satisfied == got.satisfied);
}

/// Aborts with the expected and the actual outputs.
[[noreturn]] void difference(const char* decoder, const engine_options& o, bool extras, const outputs& want,
                             const outputs& got, const decode_status& status)
{
    std::fprintf(stderr, "%s%s differs from the literal decoder (threads %d, shortcuts %d, fault %d)\n", decoder,
                 extras ? " with totals" : "", o.threads, o.shortcuts ? 1 : 0, static_cast<int>(status.fault));
    std::fprintf(stderr, "iterations: literal %.17g, core %.17g\n", want.iterations, got.iterations);
    print_values("literal bits", want.bits);
    print_values("core bits", got.bits);
    if (extras) {
        std::fprintf(stderr, "satisfied: literal %d, core %d\n", want.satisfied ? 1 : 0, got.satisfied ? 1 : 0);
        print_values("literal totals", want.totals);
        print_values("core totals", got.totals);
    }
    std::abort();
}

void run_lists(fuzz_bytes& in)
{
    list_code c = make_lists(in);
    const double limit = fuzzing::iteration_limit(in);
    std::vector<double> llr(static_cast<std::size_t>(c.n_bits));
    for (double& x : llr) x = in.odd_double();

    outputs want(c.n_bits);
    {
        standin::call_scope scope;
        literal_decode_lists(limit, data_or_null(want.bits), c.n_checks, c.n_bits, &want.iterations, data_or_null(llr),
                             data_or_null(c.check_lists), c.check_degree, c.check_pad, data_or_null(c.bit_lists),
                             c.bit_degree, c.bit_pad, data_or_null(want.totals), &want.satisfied);
    }
    for (const engine_options& o : variants(in))
        for (const bool extras : {false, true}) {
            outputs got(c.n_bits);
            standin::call_scope scope;
            const decode_status s =
                decode_lists(limit, data_or_null(got.bits), c.n_checks, c.n_bits, &got.iterations, data_or_null(llr),
                             data_or_null(c.check_lists), c.check_degree, c.check_pad, data_or_null(c.bit_lists),
                             c.bit_degree, c.bit_pad, o, extras ? got.extra() : optional_outputs{});
            if (!s.ok() || !same_outputs(want, got, extras)) {
                std::fprintf(stderr, "M %d, N %d, limit %.17g, check degree %g pad %.17g, bit degree %g pad %.17g\n",
                             c.n_checks, c.n_bits, limit, c.check_degree, c.check_pad, c.bit_degree, c.bit_pad);
                print_values("check lists", c.check_lists);
                print_values("bit lists", c.bit_lists);
                print_values("llr", llr);
                difference("decode_lists", o, extras, want, got, s);
            }
        }
}

void run_matrix(fuzz_bytes& in)
{
    const int M = dimension(in);
    const int N = dimension(in);
    const double ignored = in.odd_double();
    const unsigned density = in.byte();
    const auto cells = static_cast<std::size_t>(M) * static_cast<std::size_t>(N);
    std::vector<double> H(cells), q_init(cells);
    for (double& h : H) h = fuzzing::matrix_cell(in, density);
    // Starting values: the LLR-like values at the edges, garbage off them
    // (which must have no effect).
    for (std::size_t c = 0; c < cells; ++c)
        q_init[c] = H[c] == 1.0 ? in.odd_double() : in.chance(16) ? in.raw_double() : nan_value;
    const double limit = fuzzing::iteration_limit(in);
    std::vector<double> llr(static_cast<std::size_t>(N));
    for (double& x : llr) x = in.odd_double();

    outputs want(N);
    {
        standin::call_scope scope;
        literal_decode_matrix(ignored, data_or_null(H), limit, data_or_null(q_init), data_or_null(want.bits), M, N,
                              &want.iterations, data_or_null(llr), data_or_null(want.totals), &want.satisfied);
    }
    for (const engine_options& o : variants(in))
        for (const bool extras : {false, true}) {
            outputs got(N);
            standin::call_scope scope;
            const decode_status s =
                decode_matrix(ignored, data_or_null(H), limit, data_or_null(q_init), data_or_null(got.bits), M, N,
                              &got.iterations, data_or_null(llr), o, extras ? got.extra() : optional_outputs{});
            if (!s.ok() || !same_outputs(want, got, extras)) {
                std::fprintf(stderr, "M %d, N %d, limit %.17g\n", M, N, limit);
                print_values("H", H);
                print_values("q_init", q_init);
                print_values("llr", llr);
                difference("decode_matrix", o, extras, want, got, s);
            }
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_bytes in(data, size);
    if (in.byte() & 1)
        run_matrix(in);
    else
        run_lists(in);
    return 0;
}
