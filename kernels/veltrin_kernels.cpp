// Entry of the module veltrin_kernels: reports which path the array math
// functions of the decoders take in this process (AVX2 replicas or the plain
// libm loops) and why, as a struct {path, reason}.
#include "common/exact_math_guard.h"
#include "common/host_args.h"

namespace {

const host_args::module veltrin_kernels{"veltrin_kernels", "info = veltrin_kernels()"};

/// The output struct's fields, in order.
const char* const field_names[] = {"path", "reason"};

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    (void)prhs;
    host_args::check_arity(veltrin_kernels, nlhs, nrhs, 0, 1);

    const exact_math::kernel_choice& choice = exact_math::active_kernels();

    mxArray* info = mxCreateStructMatrix(1, 1, 2, const_cast<const char**>(field_names));
    mxSetField(info, 0, "path", mxCreateString(choice.path == exact_math::kernel_path::avx2 ? "avx2" : "scalar"));
    mxSetField(info, 0, "reason", mxCreateString(choice.reason.c_str()));
    plhs[0] = info;
}
