// The decoders against the literal reference decoders, compared by the raw
// 64-bit patterns of every output (bits, iteration count, totals, satisfied).
// One harness serves both forms: a table of decoders under test per form
// (the one-word decoders with and without their optional outputs, the batch
// decoder on a compiled graph, for a matrix in each storage), each run with
// the automatic thread choice, on one thread without the exact shortcuts and
// on some words with three threads; and a table of word families per form:
// random regular and irregular codes, random and saturating LLRs, every form
// of iteration limit, the in-range list oddities, odd matrix values and
// starting values, degenerate shapes, and a fuzz-like stress set, all with
// fixed seeds. The array math runs the path this process chose
// (VELTRIN_KERNELS=scalar forces the libm loops; the summary lines say which).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "batch/decode_batch.h"
#include "common/math/exact_math_guard.h"
#include "common/schedule/schedule.h"
#include "dense/decode_matrix.h"
#include "sparse/decode_lists.h"
#include "standin.h"
#include "support/literal.h"
#include "support/random_codes.h"
#include "support/reference_rules.h"
#include "support/values.h"

namespace {

using testdata::exact_copy;
using testdata::hex;
using testdata::list_code;
using testdata::list_oddity;
using testdata::rng_t;
using testdata::same_bits;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

/// What every decoder finds in its outputs before a call: a NaN with a
/// payload, so an output left unwritten is told apart from any written value.
using testdata::sentinel;

/// The finite limits every word is decoded with; +Inf is added for words that
/// converge within 50 iterations (the run is then the same as with 50).
const std::vector<double> finite_limits = {0.0, -3.0, nan_value, 0.5, 2.5, 3.0, 50.0};

enum class form { lists, matrix };

/// One word of either form. A list word uses the code's lists; a matrix word
/// uses n_checks, n_bits and H of the code, and q_init.
struct word {
    list_code code;
    std::vector<double> q_init;
    std::vector<double> llr;
    std::string note;  ///< what the maker did to it, for traces
};

/// Everything a decode writes, starting from the sentinel.
struct outputs {
    std::vector<double> bits;
    double iterations = sentinel;
    std::vector<double> totals;
    bool satisfied = false;
};

outputs blank_outputs(int n_bits)
{
    outputs out;
    out.bits.assign(static_cast<std::size_t>(n_bits), sentinel);
    out.totals.assign(static_cast<std::size_t>(n_bits), sentinel);
    return out;
}

// ---------------------------------------------------------------- reference

outputs run_literal(form f, const word& w, double limit)
{
    const list_code& c = w.code;
    outputs out = blank_outputs(c.n_bits);
    const auto llr = exact_copy(w.llr);
    standin::call_scope scope;
    if (f == form::lists) {
        const auto check_lists = exact_copy(c.check_lists);
        const auto bit_lists = exact_copy(c.bit_lists);
        literal_decode_lists(limit, out.bits.data(), c.n_checks, c.n_bits, &out.iterations, llr.get(),
                             check_lists.get(), c.check_degree, c.check_pad, bit_lists.get(), c.bit_degree, c.bit_pad,
                             out.totals.data(), &out.satisfied);
    } else {
        const auto H = exact_copy(c.H);
        const auto q_init = exact_copy(w.q_init);
        literal_decode_matrix(nan_value, H.get(), limit, q_init.get(), out.bits.data(), c.n_checks, c.n_bits,
                              &out.iterations, llr.get(), out.totals.data(), &out.satisfied);
    }
    return out;
}

// ---------------------------------------------------------------- decoders under test

/// A decoder compared with the literal decoder of its form.
struct decoder_under_test {
    const char* name;
    form f;
    bool extras;  ///< writes totals and satisfied
    /// Writes +0.0 bits where no iteration runs (the one-word decoders leave them alone).
    bool zero_bits_without_iteration;
    /// The words it takes (nullptr: every word).
    std::function<bool(const word&)> takes;
    std::function<decode_status(const word&, double limit, const engine_options&, outputs&)> run;
};

decode_status lists_one_word(const word& w, double limit, const engine_options& options, outputs& out, bool extras)
{
    const list_code& c = w.code;
    const auto llr = exact_copy(w.llr);
    const auto check_lists = exact_copy(c.check_lists);
    const auto bit_lists = exact_copy(c.bit_lists);
    standin::call_scope scope;
    const optional_outputs extra = extras ? optional_outputs{out.totals.data(), &out.satisfied} : optional_outputs{};
    return decode_lists(limit, out.bits.data(), c.n_checks, c.n_bits, &out.iterations, llr.get(), check_lists.get(),
                        c.check_degree, c.check_pad, bit_lists.get(), c.bit_degree, c.bit_pad, options, extra);
}

decode_status matrix_one_word(const word& w, double limit, const engine_options& options, outputs& out, bool extras)
{
    const list_code& c = w.code;
    const auto H = exact_copy(c.H);
    const auto q_init = exact_copy(w.q_init);
    const auto llr = exact_copy(w.llr);
    standin::call_scope scope;
    const optional_outputs extra = extras ? optional_outputs{out.totals.data(), &out.satisfied} : optional_outputs{};
    return decode_matrix(nan_value, H.get(), limit, q_init.get(), out.bits.data(), c.n_checks, c.n_bits,
                         &out.iterations, llr.get(), options, extra);
}

/// H of a matrix word in one of the host's storages, with the arrays the view
/// points into. Sparse storage keeps every cell that is not +0.0 (a -0.0 or a
/// NaN is stored); logical storage needs every cell to be +0.0 or 1.0.
struct stored_matrix {
    matrix_view view;
    std::vector<double> values;
    std::vector<std::uint8_t> logicals;
    std::vector<std::size_t> col_start, row_index;
};

stored_matrix store(const list_code& c, matrix_storage kind)
{
    stored_matrix s;
    s.view.n_checks = c.n_checks;
    s.view.n_bits = c.n_bits;
    s.view.kind = kind;
    const bool sparse = kind == matrix_storage::sparse_double || kind == matrix_storage::sparse_logical;
    if (!sparse) {
        s.values = c.H;
        for (double h : c.H) s.logicals.push_back(h == 1.0 ? 1 : 0);
    } else {
        s.col_start.push_back(0);
        for (int j = 0; j < c.n_bits; ++j) {
            for (int i = 0; i < c.n_checks; ++i) {
                const double h = c.H[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * c.n_checks];
                if (same_bits(h, 0.0)) continue;
                s.row_index.push_back(static_cast<std::size_t>(i));
                s.values.push_back(h);
                s.logicals.push_back(h == 1.0 ? 1 : 0);
            }
            s.col_start.push_back(s.row_index.size());
        }
        s.view.col_start = s.col_start.data();
        s.view.row_index = s.row_index.data();
    }
    s.view.values = s.values.data();
    s.view.logicals = s.logicals.data();
    return s;
}

/// Whether every cell of H is +0.0 or 1.0 (what a logical matrix can hold).
bool zero_one_matrix(const word& w)
{
    for (double h : w.code.H)
        if (!same_bits(h, 0.0) && h != 1.0) return false;
    return true;
}

/// Whether every edge cell starts from its bit's channel LLR, as on a matrix
/// graph compiled without starting values.
bool starts_from_llr(const word& w)
{
    const list_code& c = w.code;
    for (int j = 0; j < c.n_bits; ++j)
        for (int i = 0; i < c.n_checks; ++i) {
            const std::size_t at = static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * c.n_checks;
            if (c.H[at] == 1.0 && !same_bits(w.q_init[at], w.llr[static_cast<std::size_t>(j)])) return false;
        }
    return true;
}

/// One word through decode_batch on a graph compiled from the lists, or from
/// H in the given storage without starting values.
decode_status batch_one_word(form f, matrix_storage kind, const word& w, double limit, const engine_options& options,
                             outputs& out)
{
    const list_code& c = w.code;
    const auto llr = exact_copy(w.llr);
    const auto check_lists = exact_copy(c.check_lists);
    const auto bit_lists = exact_copy(c.bit_lists);
    standin::call_scope scope;
    compiled_code graph;
    decode_status status;
    if (f == form::lists) {
        const code_lists view{c.n_checks,  c.n_bits,        check_lists.get(), c.check_degree,
                              c.check_pad, bit_lists.get(), c.bit_degree,      c.bit_pad};
        status = compile_lists(view, graph);
    } else {
        const stored_matrix h = store(c, kind);
        status = compile_matrix(h.view, nullptr, graph);
    }
    if (!status.ok()) return status;
    std::uint8_t satisfied = 2;
    const batch_outputs batch{out.bits.data(), &out.iterations, out.totals.data(), &satisfied};
    status = decode_batch(graph, limit, llr.get(), 1, batch, {options.threads, options.shortcuts});
    EXPECT_TRUE(satisfied == 0 || satisfied == 1) << "satisfied flag " << static_cast<int>(satisfied);
    out.satisfied = satisfied == 1;
    return status;
}

decoder_under_test batch_matrix(const char* name, matrix_storage kind, bool logical)
{
    return {name,
            form::matrix,
            true,
            true,
            [logical](const word& w) { return starts_from_llr(w) && (!logical || zero_one_matrix(w)); },
            [kind](const word& w, double limit, const engine_options& o, outputs& out) {
                return batch_one_word(form::matrix, kind, w, limit, o, out);
            }};
}

const std::vector<decoder_under_test>& decoders_under_test()
{
    static const std::vector<decoder_under_test> table = {
        {"decode_lists", form::lists, false, false, nullptr,
         [](const word& w, double limit, const engine_options& o, outputs& out) {
             return lists_one_word(w, limit, o, out, false);
         }},
        {"decode_lists with totals", form::lists, true, false, nullptr,
         [](const word& w, double limit, const engine_options& o, outputs& out) {
             return lists_one_word(w, limit, o, out, true);
         }},
        {"decode_batch lists", form::lists, true, true, nullptr,
         [](const word& w, double limit, const engine_options& o, outputs& out) {
             return batch_one_word(form::lists, matrix_storage::full_double, w, limit, o, out);
         }},
        {"decode_matrix", form::matrix, false, false, nullptr,
         [](const word& w, double limit, const engine_options& o, outputs& out) {
             return matrix_one_word(w, limit, o, out, false);
         }},
        {"decode_matrix with totals", form::matrix, true, false, nullptr,
         [](const word& w, double limit, const engine_options& o, outputs& out) {
             return matrix_one_word(w, limit, o, out, true);
         }},
        batch_matrix("decode_batch full double H", matrix_storage::full_double, false),
        batch_matrix("decode_batch sparse double H", matrix_storage::sparse_double, false),
        batch_matrix("decode_batch full logical H", matrix_storage::full_logical, true),
        batch_matrix("decode_batch sparse logical H", matrix_storage::sparse_logical, true),
    };
    return table;
}

/// The ways every decoder under test runs each word: the automatic choice and
/// one thread without the exact shortcuts. None may change a bit.
const std::vector<engine_options> fast_options = {{}, {1, false}};

/// Also run with three threads (which the automatic choice uses only for much
/// larger codes) on every code of more than 64 checks, where the parity test
/// splits too, and on every 16th smaller word: many test processes running
/// three-thread calls at once would crowd the machine.
bool with_threads(int n_checks, int decodes) { return n_checks > 64 || decodes % 16 == 0; }
const engine_options three_threads{3, true};

std::string describe(const engine_options& o)
{
    return "threads " + std::to_string(o.threads) + (o.shortcuts ? " shortcuts" : " no shortcuts");
}

/// Empty string when `got` is what `want` (the literal outputs, adjusted to
/// what the decoder writes) holds bit for bit, else the first difference.
std::string first_difference(const outputs& got, const outputs& want, bool extras)
{
    if (!same_bits(got.iterations, want.iterations))
        return "iterations: got " + hex(got.iterations) + ", literal " + hex(want.iterations);
    for (std::size_t j = 0; j < want.bits.size(); ++j)
        if (!same_bits(got.bits[j], want.bits[j]))
            return "bits[" + std::to_string(j) + "]: got " + hex(got.bits[j]) + ", literal " + hex(want.bits[j]) +
                   " (iterations " + hex(want.iterations) + ")";
    if (!extras) return {};
    if (got.satisfied != want.satisfied)
        return std::string("satisfied: got ") + (got.satisfied ? "true" : "false") + ", literal " +
               (want.satisfied ? "true" : "false");
    for (std::size_t j = 0; j < want.totals.size(); ++j)
        if (!testdata::same_total(got.totals[j], want.totals[j]))
            return "totals[" + std::to_string(j) + "]: got " + hex(got.totals[j]) + ", literal " + hex(want.totals[j]) +
                   " (iterations " + hex(want.iterations) + ")";
    return {};
}

std::string describe(form f, const word& w)
{
    if (f == form::lists) return testdata::describe(w.code);
    return "M=" + std::to_string(w.code.n_checks) + " N=" + std::to_string(w.code.n_bits);
}

/// Decodes counted over a test, printed at its end.
struct tally {
    int literal = 0;
    int compared = 0;
};

/// Decodes `w` with `limit` by the literal decoder of `f` and by every
/// decoder under test of that form that takes the word, and compares. Returns
/// the literal outputs, or nothing when any decoder differs.
std::optional<outputs> compare(form f, const word& w, double limit, const std::string& label, tally& t)
{
    const outputs literal = run_literal(f, w, limit);
    t.literal += 1;
    std::vector<engine_options> runs = fast_options;
    if (with_threads(w.code.n_checks, t.literal)) runs.push_back(three_threads);
    bool same = true;
    for (const decoder_under_test& d : decoders_under_test()) {
        if (d.f != f || (d.takes && !d.takes(w))) continue;
        outputs want = literal;
        if (d.zero_bits_without_iteration && literal.iterations == 0.0) want.bits.assign(want.bits.size(), 0.0);
        for (const engine_options& options : runs) {
            outputs got = blank_outputs(w.code.n_bits);
            const decode_status status = d.run(w, limit, options, got);
            t.compared += 1;
            std::string diff;
            if (!status.ok())
                diff = "fault " + std::to_string(static_cast<int>(status.fault)) + " at " +
                       std::to_string(status.list) + "," + std::to_string(status.position) + " value " +
                       hex(status.value);
            else
                diff = first_difference(got, want, d.extras);
            EXPECT_TRUE(diff.empty()) << d.name << ", " << label << w.note << " limit " << limit << " ["
                                      << describe(f, w) << "] " << describe(options) << ": " << diff;
            same = same && diff.empty();
        }
    }
    if (!same) return std::nullopt;
    return literal;
}

/// Every limit of `limits`, then +Inf when the literal decoder converged in
/// fewer than 50 iterations at the limit 50 and every decoder agreed (so that
/// none can run without end).
void compare_limits(form f, const word& w, const std::vector<double>& limits, const std::string& label, tally& t)
{
    for (double limit : limits) {
        const auto literal = compare(f, w, limit, label, t);
        if (limit == 50.0 && literal && literal->iterations < 50.0) compare(f, w, inf_value, label, t);
    }
}

void print_tally(const std::string& name, const tally& t, const std::string& more = {})
{
    std::printf("[ %s ] %d literal decodes, %d decodes under test compared, kernels %s%s\n", name.c_str(), t.literal,
                t.compared, exact_math::active_kernels().path == exact_math::kernel_path::avx2 ? "avx2" : "scalar",
                more.c_str());
}

// ---------------------------------------------------------------- word makers

/// A random list code: regular or irregular, small.
list_code small_code(rng_t& rng)
{
    struct shape {
        int n_bits, dv, dc;
    };
    static const std::vector<shape> regular = {{12, 2, 4}, {20, 3, 6}, {24, 2, 3}, {30, 3, 6}, {40, 3, 4},
                                               {48, 4, 8}, {60, 3, 6}, {8, 1, 2},  {6, 3, 3}};
    if (std::bernoulli_distribution(0.5)(rng)) {
        const shape& s = regular[std::uniform_int_distribution<std::size_t>(0, regular.size() - 1)(rng)];
        return testdata::regular_code(s.n_bits, s.dv, s.dc, rng);
    }
    const int M = std::uniform_int_distribution<int>(1, 40)(rng);
    const int N = std::uniform_int_distribution<int>(1, 60)(rng);
    const int lo = std::uniform_int_distribution<int>(0, 2)(rng);
    return testdata::irregular_code(M, N, lo, lo + std::uniform_int_distribution<int>(0, 3)(rng), rng);
}

double code_rate(const list_code& c)
{
    return c.n_bits == 0 ? 1.0 : std::max(0.1, 1.0 - static_cast<double>(c.n_checks) / c.n_bits);
}

/// LLRs of the all-zero word or of a random codeword at a random Eb/N0 in 0..6 dB.
std::vector<double> channel_llr(const list_code& c, rng_t& rng)
{
    std::vector<int> word(static_cast<std::size_t>(c.n_bits), 0);
    if (std::bernoulli_distribution(0.5)(rng)) word = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
    const double ebn0 = std::uniform_real_distribution<double>(0.0, 6.0)(rng);
    return testdata::awgn_llr(word, ebn0, code_rate(c), rng);
}

/// A matrix word from a list code: its H, q_init = llr at the edges (or
/// independent values when `own_q`), garbage elsewhere.
word matrix_word(const list_code& c, std::vector<double> llr, bool own_q, rng_t& rng)
{
    word w{c, {}, std::move(llr), {}};
    std::normal_distribution<double> q(0.0, 3.0);
    w.q_init = testdata::q_init_with_garbage(
        c, [&](int, int j) { return own_q ? q(rng) : w.llr[static_cast<std::size_t>(j)]; }, rng);
    return w;
}

/// A matrix word given cell by cell (column-major H and q_init).
word matrix_word(int n_checks, int n_bits, std::vector<double> H, std::vector<double> q_init, std::vector<double> llr)
{
    word w;
    w.code.n_checks = n_checks;
    w.code.n_bits = n_bits;
    w.code.H = std::move(H);
    w.q_init = std::move(q_init);
    w.llr = std::move(llr);
    return w;
}

/// A list word given list by list.
word list_word(int M, int N, std::vector<double> check_lists, double dc, double check_pad,
               std::vector<double> bit_lists, double dv, double bit_pad, std::vector<double> llr)
{
    word w;
    list_code& c = w.code;
    c.n_checks = M;
    c.n_bits = N;
    c.check_lists = std::move(check_lists);
    c.check_degree = dc;
    c.check_pad = check_pad;
    c.bit_lists = std::move(bit_lists);
    c.bit_degree = dv;
    c.bit_pad = bit_pad;
    w.llr = std::move(llr);
    return w;
}

// ---------------------------------------------------------------- families

/// A family of words of one form, one made per seed: word k from a generator
/// seeded with seed + k. Each word is decoded at every limit of
/// finite_limits, or (one_random_limit) at one limit of finite_limits[3..]
/// drawn from the same generator after the word.
struct family {
    const char* name;
    form f;
    std::uint64_t seed;
    int words;
    std::function<word(rng_t&)> make;
    bool one_random_limit = false;
};

std::ostream& operator<<(std::ostream& os, const family& f) { return os << f.name; }

class Differential : public testing::TestWithParam<family> {};

TEST_P(Differential, MatchesLiteral)
{
    const family& f = GetParam();
    tally t;
    for (int k = 0; k < f.words; ++k) {
        const std::uint64_t seed = f.seed + static_cast<std::uint64_t>(k);
        rng_t rng(seed);
        const word w = f.make(rng);
        const std::string label = std::string(f.name) + " seed " + std::to_string(seed);
        if (f.one_random_limit) {
            auto pick = std::uniform_int_distribution<std::size_t>(3, finite_limits.size() - 1);
            compare(f.f, w, finite_limits[pick(rng)], label, t);
        } else {
            compare_limits(f.f, w, finite_limits, label, t);
        }
        if (HasFailure()) break;
    }
    print_tally(f.name, t);
}

std::string family_name(const testing::TestParamInfo<family>& info) { return info.param.name; }

const std::vector<family> list_families = {
    {"regular_zero_word", form::lists, 1000, 80,
     [](rng_t& rng) {
         static const int shapes[][3] = {{12, 2, 4}, {30, 3, 6}, {24, 2, 3}, {40, 3, 4}, {48, 4, 8}, {60, 3, 6}};
         const auto& s = shapes[std::uniform_int_distribution<int>(0, 5)(rng)];
         list_code c = testdata::regular_code(s[0], s[1], s[2], rng);
         const double ebn0 = std::uniform_real_distribution<double>(0.0, 6.0)(rng);
         const std::vector<int> zero(static_cast<std::size_t>(c.n_bits), 0);
         auto llr = testdata::awgn_llr(zero, ebn0, code_rate(c), rng);
         return word{std::move(c), {}, std::move(llr), {}};
     }},
    {"regular_random_codeword", form::lists, 2000, 80,
     [](rng_t& rng) {
         list_code c = testdata::regular_code(60, 3, 6, rng);
         const auto cw = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
         const double ebn0 = std::uniform_real_distribution<double>(1.0, 5.0)(rng);
         auto llr = testdata::awgn_llr(cw, ebn0, 0.5, rng);
         return word{std::move(c), {}, std::move(llr), {}};
     }},
    {"irregular", form::lists, 3000, 150,
     [](rng_t& rng) {
         const int M = std::uniform_int_distribution<int>(1, 40)(rng);
         const int N = std::uniform_int_distribution<int>(1, 60)(rng);
         list_code c = testdata::irregular_code(M, N, 0, 5, rng);
         auto llr = channel_llr(c, rng);
         return word{std::move(c), {}, std::move(llr), {}};
     }},
    {"saturating_llr", form::lists, 4000, 100,
     [](rng_t& rng) {
         list_code c = small_code(rng);
         auto llr = testdata::saturating_llr(c.n_bits, 0.1, rng);
         return word{std::move(c), {}, std::move(llr), {}};
     }},
    {"mixed_saturating_llr", form::lists, 4500, 100,
     [](rng_t& rng) {
         list_code c = small_code(rng);
         auto llr = channel_llr(c, rng);
         const auto loud = testdata::saturating_llr(c.n_bits, 0.2, rng);
         for (std::size_t j = 0; j < llr.size(); ++j)
             if (std::bernoulli_distribution(0.3)(rng)) llr[j] = loud[j];
         return word{std::move(c), {}, std::move(llr), {}};
     }},
    {"odd_llr_values", form::lists, 5000, 150,
     [](rng_t& rng) {
         list_code c = small_code(rng);
         auto llr = std::bernoulli_distribution(0.5)(rng) ? channel_llr(c, rng)
                                                          : testdata::saturating_llr(c.n_bits, 0.05, rng);
         for (double& x : llr)
             if (std::bernoulli_distribution(0.15)(rng)) x = testdata::odd_llr_value(rng);
         return word{std::move(c), {}, std::move(llr), {}};
     }},
    {"already_codeword", form::lists, 6000, 40,
     [](rng_t& rng) {
         list_code c = small_code(rng);
         const auto cw = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
         std::vector<double> llr;
         for (int b : cw) llr.push_back(b ? 8.0 : -8.0);
         return word{std::move(c), {}, std::move(llr), {}};
     }},
    {"large_regular", form::lists, 7000, 6,
     [](rng_t& rng) {
         list_code c = testdata::regular_code(504, 3, 6, rng);
         const auto cw = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
         const double ebn0 = std::uniform_real_distribution<double>(1.0, 3.0)(rng);
         auto llr = testdata::awgn_llr(cw, ebn0, 0.5, rng);
         return word{std::move(c), {}, std::move(llr), {}};
     }},
    {"large_irregular", form::lists, 7100, 4,
     [](rng_t& rng) {
         list_code c = testdata::irregular_code(250, 500, 1, 6, rng);
         auto llr = channel_llr(c, rng);
         return word{std::move(c), {}, std::move(llr), {}};
     }},
    // Fuzz-like: random codes with a random mix of oddities, LLR kinds and limits.
    {"stress", form::lists, 500000, 2500,
     [](rng_t& rng) {
         word w{small_code(rng), {}, {}, ":"};
         switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
         case 0:
             w.llr = channel_llr(w.code, rng);
             break;
         case 1:
             w.llr = testdata::saturating_llr(w.code.n_bits, 0.1, rng);
             break;
         default:
             w.llr = channel_llr(w.code, rng);
             for (double& x : w.llr)
                 if (std::bernoulli_distribution(0.1)(rng)) x = testdata::odd_llr_value(rng);
         }
         const int oddities = std::uniform_int_distribution<int>(0, 5)(rng);
         for (int n = 0; n < oddities; ++n) {
             const auto o =
                 static_cast<list_oddity>(std::uniform_int_distribution<int>(0, testdata::list_oddity_count - 1)(rng));
             if (testdata::inject(w.code, o, rng)) w.note += std::string(" ") + testdata::name(o);
         }
         return w;
     },
     true},
};

