// Entry of the module veltrin: reads its five inputs by one table, takes the
// code's size from the parity-check matrix, runs the matrix decoder on one
// word and packs up to four outputs.
#include <cstddef>
#include <cstdint>

#include "common/seam/alloc.h"
#include "dense/decode_dense.h"
#include "host/args.h"

namespace {

const host_args::module veltrin{
    "veltrin", "[bits, iterations, totals, satisfied] = veltrin(ignored, H, max_iterations, q_init, llr)"};

enum input_item { ignored, h, max_iterations, q_init, llr, n_inputs };
const host_args::input input_table[n_inputs] = {
    {"ignored", host_args::kind::any},  {"H", host_args::kind::array},   {"max_iterations", host_args::kind::scalar},
    {"q_init", host_args::kind::array}, {"llr", host_args::kind::array},
};

/// Raises the host error for a fault the decoder reported (it wrote nothing).
/// The dimensions are checked before the call, so a fault about them means
/// the two checks disagree.
[[noreturn]] void report(const decode_status& s, const host_args::value& h_in)
{
    host_args::report_run_fault(veltrin, s);
    if (s.fault == decode_fault::too_large)
        host_args::fail(veltrin, "tooLarge", "%s has more edges than the decoder can address.", h_in.at.text);
    host_args::fail(veltrin, "internalError", "the decoder rejected the call (fault %d).", static_cast<int>(s.fault));
}

/// One dimension of H as the decoder's int count; larger ones are rejected.
///   size  the number of rows or of columns of H, named by `what`
int dimension(std::size_t size, const char* what, const host_args::value& h_in)
{
    if (size > static_cast<std::size_t>(host_args::max_count))
        host_args::fail(veltrin, "tooLarge", "%s has %zu %s; at most 2147483647 are supported.", h_in.at.text, size,
                        what);
    return static_cast<int>(size);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_call_arena arena;  // first: working memory in a few host blocks
    host_args::check_arity(veltrin, nlhs, nrhs, n_inputs, 4);
    host_args::value in[n_inputs];
    host_args::read_inputs(veltrin, input_table, n_inputs, prhs, 1, in);
    // Only the dimensions of H are asked for: q_init and llr are read as
    // M x N and N values.
    const int n_checks = dimension(mxGetM(in[h].array), "rows", in[h]);
    const int n_bits = dimension(mxGetN(in[h].array), "columns", in[h]);
    const auto m = static_cast<std::uint64_t>(n_checks);
    const auto n = static_cast<std::uint64_t>(n_bits);
    host_args::check_length(veltrin, in[q_init], m, "rows of H", n, "columns of H");
    host_args::check_length(veltrin, in[llr], n, "columns of H");
    host_args::check_one_word(veltrin, in[llr], n_bits);

    // The optional outputs are made only when asked for, so a call with one
    // or two outputs makes exactly the arrays it always did.
    mxArray* bits_out = mxCreateDoubleMatrix(1, static_cast<mwSize>(n_bits), mxREAL);
    mxArray* iterations_out = mxCreateDoubleScalar(0.0);
    mxArray* totals_out = nlhs >= 3 ? mxCreateDoubleMatrix(1, static_cast<mwSize>(n_bits), mxREAL) : nullptr;
    mxArray* satisfied_out = nlhs >= 4 ? mxCreateLogicalMatrix(1, 1) : nullptr;
    bool satisfied = false;
    optional_outputs extra;
    extra.totals = totals_out ? mxGetPr(totals_out) : nullptr;
    extra.satisfied = satisfied_out ? &satisfied : nullptr;

    // The first input is never read; the decoder's parameter for it is unused.
    const decode_status status =
        decode_dense(0.0, mxGetPr(in[h].array), in[max_iterations].scalar, mxGetPr(in[q_init].array), mxGetPr(bits_out),
                     n_checks, n_bits, mxGetPr(iterations_out), mxGetPr(in[llr].array), engine_options{}, extra);
    if (!status.ok()) report(status, in[h]);

    // The host's slot array has max(nlhs, 1) entries; an output without a
    // slot is reclaimed by the host with the call's other arrays.
    plhs[0] = bits_out;
    if (nlhs >= 2) plhs[1] = iterations_out;
    if (nlhs >= 3) plhs[2] = totals_out;
    if (nlhs >= 4) {
        mxGetLogicals(satisfied_out)[0] = satisfied;
        plhs[3] = satisfied_out;
    }
}
