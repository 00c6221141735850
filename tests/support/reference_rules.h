// Plain reference loops of every decoding rule and schedule the batch decoder
// runs: the textbook algorithm written as simply as possible, in dense M x N
// matrices, with its own hard decision and its own parity test, sharing no
// code with the decoders. The tests hold the batch decoder to them bit for
// bit.
//
// The conventions are the decoders': an LLR is positive when bit value 1 is
// the more likely one; a cell's incoming value is u = r - q (its message
// minus its bit-to-check value); a check's message is formed from the
// incoming values of the check's other list positions.
#pragma once

#include <vector>

#include "support/random_codes.h"

namespace reference {

/// The check-node rules.
enum class rule_kind { sum_product, min_sum, normalized_min_sum, offset_min_sum };

/// The schedules.
enum class schedule_kind { flooding, layered };

/// The two forms of a code and what each fixes of the rules: the lists form
/// limits messages to 2000 and turns a NaN into the message -2000; the
/// matrix form limits them to 100 and lets a NaN through.
enum class code_form { lists, matrix };

/// One decoder: a rule with its parameter, a schedule, and the stop rule.
struct decoder {
    rule_kind rule = rule_kind::sum_product;
    double scale = 0.75;  ///< normalized_min_sum: alpha in (0, 1]
    double offset = 0.5;  ///< offset_min_sum: beta >= 0, finite
    schedule_kind schedule = schedule_kind::flooding;
    bool early_stop = true;  ///< false: always run the whole limit
};

/// What one word's decode gives.
struct result {
    std::vector<double> bits;    ///< N decisions (all +0.0 when no iteration ran)
    std::vector<double> totals;  ///< N total LLRs (the channel LLRs when no iteration ran)
    double iterations = 0.0;     ///< iterations performed
    bool satisfied = false;      ///< the final decisions meet every check (false when no iteration ran)
};

/// A named decoder of the tables that hold the batch decoder to these loops.
struct decoder_case {
    const char* name;
    decoder d;
};

/// The table of (rule, schedule, early stop) cases: every combination once,
/// the parameters of the min-sum family varied between the rows (scale 0.7
/// to 1, offset 0 to 1.5).
const std::vector<decoder_case>& decoder_cases();

/// The message a check sends to one of its cells under `d`'s rule in `form`,
/// from the incoming values of the other positions, in the check's order.
///   sum-product: P = 1.0 times tanh(u * 0.5) for each u in order; the
///     message is -2 x (+clip when P > 1 - 1e-16 (lists: or P is NaN),
///     -clip when P < 1e-16 - 1, else 0.5 x log((1 + P) / (1 - P))), clip
///     1000 (lists) or 50 (matrix).
///   min-sum family: m = the smallest |u| (+Inf with no other position); a
///     NaN u makes the message -2000 (lists) or NaN (matrix). Else a = m,
///     scale x m, or m - offset raised to +0.0 when below 0; a above the
///     limit L (2000 lists, 100 matrix) becomes L; the message is -a when an
///     even number of the u have their sign bit set (-0.0 and -Inf count),
///     else +a.
double check_message(code_form form, const decoder& d, const std::vector<double>& others);

/// Decodes one word of a list code (the lists of `code`, as veltrin_new takes
/// them, oddities included) under `d`.
///   llr             N channel LLRs
///   max_iterations  limit, compared as a double with the count
result decode_lists(const testdata::list_code& code, const std::vector<double>& llr, double max_iterations,
                    const decoder& d);

/// Decodes one word of the matrix code `code.H` (a cell is an edge where it
/// holds exactly 1.0; the parity test uses every cell's value), every cell
/// starting from its bit's channel LLR, under `d`.
result decode_matrix(const testdata::list_code& code, const std::vector<double>& llr, double max_iterations,
                     const decoder& d);

}  // namespace reference
