// Tests of the stand-in host: counting and reclaiming of per-call blocks, the
// fill of fresh memory, arrays and scalar reads across classes, sparse,
// logical, char, struct and string arrays, building structs with char fields
// and who owns their values, host errors
// unwinding to the caller, output slots and their overrun check, and scopes on
// several threads at once.
#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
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
    // Read for mxCalloc only, so the other steps leave it out.
    std::size_t b = 0;
};

struct accounting_case {
    const char* name;
    std::vector<alloc_step> steps;
    // Blocks handed out over the scope's life; releasing one does not lower it.
    std::size_t blocks;
    // Sum of the requested sizes, likewise not lowered by a release.
    std::size_t bytes;
    // Largest sum of sizes that were live at the same moment.
    std::size_t peak_bytes;
};
void PrintTo(const accounting_case& c, std::ostream* os) { *os << c.name; }

class ScopeAccounting : public testing::TestWithParam<accounting_case> {};

// Replays one script inside a fresh scope, then compares the scope's counters with the case.
TEST_P(ScopeAccounting, CountsBlocksBytesAndLivePeak)
{
    const accounting_case& c = GetParam();
    standin::call_scope scope;
    std::vector<void*> blocks;
    for (const alloc_step& s : c.steps) {
        if (s.kind == alloc_step::free_) {
            // The entry stays in the vector after the release, so later steps keep their
            // numbering; at() throws if a script names a block that was not allocated.
            mxFree(blocks.at(s.a));
            continue;
        }
        void* block = s.kind == alloc_step::calloc_ ? mxCalloc(s.a, s.b) : mxMalloc(s.a);
        ASSERT_NE(block, nullptr);
        for (void* other : blocks) ASSERT_NE(block, other) << "a live block was handed out twice";
        blocks.push_back(block);
    }
    EXPECT_EQ(scope.blocks(), c.blocks);
    EXPECT_EQ(scope.bytes(), c.bytes);
    EXPECT_EQ(scope.peak_bytes(), c.peak_bytes);
    // Raw blocks and arrays are counted apart, so a script of block calls leaves the array count
    // at zero.
    EXPECT_EQ(scope.arrays(), 0u);
}

using S = alloc_step;
// In peak_is_largest_live_sum the live bytes run 40, 100, 60, 130, 70, 80: the peak is 130, while
// the byte total is 40 + 60 + 70 + 10 = 180. Blocks of zero bytes count as blocks and must still
// have addresses of their own.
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

// Allocations go to the innermost open scope, and what is left in a scope is reclaimed when it
// closes. A release, in contrast, may reach a block of an enclosing scope.
TEST(ScopeNesting, InnerScopeOwnsItsOwnBlocksAndArraysAndCanFreeOuterBlocks)
{
    standin::call_scope outer;
    void* outer_block = mxMalloc(100);
    {
        standin::call_scope inner;
        // The results of this call and the next are dropped on purpose; the inner scope owns both
        // and reclaims them.
        mxCalloc(3, 10);
        mxCreateDoubleScalar(1.0);
        mxFree(outer_block);  // a block of an enclosing scope may be released from inside
        // Releasing the outer block changed none of the inner counters, which cover only the 30
        // bytes taken here.
        EXPECT_EQ(inner.blocks(), 1u);
        EXPECT_EQ(inner.bytes(), 30u);
        EXPECT_EQ(inner.peak_bytes(), 30u);
        EXPECT_EQ(inner.arrays(), 1u);
        // Still 1 although the block is gone, because releases do not lower the count; the inner
        // allocations were not added either.
        EXPECT_EQ(outer.blocks(), 1u);
        EXPECT_EQ(outer.arrays(), 0u);
    }
    // The inner block and array went with the inner scope (the leak checkers
    // of the sanitizer and valgrind runs see it); allocation is the outer's again.
    mxMalloc(60);
    EXPECT_EQ(outer.blocks(), 2u);
    EXPECT_EQ(outer.bytes(), 160u);
    EXPECT_EQ(outer.peak_bytes(), 100u);  // 100 was released before the 60 came
    mxFree(nullptr);                      // ignored, as by the host
    EXPECT_EQ(outer.blocks(), 2u);
}

// ---- Contents of fresh memory ----