const std::vector<family> matrix_families = {
    {"q_init_is_llr", form::matrix, 20000, 150,
     [](rng_t& rng) {
         const list_code c = small_code(rng);
         return matrix_word(c, channel_llr(c, rng), false, rng);
     }},
    {"q_init_own_values", form::matrix, 21000, 150,
     [](rng_t& rng) {
         const list_code c = small_code(rng);
         return matrix_word(c, channel_llr(c, rng), true, rng);
     }},
    {"odd_h_values", form::matrix, 22000, 150,
     [](rng_t& rng) {
         list_code c = small_code(rng);
         auto llr = channel_llr(c, rng);
         const int cells = c.n_checks * c.n_bits;
         testdata::spoil_non_edges(c, std::uniform_int_distribution<int>(1, 1 + cells / 8)(rng), rng);
         testdata::spoil_edges(c, std::uniform_int_distribution<int>(0, 3)(rng), rng);
         return matrix_word(c, std::move(llr), std::bernoulli_distribution(0.5)(rng), rng);
     }},
    {"saturating", form::matrix, 23000, 100,
     [](rng_t& rng) {
         const list_code c = small_code(rng);
         word w = matrix_word(c, testdata::saturating_llr(c.n_bits, 0.1, rng), false, rng);
         if (std::bernoulli_distribution(0.5)(rng)) {
             const auto loud = testdata::saturating_llr(c.n_checks * c.n_bits, 0.1, rng);
             for (std::size_t at = 0; at < w.q_init.size(); ++at)
                 if (w.code.H[at] == 1.0) w.q_init[at] = loud[at];
         }
         return w;
     }},
    {"odd_llr_and_q_init", form::matrix, 24000, 150,
     [](rng_t& rng) {
         const list_code c = small_code(rng);
         auto llr = std::bernoulli_distribution(0.5)(rng) ? channel_llr(c, rng)
                                                          : testdata::saturating_llr(c.n_bits, 0.05, rng);
         word w = matrix_word(c, std::move(llr), std::bernoulli_distribution(0.5)(rng), rng);
         for (double& x : w.llr)
             if (std::bernoulli_distribution(0.15)(rng)) x = testdata::odd_llr_value(rng);
         for (std::size_t at = 0; at < w.q_init.size(); ++at)
             if (w.code.H[at] == 1.0 && std::bernoulli_distribution(0.05)(rng))
                 w.q_init[at] = testdata::odd_llr_value(rng);
         return w;
     }},
    {"already_codeword", form::matrix, 25000, 40,
     [](rng_t& rng) {
         const list_code c = small_code(rng);
         const auto cw = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
         std::vector<double> llr;
         for (int b : cw) llr.push_back(b ? 6.0 : -6.0);
         return matrix_word(c, std::move(llr), false, rng);
     }},
    {"large_regular", form::matrix, 26000, 4,
     [](rng_t& rng) {
         const list_code c = testdata::regular_code(504, 3, 6, rng);
         const auto cw = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
         const double ebn0 = std::uniform_real_distribution<double>(1.0, 3.0)(rng);
         return matrix_word(c, testdata::awgn_llr(cw, ebn0, 0.5, rng), false, rng);
     }},
    {"large_odd", form::matrix, 26100, 3,
     [](rng_t& rng) {
         list_code c = testdata::irregular_code(250, 500, 1, 6, rng);
         auto llr = channel_llr(c, rng);
         testdata::spoil_non_edges(c, 2000, rng);
         testdata::spoil_edges(c, 20, rng);
         return matrix_word(c, std::move(llr), true, rng);
     }},
    // Fuzz-like: random codes with odd cells, odd LLRs and starting values, random limits.
    {"stress", form::matrix, 600000, 2000,
     [](rng_t& rng) {
         list_code c = small_code(rng);
         std::vector<double> llr =
             std::bernoulli_distribution(0.2)(rng) ? testdata::saturating_llr(c.n_bits, 0.1, rng) : channel_llr(c, rng);
         for (double& x : llr)
             if (std::bernoulli_distribution(0.05)(rng)) x = testdata::odd_llr_value(rng);
         if (std::bernoulli_distribution(0.5)(rng))
             testdata::spoil_non_edges(c, std::uniform_int_distribution<int>(0, 10)(rng), rng);
         if (std::bernoulli_distribution(0.3)(rng))
             testdata::spoil_edges(c, std::uniform_int_distribution<int>(1, 3)(rng), rng);
         word w = matrix_word(c, std::move(llr), std::bernoulli_distribution(0.5)(rng), rng);
         for (std::size_t at = 0; at < w.q_init.size(); ++at)
             if (w.code.H[at] == 1.0 && std::bernoulli_distribution(0.02)(rng))
                 w.q_init[at] = testdata::odd_llr_value(rng);
         return w;
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Lists, Differential, testing::ValuesIn(list_families), family_name);
INSTANTIATE_TEST_SUITE_P(Matrix, Differential, testing::ValuesIn(matrix_families), family_name);

/// Each list oddity on its own, on random small codes (applied one to three times).
class ListOddity : public testing::TestWithParam<int> {};

TEST_P(ListOddity, MatchesLiteral)
{
    const auto oddity = static_cast<list_oddity>(GetParam());
    tally t;
    int applied = 0;
    for (int k = 0; k < 50; ++k) {
        const std::uint64_t seed = 10000 + 100 * static_cast<std::uint64_t>(GetParam()) + static_cast<std::uint64_t>(k);
        rng_t rng(seed);
        word w{small_code(rng), {}, {}, {}};
        w.llr = channel_llr(w.code, rng);
        const int times = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int n = 0; n < times; ++n) applied += testdata::inject(w.code, oddity, rng) ? 1 : 0;
        compare_limits(form::lists, w, finite_limits,
                       std::string(testdata::name(oddity)) + " seed " + std::to_string(seed), t);
        if (HasFailure()) break;
    }
    // The oddity must actually have been exercised.
    EXPECT_GT(applied, 25) << testdata::name(oddity);
    print_tally(testdata::name(oddity), t, ", applied " + std::to_string(applied) + " times");
}

INSTANTIATE_TEST_SUITE_P(Oddities, ListOddity, testing::Range(0, testdata::list_oddity_count),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(testdata::name(static_cast<list_oddity>(info.param)));
                         });

