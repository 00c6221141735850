// Inputs outside the decoders' limits, where a literal implementation would
// index out of bounds or loop without end: each must come back as its
// decode_fault with nothing written. And the out-of-range entries that a
// literal implementation never indexes, which must decode normally.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dense/decode_matrix.h"
#include "sparse/decode_lists.h"
#include "standin.h"
#include "support/literal.h"
#include "support/values.h"

namespace {

// NaN never compares equal to itself, so tests that expect this value to come back compare bit
// patterns through bits_of instead of using ==.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();
using testdata::sentinel;

using testdata::bits_of;

/// The arguments of one list decode. Arrays are handed over as exact-size heap
/// copies of `*_size` elements (the length a caller of these degrees supplies),
/// so that ASan sees any read beyond them.
struct sparse_args {
    // A double like the decoders' own parameter, so a case can set limits no integer could hold:
    // 0.5 still allows an iteration, while NaN, like 0 and -3, allows none.
    double max_iterations = 10.0;
    int n_checks = 3;
    int n_bits = 6;
    std::vector<double> llr = {1.1, -0.4, -1.1, 1.6, 2.2, -0.7};
    // c0 = {0, 1, 2}, c1 = {2, 3, 4}, c2 = {4, 5, 0}: 3 x 3, column-major.
    std::vector<double> check_lists = {0, 2, 4, 1, 3, 5, 2, 4, 0};
    // Also a double, which lets the fault table pass fractions, NaN, infinities and 2^31. Changing
    // it leaves check_lists as it is; supplied() works out how many entries the decoder is then
    // handed.
    double check_degree = 3.0;
    // None of the nine default check entries equals this pad, so every check starts with three
    // real bits. A case that wants a padded check has to write the pad itself.
    double check_pad = -1.0;
    // bit j lists its checks: 2 x 6, column-major.
    std::vector<double> bit_lists = {0, 2, 0, -1, 0, 1, 1, -1, 1, 2, 2, -1};
    // With two positions per bit, bits 1, 3 and 5 have one check and then the pad, for example {0,
    // -1} for bit 1, while bits 0, 2 and 4 fill both positions.
    double bit_degree = 2.0;
    double bit_pad = -1.0;