struct fill_case {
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
    // The block is count * size bytes in both tests; mxCalloc takes the two factors and mxMalloc
    // the product.
    const auto [count, size] = GetParam();
    standin::call_scope scope;
    // mxMalloc fills its block with poison, so the memory released here is nonzero throughout.
    mxFree(mxMalloc(count * size));
    const auto* bytes = static_cast<const unsigned char*>(mxCalloc(count, size));
    for (std::size_t i = 0; i < count * size; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

// The mirror case: zeroed memory is released first, so a block that comes back without the poison
// fill would show zeros.
TEST_P(FreshBlockFill, MallocHoldsPoisonAfterAZeroBlockWasReleased)
{
    const auto [count, size] = GetParam();
    const std::size_t n_bytes = count * size;
    standin::call_scope scope;
    mxFree(mxCalloc(count, size));
    const auto* bytes = static_cast<const unsigned char*>(mxMalloc(n_bytes));
    // The poison is an 8-byte pattern, checked word by word, with the remainder checked byte by
    // byte. A block of 4099 bytes has 512 words and 3 tail bytes.
    const std::size_t words = n_bytes / 8;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t word;
        // Copying the bytes out reads them as another type without breaking the aliasing rules.
        std::memcpy(&word, bytes + 8 * w, 8);
        ASSERT_EQ(word, standin::malloc_poison) << "word " << w;
        double as_double;
        std::memcpy(&as_double, bytes + 8 * w, 8);
        // The pattern must also read as NaN, so a computation that uses an element before writing
        // it tends to end in NaN and not in a plausible number.
        ASSERT_TRUE(std::isnan(as_double)) << "word " << w;
    }
    // A size that is no multiple of eight still has to be filled to its last byte.
    for (std::size_t i = 8 * words; i < n_bytes; ++i) ASSERT_EQ(bytes[i], 0xA5) << "tail byte " << i;
}

// The sizes lie below, at and just above one word, then around 4 KiB with and without a tail.
INSTANTIATE_TEST_SUITE_P(Sizes, FreshBlockFill,
                         testing::Values(fill_case{1, 1}, fill_case{7, 1}, fill_case{1, 8}, fill_case{9, 1},
                                         fill_case{8, 8}, fill_case{4099, 1}, fill_case{513, 8}),
                         [](const auto& info) {
                             // Gives names such as 7_of_1; gtest accepts only letters, digits and
                             // underscores here.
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

// Checks shape, class and contents of a new matrix, including shapes where one dimension is zero.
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
    // One zero dimension is enough to make an array empty, so 0 x 3 and 2 x 0 both count.
    EXPECT_EQ(mxIsEmpty(a), m * n == 0);
    EXPECT_TRUE(mxIsDouble(a));
    EXPECT_EQ(mxIsComplex(a), flag == mxCOMPLEX);
    EXPECT_FALSE(mxIsSparse(a));
    EXPECT_EQ(standin::values(a), std::vector<double>(m * n, 0.0));
    // An empty array has no data, and its pointer is null. Otherwise the last element is read, so
    // an allocation that is too short can be noticed by a memory checker.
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
                             // The suffix for the complexity keeps names distinct if the same
                             // shape is listed with both flags.
                             return std::to_string(info.param.m) + "x" + std::to_string(info.param.n) +
                                    (info.param.flag == mxCOMPLEX ? "_complex" : "_real");
                         });

// Element (row, column) of a matrix with m rows sits at row + column * m, and the pointer from
// mxGetPr refers to the array's own storage.
TEST(DoubleArrays, ElementsAreColumnMajorAndWritableThroughGetPr)
{
    standin::call_scope scope;
    mxArray* a = standin::make_double(2, 3, {1, 2, 3, 4, 5, 6});
    double* pr = mxGetPr(a);
    EXPECT_EQ(pr[1], 2.0);  // row 1, column 0
    EXPECT_EQ(pr[2], 3.0);  // row 0, column 1
    // Writes row 1, column 2 through the pointer; the next line must see the change, which it
    // would not if mxGetPr returned a copy.
    pr[5] = -7.5;
    EXPECT_EQ(standin::values(a), (std::vector<double>{1, 2, 3, 4, 5, -7.5}));
    // Fewer values than elements are allowed: the given ones fill the front in column order and
    // the rest are zero.
    EXPECT_EQ(standin::values(standin::make_double(2, 2, {9})), (std::vector<double>{9, 0, 0, 0}));
    mxArray* s = mxCreateDoubleScalar(-2.5);
    EXPECT_EQ(mxGetM(s), 1u);
    EXPECT_EQ(mxGetN(s), 1u);
    EXPECT_EQ(standin::values(s), std::vector<double>{-2.5});
    EXPECT_EQ(standin::values(standin::make_scalar(4.25)), std::vector<double>{4.25});
    // Two matrices and two scalars; temporaries passed straight to standin::values are counted
    // too.
    EXPECT_EQ(scope.arrays(), 4u);
}

// One class and storage form together with the answers that the query functions must give for it.
struct class_case {
    array_class cls;
    bool sparse;
    bool complex;
    mxClassID id;
    const char* name;
    // False for logical, char and cell arrays, although the first two hold numbers underneath.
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
    // A non-empty imaginary part is what makes the array complex. One value is enough for the 2 x
    // 3 array, since missing ones are filled with zeros.
    const std::vector<double> imag = c.complex ? std::vector<double>{1} : std::vector<double>{};
    const mxArray* a = standin::make_array(c.cls, 2, 3, {}, imag, c.sparse);
    EXPECT_EQ(mxGetClassID(a), c.id);
    EXPECT_STREQ(mxGetClassName(a), c.name);
    EXPECT_EQ(mxIsNumeric(a), c.numeric);
    EXPECT_EQ(mxIsLogical(a), c.logical);
    EXPECT_EQ(mxIsDouble(a), c.is_double);
    EXPECT_EQ(mxIsSparse(a), c.sparse);
    EXPECT_EQ(mxIsComplex(a), c.complex);
    // Sparse arrays report the full 2 x 3 = 6 as well, not their number of stored elements.
    EXPECT_EQ(mxGetNumberOfElements(a), 6u);
}

// Sparse rows exist only for double and logical, because make_array aborts on any other sparse
// class.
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
        // Double and logical appear in more than one row, so the class name alone would give
        // duplicate test names.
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
    // Given in column order; an empty list leaves the elements at zero.
    std::vector<double> values;
    std::vector<double> imag;
    bool sparse;
    double expected;
};
void PrintTo(const scalar_case& c, std::ostream* os) { *os << c.name; }

class ScalarRead : public testing::TestWithParam<scalar_case> {};

// Sends the value through two conversions, into the class and back, and expects the result exactly
// and not within a tolerance.
TEST_P(ScalarRead, GivesTheFirstElementAsDouble)
{
    const scalar_case& c = GetParam();
    standin::call_scope scope;
    const double got = mxGetScalar(standin::make_array(c.cls, c.m, c.n, c.values, c.imag, c.sparse));
    EXPECT_EQ(got, c.expected);
    // Equality treats -0.0 and 0.0 as the same value, so the sign is compared separately. A double
    // keeps its negative zero, while the logical row turns -0.0 into plain 0.0.
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected));
}

// 2^53, up to which each whole number has an exact double, so the int64 round trip must not change
// it.
constexpr double two_53 = 9007199254740992.0;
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

// ---- Sparse, logical, char and struct arrays ----

struct sparse_case {
    const char* name;
    array_class cls;
    std::size_t m;
    std::size_t n;
    // The full matrix in column order, from which the sparse form is built; trailing zeros may be
    // left out.
    std::vector<double> values;
    // Empty for a real array.
    std::vector<double> imag;
    std::vector<mwIndex> ir;  ///< rows of the stored elements
    // One entry more than there are columns; the last one is the number of stored elements.
    std::vector<mwIndex> jc;  ///< column offsets
    // Runs parallel to ir. A stored value can be 0 here when only its imaginary part is nonzero.
    std::vector<double> pr;   ///< stored values as doubles
};
void PrintTo(const sparse_case& c, std::ostream* os) { *os << c.name; }

class SparseStorage : public testing::TestWithParam<sparse_case> {};

// Compressed-column storage as the hosts hold it: only nonzeros, rows
// ascending within a column, at least one slot; the full view is unchanged.
TEST_P(SparseStorage, HoldsTheNonzerosByColumn)
{
    const sparse_case& c = GetParam();
    standin::call_scope scope;
    const mxArray* a = standin::make_array(c.cls, c.m, c.n, c.values, c.imag, true);
    ASSERT_TRUE(mxIsSparse(a));
    EXPECT_EQ(mxGetNumberOfElements(a), c.m * c.n);
    const mwIndex* jc = mxGetJc(a);
    ASSERT_NE(jc, nullptr);
    // Reads n + 1 offsets, so an array without columns still yields the single entry 0.
    EXPECT_EQ(std::vector<mwIndex>(jc, jc + c.n + 1), c.jc);
    // The number stored comes from the last offset and not from mxGetNzmax, which reports
    // capacity.
    const std::size_t nnz = jc[c.n];
    EXPECT_EQ(std::vector<mwIndex>(mxGetIr(a), mxGetIr(a) + nnz), c.ir);
    // The two differ when nothing is stored: the count is 0 but the capacity is still 1.
    EXPECT_EQ(mxGetNzmax(a), std::max<std::size_t>(nnz, 1));
    std::vector<double> pr;
    // The values of a sparse logical array are reached through mxGetLogicals, those of a double
    // array through mxGetPr.
    for (std::size_t p = 0; p < nnz; ++p)
        pr.push_back(c.cls == array_class::logical ? static_cast<double>(mxGetLogicals(a)[p]) : mxGetPr(a)[p]);
    EXPECT_EQ(pr, c.pr);
    std::vector<double> full(c.m * c.n, 0.0);
    // Builds the expected full view. Logical input collapses to 0 or 1, so 0.5 has to come back as
    // 1.
    for (std::size_t k = 0; k < c.values.size(); ++k)
        full[k] = c.cls == array_class::logical ? (c.values[k] != 0.0 ? 1.0 : 0.0) : c.values[k];
    EXPECT_EQ(c.cls == array_class::logical ? standin::logicals(a) : standin::values(a), full);
    // For a sparse array the scalar is the first stored element, which need not be the one at row
    // 0, column 0. In double_3x2 that corner is 0, yet the result is 4.
    EXPECT_EQ(mxGetScalar(a), nnz > 0 ? c.pr[0] : 0.0);
}