/// Standard codes from the shared code folder (absent in users' clones: the
/// test then skips and says so), both forms, a few noise levels.
TEST(StandardCodes, MatchLiteral)
{
    tally t;
    int codes = 0;
    for (const char* file : {"WIMAX_288_576.alist", "MACKAY_504_1008.alist"}) {
        list_code c;
        const std::string path = testdata::standard_code_path(file);
        if (path.empty() || !testdata::read_alist(path, c)) continue;
        ++codes;
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t seed = 8000 + 10 * static_cast<std::uint64_t>(codes) + static_cast<std::uint64_t>(k);
            rng_t rng(seed);
            const std::string label = std::string(file) + " seed " + std::to_string(seed);
            const auto cw = testdata::random_codeword(c.n_checks, c.n_bits, c.H, rng);
            const auto llr = testdata::awgn_llr(cw, 1.0 + k, 0.5, rng);
            compare_limits(form::lists, word{c, {}, llr, {}}, {2.5, 50.0}, label, t);
            compare_limits(form::matrix, matrix_word(c, llr, k == 2, rng), {2.5, 50.0}, label, t);
        }
    }
    if (codes == 0) GTEST_SKIP() << testdata::codes_not_found("WIMAX_288_576.alist and MACKAY_504_1008.alist");
    print_tally("standard codes", t);
}

