// Sum-product decoder for a code given as padded check and bit lists: the
// compile step (lists to graph) and the one-word decoder built on it.
#pragma once

#include "common/graph/tanner_graph.h"
#include "common/schedule/schedule.h"
#include "common/seam/status.h"

/// A code in list form: the eight values of padded index lists, with the
/// meaning and accepted values of decode_lists's arguments of the same names
/// (the one struct of them: the entries and the tests hand it on as it is).
struct code_lists {
    int n_checks = 0;                     ///< M
    int n_bits = 0;                       ///< N
    const double* check_lists = nullptr;  ///< M x check_degree, column-major
    double check_degree = 0.0;
    double check_pad = -1.0;
    const double* bit_lists = nullptr;  ///< bit_degree x N, column-major
    double bit_degree = 0.0;
    double bit_pad = -1.0;
};

/// What every list decode checks, whether or not an iteration runs: the
/// counts, the degrees, the size of the structure and every bit-list entry
/// before its list's first pad. A call that runs no iteration checks no more
/// (its check lists are never indexed).
decode_status check_list_code(const code_lists& code);

/// Checks `code` (as check_list_code, and every check-list entry the
/// iterations would index) and compiles it into `compiled`, with the rule of
/// lists (list_rule), on the calling thread, from the host allocator. Returns
/// a fault, with the code unusable, for an
/// input that cannot be decoded safely, or out_of_memory with the bytes.
decode_status compile_lists(const code_lists& code, compiled_code& compiled);

/// Decodes one word by LLR-domain belief propagation (tanh rule, flooding
/// schedule), stopping when every check holds or at the iteration limit.
/// Check-node outputs saturate at 1000; a NaN check product counts as +1.
///   max_iterations  limit, compared as a double with the count (2.5 allows 3;
///                   0, negative or NaN allow none)
///   bits            out: n_bits decided bits (0.0 / 1.0); untouched when no
///                   iteration runs
///   n_checks        M, number of checks
///   n_bits          N, number of bits
///   iterations      out: number of iterations performed
///   llr             n_bits channel LLRs, positive favouring 1
///   check_lists     M x check_degree column-major: row i lists the 0-based bits
///                   of check i, filled up with check_pad
///   check_degree    list positions per check (whole, >= 0)
///   check_pad       pad value of the check lists (NaN makes every entry a pad)
///   bit_lists       bit_degree x N column-major: column j lists the 0-based
///                   checks of bit j, filled up with bit_pad
///   bit_degree      list positions per bit (whole, >= 0)
///   bit_pad         pad value of the bit lists
///   options         threads and shortcuts; never change an output bit
///   extra           the totals and satisfied outputs, when wanted
/// Returns a fault, with nothing written, for an input that cannot be decoded
/// safely (negative counts, bad degrees, an indexed entry out of range), when
/// the host's interrupt state stopped the call, or when memory ran out; the
/// caller guarantees the array lengths.
decode_status decode_lists(double max_iterations, double* bits, int n_checks, int n_bits, double* iterations,
                           const double* llr, const double* check_lists, double check_degree, double check_pad,
                           const double* bit_lists, double bit_degree, double bit_pad,
                           const engine_options& options = {}, const optional_outputs& extra = {});
