// Entry of the module veltrin_kernels: reports which path the array math
// functions of the decoders take in this process (AVX2 replicas or the plain
// libm loops) and why, as a struct {path, reason}.
#include "common/math/exact_math_guard.h"
#include "common/seam/alloc.h"
#include "host/args.h"

namespace {

const host_args::module veltrin_kernels{"veltrin_kernels", "info = veltrin_kernels()"};

/// The 1 x 1 struct {path, reason} of char rows.
mxArray* make_info(const char* path, const char* reason)
{
    const char* names[] = {"path", "reason"};
    mxArray* info = mxCreateStructMatrix(1, 1, 2, names);
    mxSetField(info, 0, "path", mxCreateString(path));
    mxSetField(info, 0, "reason", mxCreateString(reason));
    return info;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_call_arena arena;  // first: working memory in a few host blocks
    (void)prhs;
    host_args::check_arity(veltrin_kernels, nlhs, nrhs, 0, 1);

    const exact_math::kernel_choice& choice = exact_math::active_kernels();

    plhs[0] = make_info(choice.path == exact_math::kernel_path::avx2 ? "avx2" : "scalar", choice.reason.c_str());
}