/// A hand-built word with the iteration count both decoders must give (-1:
/// only compared).
struct special {
    const char* name;
    form f;
    word w;
    double limit;
    double iterations;
};

std::ostream& operator<<(std::ostream& os, const special& s) { return os << s.name; }

class Special : public testing::TestWithParam<special> {};

TEST_P(Special, MatchesLiteral)
{
    const special& s = GetParam();
    tally t;
    const auto literal = compare(s.f, s.w, s.limit, s.name, t);
    if (literal && s.iterations >= 0) {
        EXPECT_EQ(literal->iterations, s.iterations);
    }
    EXPECT_GE(t.compared, 2 * static_cast<int>(fast_options.size())) << "too few decoders take this word";
}

std::string special_name(const testing::TestParamInfo<special>& info) { return info.param.name; }

const std::vector<double> ring_llr = {1.1, -0.4, -1.1, 1.6, 2.2, -0.7};

/// Three checks on six bits: c0 = {0,1,2}, c1 = {2,3,4}, c2 = {4,5,0}; pads -1.
word ring_lists(std::vector<double> llr)
{
    return list_word(3, 6, {0, 2, 4, 1, 3, 5, 2, 4, 0}, 3, -1, {0, 2, 0, -1, 0, 1, 1, -1, 1, 2, 2, -1}, 2, -1,
                     std::move(llr));
}

