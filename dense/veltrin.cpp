// Entry of the module veltrin: reads its five inputs by one table, takes the
// code's size from the parity-check matrix, runs the matrix decoder on one
// word and packs up to four outputs.
#include <cstddef>
#include <cstdint>

#include "dense/decode_matrix.h"
#include "host/args.h"
#include "host/call.h"
#include "host/word_outputs.h"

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
    const host_args::entry_call call(veltrin, nlhs, nrhs, n_inputs, 4);  // first: the call's arena, the arity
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

    host_args::word_outputs out(nlhs, n_bits);
    // The first input is never read; the decoder's parameter for it is unused.
    const decode_status status =
        decode_matrix(0.0, mxGetPr(in[h].array), in[max_iterations].scalar, mxGetPr(in[q_init].array), out.bits(),
                      n_checks, n_bits, out.iterations(), mxGetPr(in[llr].array), engine_options{}, out.extra());
    if (!status.ok()) report(status, in[h]);
    out.hand_over(plhs);
}
