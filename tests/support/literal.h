// Literal reference decoders: a plain, line-by-line transcription of the two
// decoding algorithms, used by the tests as the oracle for the fast decoders.
//
// They are slow on purpose. They keep every message in dense M x N row-pointer
// matrices built by alloc_matrix, walk the lists with int position counters
// compared with the double degrees, form every product afresh in list (or
// column) order and run the dense parity test, exactly as the algorithms are
// written, so that nothing in them is an optimisation that could hide a
// difference. They validate nothing: feed them only inputs that a literal
// implementation runs without an out-of-bounds access or an iteration-counter
// overflow. Allocation goes through the host allocator, so a standin::call_scope
// must be alive on the calling thread.
//
// Both take two optional trailing outputs (nullptr: not written):
//   totals     N values: each bit's total LLR after the last iteration, or its
//              channel LLR when no iteration ran
//   satisfied  whether the call ended because the decisions met every check
//              (true for a code without checks once an iteration ran; false
//              at the iteration limit or when no iteration ran)
#pragma once

/// A list comparison as the list decoder makes it: an unordered comparison
/// (either side NaN) counts as equal. Pads are found this way.
inline bool list_equal(double entry, double value) { return !(entry < value) && !(entry > value); }

/// List decoder, same parameters in the same order as decode_lists.
///   max_iterations  iteration limit, compared as a double with the int count
///   bits            out: num_bits decided bits; untouched when no iteration runs
///   n_checks        M
///   n_bits          N
///   iterations      out: number of iterations performed
///   llr             N channel LLRs, positive favouring 1
///   check_lists     M x check_degree column-major, 0-based bit indices as doubles
///   check_degree    list positions per check
///   check_pad       pad of the check lists (a NaN on either side counts as equal)
///   bit_lists       bit_degree x N column-major, 0-based check indices as doubles
///   bit_degree      list positions per bit
///   bit_pad         pad of the bit lists
///   totals, satisfied  optional outputs (see above)
void literal_decode_lists(double max_iterations, double* bits, int n_checks, int n_bits, double* iterations,
                          const double* llr, const double* check_lists, double check_degree, double check_pad,
                          const double* bit_lists, double bit_degree, double bit_pad, double* totals = nullptr,
                          bool* satisfied = nullptr);

/// Matrix decoder, same parameters in the same order as decode_matrix.
///   ignored_scalar  never read
///   H               M x N column-major; a cell is an edge when it holds exactly 1.0
///   max_iterations  iteration limit, compared as a double with the int count
///   q_init          M x N column-major starting bit-to-check values
///   bits            out: N decided bits; untouched when no iteration runs
///   n_checks        M
///   n_bits          N
///   iterations      out: number of iterations performed
///   llr             N channel LLRs, positive favouring 1
///   totals, satisfied  optional outputs (see above)
void literal_decode_matrix(double ignored_scalar, const double* H, double max_iterations, const double* q_init,
                           double* bits, int n_checks, int n_bits, double* iterations, const double* llr,
                           double* totals = nullptr, bool* satisfied = nullptr);