/// Cells of a list (position in the column-major array, new value).
using cells = std::vector<std::pair<int, double>>;

/// `ring_lists` with the list positions given set to new values and the pads
/// given (a position holding the old pad takes the new one where `repad`).
word ring_lists_with(std::vector<double> llr, const cells& check_cells, const cells& bit_cells, double check_pad = -1,
                     double bit_pad = -1)
{
    word w = ring_lists(std::move(llr));
    for (const auto& [at, value] : check_cells) w.code.check_lists[static_cast<std::size_t>(at)] = value;
    for (const auto& [at, value] : bit_cells) w.code.bit_lists[static_cast<std::size_t>(at)] = value;
    w.code.check_pad = check_pad;
    w.code.bit_pad = bit_pad;
    return w;
}

/// `ring_lists` with other degrees: a degree of zero (of either sign) leaves
/// that list empty.
word ring_lists_degrees(double check_degree, double bit_degree)
{
    word w = ring_lists(ring_llr);
    if (check_degree == 0.0) w.code.check_lists.clear();
    if (bit_degree == 0.0) w.code.bit_lists.clear();
    w.code.check_degree = check_degree;
    w.code.bit_degree = bit_degree;
    return w;
}

/// The same ring as a matrix (column-major); q_init = llr at edges, 1e300 elsewhere.
word ring_matrix(std::vector<double> llr)
{
    word w = matrix_word(3, 6, {1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1}, {}, std::move(llr));
    for (std::size_t at = 0; at < w.code.H.size(); ++at)
        w.q_init.push_back(w.code.H[at] == 1.0 ? w.llr[at / 3] : 1e300);
    return w;
}

