// Tests of the stand-in host: counting and reclaiming of per-call blocks, the
// fill of fresh memory, and arrays and scalar reads across classes. The rest
// of the suite is in standin_test/ (other classes and structs, calls, misuse).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "standin.h"

namespace {

using standin::array_class;

// Every case struct below has a PrintTo: gtest would otherwise print a case as
// its raw bytes, padding included, which valgrind rightly reports as reading
// uninitialised memory.

// ---- Counting and reclaiming of blocks ----

// One step of an allocation script: mxCalloc(a, b), mxMalloc(a), or mxFree of
// the a-th block allocated so far.
struct alloc_step {
    enum { calloc_, malloc_, free_ } kind;
    std::size_t a;
    // The default lets mxMalloc and mxFree steps be written with two values; in {S::calloc_, 3, 8}
    // the 8 lands here.
    std::size_t b = 0;
};

// What a script must leave behind: blocks and bytes are running totals that mxFree does not lower,
// while peak_bytes is the largest sum of bytes live at one moment.
struct accounting_case {
    const char* name;
    std::vector<alloc_step> steps;
    std::size_t blocks;
    std::size_t bytes;
    std::size_t peak_bytes;
};
void PrintTo(const accounting_case& c, std::ostream* os) { *os << c.name; }

class ScopeAccounting : public testing::TestWithParam<accounting_case> {};

// Replays the script in a scope of its own, so the counters start at zero and see only this
// script's allocations, then compares them once at the end.
TEST_P(ScopeAccounting, CountsBlocksBytesAndLivePeak)
{
    const accounting_case& c = GetParam();
    standin::call_scope scope;
    // Pointers stay here after they are freed, so an index in a free_ step keeps meaning the same
    // block: index 1 is the second allocation, whatever was released before it.
    std::vector<void*> blocks;
    for (const alloc_step& s : c.steps) {
        if (s.kind == alloc_step::free_) {
            // at() throws on an index past the end, so a script that names a block not yet
            // allocated fails the test instead of freeing a stray pointer.
            mxFree(blocks.at(s.a));
            continue;
        }
        void* block = s.kind == alloc_step::calloc_ ? mxCalloc(s.a, s.b) : mxMalloc(s.a);
        // This holds for zero-sized requests too: the script with calloc(0, 8), malloc(0) and
        // calloc(5, 0) needs three real pointers although its byte total is 0.
        ASSERT_NE(block, nullptr);
        for (void* other : blocks) ASSERT_NE(block, other) << "a live block was handed out twice";
        blocks.push_back(block);
    }
    EXPECT_EQ(scope.blocks(), c.blocks);
    EXPECT_EQ(scope.bytes(), c.bytes);
    EXPECT_EQ(scope.peak_bytes(), c.peak_bytes);
    // Raw blocks and arrays are counted apart, so a script that makes no mxArray leaves this at
    // zero.
    EXPECT_EQ(scope.arrays(), 0u);
}

using S = alloc_step;
// The expected numbers are blocks, total bytes, peak bytes. In peak_is_largest_live_sum the live
// bytes run 40, 100, 60 (the 40 freed), 130, 70 (the 60 freed), 80, so the peak is 130, while the
// total is 40 + 60 + 70 + 10 = 180 over 4 blocks.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScopeAccounting,
    testing::Values(
        accounting_case{"calloc_counts_count_times_size", {{S::calloc_, 3, 8}, {S::malloc_, 10}}, 2, 34, 34},
        accounting_case{
            "free_lowers_live_bytes_not_counts", {{S::malloc_, 100}, {S::free_, 0}, {S::malloc_, 50}}, 2, 150, 100},
        accounting_case{
            "peak_is_largest_live_sum",
            {{S::malloc_, 40}, {S::malloc_, 60}, {S::free_, 0}, {S::malloc_, 70}, {S::free_, 1}, {S::malloc_, 10}},
            4,
            180,
            130},
        accounting_case{
            "zero_sized_blocks_are_distinct", {{S::calloc_, 0, 8}, {S::malloc_, 0}, {S::calloc_, 5, 0}}, 3, 0, 0},
        accounting_case{
            "every_block_freed_early", {{S::malloc_, 8}, {S::calloc_, 1, 8}, {S::free_, 1}, {S::free_, 0}}, 2, 16, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// Scopes nest like a stack, with new allocations charged to the innermost one. Both sets of
// counters are checked while both scopes exist, and the outer ones again after the inner scope is
// gone, to show that they carry on from where they stood.
TEST(ScopeNesting, InnerScopeOwnsItsOwnBlocksAndArraysAndCanFreeOuterBlocks)
{
    standin::call_scope outer;
    void* outer_block = mxMalloc(100);
    {
        standin::call_scope inner;
        // The pointer can be dropped because the scope reclaims the block; it counts as one block
        // of 3 * 10 = 30 bytes.
        mxCalloc(3, 10);
        mxCreateDoubleScalar(1.0);
        mxFree(outer_block);  // a block of an enclosing scope may be released from inside
        EXPECT_EQ(inner.blocks(), 1u);
        EXPECT_EQ(inner.bytes(), 30u);
        EXPECT_EQ(inner.peak_bytes(), 30u);
        EXPECT_EQ(inner.arrays(), 1u);
        // Still 1 although the block is already released, because freeing lowers the live bytes
        // and not the count.
        EXPECT_EQ(outer.blocks(), 1u);
        EXPECT_EQ(outer.arrays(), 0u);
    }
    // The inner block and array went with the inner scope (the leak checkers
    // of the sanitizer and valgrind runs see it); allocation is the outer's again.
    mxMalloc(60);
    EXPECT_EQ(outer.blocks(), 2u);
    // This is 100 + 60; the 30 bytes of the inner scope are not added on.
    EXPECT_EQ(outer.bytes(), 160u);
    EXPECT_EQ(outer.peak_bytes(), 100u);  // 100 was released before the 60 came
    mxFree(nullptr);                      // ignored, as by the host
    EXPECT_EQ(outer.blocks(), 2u);
}

// ---- Contents of fresh memory ----

struct fill_case {
    // Count and size go separately to mxCalloc but as their product to mxMalloc, so {513, 8} asks
    // both for 4104 bytes.
    std::size_t count;
    std::size_t size;
};
void PrintTo(const fill_case& c, std::ostream* os) { *os << c.count << " x " << c.size << " bytes"; }

class FreshBlockFill : public testing::TestWithParam<fill_case> {};

// Each block is taken right after releasing one of the same size filled the
// other way, so the allocator most likely hands back that memory and a missing
// fill shows.
TEST_P(FreshBlockFill, CallocIsZeroAfterAPoisonedBlockWasReleased)
{
    const auto [count, size] = GetParam();
    standin::call_scope scope;
    // mxMalloc fills the block with its poison, so the memory given back is not zero. Without this
    // step, memory that happened to be zero already could hide a missing clear in mxCalloc.
    mxFree(mxMalloc(count * size));
    const auto* bytes = static_cast<const unsigned char*>(mxCalloc(count, size));
    for (std::size_t i = 0; i < count * size; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

// Two patterns are expected: the 64-bit poison word in each whole group of 8 bytes, and a single
// repeated byte in what is left at the end.
TEST_P(FreshBlockFill, MallocHoldsPoisonAfterAZeroBlockWasReleased)
{
    const auto [count, size] = GetParam();
    const std::size_t n_bytes = count * size;
    standin::call_scope scope;
    mxFree(mxCalloc(count, size));
    const auto* bytes = static_cast<const unsigned char*>(mxMalloc(n_bytes));
    // The division drops the remainder: 9 bytes give 1 word and leave byte 8 for the tail loop,
    // 4099 give 512 words and leave bytes 4096 to 4098, and 7 give no word, so all of them are
    // tail.
    const std::size_t words = n_bytes / 8;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t word;
        // Copying the 8 bytes out avoids reading a char buffer through a pointer to another type,
        // which the aliasing rules forbid.
        std::memcpy(&word, bytes + 8 * w, 8);
        ASSERT_EQ(word, standin::malloc_poison) << "word " << w;
        double as_double;
        std::memcpy(&as_double, bytes + 8 * w, 8);
        // The poison must also be a NaN, so that arithmetic on a double nobody has set gives NaN
        // rather than a plausible number.
        ASSERT_TRUE(std::isnan(as_double)) << "word " << w;
    }
    // The tail is shorter than a double, so it has a pattern of its own. Eight such bytes in a row
    // would read as a finite number and fail the NaN check above.
    for (std::size_t i = 8 * words; i < n_bytes; ++i) ASSERT_EQ(bytes[i], 0xA5) << "tail byte " << i;
}

// The sizes cover less than a word (1 and 7 bytes), exactly one word (8), a word plus a tail (9),
// and longer blocks with a tail (4099) and without one (64 and 4104).
INSTANTIATE_TEST_SUITE_P(Sizes, FreshBlockFill,
                         testing::Values(fill_case{1, 1}, fill_case{7, 1}, fill_case{1, 8}, fill_case{9, 1},
                                         fill_case{8, 8}, fill_case{4099, 1}, fill_case{513, 8}),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in these names
                             // and needs each to be unique, hence 9_of_1 and not the PrintTo text.
                             return std::to_string(info.param.count) + "_of_" + std::to_string(info.param.size);
                         });

// ---- Arrays ----

struct matrix_case {
    std::size_t m;
    std::size_t n;
    mxComplexity flag;
};
void PrintTo(const matrix_case& c, std::ostream* os)
{
    *os << c.m << " x " << c.n << (c.flag == mxCOMPLEX ? " complex" : " real");
}

class CreateDoubleMatrix : public testing::TestWithParam<matrix_case> {};

// Covers row, square, scalar and empty shapes, real and complex, and checks that the element
// memory of an array stays out of the scope's block count.
TEST_P(CreateDoubleMatrix, IsAZeroFilledFullDoubleOfThatShape)
{
    const auto [m, n, flag] = GetParam();
    standin::call_scope scope;
    mxArray* a = mxCreateDoubleMatrix(m, n, flag);
    EXPECT_EQ(scope.arrays(), 1u);
    EXPECT_EQ(scope.blocks(), 0u) << "array elements are not counted as blocks";
    EXPECT_EQ(mxGetM(a), m);
    EXPECT_EQ(mxGetN(a), n);
    EXPECT_EQ(mxGetNumberOfElements(a), m * n);
    EXPECT_EQ(mxIsEmpty(a), m * n == 0);
    EXPECT_TRUE(mxIsDouble(a));
    EXPECT_EQ(mxIsComplex(a), flag == mxCOMPLEX);
    EXPECT_FALSE(mxIsSparse(a));
    EXPECT_EQ(standin::values(a), std::vector<double>(m * n, 0.0));
    // An empty array has no element memory, so mxGetPr gives null. The split also keeps m * n - 1
    // from wrapping around at zero; for 3 x 4 the other branch reads element 11, the last one.
    if (m * n == 0)
        EXPECT_EQ(mxGetPr(a), nullptr);
    else
        EXPECT_EQ(mxGetPr(a)[m * n - 1], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CreateDoubleMatrix,
                         testing::Values(matrix_case{1, 5, mxREAL}, matrix_case{3, 4, mxREAL},
                                         matrix_case{1, 1, mxREAL}, matrix_case{0, 3, mxREAL},
                                         matrix_case{2, 0, mxREAL}, matrix_case{2, 3, mxCOMPLEX}),
                         [](const auto& info) {
                             return std::to_string(info.param.m) + "x" + std::to_string(info.param.n) +
                                    (info.param.flag == mxCOMPLEX ? "_complex" : "_real");
                         });

// Element (row, column) of an m-row array sits at row + m * column, so in the 2 x 3 array below
// the 6 at row 1, column 2 has index 1 + 2 * 2 = 5.
TEST(DoubleArrays, ElementsAreColumnMajorAndWritableThroughGetPr)
{
    standin::call_scope scope;
    mxArray* a = standin::make_double(2, 3, {1, 2, 3, 4, 5, 6});
    double* pr = mxGetPr(a);
    EXPECT_EQ(pr[1], 2.0);  // row 1, column 0
    EXPECT_EQ(pr[2], 3.0);  // row 0, column 1
    // mxGetPr gives the array's own memory, not a copy, so the write must show up in values().
    pr[5] = -7.5;
    EXPECT_EQ(standin::values(a), (std::vector<double>{1, 2, 3, 4, 5, -7.5}));
    // A list shorter than the array fills the first elements and leaves the rest zero.
    EXPECT_EQ(standin::values(standin::make_double(2, 2, {9})), (std::vector<double>{9, 0, 0, 0}));
    mxArray* s = mxCreateDoubleScalar(-2.5);
    EXPECT_EQ(mxGetM(s), 1u);
    EXPECT_EQ(mxGetN(s), 1u);
    EXPECT_EQ(standin::values(s), std::vector<double>{-2.5});
    EXPECT_EQ(standin::values(standin::make_scalar(4.25)), std::vector<double>{4.25});
    // Four arrays were made: the 2 x 3, the 2 x 2, and one scalar from each of the two scalar
    // functions.
    EXPECT_EQ(scope.arrays(), 4u);
}

// The first three fields say what to build and the others what the predicates must answer for it.
struct class_case {
    array_class cls;
    bool sparse;
    bool complex;
    mxClassID id;
    const char* name;
    bool numeric;
    bool logical;
    bool is_double;
};
void PrintTo(const class_case& c, std::ostream* os)
{
    *os << c.name << (c.sparse ? " sparse" : "") << (c.complex ? " complex" : "");
}

class ClassPredicates : public testing::TestWithParam<class_case> {};

TEST_P(ClassPredicates, ReportClassAndStorage)
{
    const class_case& c = GetParam();
    standin::call_scope scope;
    // A non-empty imaginary list is what makes the array complex; one value is enough for the six
    // elements.
    const std::vector<double> imag = c.complex ? std::vector<double>{1} : std::vector<double>{};
    const mxArray* a = standin::make_array(c.cls, 2, 3, {}, imag, c.sparse);
    EXPECT_EQ(mxGetClassID(a), c.id);
    EXPECT_STREQ(mxGetClassName(a), c.name);
    EXPECT_EQ(mxIsNumeric(a), c.numeric);
    EXPECT_EQ(mxIsLogical(a), c.logical);
    EXPECT_EQ(mxIsDouble(a), c.is_double);
    EXPECT_EQ(mxIsSparse(a), c.sparse);
    EXPECT_EQ(mxIsComplex(a), c.complex);
    EXPECT_EQ(mxGetNumberOfElements(a), 6u);
}

// Storage does not change the class: the sparse and complex doubles still report mxDOUBLE_CLASS.
// Logical, char and cell arrays are the ones here that are not numeric.
INSTANTIATE_TEST_SUITE_P(
    Classes, ClassPredicates,
    testing::Values(class_case{array_class::double_, false, false, mxDOUBLE_CLASS, "double", true, false, true},
                    class_case{array_class::double_, true, false, mxDOUBLE_CLASS, "double", true, false, true},
                    class_case{array_class::double_, false, true, mxDOUBLE_CLASS, "double", true, false, true},
                    class_case{array_class::single, false, true, mxSINGLE_CLASS, "single", true, false, false},
                    class_case{array_class::int8, false, false, mxINT8_CLASS, "int8", true, false, false},
                    class_case{array_class::uint8, false, false, mxUINT8_CLASS, "uint8", true, false, false},
                    class_case{array_class::int16, false, false, mxINT16_CLASS, "int16", true, false, false},
                    class_case{array_class::uint16, false, false, mxUINT16_CLASS, "uint16", true, false, false},
                    class_case{array_class::int32, false, false, mxINT32_CLASS, "int32", true, false, false},
                    class_case{array_class::uint32, false, false, mxUINT32_CLASS, "uint32", true, false, false},
                    class_case{array_class::int64, false, false, mxINT64_CLASS, "int64", true, false, false},
                    class_case{array_class::uint64, false, false, mxUINT64_CLASS, "uint64", true, false, false},
                    class_case{array_class::logical, false, false, mxLOGICAL_CLASS, "logical", false, true, false},
                    class_case{array_class::logical, true, false, mxLOGICAL_CLASS, "logical", false, true, false},
                    class_case{array_class::char_, false, false, mxCHAR_CLASS, "char", false, false, false},
                    class_case{array_class::cell, false, false, mxCELL_CLASS, "cell", false, false, false}),
    [](const auto& info) {
        // The suffixes keep the names unique where a class appears more than once, as in double,
        // double_sparse and double_complex.
        return std::string(info.param.name) + (info.param.sparse ? "_sparse" : "") +
               (info.param.complex ? "_complex" : "");
    });

// mxGetScalar of arrays built by make_array: the conversion into the class on
// the way in and back to double on the way out.
struct scalar_case {
    const char* name;
    array_class cls;
    std::size_t m;
    std::size_t n;
    // Column-major elements before conversion to the class; the list may be shorter than m * n, or
    // empty.
    std::vector<double> values;
    std::vector<double> imag;
    bool sparse;
    double expected;
};
void PrintTo(const scalar_case& c, std::ostream* os) { *os << c.name; }

class ScalarRead : public testing::TestWithParam<scalar_case> {};

TEST_P(ScalarRead, GivesTheFirstElementAsDouble)
{
    const scalar_case& c = GetParam();
    standin::call_scope scope;
    const double got = mxGetScalar(standin::make_array(c.cls, c.m, c.n, c.values, c.imag, c.sparse));
    EXPECT_EQ(got, c.expected);
    // -0.0 equals 0.0 in the comparison above, so the sign needs its own check. A double must keep
    // the minus, while a logical made from -0.0 must read back as plain 0.0.
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected));
}

// This is 2 to the power 53; up to this size a double holds every integer exactly, so the int64
// round trip must not change it.
constexpr double two_53 = 9007199254740992.0;
// Integer classes round halves away from zero, clamp to their range and turn NaN into 0: for int8,
// -2.5 becomes -3 and 200 becomes 127. The uint64 limit 18446744073709551615 has no exact double,
// so the literal itself rounds to 2 to the power 64, which is also what the value read back
// converts to.
INSTANTIATE_TEST_SUITE_P(
    Classes, ScalarRead,
    testing::Values(
        scalar_case{"double_first_of_column_major", array_class::double_, 2, 2, {2.5, 9, 8, 7}, {}, false, 2.5},
        scalar_case{"double_keeps_negative_zero", array_class::double_, 1, 1, {-0.0}, {}, false, -0.0},
        scalar_case{"complex_gives_real_part", array_class::double_, 1, 2, {3, 1}, {4, 4}, false, 3.0},
        scalar_case{"sparse_double", array_class::double_, 3, 3, {1.5}, {}, true, 1.5},
        scalar_case{"single_rounds_to_float", array_class::single, 1, 1, {0.1}, {}, false, static_cast<double>(0.1f)},
        scalar_case{"int8_rounds_half_away", array_class::int8, 1, 1, {-2.5}, {}, false, -3.0},
        scalar_case{"int8_saturates_high", array_class::int8, 1, 1, {200}, {}, false, 127.0},
        scalar_case{"int8_saturates_low", array_class::int8, 1, 1, {-200}, {}, false, -128.0},
        scalar_case{"uint8_saturates_at_zero", array_class::uint8, 1, 1, {-1}, {}, false, 0.0},
        scalar_case{"uint8_rounds_down", array_class::uint8, 1, 1, {254.4}, {}, false, 254.0},
        scalar_case{"int16", array_class::int16, 1, 1, {-30000}, {}, false, -30000.0},
        scalar_case{"uint16", array_class::uint16, 1, 1, {65535}, {}, false, 65535.0},
        scalar_case{"int32_nan_is_zero", array_class::int32, 1, 1, {NAN}, {}, false, 0.0},
        scalar_case{"int32_negative", array_class::int32, 1, 1, {-70000.4}, {}, false, -70000.0},
        scalar_case{"uint32_large", array_class::uint32, 1, 1, {4e9}, {}, false, 4e9},
        scalar_case{"int64_exact_2_53", array_class::int64, 1, 1, {-two_53}, {}, false, -two_53},
        scalar_case{"int64_saturates", array_class::int64, 1, 1, {-1e19}, {}, false, -9223372036854775808.0},
        scalar_case{"uint64_saturates", array_class::uint64, 1, 1, {1e20}, {}, false, 18446744073709551615.0},
        scalar_case{"complex_int16", array_class::int16, 1, 1, {-4}, {2}, false, -4.0},
        scalar_case{"logical_nonzero_is_one", array_class::logical, 1, 1, {0.25}, {}, false, 1.0},
        scalar_case{"logical_zero", array_class::logical, 1, 1, {-0.0}, {}, false, 0.0},
        scalar_case{"sparse_logical", array_class::logical, 2, 1, {7}, {}, true, 1.0},
        scalar_case{"char_gives_code", array_class::char_, 1, 3, {65.4, 66, 67}, {}, false, 65.0},
        scalar_case{"cell_is_zero", array_class::cell, 1, 2, {}, {}, false, 0.0},
        scalar_case{"empty_double_is_zero", array_class::double_, 0, 3, {}, {}, false, 0.0},
        scalar_case{"empty_int8_is_zero", array_class::int8, 4, 0, {}, {}, false, 0.0},
        scalar_case{"missing_values_are_zero", array_class::uint32, 2, 2, {}, {}, false, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