// In double_3x2 the first column {0, 4, 0} stores row 1 and the second {5, 0, -6} stores rows 0
// and 2, giving offsets 0, 1, 3. In complex_keeps_pure_imaginary the first element has real part 0
// and imaginary part 2, so it is stored.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SparseStorage,
    testing::Values(
        sparse_case{
            "double_3x2", array_class::double_, 3, 2, {0, 4, 0, 5, 0, -6}, {}, {1, 0, 2}, {0, 1, 3}, {4, 5, -6}},
        sparse_case{"empty_column_first", array_class::double_, 2, 3, {0, 0, 0, 7}, {}, {1}, {0, 0, 1, 1}, {7}},
        sparse_case{"all_zero_keeps_a_slot", array_class::double_, 2, 2, {}, {}, {}, {0, 0, 0}, {}},
        sparse_case{"no_columns", array_class::double_, 4, 0, {}, {}, {}, {0}, {}},
        sparse_case{"complex_keeps_pure_imaginary", array_class::double_, 2, 1, {0, 3}, {2, 0}, {0, 1}, {0, 2}, {0, 3}},
        sparse_case{"logical", array_class::logical, 2, 2, {0, 0.5, 0, 1}, {}, {1, 1}, {0, 1, 2}, {1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Also fixes what the accessors return for an array they do not fit: null pointers, and a capacity
// of zero for a full array.
TEST(LogicalArrays, CreatedFalseAndWritableThroughGetLogicals)
{
    standin::call_scope scope;
    mxArray* a = mxCreateLogicalMatrix(1, 3);
    EXPECT_TRUE(mxIsLogical(a));
    EXPECT_FALSE(mxIsSparse(a));
    EXPECT_EQ(standin::logicals(a), (std::vector<double>{0, 0, 0}));
    mxGetLogicals(a)[2] = true;
    EXPECT_EQ(standin::logicals(a), (std::vector<double>{0, 0, 1}));
    // No elements means no data pointer, as with double arrays.
    EXPECT_EQ(mxGetLogicals(mxCreateLogicalMatrix(0, 4)), nullptr);
    EXPECT_EQ(mxGetLogicals(standin::make_scalar(1)), nullptr);
    // Row indices exist for sparse storage only, so asking a full array for them gives null.
    EXPECT_EQ(mxGetIr(a), nullptr);
    EXPECT_EQ(mxGetNzmax(a), 0u);
}

// mxArrayToString returns a new block that the caller may release with mxFree; blocks not released
// go with the scope.
TEST(CharArrays, ConvertToUtf8AndAreFreedLikeBlocks)
{
    standin::call_scope scope;
    const mxArray* word = standin::make_char("lists");
    EXPECT_TRUE(mxIsChar(word));
    EXPECT_EQ(mxGetN(word), 5u);
    char* text = mxArrayToString(word);
    EXPECT_STREQ(text, "lists");
    mxFree(text);
    // 2 x 2, read column-major; codes above 0x7F become UTF-8.
    char* square = mxArrayToString(standin::make_array(array_class::char_, 2, 2, {97, 0xE9, 98, 0x20AC}));
    // The literal is split because a hex escape takes as many hex digits as follow, and the b
    // would be read as part of it.
    EXPECT_STREQ(square,
                 "a\xC3\xA9"
                 "b\xE2\x82\xAC");
    // An empty char array converts to an empty string, while an array of another class gives null,
    // so callers can tell the two apart.
    char* empty = mxArrayToString(standin::make_array(array_class::char_, 0, 0));
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(mxArrayToString(standin::make_scalar(65)), nullptr);
    // The codes themselves, 16 bits each, column-major.
    const mxChar* codes = mxGetChars(standin::make_array(array_class::char_, 2, 1, {0x20AC, 98}));
    ASSERT_NE(codes, nullptr);
    EXPECT_EQ(codes[0], 0x20AC);
    EXPECT_EQ(codes[1], 98);
    // Here an empty char array does give null, in contrast to mxArrayToString, so a null from
    // mxGetChars does not prove a wrong class.
    EXPECT_EQ(mxGetChars(standin::make_array(array_class::char_, 1, 0)), nullptr);
    EXPECT_EQ(mxGetChars(standin::make_scalar(98)), nullptr);
}

// Fields are found by exact name or by zero-based number in the order given. A lookup that finds
// nothing answers with null or -1 and does not raise an error.
TEST(StructArrays, FieldsByNameAndNumber)
{
    standin::call_scope scope;
    const mxArray* form = standin::make_char("matrix");
    const mxArray* h = standin::make_double(1, 2, {1, 1});
    // A null value makes a field that exists but is unset.
    const mxArray* s = standin::make_struct({{"form", form}, {"H", h}, {"unset", nullptr}});
    EXPECT_TRUE(mxIsStruct(s));
    EXPECT_FALSE(mxIsNumeric(s));
    EXPECT_TRUE(mxIsClass(s, "struct"));
    EXPECT_EQ(mxGetClassID(s), mxSTRUCT_CLASS);
    EXPECT_EQ(mxGetNumberOfElements(s), 1u);
    EXPECT_EQ(mxGetNumberOfFields(s), 3);
    EXPECT_STREQ(mxGetFieldNameByNumber(s, 1), "H");
    // Three fields have the numbers 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(mxGetFieldNameByNumber(s, 3), nullptr);
    EXPECT_EQ(mxGetFieldNumber(s, "H"), 1);
    EXPECT_EQ(mxGetFieldNumber(s, "h"), -1) << "field names are case-sensitive";
    // Compares addresses: the struct hands back the very array it was given, not a copy.
    EXPECT_EQ(mxGetField(s, 0, "form"), form);
    EXPECT_EQ(mxGetField(s, 0, "H"), h);
    // An unset field and a missing one both read as null; only mxGetFieldNumber tells them apart.
    EXPECT_EQ(mxGetField(s, 0, "unset"), nullptr);
    EXPECT_EQ(mxGetField(s, 0, "missing"), nullptr);
    EXPECT_EQ(mxGetField(s, 1, "form"), nullptr) << "element past the end";
    EXPECT_EQ(mxGetField(h, 0, "form"), nullptr) << "not a struct";

    const mxArray* many = standin::make_struct_array(2, 3, {"form"});
    EXPECT_EQ(mxGetNumberOfElements(many), 6u);
    // Index 5 is the last of the 2 x 3 elements, and its field starts unset.
    EXPECT_EQ(mxGetField(many, 5, "form"), nullptr);
    EXPECT_TRUE(mxIsEmpty(standin::make_struct_array(0, 1, {"form"})));
}

// A string object is neither char nor numeric, and its text cannot be read directly. It has to be
// converted by calling the host's char function first.
TEST(StringObjects, BecomeCharThroughTheHostsCharFunction)
{
    standin::call_scope scope;
    mxArray* text = standin::make_string_object("threads");
    EXPECT_TRUE(mxIsClass(text, "string"));
    EXPECT_FALSE(mxIsChar(text));
    EXPECT_FALSE(mxIsNumeric(text));
    EXPECT_EQ(mxArrayToString(text), nullptr);
    mxArray* converted = nullptr;
    // Returns 0 on success and puts a new array in the output slot; the string object itself is
    // passed unchanged.
    EXPECT_EQ(mexCallMATLAB(1, &converted, 1, &text, "char"), 0);
    ASSERT_NE(converted, nullptr);
    char* chars = mxArrayToString(converted);
    EXPECT_STREQ(chars, "threads");
    EXPECT_FALSE(mxIsClass(converted, "string"));
}

// ---- Building structs with char fields ----

struct string_case {
    const char* name;
    std::string utf8;
    // The expected UTF-16 units, so one character beyond the 16-bit range takes two entries.
    std::vector<mxChar> codes;
    // Equal to utf8 for well-formed input; malformed bytes come back as the encoded replacement
    // character U+FFFD.
    std::string back;  ///< mxArrayToString of the result
};
void PrintTo(const string_case& c, std::ostream* os) { *os << c.name; }

class CreateString : public testing::TestWithParam<string_case> {};

// Checks both directions: UTF-8 into 16-bit units, then those units back into UTF-8.
TEST_P(CreateString, DecodesUtf8IntoACharRowThatReadsBack)
{
    const string_case& c = GetParam();
    standin::call_scope scope;
    const mxArray* a = mxCreateString(c.utf8.c_str());
    EXPECT_EQ(scope.arrays(), 1u);
    EXPECT_TRUE(mxIsChar(a));
    EXPECT_EQ(mxGetM(a), 1u);
    ASSERT_EQ(mxGetN(a), c.codes.size());
    const mxChar* codes = mxGetChars(a);
    // An empty text has a null data pointer, which is mapped to an empty vector before comparing.
    EXPECT_EQ(codes == nullptr ? std::vector<mxChar>{} : std::vector<mxChar>(codes, codes + c.codes.size()), c.codes);
    char* text = mxArrayToString(a);
    EXPECT_EQ(std::string(text), c.back);
    mxFree(text);
}

// The four-byte case is U+1F600: less 0x10000 that leaves 0xF600, whose upper ten bits 0x3D give
// 0xD83D and whose lower ten bits 0x200 give 0xDE00. A cut-off but valid beginning such as E2 82
// becomes one replacement, whereas in C0 AF, ED A0 80 and F4 90 80 80 no such beginning exists and
// each byte becomes its own.
INSTANTIATE_TEST_SUITE_P(
    Texts, CreateString,
    testing::Values(
        string_case{"ascii", "avx2 (cpu)", {'a', 'v', 'x', '2', ' ', '(', 'c', 'p', 'u', ')'}, "avx2 (cpu)"},
        string_case{"empty", "", {}, ""}, string_case{"two_byte", "x\xC3\xA9", {'x', 0xE9}, "x\xC3\xA9"},
        string_case{"three_byte", "\xE2\x82\xAC", {0x20AC}, "\xE2\x82\xAC"},
        string_case{"four_byte_is_a_surrogate_pair", "\xF0\x9F\x98\x80!", {0xD83D, 0xDE00, '!'}, "\xF0\x9F\x98\x80!"},
        string_case{"lone_continuation",
                    "a\x80"
                    "b",
                    {'a', 0xFFFD, 'b'},
                    "a\xEF\xBF\xBD"
                    "b"},
        string_case{"truncated_sequence_is_one_replacement", "\xE2\x82z", {0xFFFD, 'z'}, "\xEF\xBF\xBDz"},
        string_case{"overlong_form", "\xC0\xAF", {0xFFFD, 0xFFFD}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        string_case{
            "encoded_surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        string_case{"beyond_10FFFF",
                    "\xF4\x90\x80\x80",
                    {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD},
                    "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

struct struct_shape_case {
    std::size_t m;
    std::size_t n;
    // The position in this list is the expected field number.
    std::vector<std::string> names;
};
void PrintTo(const struct_shape_case& c, std::ostream* os)
{
    *os << c.m << " x " << c.n << ", " << c.names.size() << " fields";
}

class CreateStructMatrix : public testing::TestWithParam<struct_shape_case> {};

// Looks up each field both by number and by name, and expects it unset in all elements.
TEST_P(CreateStructMatrix, HasTheShapeAndFieldsInOrderAllUnset)
{
    const struct_shape_case& c = GetParam();
    standin::call_scope scope;
    // Borrows the characters from the case's strings, which outlive the call.
    std::vector<const char*> names;
    for (const std::string& name : c.names) names.push_back(name.c_str());
    // A struct without fields is allowed, and the name array may then be null.
    const mxArray* s =
        mxCreateStructMatrix(c.m, c.n, static_cast<int>(names.size()), names.empty() ? nullptr : names.data());
    EXPECT_EQ(scope.arrays(), 1u);
    EXPECT_TRUE(mxIsStruct(s));
    EXPECT_EQ(mxGetM(s), c.m);
    EXPECT_EQ(mxGetN(s), c.n);
    ASSERT_EQ(mxGetNumberOfFields(s), static_cast<int>(c.names.size()));
    for (std::size_t f = 0; f < c.names.size(); ++f) {
        // The right side is a std::string, so this compares the text and not the pointers.
        EXPECT_EQ(mxGetFieldNameByNumber(s, static_cast<int>(f)), c.names[f]);
        EXPECT_EQ(mxGetFieldNumber(s, c.names[f].c_str()), static_cast<int>(f));
        for (std::size_t k = 0; k < c.m * c.n; ++k) EXPECT_EQ(mxGetField(s, k, c.names[f].c_str()), nullptr);
    }
}

// The row with 63 letters holds the longest name that is accepted; one letter more aborts, as the
// misuse cases show.
INSTANTIATE_TEST_SUITE_P(Shapes, CreateStructMatrix,
                         testing::Values(struct_shape_case{1, 1, {"path", "reason"}},
                                         struct_shape_case{2, 3, {"a_1", "B", "form"}}, struct_shape_case{0, 1, {"x"}},
                                         struct_shape_case{1, 1, {}}, struct_shape_case{1, 2, {std::string(63, 'n')}}),
                         [](const auto& info) {
                             // The field count tells the two 1 x 1 rows apart, and the longest
                             // name gets a marker in place of its 63 letters.
                             return std::to_string(info.param.m) + "x" + std::to_string(info.param.n) + "_" +
                                    std::to_string(info.param.names.size()) + "_fields" +
                                    (!info.param.names.empty() && info.param.names[0].size() == 63 ? "_longest_name"
                                                                                                   : "");
                         });

// Setting a value hands its ownership from the scope to the struct. The test follows that through
// setting, replacing, unsetting and nesting.
TEST(SetField, PlacesEachValueAtItsElementAndFieldAndHandsItToTheStruct)
{
    standin::call_scope scope;
    const char* names[] = {"path", "reason", "code"};
    // Two elements with three fields each, so a mixed-up element or field index puts a value in a
    // visibly wrong place.
    mxArray* s = mxCreateStructMatrix(2, 1, 3, names);
    mxArray* path = mxCreateString("avx2");
    mxArray* reason = mxCreateString("cpu");
    mxArray* code = mxCreateDoubleScalar(7);
    mxSetField(s, 1, "path", path);
    mxSetFieldByNumber(s, 0, 1, reason);
    mxSetField(s, 1, "code", code);
    // Counts the arrays ever made in the scope: the struct and its three values. held_arrays
    // counts those the scope still has to reclaim itself.
    EXPECT_EQ(scope.arrays(), 4u);
    EXPECT_EQ(scope.held_arrays(), 1u) << "the values belong to the struct, not the scope";
    // Indexed by element, then by field. The empty places matter as well, since they show that no
    // value was written twice.
    const std::vector<std::vector<const mxArray*>> expected = {{nullptr, reason, nullptr}, {path, nullptr, code}};
    for (mwIndex k = 0; k < 2; ++k)
        for (int f = 0; f < 3; ++f) EXPECT_EQ(mxGetField(s, k, names[f]), expected[k][f]) << k << ", " << names[f];

    // Replacing and unsetting change only that field; the replaced value stays the struct's.
    mxArray* other = mxCreateString("scalar");
    // The old value must not return to the scope, so the number of held arrays stays at one after
    // this.
    mxSetField(s, 1, "path", other);
    // A null value unsets the field without removing it from the struct.
    mxSetFieldByNumber(s, 1, 2, nullptr);
    EXPECT_EQ(mxGetField(s, 1, "path"), other);
    EXPECT_EQ(mxGetField(s, 1, "code"), nullptr);
    EXPECT_EQ(mxGetField(s, 0, "reason"), reason);
    EXPECT_EQ(scope.held_arrays(), 1u);

    // A struct set into a struct takes its own values along.
    mxArray* outer = mxCreateStructMatrix(1, 1, 1, names);
    // The scope now holds outer alone; s belongs to outer, and its strings still belong to s.
    mxSetField(outer, 0, "path", s);
    EXPECT_EQ(scope.held_arrays(), 1u);
    EXPECT_EQ(mxGetField(mxGetField(outer, 0, "path"), 0, "reason"), reason);
}

// Who reclaims a value is decided by the struct that owns it, not by the scope that was open when
// it was made.
TEST(SetField, AValueOutlivesTheScopeItWasMadeInWhenItsStructDoes)
{
    standin::call_scope outer;
    const char* names[] = {"reason"};
    mxArray* s = mxCreateStructMatrix(1, 1, 1, names);
    {
        standin::call_scope inner;
        // The struct belongs to the outer scope and the string to the inner one until this call
        // moves it.
        mxSetField(s, 0, "reason", mxCreateString("made inside"));
        // The string still counts as made here, though the inner scope no longer has anything to
        // reclaim.
        EXPECT_EQ(inner.arrays(), 1u);
        EXPECT_EQ(inner.held_arrays(), 0u);
    }
    // Had the inner scope reclaimed it, this would read freed memory (the
    // sanitizer and valgrind runs report that).
    char* text = mxArrayToString(mxGetField(s, 0, "reason"));
    EXPECT_STREQ(text, "made inside");
    EXPECT_EQ(outer.held_arrays(), 1u);
}

// An entry in the usual MEX form that builds a struct, moves two strings into it and returns it as
// its only output.
void struct_entry(int /*nlhs*/, mxArray* plhs[], int /*nrhs*/, const mxArray* /*prhs*/[])
{
    const char* names[] = {"path", "reason"};
    mxArray* info = mxCreateStructMatrix(1, 1, 2, names);
    mxSetField(info, 0, "path", mxCreateString("scalar"));
    mxSetField(info, 0, "reason", mxCreateString("no AVX2"));
    plhs[0] = info;
}

// Puts one array both in an output slot and in a field, so that two owners would claim it.
// standin::call must turn this into an error.
void field_as_output_entry(int /*nlhs*/, mxArray* plhs[], int /*nrhs*/, const mxArray* /*prhs*/[])
{
    const char* names[] = {"path"};
    mxArray* info = mxCreateStructMatrix(1, 1, 1, names);
    plhs[0] = info;
    plhs[1] = mxCreateString("scalar");
    mxSetField(info, 0, "path", plhs[1]);
}

// The first call shows that handing over fields leaves the struct itself a valid output; the
// second shows that a value owned by a struct is refused as an output.
TEST(StructOutputs, AStructBuiltByAnEntryReturnsWhileAFieldValueCannotBeAnOutput)
{
    standin::call_scope scope;
    const standin::call_result r = standin::call(struct_entry, 1, {});
    ASSERT_FALSE(r.error) << r.identifier << ": " << r.message;
    char* path = mxArrayToString(mxGetField(r.outputs[0], 0, "path"));
    char* reason = mxArrayToString(mxGetField(r.outputs[0], 0, "reason"));
    EXPECT_STREQ(path, "scalar");
    EXPECT_STREQ(reason, "no AVX2");
    // Only the struct is held. Its strings belong to it, and the two converted texts are blocks,
    // which are counted elsewhere.
    EXPECT_EQ(scope.held_arrays(), 1u);

    const standin::call_result shared = standin::call(field_as_output_entry, 2, {});
    EXPECT_TRUE(shared.error);
    EXPECT_EQ(shared.identifier, "standin:outputOwnedByStruct");
    // Outputs are numbered from 1 in the message, so slot index 1 is reported as output 2.
    EXPECT_NE(shared.message.find("output 2"), std::string::npos) << shared.message;
}

// ---- Host errors ----

// What the error-raising entry does; each thread has its own.
thread_local int error_case = 0;
// Set only if control comes back from the call that raised the error, which must not happen.
thread_local bool after_error_reached = false;
// Set by the destructor of an object in the entry's frame, which runs only if the error unwinds
// the stack properly.
thread_local bool local_destroyed = false;

// Allocates a block and an output, then raises the error that error_case selects. HostError checks
// what survives the unwinding.
void raise_error(int /*nlhs*/, mxArray* plhs[], int /*nrhs*/, const mxArray* /*prhs*/[])
{
    // Stands for any object with a destructor that an entry may hold when an error is raised;
    // leaving the frame without running it would leak such objects.
    struct local {
        ~local() { local_destroyed = true; }
    } resource;
    // This block and the output below are made before the error, so the test can see that the
    // caller's scope still accounts for them.
    mxCalloc(4, sizeof(double));
    plhs[0] = mxCreateDoubleScalar(1.0);
    // Far longer than a typical fixed message buffer, so a cut-off message would show.
    static const std::string long_text(5000, 'x');
    switch (error_case) {
    case 0:
        mexErrMsgIdAndTxt("mod:plain", "no arguments");
        break;
    case 1:
        mexErrMsgIdAndTxt("mod:args", "input %d (%s) must be %g", 3, "llr", 1.5);
        break;
    case 2:
        mexErrMsgIdAndTxt("mod:percent", "100%% sure");
        break;
    case 3:
        mexErrMsgIdAndTxt("mod:long", "%s!", long_text.c_str());
        break;
    case 4:
        mexErrMsgIdAndTxt("mod:sizes", "%zu x %zu", static_cast<size_t>(3), static_cast<size_t>(4));
        break;
    case 5:
        // The product of count and size overflows size_t. The host must report running out of
        // memory and not allocate the wrapped, smaller size.
        mxCalloc(std::numeric_limits<size_t>::max(), 2);
        break;
    }
    after_error_reached = true;
}

struct error_case_row {
    // Selects the branch in raise_error through error_case.
    int which;
    const char* identifier;
    // Left empty for case 5, where the test only looks for the name of the failing function.
    std::string message;
};
void PrintTo(const error_case_row& c, std::ostream* os) { *os << "case " << c.which << " (" << c.identifier << ")"; }

class HostError : public testing::TestWithParam<error_case_row> {};

// An error ends the entry at once, yet the result still carries the outputs written before it.
TEST_P(HostError, UnwindsToCallWithIdentifierAndFormattedMessage)
{
    const error_case_row& c = GetParam();
    standin::call_scope scope;
    // These thread-local variables outlive a test, so the selector and both flags are set anew
    // before each call.
    error_case = c.which;
    after_error_reached = false;
    local_destroyed = false;
    // Asks for two outputs while the entry fills only one, so the untouched second slot can be
    // checked too.
    const standin::call_result r = standin::call(raise_error, 2, {});
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.identifier, c.identifier);
    if (c.which == 5)
        EXPECT_NE(r.message.find("mxCalloc"), std::string::npos) << r.message;
    else
        EXPECT_EQ(r.message, c.message);
    EXPECT_FALSE(after_error_reached) << "the error returned to the entry";
    EXPECT_TRUE(local_destroyed) << "the entry's frame was not unwound";
    // What the entry made before the error stays with the caller's scope.
    EXPECT_EQ(scope.blocks(), 1u);
    EXPECT_EQ(scope.arrays(), 1u);
    // The slots are returned even on error: the first with the value set before it, the second
    // null.
    ASSERT_EQ(r.outputs.size(), 2u);
    ASSERT_NE(r.outputs[0], nullptr);
    EXPECT_EQ(mxGetScalar(r.outputs[0]), 1.0);
    EXPECT_EQ(r.outputs[1], nullptr);
}

// The percent row shows that a doubled percent sign is reduced even without further arguments; the
// sizes row covers the %zu conversion.
INSTANTIATE_TEST_SUITE_P(Formats, HostError,
                         testing::Values(error_case_row{0, "mod:plain", "no arguments"},
                                         error_case_row{1, "mod:args", "input 3 (llr) must be 1.5"},
                                         error_case_row{2, "mod:percent", "100% sure"},
                                         error_case_row{3, "mod:long", std::string(5000, 'x') + "!"},
                                         error_case_row{4, "mod:sizes", "3 x 4"},
                                         error_case_row{5, "standin:outOfMemory", ""}),
                         [](const auto& info) { return "case_" + std::to_string(info.param.which); });

// Acts as an entry that itself calls another entry which fails. It returns 42 only if the failure
// arrived as the inner call's result with the expected identifier.
void call_failing_entry_then_succeed(int /*nlhs*/, mxArray* plhs[], int /*nrhs*/, const mxArray* /*prhs*/[])
{
    error_case = 1;
    const standin::call_result inner = standin::call(raise_error, 1, {});
    plhs[0] = mxCreateDoubleScalar(inner.error && inner.identifier == "mod:args" ? 42.0 : -1.0);
}

// An error must stop at the nearest enclosing standin::call. If it went past that, the outer call
// would report an error and have no output of 42.
TEST(HostErrorNesting, ErrorReturnsToTheInnermostCall)
{
    standin::call_scope scope;
    const standin::call_result outer = standin::call(call_failing_entry_then_succeed, 1, {});
    EXPECT_FALSE(outer.error) << outer.identifier << ": " << outer.message;
    ASSERT_NE(outer.outputs[0], nullptr);
    EXPECT_EQ(mxGetScalar(outer.outputs[0]), 42.0);
}

// ---- Output slots and inputs ----

thread_local int slots_to_write = 0;
thread_local bool slots_null_on_entry = false;
// Keeps the addresses of the inputs of the latest write_slots call, for comparison after it
// returns.
thread_local std::vector<const mxArray*> inputs_seen;

// Records what it was given, then fills as many slots as slots_to_write says, even beyond those
// requested.
void write_slots(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    slots_null_on_entry = true;
    // At least one slot exists even when no output was requested, because a MEX function may
    // always set its first output.
    for (int i = 0; i < std::max(nlhs, 1); ++i) slots_null_on_entry = slots_null_on_entry && plhs[i] == nullptr;
    inputs_seen.assign(prhs, prhs + nrhs);
    // Slot i receives the value i + 1, so a slot that ends up in the wrong place is recognised by
    // its value.
    for (int i = 0; i < slots_to_write; ++i) plhs[i] = mxCreateDoubleScalar(i + 1.0);
}

struct slot_case {
    int nlhs;
    // May exceed the number of slots, which is what the overrun cases do.
    int writes;
    bool overrun;
};
void PrintTo(const slot_case& c, std::ostream* os) { *os << "nlhs " << c.nlhs << ", writes " << c.writes; }

class OutputSlots : public testing::TestWithParam<slot_case> {};

// With max(nlhs, 1) slots available, a write past them must be reported as an error while the
// valid slots keep their values.
TEST_P(OutputSlots, HoldMaxOfNlhsAndOneAndDetectWritesPastThem)
{
    const slot_case& c = GetParam();
    standin::call_scope scope;
    // Must be set before the call, since the entry reads it from thread-local storage and has no
    // other way to learn the count.
    slots_to_write = c.writes;
    const standin::call_result r = standin::call(write_slots, c.nlhs, {});
    EXPECT_TRUE(slots_null_on_entry);
    const std::size_t n_slots = static_cast<std::size_t>(std::max(c.nlhs, 1));
    ASSERT_EQ(r.outputs.size(), n_slots);
    for (std::size_t i = 0; i < n_slots; ++i) {
        // Holds for overrun cases as well: with two slots and four writes, the first two are still
        // returned as 1 and 2.
        if (i < static_cast<std::size_t>(c.writes)) {
            ASSERT_NE(r.outputs[i], nullptr) << "slot " << i;
            EXPECT_EQ(mxGetScalar(r.outputs[i]), i + 1.0);
        } else {
            EXPECT_EQ(r.outputs[i], nullptr) << "slot " << i;
        }
    }
    EXPECT_EQ(r.error, c.overrun) << r.message;
    if (c.overrun) {
        EXPECT_EQ(r.identifier, "standin:outputSlotOverrun");
        // The message names the first slot past the end, counted from 1: with nlhs 0 there is one
        // slot, so the report says slot 2.
        EXPECT_NE(r.message.find("slot " + std::to_string(n_slots + 1)), std::string::npos) << r.message;
    }
}

// The pair with nlhs 0 marks the border: one write is allowed and the second is an overrun. The
// last row writes four slots past the end, so detection must not be limited to the next slot.
INSTANTIATE_TEST_SUITE_P(Counts, OutputSlots,
                         testing::Values(slot_case{0, 0, false}, slot_case{0, 1, false}, slot_case{0, 2, true},
                                         slot_case{1, 1, false}, slot_case{1, 2, true}, slot_case{2, 2, false},
                                         slot_case{3, 2, false}, slot_case{2, 4, true}, slot_case{2, 6, true}),
                         [](const auto& info) {
                             return "nlhs_" + std::to_string(info.param.nlhs) + "_writes_" +
                                    std::to_string(info.param.writes);
                         });

// When an entry both overruns its slots and raises an error, the overrun decides the identifier,
// but the entry's own text must remain in the message.
TEST(OutputSlots, OverrunIsReportedInPlaceOfTheEntrysOwnError)
{
    standin::call_scope scope;
    const standin::call_result r = standin::call(
        [](int, mxArray* plhs[], int, const mxArray*[]) {
            // With one output requested, index 1 is already past the end.
            plhs[1] = mxCreateDoubleScalar(0.0);
            mexErrMsgIdAndTxt("mod:late", "after the overrun");
        },
        1, {});
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.identifier, "standin:outputSlotOverrun");
    EXPECT_NE(r.message.find("after the overrun"), std::string::npos) << r.message;
}

// Compares addresses, so the inputs must arrive uncopied and in order, even when the same array is
// passed twice.
TEST(Inputs, ArePassedByPositionAndCounted)
{
    standin::call_scope scope;
    const mxArray* a = standin::make_scalar(1);
    const mxArray* b = standin::make_array(array_class::int8, 2, 2);
    const mxArray* c = standin::make_double(1, 3, {1, 2, 3});
    slots_to_write = 0;
    standin::call(write_slots, 1, {a, b, c, a});
    EXPECT_EQ(inputs_seen, (std::vector<const mxArray*>{a, b, c, a}));
    // A call without inputs must give a count of zero, which empties the list recorded by the call
    // before.
    standin::call(write_slots, 1, {});
    EXPECT_TRUE(inputs_seen.empty());
}

// ---- Threads ----

void thread_entry(int /*nlhs*/, mxArray* plhs[], int /*nrhs*/, const mxArray* prhs[])
{
    // The tag identifies the calling thread and its iteration, so a result that reached the wrong
    // thread would not match.
    const double tag = mxGetScalar(prhs[0]);
    double* work = static_cast<double*>(mxCalloc(16, sizeof(double)));
    // Passes the tag through the last of the 16 elements, so the block is really used and mixed-up
    // memory would change the result.
    work[15] = tag;
    plhs[0] = mxCreateDoubleScalar(work[15]);
    // Raised after the output is set, so the caller can check the value on odd tags as well.
    if (static_cast<long>(tag) % 2 == 1) mexErrMsgIdAndTxt("thread:odd", "tag %.0f", tag);
}

// Scopes, counters and error handling must be separate for each thread. Any sharing would show as
// wrong counts, foreign tags or misplaced errors.
TEST(Threads, EightThreadsRunTheirOwnScopesAndErrorsAtOnce)
{
    constexpr int n_threads = 8;
    constexpr int calls_per_thread = 300;
    // Releases all threads together, so that their calls overlap and do not run one after another.
    std::barrier start(n_threads);
    // Each thread changes only its own element, so no lock is needed; the assertions follow once
    // the threads have been joined.
    std::vector<int> mismatches(n_threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < n_threads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Stays open around the loop and must receive nothing, because each iteration opens a
            // scope of its own inside it.
            standin::call_scope thread_scope;
            for (int i = 0; i < calls_per_thread; ++i) {
                standin::call_scope scope;
                // Runs from 8 to 64 bytes depending on the thread, so bytes counted for another
                // thread would alter the sum.
                const std::size_t own_bytes = 8 * static_cast<std::size_t>(t + 1);
                mxMalloc(own_bytes);
                // With i below 300, tags of different threads cannot coincide; and as 1000 * t is
                // even, a tag is odd exactly when i is.
                const double tag = 1000.0 * t + i;
                const standin::call_result r = standin::call(thread_entry, 1, {standin::make_scalar(tag)});
                const bool odd = i % 2 == 1;
                // Two blocks are expected, the one taken here and the entry's 16 doubles, and two
                // arrays, the input and the output. For thread 2 the bytes are 24 + 128 = 152.
                const bool ok = scope.blocks() == 2 && scope.bytes() == own_bytes + 16 * sizeof(double) &&
                                scope.arrays() == 2 && r.error == odd &&
                                (!odd || (r.identifier == "thread:odd" &&
                                          r.message == "tag " + std::to_string(static_cast<long>(tag)))) &&
                                r.outputs[0] != nullptr && mxGetScalar(r.outputs[0]) == tag;
                if (!ok) ++mismatches[t];
            }
            // A nonzero count would mean that an allocation went to the enclosing scope while an
            // inner one was open.
            if (thread_scope.blocks() != 0 || thread_scope.arrays() != 0) ++mismatches[t];
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < n_threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// ---- Misuse ----

struct misuse_case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and must set
    // up their own scope.
    void (*run)();
    // Matched by gtest as a regular expression anywhere in the error output, so part of the
    // message is enough and special characters need care.
    const char* message;
};
void PrintTo(const misuse_case& c, std::ostream* os) { *os << c.name; }

// The DeathTest ending makes gtest run this suite ahead of the ordinary ones, before they start
// threads.
class MisuseDeathTest : public testing::TestWithParam<misuse_case> {};

TEST_P(MisuseDeathTest, AbortsWithAClearMessage)
{
    // This style runs the statement in a freshly started copy of the test program, which does not
    // depend on the state of threads in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The misuse happens in a child process, so the abort ends only that child and the remaining
    // cases still run.
    EXPECT_DEATH(GetParam().run(), GetParam().message);
}

// The first four rows deliberately open no scope. The others open one, so that the abort comes
// from the misuse being tested and not from a missing scope; the exception is error_outside_call,
// where no call is running.
INSTANTIATE_TEST_SUITE_P(
    Cases, MisuseDeathTest,
    testing::Values(misuse_case{"malloc_without_scope", [] { mxMalloc(8); },
                                "mxMalloc: called with no standin::call_scope open"},
                    misuse_case{"calloc_without_scope", [] { mxCalloc(1, 8); },
                                "mxCalloc: called with no standin::call_scope open"},
                    misuse_case{"create_without_scope", [] { mxCreateDoubleScalar(0); },
                                "mxCreateDoubleScalar: called with no standin::call_scope open"},
                    misuse_case{"call_without_scope", [] { standin::call(write_slots, 1, {}); },
                                "standin::call: called with no standin::call_scope open"},
                    misuse_case{"free_of_foreign_pointer",
                                [] {
                                    standin::call_scope scope;
                                    // A valid address that no mx allocation returned, so the
                                    // refusal rests on the list of live blocks and not on the
                                    // pointer being unusable.
                                    static double not_a_block;
                                    mxFree(&not_a_block);
                                },
                                "mxFree: not a live mxCalloc/mxMalloc block"},
                    misuse_case{"free_twice",
                                [] {
                                    standin::call_scope scope;
                                    // The first release is correct and removes the block from the
                                    // live ones; the second must find it missing.
                                    void* block = mxMalloc(8);
                                    mxFree(block);
                                    mxFree(block);
                                },
                                "mxFree: not a live"},
                    misuse_case{"error_outside_call", [] { mexErrMsgIdAndTxt("mod:x", "n=%d", 5); },
                                "mexErrMsgIdAndTxt outside standin::call: mod:x: n=5"},
                    misuse_case{"scopes_ended_out_of_order",
                                [] {
                                    // Created with new so that they can be ended in the wrong
                                    // order, which the nesting of local variables would not allow.
                                    auto* outer = new standin::call_scope;
                                    auto* inner = new standin::call_scope;
                                    delete outer;
                                    delete inner;
                                },
                                "reverse order"},
                    misuse_case{"sparse_int8",
                                [] {
                                    standin::call_scope scope;
                                    standin::make_array(array_class::int8, 1, 1, {}, {}, true);
                                },
                                "only double and logical arrays can be sparse"},
                    misuse_case{"complex_logical",
                                [] {
                                    standin::call_scope scope;
                                    standin::make_array(array_class::logical, 1, 1, {1}, {1});
                                },
                                "only numeric arrays can be complex"},
                    misuse_case{"too_many_values",
                                [] {
                                    standin::call_scope scope;
                                    // Too few values are filled up with zeros, but a third value
                                    // for two elements has no place to go.
                                    standin::make_double(1, 2, {1, 2, 3});
                                },
                                "more values than elements"},
                    misuse_case{"struct_from_make_array",
                                [] {
                                    standin::call_scope scope;
                                    standin::make_array(array_class::struct_, 1, 1);
                                },
                                "come from make_struct"},
                    misuse_case{"repeated_field",
                                [] {
                                    standin::call_scope scope;
                                    standin::make_struct_array(1, 1, {"a", "a"});
                                },
                                "a field name is given twice"},
                    misuse_case{"struct_field_name_starts_with_digit",
                                [] {
                                    standin::call_scope scope;
                                    // The first name is valid, so the check must look at each name
                                    // and not just at the first.
                                    const char* names[] = {"path", "2nd"};
                                    mxCreateStructMatrix(1, 1, 2, names);
                                },
                                "mxCreateStructMatrix: field name \"2nd\" does not start"},
                    misuse_case{"struct_field_name_empty",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {""};
                                    mxCreateStructMatrix(1, 1, 1, names);
                                },
                                "does not start with a letter"},
                    misuse_case{"struct_field_name_with_dash",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {"a-b"};
                                    mxCreateStructMatrix(1, 1, 1, names);
                                },
                                "\"a-b\" holds a character other than"},
                    misuse_case{"struct_field_name_of_64_characters",
                                [] {
                                    standin::call_scope scope;
                                    // One character beyond the limit of 63 that CreateStructMatrix
                                    // still accepts.
                                    static const std::string long_name(64, 'n');
                                    const char* names[] = {long_name.c_str()};
                                    mxCreateStructMatrix(1, 1, 1, names);
                                },
                                "longer than 63 characters"},
                    misuse_case{"struct_field_name_twice",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {"path", "path"};
                                    mxCreateStructMatrix(1, 1, 2, names);
                                },
                                "mxCreateStructMatrix: a field name is given twice"},
                    misuse_case{"string_of_null",
                                [] {
                                    standin::call_scope scope;
                                    mxCreateString(nullptr);
                                },
                                "mxCreateString: null text"},
                    misuse_case{"set_absent_field",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {"path"};
                                    // Names are matched with case. Reading an absent field gives
                                    // null, but setting one aborts.
                                    mxSetField(mxCreateStructMatrix(1, 1, 1, names), 0, "Path", mxCreateString("x"));
                                },
                                "mxSetField: no field named \"Path\""},
                    misuse_case{"set_field_past_the_end",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {"path"};
                                    // Two elements have the indices 0 and 1, so 2 is the first
                                    // index past the end.
                                    mxSetField(mxCreateStructMatrix(2, 1, 1, names), 2, "path", mxCreateString("x"));
                                },
                                "element index past the end"},
                    misuse_case{"set_field_by_number_past_the_fields",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {"path"};
                                    // Field numbers start at 0, so a struct with one field has no
                                    // number 1.
                                    mxSetFieldByNumber(mxCreateStructMatrix(1, 1, 1, names), 0, 1, mxCreateString("x"));
                                },
                                "mxSetFieldByNumber: no such field"},
                    misuse_case{"set_field_of_non_struct",
                                [] {
                                    standin::call_scope scope;
                                    mxSetFieldByNumber(mxCreateString("s"), 0, 0, mxCreateString("x"));
                                },
                                "not a struct array"},
                    misuse_case{"value_set_twice",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {"a", "b"};
                                    mxArray* s = mxCreateStructMatrix(1, 1, 2, names);
                                    mxArray* value = mxCreateString("x");
                                    mxSetField(s, 0, "a", value);
                                    // The first call already gave the value to the struct. A
                                    // second place for it would give it two owners, even within
                                    // the same struct.
                                    mxSetField(s, 0, "b", value);
                                },
                                "the value already belongs to a struct"},
                    misuse_case{"struct_into_one_it_holds",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {"a"};
                                    mxArray* outer = mxCreateStructMatrix(1, 1, 1, names);
                                    mxArray* inner = mxCreateStructMatrix(1, 1, 1, names);
                                    // This nesting is allowed; only the next call, which would
                                    // close the ring, must abort. Two structs owning each other
                                    // could not be reclaimed in order.
                                    mxSetField(outer, 0, "a", inner);
                                    mxSetField(inner, 0, "a", outer);
                                },
                                "a struct cannot hold itself"},
                    misuse_case{"struct_into_itself",
                                [] {
                                    standin::call_scope scope;
                                    const char* names[] = {"a"};
                                    mxArray* s = mxCreateStructMatrix(1, 1, 1, names);
                                    // The shortest ring, where the value and the struct are the
                                    // same array.
                                    mxSetField(s, 0, "a", s);
                                },
                                "a struct cannot hold itself"},
                    misuse_case{"input_set_as_field",
                                [] {
                                    standin::call_scope scope;
                                    standin::call(
                                        [](int, mxArray* plhs[], int, const mxArray* prhs[]) {
                                            const char* names[] = {"a"};
                                            plhs[0] = mxCreateStructMatrix(1, 1, 1, names);
                                            // An input belongs to the caller, so handing it to a
                                            // struct would take it away from its owner; the cast
                                            // gets past the const that normally prevents this.
                                            mxSetField(plhs[0], 0, "a", const_cast<mxArray*>(prhs[0]));
                                        },
                                        1, {standin::make_scalar(1)});
                                },
                                "the value is an input of the running call"},
                    misuse_case{"call_of_other_function",
                                [] {
                                    standin::call_scope scope;
                                    mxArray* in = standin::make_scalar(1);
                                    mxArray* out = nullptr;
                                    mexCallMATLAB(1, &out, 1, &in, "disp");
                                },
                                "the stand-in only has"},
                    misuse_case{"values_of_int8",
                                [] {
                                    standin::call_scope scope;
                                    // The helper reads double arrays only, so an int8 array is
                                    // refused and not converted.
                                    standin::values(standin::make_array(array_class::int8, 1, 1));
                                },
                                "standin::values: not a double array"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