/// `ring_matrix` with the starting values listed set to the values given
/// (cells by position), and every non-edge cell to `off_edge_value` when
/// `off_edges` is set.
word ring_matrix_starting(const cells& q_cells, bool off_edges, double off_edge_value)
{
    word w = ring_matrix(ring_llr);
    for (const auto& [at, value] : q_cells) w.q_init[static_cast<std::size_t>(at)] = value;
    if (off_edges)
        for (std::size_t at = 0; at < w.code.H.size(); ++at)
            if (w.code.H[at] != 1.0) w.q_init[at] = off_edge_value;
    return w;
}

/// `ring_matrix` with the cells listed set to the values given.
word ring_matrix_with(std::vector<double> llr, std::vector<std::pair<int, double>> cells)
{
    word w = ring_matrix(std::move(llr));
    for (const auto& [at, value] : cells) w.code.H[static_cast<std::size_t>(at)] = value;
    return w;
}

constexpr form L = form::lists;
constexpr form X = form::matrix;

const std::vector<special> list_specials = {
    {"no_checks_bit_degree_0", L, list_word(0, 4, {}, 3, -1, {}, 0, -1, {0.5, -0.5, -0.0, nan_value}), 10, 1},
    {"no_checks_all_bit_pads", L, list_word(0, 3, {}, 2, -1, {-1, -1, -1, -1, -1, -1}, 2, -1, {-1, 2, 0}), 10, 1},
    {"no_bits_check_degree_0", L, list_word(3, 0, {}, 0, -1, {}, 2, -1, {}), 10, 1},
    {"no_bits_all_check_pads", L, list_word(2, 0, {-1, -1, -1, -1}, 2, -1, {}, 0, -1, {}), 10, 1},
    {"nothing", L, list_word(0, 0, {}, 0, -1, {}, 0, -1, {}), 10, 1},
    {"nothing_no_iteration", L, list_word(0, 0, {}, 0, -1, {}, 0, -1, {}), 0, 0},
    {"check_degree_0", L, ring_lists_degrees(0, 2), 5, -1},
    {"bit_degree_0", L, ring_lists_degrees(3, 0), 5, 1},
    {"degrees_negative_zero", L, ring_lists_degrees(-0.0, -0.0), 5, 1},
    {"ring", L, ring_lists(ring_llr), 1, 1},
    {"ring_no_iteration", L, ring_lists(ring_llr), -3, 0},
    {"ring_nan_limit", L, ring_lists(ring_llr), nan_value, 0},
    {"single_edge_check", L, list_word(2, 3, {0, 1, -1, 2, -1, -1}, 3, -1, {0, -1, 1, -1, 1, -1}, 2, -1, {3, -1, 2}), 4,
     -1},
    {"single_edge_checks_only", L, list_word(2, 2, {0, 1}, 1, -1, {0, 1}, 1, -1, {2.5, -2.5}), 7, -1},
    {"repeated_index_3_3_5", L,
     list_word(1, 6, {3, 3, 5}, 3, -1, {-1, -1, -1, 0, -1, 0}, 1, -1, {0, 0, 0, 0.3, 0, -0.9}), 6, -1},
    {"bit_lists_check_twice", L, ring_lists_with(ring_llr, {}, {{3, 0}}), 6, -1},
    {"equal_truncation_3_and_3_5", L,
     list_word(1, 5, {1, 3, 3.5, 4}, 4, -1, {-1, 0, -1, 0, 0}, 1, -1, {0, 1.2, 0, -0.7, 0.4}), 6, -1},
    {"minus_half_and_minus_zero", L, list_word(1, 3, {-0.5, 1, -0.0}, 3, -1, {-0.0, 0, -0.5}, 1, -1, {0.3, -1.1, 0.8}),
     6, -1},
    {"entries_after_pad", L,
     list_word(1, 5, {0, 1, -1, 3, 4}, 5, -1, {0, 0, -1, 0, 0}, 1, -1, {0.3, -1.1, 0.8, 0.9, -2}), 6, -1},
    {"entry_after_pad_names_written_cell", L,
     list_word(1, 3, {0, 1, -1, 1}, 4, -1, {0, 0, -1}, 1, -1, {0.3, -1.1, 0.8}), 6, -1},
    {"garbage_after_leading_pad", L, ring_lists_with(ring_llr, {{1, -1}, {4, 1e300}, {7, nan_value}}, {}), 6, -1},
    {"check_pad_is_index", L, ring_lists_with(ring_llr, {}, {}, 2, -1), 6, -1},
    {"bit_pad_is_index", L, ring_lists_with(ring_llr, {}, {{3, 1}, {7, 1}, {11, 1}}, -1, 1), 6, -1},
    {"nan_bit_pad", L, ring_lists_with(ring_llr, {}, {}, -1, nan_value), 6, 1},
    {"nan_check_pad", L, ring_lists_with(ring_llr, {}, {}, nan_value, -1), 6, -1},
    {"nan_entries", L, ring_lists_with(ring_llr, {{3, nan_value}}, {{4, nan_value}}), 6, -1},
    {"lists_disagree", L, ring_lists_with(ring_llr, {{4, 1}}, {{9, 0}}), 6, -1},
    {"nan_llr", L, ring_lists({nan_value, -0.4, -1.1, 1.6, 2.2, -0.7}), 6, -1},
    {"zero_llr", L, ring_lists({0.0, -0.0, 0.0, -0.0, 0.0, -0.0}), 6, -1},
    {"inf_llr", L, ring_lists({inf_value, -inf_value, inf_value, inf_value, -inf_value, -inf_value}), 6, -1},
    {"channel_already_codeword", L, ring_lists({2, 2, -2, 2, 2, -2}), 6, 1},
    {"limit_below_one", L, ring_lists({1.1, -0.4, -1.1, -1.6, 2.2, -0.7}), 0.5, -1},
    {"limit_fraction", L, ring_lists({1.1, -0.4, -1.1, -1.6, 2.2, -0.7}), 2.5, -1},
    {"limit_infinite_on_codeword", L, ring_lists({2, 2, -2, 2, 2, -2}), inf_value, 1},
};

