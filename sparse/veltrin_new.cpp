// Entry of the module veltrin_new: checks the ten inputs, creates the two
// outputs and runs the list decoder into them.
#include <cinttypes>
#include <cstdint>
#include <initializer_list>

#include "common/host_args.h"
#include "sparse/decode_sparse.h"

namespace {

const host_args::module veltrin_new{
    "veltrin_new",
    "[bits, iterations] = veltrin_new(max_iterations, llr, check_lists, check_degree, check_pad, "
    "bit_lists, bit_degree, bit_pad, num_checks, num_bits)"};

constexpr host_args::input max_iterations_in{1, "max_iterations"};
constexpr host_args::input llr_in{2, "llr"};
constexpr host_args::input check_lists_in{3, "check_lists"};
constexpr host_args::input check_degree_in{4, "check_degree"};
constexpr host_args::input check_pad_in{5, "check_pad"};
constexpr host_args::input bit_lists_in{6, "bit_lists"};
constexpr host_args::input bit_degree_in{7, "bit_degree"};
constexpr host_args::input bit_pad_in{8, "bit_pad"};
constexpr host_args::input num_checks_in{9, "num_checks"};
constexpr host_args::input num_bits_in{10, "num_bits"};

/// Raises the host error for a fault the decoder reported (it wrote nothing).
/// Entry positions are given as the caller's 1-based subscripts. Counts and
/// degrees are checked before the call, so a fault about them means the two
/// checks disagree.
///   n_checks, n_bits   the truncated counts the decoder was given
[[noreturn]] void report(const decode_status& s, int n_checks, int n_bits)
{
    using host_args::fail;
    switch (s.fault) {
    case decode_fault::check_entry:
        fail(veltrin_new, "indexOutOfRange",
             "input 3 (check_lists) entry (%" PRId64 ", %" PRId64 ") is %s; the decoder indexes it, so it must "
             "truncate to a 0-based bit index below num_bits = %d.",
             s.list + 1, s.position + 1, host_args::shown(s.value).text, n_bits);
    case decode_fault::bit_entry:
        fail(veltrin_new, "indexOutOfRange",
             "input 6 (bit_lists) entry (%" PRId64 ", %" PRId64 ") is %s; the decoder indexes it, so it must "
             "truncate to a 0-based check index below num_checks = %d.",
             s.position + 1, s.list + 1, host_args::shown(s.value).text, n_checks);
    case decode_fault::too_large:
        fail(veltrin_new, "tooLarge",
             "the lists have more positions (num_checks x check_degree or bit_degree x num_bits) than the decoder "
             "can address.");
    default:
        fail(veltrin_new, "internalError", "the decoder rejected the call (fault %d, value %s).",
             static_cast<int>(s.fault), host_args::shown(s.value).text);
    }
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_args::check_arity(veltrin_new, nlhs, nrhs, 10, 2);
    for (const host_args::input in : {llr_in, check_lists_in, bit_lists_in})
        host_args::check_array(veltrin_new, prhs[in.position - 1], in);
    for (const host_args::input in :
         {max_iterations_in, check_degree_in, check_pad_in, bit_degree_in, bit_pad_in, num_checks_in, num_bits_in})
        host_args::check_scalar(veltrin_new, prhs[in.position - 1], in);

    // Read in this order; every scalar but the two counts is handed on
    // unchanged, fractions included.
    const double* llr = mxGetPr(prhs[1]);
    const double* check_lists = mxGetPr(prhs[2]);
    const double check_degree = mxGetScalar(prhs[3]);
    const double check_pad = mxGetScalar(prhs[4]);
    const double* bit_lists = mxGetPr(prhs[5]);
    const double bit_degree = mxGetScalar(prhs[6]);
    const double bit_pad = mxGetScalar(prhs[7]);
    const double max_iterations = mxGetScalar(prhs[0]);
    const int num_checks = host_args::truncate_count(veltrin_new, mxGetScalar(prhs[8]), num_checks_in);
    const int num_bits = host_args::truncate_count(veltrin_new, mxGetScalar(prhs[9]), num_bits_in);

    host_args::check_degree(veltrin_new, check_degree, check_degree_in);
    host_args::check_degree(veltrin_new, bit_degree, bit_degree_in);
    const auto m = static_cast<std::uint64_t>(num_checks);
    const auto n = static_cast<std::uint64_t>(num_bits);
    host_args::check_length(veltrin_new, prhs[1], llr_in, n, "num_bits");
    host_args::check_length(veltrin_new, prhs[2], check_lists_in, m, "num_checks",
                            static_cast<std::uint64_t>(check_degree), "check_degree");
    host_args::check_length(veltrin_new, prhs[5], bit_lists_in, static_cast<std::uint64_t>(bit_degree),
                            "bit_degree", n, "num_bits");

    mxArray* bits_out = mxCreateDoubleMatrix(1, static_cast<mwSize>(num_bits), mxREAL);
    mxArray* iterations_out = mxCreateDoubleScalar(0.0);
    const decode_status status =
        decode_sparse(max_iterations, mxGetPr(bits_out), num_checks, num_bits, mxGetPr(iterations_out), llr,
                      check_lists, check_degree, check_pad, bit_lists, bit_degree, bit_pad);
    if (!status.ok()) report(status, num_checks, num_bits);

    // The host's slot array has max(nlhs, 1) entries; an output without a
    // slot is reclaimed by the host with the call's other arrays.
    plhs[0] = bits_out;
    if (nlhs >= 2) plhs[1] = iterations_out;
}