    // Check i's entry at list position k: check_entry(1, 2) is element 1 + 2 * 3 = 7, the 4 that
    // ends c1. The stride of 3 is fixed and does not follow n_checks, and there is no bounds
    // check, so a case that clears check_lists must not call this afterwards.
    double& check_entry(int i, int k) { return check_lists[static_cast<std::size_t>(i + k * 3)]; }
    // The position comes first here and the bit second, the reverse of check_entry: bit_entry(1,
    // 4) is element 1 + 4 * 2 = 9, the second check of bit 4. The stride of 2 does not follow
    // bit_degree.
    double& bit_entry(int k, int j) { return bit_lists[static_cast<std::size_t>(k + j * 2)]; }
};

/// Makes `pad` the pad of `lists`, in the entries as well.
void set_pad(std::vector<double>& lists, double& old_pad, double pad)
{
    // Entries are matched with ==, so this works for an ordinary old pad such as -1, but a NaN old
    // pad would match nothing and leave the entries as they were.
    for (double& e : lists)
        if (e == old_pad) e = pad;
    // Comes after the loop because old_pad refers to the caller's pad field: overwriting it first
    // would make the loop look for the new value and leave the old pads behind as ordinary
    // entries.
    old_pad = pad;
}

// Returns a heap block of exactly `size` doubles, owned by the caller. A size of 0 still gives a
// non-null pointer, but one with no element that may be read.
std::unique_ptr<double[]> exact_copy(const std::vector<double>& v, std::size_t size)
{
    std::unique_ptr<double[]> p(new double[size]);
    // A block longer than v is filled up with 0.0, so no element is left uninitialized; a shorter
    // one drops the end of v.
    for (std::size_t k = 0; k < size; ++k) p[k] = k < v.size() ? v[k] : 0.0;
    return p;
}

/// How many list doubles a caller of this count and degree supplies: the
/// whole part of count x degree, none for a degree that is not a usable size.
std::size_t supplied(int count, double degree, std::size_t have)
{
    // Written as !(degree >= 0.0) so that NaN, for which every comparison is false, is rejected
    // together with the negative degrees. Infinity passes that test and needs isfinite.
    if (!(degree >= 0.0) || !std::isfinite(degree) || count < 0) return 0;
    // For degree 2.5 and 3 checks the product is 7.5, so 7 of the 9 entries are handed over; for
    // degree 2^31 the product far exceeds the table and `have` limits it to 9.
    return std::min(have, static_cast<std::size_t>(std::floor(count * degree)));
}

// What one decode left behind. Both outputs start as the sentinel, so a test can tell a value the
// decoder wrote from one it never touched. The matrix decoder's test uses it too.
struct sparse_run {
    decode_status status;
    std::vector<double> bits;  // n_bits (at least 0) doubles, pre-filled with the sentinel
    double iterations = sentinel;
};

// Runs decode_lists when `fast` is set and the literal decoder otherwise, on fresh copies of the
// same arguments, so that the two results can be compared. The counts, degrees and pads go through
// unaltered, however bad; only the buffer sizes are adjusted to them.
sparse_run run_sparse(const sparse_args& a, bool fast)
{
    // A negative count becomes 0 before the conversion, since -1 as a size_t would be an enormous
    // allocation. The decoder itself still receives the raw a.n_bits.
    const std::size_t n_bits = a.n_bits > 0 ? static_cast<std::size_t>(a.n_bits) : 0;
    const auto llr = exact_copy(a.llr, std::min(a.llr.size(), n_bits));
    const auto check_lists = exact_copy(a.check_lists, supplied(a.n_checks, a.check_degree, a.check_lists.size()));
    const auto bit_lists = exact_copy(a.bit_lists, supplied(a.n_bits, a.bit_degree, a.bit_lists.size()));
    sparse_run out;
    out.bits.assign(n_bits, sentinel);
    standin::call_scope scope;
    // Only the fast branch assigns out.status. After a literal run it says nothing about the
    // decode, and the tests read it only from fast runs.
    if (fast)
        out.status =
            decode_lists(a.max_iterations, out.bits.data(), a.n_checks, a.n_bits, &out.iterations, llr.get(),
                         check_lists.get(), a.check_degree, a.check_pad, bit_lists.get(), a.bit_degree, a.bit_pad);
    else
        literal_decode_lists(a.max_iterations, out.bits.data(), a.n_checks, a.n_bits, &out.iterations, llr.get(),
                             check_lists.get(), a.check_degree, a.check_pad, bit_lists.get(), a.bit_degree, a.bit_pad);
    return out;
}

/// What the compile step and the no-iteration check say of the lists of `a`.
struct compile_run {
    decode_status compiled;
    decode_status checked;
};

// Takes neither the iteration limit nor the llr values from `a`, so changing max_iterations in a
// case cannot change either status returned here.
compile_run run_compile(const sparse_args& a)
{
    const auto check_lists = exact_copy(a.check_lists, supplied(a.n_checks, a.check_degree, a.check_lists.size()));
    const auto bit_lists = exact_copy(a.bit_lists, supplied(a.n_bits, a.bit_degree, a.bit_lists.size()));
    // The description is built from raw pointers into the two copies above, so both copies have to
    // stay alive until compile_lists and check_list_code have returned.
    const code_lists code{a.n_checks,  a.n_bits,        check_lists.get(), a.check_degree,
                          a.check_pad, bit_lists.get(), a.bit_degree,      a.bit_pad};
    standin::call_scope scope;
    compiled_code g;
    // Members of a braced list are evaluated left to right, so the compile step runs before the
    // check. The compiled code is dropped on return; only the two statuses are kept.
    return {compile_lists(code, g), check_list_code(code)};
}

// Compares bit patterns, so any written value other than the sentinel itself shows up, even one
// that would compare equal to it. An empty vector passes, which is what a negative n_bits gives.
void expect_bits_untouched(const std::vector<double>& bits)
{
    for (std::size_t j = 0; j < bits.size(); ++j)
        EXPECT_EQ(bits_of(bits[j]), bits_of(sentinel)) << "bits[" << j << "] written";
}

void expect_untouched(const sparse_run& r)
{
    EXPECT_EQ(bits_of(r.iterations), bits_of(sentinel)) << "iterations written";
    expect_bits_untouched(r.bits);
}

// ---------------------------------------------------------------- faults

struct fault_case {
    // Also becomes the test's name in the instantiation below, so it must be unique in its table
    // and hold only letters, digits and underscores.
    const char* name;
    // Applied to a freshly built sparse_args, so each case starts from the valid 3 x 6 code and
    // describes only what it changes.
    std::function<void(sparse_args&)> change;
    decode_fault fault;
    bool located;         // entry faults: row and column are checked
    std::int64_t row;     // check_entry: the check; bit_entry: the list position
    std::int64_t column;  // check_entry: the list position; bit_entry: the bit
    double value;         // the offending input value (compared by bit pattern)
};

// googletest prints a parameter through this operator; without it, a failing case would be shown
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const fault_case& c) { return os << c.name; }