const std::vector<special> matrix_specials = {
    {"no_checks", X, matrix_word(0, 4, {}, {}, {0.5, -0.5, -0.0, nan_value}), 10, 1},
    {"no_bits", X, matrix_word(3, 0, {}, {}, {}), 10, 1},
    {"nothing", X, matrix_word(0, 0, {}, {}, {}), 10, 1},
    {"nothing_no_iteration", X, matrix_word(0, 0, {}, {}, {}), 0, 0},
    {"all_zero_h", X, matrix_word(2, 3, std::vector<double>(6, 0.0), std::vector<double>(6, nan_value), {1, -1, 0}), 10,
     1},
    {"ring", X, ring_matrix(ring_llr), 1, 1},
    {"ring_no_iteration", X, ring_matrix(ring_llr), -3, 0},
    {"ring_nan_limit", X, ring_matrix(ring_llr), nan_value, 0},
    {"single_edge_row", X, ring_matrix_with(ring_llr, {{3, 0.0}, {6, 0.0}}), 5, -1},
    {"empty_column", X, ring_matrix_with(ring_llr, {{3, 0.0}}), 5, -1},
    {"negative_zero_cells", X, ring_matrix_with(ring_llr, {{1, -0.0}, {0, -0.0}}), 5, -1},
    {"near_one_cells", X, ring_matrix_with(ring_llr, {{0, 1.0000000001}, {5, 0.9999999999}}), 5, -1},
    {"minus_one_then_one_rows", X, ring_matrix_with({1, 1, 1, 1, 1, 1}, {{4, -1.0}, {5, 1.0}}), 5, -1},
    {"big_cells", X,
     ring_matrix_with(ring_llr,
                      {{1, 1e10}, {4, 2147483648.0}, {10, 1099511627776.0}, {15, inf_value}, {16, nan_value}}),
     5, -1},
    {"nan_q_init_at_edge", X, ring_matrix_starting({{0, nan_value}}, false, 0.0), 5, -1},
    {"q_init_off_edges_nan", X, ring_matrix_starting({}, true, nan_value), 5, -1},
    {"inf_llr", X, ring_matrix({inf_value, -inf_value, inf_value, inf_value, -inf_value, -inf_value}), 6, -1},
    {"zero_llr", X, ring_matrix({0.0, -0.0, 0.0, -0.0, 0.0, -0.0}), 6, -1},
    {"channel_already_codeword", X, ring_matrix({2, 2, -2, 2, 2, -2}), 6, 1},
    {"limit_infinite_on_codeword", X, ring_matrix({2, 2, -2, 2, 2, -2}), inf_value, 1},
    {"limit_fraction", X, ring_matrix({1.1, -0.4, -1.1, -1.6, 2.2, -0.7}), 2.5, -1},
};

