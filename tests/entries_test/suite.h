// What every part of the entries suite shares: the three entries, the small
// code in both forms with its word, and the calls that decode through them.
// Included only by the suite's own files (one program), each of which gets
// its own copy of these test helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "standin.h"
#include "support/channel.h"
#include "support/literal.h"
#include "support/random_codes.h"
#include "support/values.h"

// The entries, each built into its own library with mexFunction renamed
// (see veltrin_entries_standin).
extern "C" void veltrin_new_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
extern "C" void veltrin_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
extern "C" void veltrin_batch_mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

using standin::array_class;
using standin::make_array;
using standin::make_double;
using standin::make_scalar;
using inputs = std::vector<const mxArray*>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

enum class module { list, matrix, batch };

inline standin::entry_fn entry_of(module m)
{
    return m == module::list     ? veltrin_new_mexFunction
           : m == module::matrix ? veltrin_mexFunction
                                 : veltrin_batch_mexFunction;
}
const char* name_of(module m)
{
    return m == module::list ? "veltrin_new" : m == module::matrix ? "veltrin" : "veltrin_batch";
}
inline void PrintTo(module m, std::ostream* os) { *os << name_of(m); }

// A (2,3)-regular code of 4 checks and 6 bits (check i: bits of row i of H),
// and a word with one bit received wrong; both modules decode it to zeros.
constexpr int small_m = 4;
constexpr int small_n = 6;
inline const std::vector<double> small_h = {1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1};
inline const std::vector<double> small_check_lists = {0, 2, 0, 1, 1, 3, 4, 3, 2, 4, 5, 5};  // 4 x 3
inline const std::vector<double> small_bit_lists = {0, 2, 0, 3, 0, 1, 1, 3, 1, 2, 2, 3};    // 2 x 6
inline const std::vector<double> small_llr = {-2.1, -1.7, 0.4, -2.5, -1.2, -0.9};

inline inputs list_inputs()
{
    return {make_scalar(50),
            make_double(1, small_n, small_llr),
            make_double(small_m, 3, small_check_lists),
            make_scalar(3),
            make_scalar(-1),
            make_double(2, small_n, small_bit_lists),
            make_scalar(2),
            make_scalar(-1),
            make_scalar(small_m),
            make_scalar(small_n)};
}

inline std::vector<double> repeated_rows(const std::vector<double>& row, int m)
{
    std::vector<double> block;
    for (double v : row)
        for (int i = 0; i < m; ++i) block.push_back(v);
    return block;
}

inline inputs matrix_inputs()
{
    return {make_scalar(0), make_double(small_m, small_n, small_h), make_scalar(50),
            make_double(small_m, small_n, repeated_rows(small_llr, small_m)), make_double(1, small_n, small_llr)};
}

/// The fields of a code in the batch entry's lists form: check lists of
/// n_checks x check_degree and bit lists of bit_degree x n_bits, column-major.
inline std::vector<standin::field> list_code_fields(std::size_t n_checks, double check_degree, double check_pad,
                                                    const std::vector<double>& check_lists, std::size_t n_bits,
                                                    double bit_degree, double bit_pad,
                                                    const std::vector<double>& bit_lists)
{
    return {{"form", standin::make_char("lists")},
            {"check_lists", make_double(n_checks, static_cast<std::size_t>(check_degree), check_lists)},
            {"check_degree", make_scalar(check_degree)},
            {"check_pad", make_scalar(check_pad)},
            {"bit_lists", make_double(static_cast<std::size_t>(bit_degree), n_bits, bit_lists)},
            {"bit_degree", make_scalar(bit_degree)},
            {"bit_pad", make_scalar(bit_pad)},
            {"num_checks", make_scalar(static_cast<double>(n_checks))},
            {"num_bits", make_scalar(static_cast<double>(n_bits))}};
}

/// The small code as the batch entry's lists form, with `edit` applied to its
/// fields first.
inline mxArray* small_code(const std::function<void(std::vector<standin::field>&)>& edit = {})
{
    std::vector<standin::field> fields =
        list_code_fields(small_m, 3, -1, small_check_lists, small_n, 2, -1, small_bit_lists);
    if (edit) edit(fields);
    return standin::make_struct(fields);
}

