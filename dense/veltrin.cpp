// Entry of the module veltrin: checks the five inputs, takes the code's size
// from the parity-check matrix, creates the two outputs and runs the matrix
// decoder into them.
#include <cstddef>
#include <cstdint>

#include "common/host_args.h"
#include "dense/decode_dense.h"

namespace {

const host_args::module veltrin{"veltrin",
                                "[bits, iterations] = veltrin(ignored_scalar, H, max_iterations, q_init, llr)"};

constexpr host_args::input ignored_scalar_in{1, "ignored_scalar"};
constexpr host_args::input h_in{2, "H"};
constexpr host_args::input max_iterations_in{3, "max_iterations"};
constexpr host_args::input q_init_in{4, "q_init"};
constexpr host_args::input llr_in{5, "llr"};

/// Raises the host error for a fault the decoder reported (it wrote nothing).
/// The dimensions are checked before the call, so any other fault means the
/// two checks disagree.
[[noreturn]] void report(const decode_status& s)
{
    if (s.fault == decode_fault::too_large)
        host_args::fail(veltrin, "tooLarge", "input 2 (H) has more edges than the decoder can address.");
    host_args::fail(veltrin, "internalError", "the decoder rejected the call (fault %d).", static_cast<int>(s.fault));
}

/// One dimension of H as the decoder's int count; larger ones are rejected.
///   size  the number of rows or of columns of H, named by `what`
int dimension(std::size_t size, const char* what)
{
    if (size > static_cast<std::size_t>(host_args::max_count))
        host_args::fail(veltrin, "tooLarge", "input 2 (H) has %zu %s; at most 2147483647 are supported.", size,
                        what);
    return static_cast<int>(size);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_args::check_arity(veltrin, nlhs, nrhs, 5, 2);
    host_args::check_scalar(veltrin, prhs[0], ignored_scalar_in);
    host_args::check_array(veltrin, prhs[1], h_in);
    host_args::check_scalar(veltrin, prhs[2], max_iterations_in);
    host_args::check_array(veltrin, prhs[3], q_init_in);
    host_args::check_array(veltrin, prhs[4], llr_in);

    // Read in this order; both scalars are handed on unchanged. Only the
    // dimensions of H are asked for: q_init and llr are read as M x N and N.
    const double* H = mxGetPr(prhs[1]);
    const double* q_init = mxGetPr(prhs[3]);
    const double* llr = mxGetPr(prhs[4]);
    const double ignored_scalar = mxGetScalar(prhs[0]);
    const double max_iterations = mxGetScalar(prhs[2]);
    const int n_checks = dimension(mxGetM(prhs[1]), "rows");
    const int n_bits = dimension(mxGetN(prhs[1]), "columns");

    const auto m = static_cast<std::uint64_t>(n_checks);
    const auto n = static_cast<std::uint64_t>(n_bits);
    host_args::check_length(veltrin, prhs[3], q_init_in, m, "rows of H", n, "columns of H");
    host_args::check_length(veltrin, prhs[4], llr_in, n, "columns of H");

    mxArray* bits_out = mxCreateDoubleMatrix(1, static_cast<mwSize>(n_bits), mxREAL);
    mxArray* iterations_out = mxCreateDoubleScalar(0.0);
    const decode_status status = decode_dense(ignored_scalar, H, max_iterations, q_init, mxGetPr(bits_out), n_checks,
                                              n_bits, mxGetPr(iterations_out), llr);
    if (!status.ok()) report(status);

    // The host's slot array has max(nlhs, 1) entries; an output without a
    // slot is reclaimed by the host with the call's other arrays.
    plhs[0] = bits_out;
    if (nlhs >= 2) plhs[1] = iterations_out;
}
