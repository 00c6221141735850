// The host side of the encoder: the encoder struct of gf2_encoder read into
// the core's 0-based arrays, each part checked against the sizes the others
// give, so that the core never indexes outside an array.
#include "host/encoder_args.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/seam/alloc.h"

namespace encode {

namespace {

/// The fields of the encoder struct and of its field `solver`.
constexpr host_args::input encoder_fields[] = {
    {"n_bits", host_args::kind::count},      {"info_bits", host_args::kind::array},
    {"parity_bits", host_args::kind::array}, {"info_part", host_args::kind::other},
    {"solver", host_args::kind::other},
};
// The names number the rows of encoder_fields in the same order, so a field added or moved there
// must be added or moved here too. The last name counts the rows and sizes the value array in
// read_encoder.
enum { f_n_bits, f_info_bits, f_parity_bits, f_info_part, f_solver, n_encoder_fields };
constexpr host_args::input solver_fields[] = {
    {"pivot_row", host_args::kind::array},        {"pivot_col", host_args::kind::array},
    {"guess_col", host_args::kind::array},        {"spare_row", host_args::kind::array},
    {"earlier", host_args::kind::other},          {"guess_part", host_args::kind::other},
    {"spare_pivot_part", host_args::kind::other}, {"guess_from_residual", host_args::kind::other},
};
// Pairs with solver_fields row by row, under the same rule as the enum above.
enum {
    s_pivot_row,
    s_pivot_col,
    s_guess_col,
    s_spare_row,
    s_earlier,
    s_guess_part,
    s_spare_pivot_part,
    s_guess_from_residual,
    n_solver_fields
};

/// 0-based copies of a vector of 1-based indices, each a whole number in
/// 1 .. limit. Error badEncoder.
std::uint32_t* read_indices(const host_args::module& m, const host_args::value& v, std::uint32_t limit,
                            std::uint32_t& n)
{
    const double* x = mxGetPr(v.array);
    n = static_cast<std::uint32_t>(mxGetNumberOfElements(v.array));
    std::uint32_t* out = host_array<std::uint32_t>(n);
    for (std::uint32_t k = 0; k < n; ++k) {
        // The test is written as a negated "in range" so that a NaN, for which every comparison is
        // false, is refused too. With limit 0 no entry can pass, so only an empty vector is
        // accepted.
        if (!(x[k] >= 1.0 && x[k] <= limit && x[k] == std::trunc(x[k])))
            host_args::fail(m, "badEncoder",
                            "%s entry %" PRIu32 " is %s; it must be a whole number from 1 to %" PRIu32 ".", v.at.text,
                            k + 1, host_args::shown(x[k]).text, limit);
        // Entry 1 becomes 0 and entry limit becomes limit - 1, so each result can index an array
        // of limit elements.
        out[k] = static_cast<std::uint32_t>(x[k]) - 1;
    }
    return out;
}

/// A sparse 0/1 matrix field of n_rows x n_cols (double or logical, every
/// stored value 1), in 0-based compressed columns. With `lower`, every entry
/// must lie below the diagonal. Error badEncoder.
sparse_columns read_sparse(const host_args::module& m, const host_args::value& v, std::uint32_t n_rows,
                           std::uint32_t n_cols, bool lower)
{
    const mxArray* a = v.array;
    if (!mxIsSparse(a) || mxIsComplex(a) || !(mxIsDouble(a) || mxIsLogical(a)))
        host_args::fail(m, "badEncoder", "%s must be a real sparse double or logical matrix.", v.at.text);
    // The shape is settled before the column offsets are read: jc has one entry more than the
    // matrix has columns, so jc[n_cols] below exists only once the column count matches.
    if (mxGetM(a) != n_rows || mxGetN(a) != n_cols)
        host_args::fail(m, "badEncoder", "%s must be %" PRIu32 " x %" PRIu32 "; it is %zu x %zu.", v.at.text, n_rows,
                        n_cols, static_cast<std::size_t>(mxGetM(a)), static_cast<std::size_t>(mxGetN(a)));
    const mwIndex* jc = mxGetJc(a);
    const mwIndex* ir = mxGetIr(a);
    // The last offset is the number of stored entries and the largest of the offsets, so when it
    // fits 32 bits the narrowing copies into start do too.
    if (jc[n_cols] > 0xFFFFFFFFu)
        host_args::fail(m, "tooLarge", "%s has more entries than the encoder can address.", v.at.text);
    sparse_columns out;
    out.n_rows = n_rows;
    out.n_cols = n_cols;
    std::uint32_t* start = host_array<std::uint32_t>(std::size_t{n_cols} + 1);
    std::uint32_t* row = host_array<std::uint32_t>(jc[n_cols]);
    // The type check above leaves double or logical, so one of pr and pl is set, and a null pr
    // selects the logical values in the loop.
    const double* pr = mxIsDouble(a) ? mxGetPr(a) : nullptr;
    const mxLogical* pl = mxIsLogical(a) ? mxGetLogicals(a) : nullptr;
    // Runs to n_cols inclusive: the closing offset marks the end of the last column.
    for (std::uint32_t j = 0; j <= n_cols; ++j) start[j] = static_cast<std::uint32_t>(jc[j]);
    for (std::uint32_t j = 0; j < n_cols; ++j)
        for (mwIndex k = jc[j]; k < jc[j + 1]; ++k) {
            // Only positions are copied out, so a stored value other than 1 would be lost without
            // notice. An explicitly stored zero is therefore an error, not an absent entry.
            const bool one = pr ? pr[k] == 1.0 : pl[k] != 0;
            if (!one)
                host_args::fail(m, "badEncoder", "%s entry (%zu, %" PRIu32 ") must be 1; it is %s.", v.at.text,
                                static_cast<std::size_t>(ir[k]) + 1, j + 1, host_args::shown(pr ? pr[k] : 0.0).text);
            // Row and column are both 0-based here. The 1-based entry (2, 2) has ir 1 and j 1 and
            // is refused; (3, 2) has ir 2 and passes.
            if (lower && ir[k] <= j)
                host_args::fail(m, "badEncoder",
                                "%s must be strictly lower triangular; entry (%zu, %" PRIu32 ") is not.", v.at.text,
                                static_cast<std::size_t>(ir[k]) + 1, j + 1);
            row[k] = static_cast<std::uint32_t>(ir[k]);
        }
    out.start = start;
    out.row = row;
    return out;
}

/// Marks the n positions `index` (0-based, below `size`) in `seen`; error
/// badEncoder when one is marked twice (`what` names the vectors).
void mark_once(const host_args::module& m, const std::uint32_t* index, std::uint32_t n, std::uint8_t* seen,
               const char* what)
{
    // Nothing is cleared here, so two calls that share `seen` also find a position repeated across
    // their two vectors. The indices must already be below the size of `seen`, which read_indices
    // ensures through its limit.
    for (std::uint32_t k = 0; k < n; ++k) {
        if (seen[index[k]]) host_args::fail(m, "badEncoder", "%s name position %" PRIu32 " twice.", what, index[k] + 1);
        seen[index[k]] = 1;
    }
}

/// The optional field `shortened` of the struct `a`: absent or empty gives
/// null, else n_info flags over the message bits of `e`, set for the
/// positions it lists (1-based codeword positions, each one of info_bits).
/// Errors notDouble, complexInput, sparseInput, badShortened.
const std::uint8_t* read_shortened(const host_args::module& m, const mxArray* a, const host_args::place& at,
                                   const encoder& e)
{
    const mxArray* field = mxGetField(a, 0, "shortened");
    if (!field || mxGetNumberOfElements(field) == 0) return nullptr;
    const host_args::place field_at = host_args::field_place("shortened", at);
    // Called for its type checks alone; the values are read from the field itself below.
    host_args::read(m, field, host_args::kind::array, field_at);
    // Maps a codeword bit to its message bit, with -1 for a parity bit. The signed 64-bit type
    // holds every 32-bit index beside that marker.
    std::int64_t* message_of = host_array<std::int64_t>(e.n_bits);
    for (std::uint32_t b = 0; b < e.n_bits; ++b) message_of[b] = -1;
    for (std::uint32_t j = 0; j < e.n_info; ++j) message_of[e.info_bits[j]] = j;
    std::uint8_t* flags = host_zeroed<std::uint8_t>(e.n_info);
    const double* x = mxGetPr(field);
    for (std::size_t k = 0; k < mxGetNumberOfElements(field); ++k) {
        const bool whole = x[k] >= 1.0 && x[k] <= e.n_bits && x[k] == std::trunc(x[k]);
        // The range test must come first, since the entry is used as an index only when it passed.
        // With 0-based info_bits {2, 0} and n_bits 3, message_of is {1, -1, 0}: entry 3 sets
        // flags[0], and entry 2 is refused as a parity bit.
        if (!whole || message_of[static_cast<std::size_t>(x[k]) - 1] < 0)
            host_args::fail(m, "badShortened",
                            "%s entry %zu is %s; each must be a message position (one of info_bits).", field_at.text,
                            k + 1, host_args::shown(x[k]).text);
        // A position listed twice sets the same flag again and is no error.
        flags[message_of[static_cast<std::size_t>(x[k]) - 1]] = 1;
    }
    return flags;
}

}  // namespace

// Each size found here bounds what is read after it, so the order of the reads matters: n_bits
// limits the bit vectors, the parity count limits the solver's columns, the rows of info_part
// limit the solver's rows, and the vector lengths fix the shapes of the solver's matrices.
encoder read_encoder(const host_args::module& m, const mxArray* a, const host_args::place& at)
{
    host_args::check_struct(m, a, at);
    host_args::value f[n_encoder_fields];
    host_args::read_fields(m, encoder_fields, n_encoder_fields, a, at, f);
    host_args::check_struct(m, f[f_solver].array, f[f_solver].at);
    host_args::value s[n_solver_fields];
    host_args::read_fields(m, solver_fields, n_solver_fields, f[f_solver].array, f[f_solver].at, s);

    encoder e;
    e.n_bits = static_cast<std::uint32_t>(f[f_n_bits].count);
    std::uint32_t n_parity = 0;
    e.info_bits = read_indices(m, f[f_info_bits], e.n_bits, e.n_info);
    const std::uint32_t* parity = read_indices(m, f[f_parity_bits], e.n_bits, n_parity);
    // These columns count positions within parity_bits, not codeword bits, hence the limit
    // n_parity.
    const std::uint32_t* pivot_col = read_indices(m, s[s_pivot_col], n_parity, e.n_pivots);
    const std::uint32_t* guess_col = read_indices(m, s[s_guess_col], n_parity, e.n_guess);
    // The sums are taken in 64 bits so that two large counts cannot wrap round to a match.
    // Matching counts together with the absence of repeats, checked next, mean that every bit is
    // named exactly once.
    if (std::uint64_t{e.n_info} + n_parity != e.n_bits || std::uint64_t{e.n_pivots} + e.n_guess != n_parity)
        host_args::fail(m, "badEncoder",
                        "%s: info_bits (%" PRIu32 ") and parity_bits (%" PRIu32 ") must together list the %" PRIu32
                        " bits, and solver.pivot_col (%" PRIu32 ") and solver.guess_col (%" PRIu32 ") the parity bits.",
                        at.text, e.n_info, n_parity, e.n_bits, e.n_pivots, e.n_guess);
    std::uint8_t* seen = host_zeroed<std::uint8_t>(e.n_bits);
    mark_once(m, e.info_bits, e.n_info, seen, "info_bits and parity_bits");
    mark_once(m, parity, n_parity, seen, "info_bits and parity_bits");
    // The first pass has marked every bit, so the flags must be cleared before reuse. The buffer
    // is large enough because n_parity is at most n_bits.
    std::memset(seen, 0, e.n_bits);
    mark_once(m, pivot_col, e.n_pivots, seen, "solver.pivot_col and solver.guess_col");
    mark_once(m, guess_col, e.n_guess, seen, "solver.pivot_col and solver.guess_col");
    std::uint32_t* pivot_bit = host_array<std::uint32_t>(e.n_pivots);
    std::uint32_t* guess_bit = host_array<std::uint32_t>(e.n_guess);
    // Turns parity positions into codeword bits: with parity {1, 4, 5}, a pivot_col of {2, 0}
    // gives pivot_bit {5, 1}.
    for (std::uint32_t t = 0; t < e.n_pivots; ++t) pivot_bit[t] = parity[pivot_col[t]];
    for (std::uint32_t i = 0; i < e.n_guess; ++i) guess_bit[i] = parity[guess_col[i]];
    e.pivot_bit = pivot_bit;
    e.guess_bit = guess_bit;

    const mxArray* info_part = f[f_info_part].array;
    if (!mxIsSparse(info_part))
        host_args::fail(m, "badEncoder", "%s must be a real sparse double or logical matrix.", f[f_info_part].at.text);
    // This matrix defines n_checks, so its row count is bounded before it is narrowed to 32 bits.
    if (mxGetM(info_part) > host_args::max_count)
        host_args::fail(m, "tooLarge", "%s has more rows than the encoder can address.", f[f_info_part].at.text);
    e.n_checks = static_cast<std::uint32_t>(mxGetM(info_part));
    e.info_part = read_sparse(m, f[f_info_part], e.n_checks, e.n_info, false);
    std::uint32_t n_pivot_rows = 0;
    e.pivot_row = read_indices(m, s[s_pivot_row], e.n_checks, n_pivot_rows);
    e.spare_row = read_indices(m, s[s_spare_row], e.n_checks, e.n_spare);
    if (n_pivot_rows != e.n_pivots)
        host_args::fail(m, "badEncoder", "%s has %" PRIu32 " entries; solver.pivot_col has %" PRIu32 ".",
                        s[s_pivot_row].at.text, n_pivot_rows, e.n_pivots);
    // Strictly lower triangular, so column t holds entries only in rows after t.
    e.earlier = read_sparse(m, s[s_earlier], e.n_pivots, e.n_pivots, true);
    e.guess_part = read_sparse(m, s[s_guess_part], e.n_pivots, e.n_guess, false);
    e.spare_pivot_part = read_sparse(m, s[s_spare_pivot_part], e.n_spare, e.n_pivots, false);
    e.guess_from_residual = read_sparse(m, s[s_guess_from_residual], e.n_guess, e.n_spare, false);
    // Comes last because it needs n_bits and info_bits already in place.
    e.zero_bits = read_shortened(m, a, at, e);
    return e;
}

}  // namespace encode