/// The small code as the matrix form, H given by `h`.
inline mxArray* small_matrix_code(const mxArray* h)
{
    return standin::make_struct({{"form", standin::make_char("matrix")}, {"H", h}});
}

/// Words for the batch entry to send (its words form), with `edit` applied
/// to the fields first.
inline mxArray* small_words(const std::function<void(std::vector<standin::field>&)>& edit = {})
{
    std::vector<standin::field> fields = {{"first_word", make_scalar(0)},
                                          {"count", make_scalar(2)},
                                          {"ebno_db", make_scalar(1)},
                                          {"rate", make_scalar(0.5)},
                                          {"seed", make_scalar(1)}};
    if (edit) edit(fields);
    return standin::make_struct(fields);
}

inline inputs batch_inputs() { return {small_code(), make_double(small_n, 1, small_llr), make_scalar(50)}; }

inline inputs inputs_of(module m)
{
    return m == module::list ? list_inputs() : m == module::matrix ? matrix_inputs() : batch_inputs();
}

// A word that never satisfies its one check (LLRs beyond any message), so the
// iteration count shows the limit the decoder saw.
inline inputs stuck_list(const mxArray* limit)
{
    return {limit,
            make_double(1, 3, {5000, 5000, 5000}),
            make_double(1, 3, {0, 1, 2}),
            make_scalar(3),
            make_scalar(-1),
            make_double(1, 3, {0, 0, 0}),
            make_scalar(1),
            make_scalar(-1),
            make_scalar(1),
            make_scalar(3)};
}

inline inputs stuck_matrix(const mxArray* limit)
{
    return {make_scalar(0), make_double(1, 3, {1, 1, 1}), limit, make_double(1, 3, {5000, 5000, 5000}),
            make_double(1, 3, {5000, 5000, 5000})};
}

inline inputs stuck_of(module m, const mxArray* limit)
{
    return m == module::list ? stuck_list(limit) : stuck_matrix(limit);
}

/// Bits and iteration count of a call that must succeed with two outputs.
struct decoded {
    std::vector<double> bits;
    double iterations = 0.0;
    std::size_t bits_m = 0;
};

inline decoded decode(module m, const inputs& in)
{
    const standin::call_result r = standin::call(entry_of(m), 2, in);
    EXPECT_FALSE(r.error) << r.identifier << ": " << r.message;
    if (r.error) return {};
    return {standin::values(r.outputs[0]), standin::values(r.outputs[1]).at(0), mxGetM(r.outputs[0])};
}

inline bool same_doubles(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

/// All four outputs of a call that must succeed, with the shapes of the
/// first and the fourth.
struct decoded_all {
    std::vector<double> bits, iterations, totals, satisfied;
    std::size_t bits_m = 0, bits_n = 0;
    bool satisfied_is_logical = false;
};

inline decoded_all decode_all(module m, const inputs& in)
{
    const standin::call_result r = standin::call(entry_of(m), 4, in);
    EXPECT_FALSE(r.error) << r.identifier << ": " << r.message;
    if (r.error) return {};
    return {standin::values(r.outputs[0]),
            standin::values(r.outputs[1]),
            standin::values(r.outputs[2]),
            mxIsLogical(r.outputs[3]) ? standin::logicals(r.outputs[3]) : std::vector<double>{},
            mxGetM(r.outputs[0]),
            mxGetN(r.outputs[0]),
            mxIsLogical(r.outputs[3])};
}

/// A copy of the small list code's check lists with one entry changed.
inline std::vector<double> check_lists_with(int i, int k, double value)
{
    std::vector<double> lists = small_check_lists;
    lists.at(static_cast<std::size_t>(i + k * small_m)) = value;
    return lists;
}

inline std::vector<double> prefix(const std::vector<double>& v, std::size_t count)
{
    return {v.begin(), v.begin() + count};
}

}  // namespace