class SparseFault : public testing::TestWithParam<fault_case> {};

TEST_P(SparseFault, ReportedWithNothingWritten)
{
    const fault_case& c = GetParam();
    sparse_args a;
    c.change(a);
    const sparse_run r = run_sparse(a, true);
    EXPECT_EQ(r.status.fault, c.fault);
    // Bit patterns are needed twice over: an expected NaN would fail ==, and the case with an
    // entry of -0.0 would pass == even if plain 0.0 came back.
    EXPECT_EQ(bits_of(r.status.value), bits_of(c.value)) << "value " << r.status.value;
    if (c.located) {
        // The table gives (row, column) as the lists are laid out.
        const bool by_bit = c.fault == decode_fault::bit_entry;
        // The list is the bit for a bit_entry fault and the check for a check_entry fault.
        // bit_entry_m has row 1 and column 0, so list 0, position 1; check_entry_n has row 1 and
        // column 2, so list 1, position 2.
        EXPECT_EQ(r.status.list, by_bit ? c.column : c.row);
        EXPECT_EQ(r.status.position, by_bit ? c.row : c.column);
    }
    expect_untouched(r);
    // The compile step on its own reports the same fault at the same place,
    // whatever the limit (it always walks the check lists).
    const compile_run compiled = run_compile(a);
    // Compared with the decoder's status rather than with the table, so list and position must
    // also agree for count and degree faults, where the table gives no place.
    EXPECT_EQ(compiled.compiled.fault, r.status.fault);
    EXPECT_EQ(compiled.compiled.list, r.status.list);
    EXPECT_EQ(compiled.compiled.position, r.status.position);
    EXPECT_EQ(bits_of(compiled.compiled.value), bits_of(r.status.value));
}

using F = decode_fault;
// 2^31, one more than the largest 32-bit int (2147483647): a whole, finite degree that still
// cannot be held as an int.
const double p31 = 2147483648.0;