INSTANTIATE_TEST_SUITE_P(Lists, Special, testing::ValuesIn(list_specials), special_name);
INSTANTIATE_TEST_SUITE_P(Matrix, Special, testing::ValuesIn(matrix_specials), special_name);

/// The harness itself: a decoder that differs from the literal decoder in one
/// bit of one total, in the satisfied flag or in a bit it should have left
/// alone is reported.
TEST(Harness, TellsOneBitApart)
{
    outputs want = blank_outputs(3);
    want.bits = {1.0, 0.0, 1.0};
    want.iterations = 2.0;
    want.totals = {0.5, -0.25, 3.0};
    want.satisfied = true;
    EXPECT_EQ(first_difference(want, want, true), "");
    struct change {
        const char* name;
        std::function<void(outputs&)> apply;
        bool with_extras;  ///< found only when the extras are compared
    };
    const std::vector<change> changes = {
        {"iterations", [](outputs& o) { o.iterations = 3.0; }, false},
        {"bit", [](outputs& o) { o.bits[1] = 1.0; }, false},
        {"bit_sign_of_zero", [](outputs& o) { o.bits[1] = -0.0; }, false},
        {"bit_left_as_sentinel", [](outputs& o) { o.bits[2] = sentinel; }, false},
        {"total_last_bit", [](outputs& o) { o.totals[0] = testdata::from_bits(testdata::bits_of(o.totals[0]) ^ 1u); },
         true},
        {"satisfied", [](outputs& o) { o.satisfied = false; }, true},
    };
    for (const change& c : changes) {
        outputs got = want;
        c.apply(got);
        EXPECT_NE(first_difference(got, want, true), "") << c.name;
        EXPECT_EQ(first_difference(got, want, false).empty(), c.with_extras) << c.name;
    }
}

// ---------------------------------------------------------------- rules and schedules

/// The decoders the batch adds beyond the one-word modules' (the table of
/// reference::decoder_cases) on the words of every family above, each held
/// to its reference loop: the first words of a family (its fuzz-like set
/// included), at the limits 2.5 and 50, with the automatic thread choice and
/// on one thread without lanes and shortcuts. Matrix words start every cell
/// from its bit's LLR (the batch takes no starting values).
struct rule_family {
    const family* words;
    const reference::decoder_case* decoder;
};

std::ostream& operator<<(std::ostream& os, const rule_family& f)
{
    return os << f.words->name << " " << f.decoder->name;
}

class RulesDifferential : public testing::TestWithParam<rule_family> {};

/// One word through decode_batch with the decoder `d`.
decode_status batch_rule_word(form f, const word& w, double limit, const reference::decoder& d, bool fast, outputs& out)
{
    const list_code& c = w.code;
    const auto llr = exact_copy(w.llr);
    standin::call_scope scope;
    compiled_code code;
    decode_status status;
    if (f == form::lists) {
        status = compile_lists(c.lists(), code);
    } else {
        status = compile_matrix(store(c, matrix_storage::full_double).view, nullptr, code);
    }
    if (!status.ok()) return status;
    code.rule = rule_in_form(code.rule, static_cast<check_rule>(static_cast<int>(d.rule)), d.scale, d.offset);
    batch_options options;
    options.threads = fast ? 0 : 1;
    options.shortcuts = fast;
    options.lanes = fast;
    options.schedule =
        d.schedule == reference::schedule_kind::layered ? schedule_kind::layered : schedule_kind::flooding;
    options.early_stop = d.early_stop;
    std::uint8_t satisfied = 2;
    const batch_outputs batch{out.bits.data(), &out.iterations, out.totals.data(), &satisfied};
    status = decode_batch(code, limit, llr.get(), 1, batch, options);
    out.satisfied = satisfied == 1;
    return status;
}

TEST_P(RulesDifferential, MatchesReference)
{
    const family& f = *GetParam().words;
    const reference::decoder& d = GetParam().decoder->d;
    int compared = 0;
    for (int k = 0; k < std::min(f.words, 150); ++k) {
        const std::uint64_t seed = f.seed + static_cast<std::uint64_t>(k);
        rng_t rng(seed);
        const word w = f.make(rng);
        for (const double limit : {2.5, 50.0}) {
            const reference::result r = f.f == form::lists ? reference::decode_lists(w.code, w.llr, limit, d)
                                                           : reference::decode_matrix(w.code, w.llr, limit, d);
            outputs want = blank_outputs(w.code.n_bits);
            want.bits = r.bits;
            want.totals = r.totals;
            want.iterations = r.iterations;
            want.satisfied = r.satisfied;
            for (const bool fast : {true, false}) {
                outputs got = blank_outputs(w.code.n_bits);
                const decode_status status = batch_rule_word(f.f, w, limit, d, fast, got);
                const std::string diff = status.ok() ? first_difference(got, want, true) : "fault";
                ASSERT_TRUE(diff.empty())
                    << f.name << " seed " << seed << w.note << " limit " << limit << " [" << describe(f.f, w) << "] "
                    << (fast ? "automatic" : "one thread, plain") << ": " << diff;
                ++compared;
            }
        }
    }
    std::printf("[ %s %s ] %d decodes compared\n", f.name, GetParam().decoder->name, compared);
}

std::vector<rule_family> rule_families(const std::vector<family>& families)
{
    std::vector<rule_family> cases;
    for (const family& f : families)
        for (const reference::decoder_case& d : reference::decoder_cases()) cases.push_back({&f, &d});
    return cases;
}

std::string rule_family_name(const testing::TestParamInfo<rule_family>& info)
{
    return std::string(info.param.words->name) + "_" + info.param.decoder->name;
}

INSTANTIATE_TEST_SUITE_P(Lists, RulesDifferential, testing::ValuesIn(rule_families(list_families)), rule_family_name);
INSTANTIATE_TEST_SUITE_P(Matrix, RulesDifferential, testing::ValuesIn(rule_families(matrix_families)),
                         rule_family_name);

}  // namespace