// Each row breaks the default arguments in one way, sometimes with a limit that stops iterations.
// To make -1 count as an entry, a row first moves the pad to 99 with set_pad; otherwise -1 would
// end the list, whereas -1.5 is a bad entry even with pad -1. In check_entry_after_pad, check 1
// becomes {2, -1, 7}: the leading 2 keeps the check in use, so the 7 behind the pad is a fault,
// with bits running from 0 to 5.
INSTANTIATE_TEST_SUITE_P(
    Table, SparseFault,
    testing::Values(
        fault_case{"checks_negative", [](sparse_args& a) { a.n_checks = -1; }, F::num_checks, false, 0, 0, -1.0},
        fault_case{"checks_int_min", [](sparse_args& a) { a.n_checks = INT32_MIN; }, F::num_checks, false, 0, 0, -2147483648.0},
        fault_case{"bits_negative", [](sparse_args& a) { a.n_bits = -1; }, F::num_bits, false, 0, 0, -1.0},
        fault_case{"check_degree_negative", [](sparse_args& a) { a.check_degree = -1.0; }, F::check_degree, false, 0, 0, -1.0},
        fault_case{"check_degree_nan", [](sparse_args& a) { a.check_degree = nan_value; }, F::check_degree, false, 0, 0, nan_value},
        fault_case{"check_degree_inf", [](sparse_args& a) { a.check_degree = inf_value; }, F::check_degree, false, 0, 0, inf_value},
        fault_case{"check_degree_minus_inf", [](sparse_args& a) { a.check_degree = -inf_value; }, F::check_degree, false, 0, 0, -inf_value},
        fault_case{"check_degree_2_5", [](sparse_args& a) { a.check_degree = 2.5; }, F::check_degree, false, 0, 0, 2.5},
        fault_case{"check_degree_0_5", [](sparse_args& a) { a.check_degree = 0.5; }, F::check_degree, false, 0, 0, 0.5},
        fault_case{"check_degree_2_pow_31", [](sparse_args& a) { a.check_degree = p31; }, F::check_degree, false, 0, 0, p31},
        fault_case{"check_degree_huge", [](sparse_args& a) { a.check_degree = 1e300; }, F::check_degree, false, 0, 0, 1e300},
        fault_case{"check_degree_bad_no_iteration", [](sparse_args& a) { a.check_degree = 2.5; a.max_iterations = 0; }, F::check_degree, false, 0, 0, 2.5},
        fault_case{"bit_degree_negative", [](sparse_args& a) { a.bit_degree = -2.0; }, F::bit_degree, false, 0, 0, -2.0},
        fault_case{"bit_degree_nan", [](sparse_args& a) { a.bit_degree = nan_value; }, F::bit_degree, false, 0, 0, nan_value},
        fault_case{"bit_degree_inf", [](sparse_args& a) { a.bit_degree = inf_value; }, F::bit_degree, false, 0, 0, inf_value},
        fault_case{"bit_degree_minus_inf", [](sparse_args& a) { a.bit_degree = -inf_value; }, F::bit_degree, false, 0, 0, -inf_value},
        fault_case{"bit_degree_2_5", [](sparse_args& a) { a.bit_degree = 2.5; }, F::bit_degree, false, 0, 0, 2.5},
        fault_case{"bit_degree_0_5", [](sparse_args& a) { a.bit_degree = 0.5; }, F::bit_degree, false, 0, 0, 0.5},
        fault_case{"bit_degree_1_5", [](sparse_args& a) { a.bit_degree = 1.5; }, F::bit_degree, false, 0, 0, 1.5},
        fault_case{"bit_degree_2_pow_31", [](sparse_args& a) { a.bit_degree = p31; }, F::bit_degree, false, 0, 0, p31},
        fault_case{"bit_degree_bad_nan_limit", [](sparse_args& a) { a.bit_degree = nan_value; a.max_iterations = nan_value; }, F::bit_degree, false, 0, 0, nan_value},
        // Bit-list entries before the pad are indexed by the set-up, also when no iteration runs.
        fault_case{"bit_entry_minus_one", [](sparse_args& a) { set_pad(a.bit_lists, a.bit_pad, 99.0); a.bit_entry(0, 1) = -1.0; }, F::bit_entry, true, 0, 1, -1.0},
        fault_case{"bit_entry_m", [](sparse_args& a) { a.bit_entry(1, 0) = 3.0; }, F::bit_entry, true, 1, 0, 3.0},
        fault_case{"bit_entry_huge", [](sparse_args& a) { a.bit_entry(0, 5) = 1e300; }, F::bit_entry, true, 0, 5, 1e300},
        fault_case{"bit_entry_minus_huge", [](sparse_args& a) { a.bit_entry(1, 4) = -1e300; }, F::bit_entry, true, 1, 4, -1e300},
        fault_case{"bit_entry_inf", [](sparse_args& a) { a.bit_entry(0, 3) = inf_value; }, F::bit_entry, true, 0, 3, inf_value},
        fault_case{"bit_entry_no_iteration", [](sparse_args& a) { a.bit_entry(0, 2) = 3.5; a.max_iterations = 0; }, F::bit_entry, true, 0, 2, 3.5},
        fault_case{"bit_entry_without_checks", [](sparse_args& a) { a.n_checks = 0; a.check_lists.clear(); a.bit_entry(0, 0) = -0.0; }, F::bit_entry, true, 0, 0, -0.0},
        // Check-list entries before the pad, with iterations allowed.
        fault_case{"check_entry_n", [](sparse_args& a) { a.check_entry(1, 2) = 6.0; }, F::check_entry, true, 1, 2, 6.0},
        fault_case{"check_entry_minus_one", [](sparse_args& a) { set_pad(a.check_lists, a.check_pad, 99.0); a.check_entry(0, 0) = -1.0; }, F::check_entry, true, 0, 0, -1.0},
        fault_case{"check_entry_minus_one_and_half", [](sparse_args& a) { a.check_entry(0, 0) = -1.5; }, F::check_entry, true, 0, 0, -1.5},
        fault_case{"check_entry_huge", [](sparse_args& a) { a.check_entry(2, 1) = 1e300; }, F::check_entry, true, 2, 1, 1e300},
        fault_case{"check_entry_minus_huge", [](sparse_args& a) { a.check_entry(2, 0) = -1e300; }, F::check_entry, true, 2, 0, -1e300},
        fault_case{"check_entry_inf", [](sparse_args& a) { a.check_entry(0, 1) = -inf_value; }, F::check_entry, true, 0, 1, -inf_value},
        fault_case{"check_entry_fraction_limit", [](sparse_args& a) { a.check_entry(1, 1) = 6.5; a.max_iterations = 0.5; }, F::check_entry, true, 1, 1, 6.5},
        // After a pad, in a check that has an entry before its pad: the product walks every position.
        fault_case{"check_entry_after_pad", [](sparse_args& a) { a.check_entry(1, 1) = -1.0; a.check_entry(1, 2) = 7.0; }, F::check_entry, true, 1, 2, 7.0},
        fault_case{"check_entry_after_nan_entry", [](sparse_args& a) { a.check_entry(0, 1) = nan_value; a.check_entry(0, 2) = -1e300; }, F::check_entry, true, 0, 2, -1e300}),
    [](const testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- not faults

struct clean_case {
    const char* name;
    std::function<void(sparse_args&)> change;
    // 0 also asks the test to confirm that no bit was written.
    double iterations;  // expected; -1: only compared with the literal decoder
};

std::ostream& operator<<(std::ostream& os, const clean_case& c) { return os << c.name; }

class SparseNotFault : public testing::TestWithParam<clean_case> {};

// A literal implementation never indexes these entries: the call decodes, and
// both outputs equal the literal decoder's bit for bit.
TEST_P(SparseNotFault, DecodesLikeLiteral)
{
    const clean_case& c = GetParam();
    sparse_args a;
    c.change(a);
    const sparse_run fast = run_sparse(a, true);
    // Stops the test here on a fault: the outputs would hold only sentinels, and the literal
    // decoder should not be run on lists that the fast one says index out of range.
    ASSERT_TRUE(fast.status.ok()) << "fault " << static_cast<int>(fast.status.fault) << " at " << fast.status.list
                                  << "," << fast.status.position << " value " << fast.status.value;
    // The literal decoder gets exact-size copies as well, so under ASan this run also tests that
    // it really does not index the odd entries past its arrays.
    const sparse_run literal = run_sparse(a, false);
    EXPECT_EQ(bits_of(fast.iterations), bits_of(literal.iterations));
    ASSERT_EQ(fast.bits.size(), literal.bits.size());
    // A byte comparison, stricter than ==: 0.0 against -0.0 counts as a difference, and equal NaN
    // patterns count as the same.
    EXPECT_EQ(std::memcmp(fast.bits.data(), literal.bits.data(), fast.bits.size() * sizeof(double)), 0);
    if (c.iterations >= 0) {
        EXPECT_EQ(fast.iterations, c.iterations);
    }
    // With no iteration the count is written as 0 but the bits stay as the caller left them,
    // unlike a fault, where the count is not written either.
    if (c.iterations == 0) expect_bits_untouched(fast.bits);
}

INSTANTIATE_TEST_SUITE_P(Table, SparseNotFault,
                         testing::Values(clean_case{"garbage_after_leading_pad",
                                                    [](sparse_args& a) {
                                                        // Check 1 becomes {-1, 1e300, -5}. Because the pad
                                                        // comes first, the check has no entry at all and the
                                                        // positions behind it are not walked; with a real
                                                        // entry in front, the same garbage would be a fault.
                                                        a.check_entry(1, 0) = -1;
                                                        a.check_entry(1, 1) = 1e300;
                                                        a.check_entry(1, 2) = -5;
                                                    },
                                                    -1},
                                         clean_case{"inf_after_leading_pad",
                                                    [](sparse_args& a) {
                                                        a.check_entry(2, 0) = -1;
                                                        a.check_entry(2, 1) = inf_value;
                                                        // 6 is the smallest index past the last bit, 5, so
                                                        // an off-by-one in the range test would not hide it.
                                                        a.check_entry(2, 2) = 6;
                                                    },
                                                    -1},
                                         clean_case{"leading_nan_then_garbage",
                                                    [](sparse_args& a) {
                                                        // A NaN entry ends the list just as the pad does,
                                                        // although the pad is still -1. In first place it
                                                        // leaves check 0 empty, so the -1e300 behind it is
                                                        // never indexed.
                                                        a.check_entry(0, 0) = nan_value;
                                                        a.check_entry(0, 1) = -1e300;
                                                    },
                                                    -1},
                                         clean_case{"check_garbage_limit_zero",
                                                    [](sparse_args& a) {
                                                        // 99 in first place would be a check_entry fault
                                                        // under the default limit of 10. The limit of 0
                                                        // below is what makes this row decode.
                                                        a.check_entry(1, 0) = 99;
                                                        a.check_entry(1, 2) = 1e300;
                                                        a.max_iterations = 0;
                                                    },
                                                    0},
                                         clean_case{"check_garbage_limit_negative",
                                                    [](sparse_args& a) {
                                                        a.check_entry(0, 0) = -1e300;
                                                        a.check_entry(2, 1) = 6;
                                                        a.max_iterations = -3;
                                                    },
                                                    0},
                                         clean_case{"check_garbage_limit_nan",
                                                    [](sparse_args& a) {
                                                        a.check_entry(2, 2) = inf_value;
                                                        a.check_entry(0, 1) = -7;
                                                        // A NaN limit is no fault in itself; it behaves like
                                                        // 0, and the bad check entries go unreported because
                                                        // no iteration reads them.
                                                        a.max_iterations = nan_value;
                                                    },
                                                    0},
                                         clean_case{"bit_garbage_after_pad",
                                                    [](sparse_args& a) {
                                                        // Bits 1 and 3 both start with the pad, so they
                                                        // belong to no check according to the bit lists, and
                                                        // the 1e300 and -9 behind the pads are not indexed.
                                                        a.bit_entry(0, 1) = -1;
                                                        a.bit_entry(1, 1) = 1e300;
                                                        a.bit_entry(0, 3) = -1;
                                                        a.bit_entry(1, 3) = -9;
                                                    },
                                                    -1},
                                         clean_case{"nan_entries_are_pads",
                                                    [](sparse_args& a) {
                                                        a.check_entry(1, 0) = nan_value;
                                                        a.bit_entry(0, 5) = nan_value;
                                                    },
                                                    -1},
                                         clean_case{"nan_pads_with_garbage",
                                                    [](sparse_args& a) {
                                                        // Sets the pads directly instead of through set_pad,
                                                        // so the old -1 entries stay in the bit lists. With
                                                        // a NaN pad neither they nor the two huge leading
                                                        // entries are treated as indices, and the decoder is
                                                        // expected to stop after one iteration.
                                                        a.check_pad = nan_value;
                                                        a.bit_pad = nan_value;
                                                        a.check_entry(0, 0) = 1e300;
                                                        a.bit_entry(0, 0) = -1e300;
                                                    },
                                                    1}),
                         [](const testing::TestParamInfo<clean_case>& info) { return std::string(info.param.name); });

// A call that runs no iteration never indexes its check lists: check_list_code
// (what such a call checks) accepts them, compile_lists (which the iterations
// need) reports the entry.
TEST(SparseNoIteration, CheckListsAreCheckedOnlyByTheCompileStep)
{
    sparse_args a;
    a.check_entry(1, 0) = 99;
    // A second bad entry, in a later check. The expectations below name check 1, position 0, so
    // the compile step has to report the earlier one.
    a.check_entry(2, 2) = -1e300;
    const compile_run r = run_compile(a);
    EXPECT_TRUE(r.checked.ok());
    EXPECT_EQ(r.compiled.fault, decode_fault::check_entry);
    EXPECT_EQ(r.compiled.list, 1);
    EXPECT_EQ(r.compiled.position, 0);
    EXPECT_EQ(r.compiled.value, 99.0);
}

// ---------------------------------------------------------------- matrix decoder

struct dense_fault_case {
    const char* name;
    int n_checks;
    int n_bits;
    decode_fault fault;
};

std::ostream& operator<<(std::ostream& os, const dense_fault_case& c) { return os << c.name; }

// The matrix decoder takes its sizes as plain ints and has no lists or degrees, so the two counts
// are the only faults this table covers.
class DenseFault : public testing::TestWithParam<dense_fault_case> {};

TEST_P(DenseFault, ReportedWithNothingWritten)
{
    const dense_fault_case& c = GetParam();
    // The arrays a caller of these sizes could supply: none for a negative side.
    const std::size_t cells = c.n_checks > 0 && c.n_bits > 0 ? static_cast<std::size_t>(c.n_checks) * c.n_bits : 0;
    const std::size_t n_bits = c.n_bits > 0 ? static_cast<std::size_t>(c.n_bits) : 0;
    // Every row of the table has a side that is zero or negative, so `cells` is 0 and both H and q
    // are empty blocks: under ASan, any read of them before the counts are checked is caught.
    const auto H = exact_copy(std::vector<double>(cells, 1.0), cells);
    const auto q = exact_copy(std::vector<double>(cells, 0.5), cells);
    const auto llr = exact_copy(std::vector<double>(n_bits, 0.5), n_bits);
    sparse_run r;
    // Rows with a bad check count still have 4 bits, so there is a real output buffer in which a
    // stray write would show.
    r.bits.assign(n_bits, sentinel);
    standin::call_scope scope;
    r.status =
        decode_matrix(0.0, H.get(), 10.0, q.get(), r.bits.data(), c.n_checks, c.n_bits, &r.iterations, llr.get());
    EXPECT_EQ(r.status.fault, c.fault);
    expect_untouched(r);
}

// In the last row zero checks are accepted and the fault reported is the negative bit count, so an
// early return for an empty matrix must not come before the test of n_bits.
INSTANTIATE_TEST_SUITE_P(Table, DenseFault,
                         testing::Values(dense_fault_case{"checks_negative", -1, 4, F::num_checks},
                                         dense_fault_case{"checks_int_min", INT32_MIN, 4, F::num_checks},
                                         dense_fault_case{"bits_negative", 3, -1, F::num_bits},
                                         dense_fault_case{"bits_negative_no_checks", 0, -5, F::num_bits}),
                         [](const testing::TestParamInfo<dense_fault_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
