// Entry of the module veltrin_kernels: reports which path the array math
// functions of the decoders take in this process (AVX2 replicas or the plain
// libm loops) and why, as a struct {path, reason}, and the path of every part
// with vector code in its field parts.
#include "host/args.h"
#include "host/call.h"
#include "kernels/vector_report.h"

namespace {

const host_args::module veltrin_kernels{"veltrin_kernels", "info = veltrin_kernels()"};

/// The 1 x 1 struct {path, reason, parts}: the first part's path and reason,
/// and every part as a column struct array {name, path, reason} of char rows.
mxArray* make_info(const std::vector<part_path>& parts)
{
    const char* names[] = {"name", "path", "reason"};
    mxArray* list = mxCreateStructMatrix(parts.size(), 1, 3, names);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        mxSetField(list, k, "name", mxCreateString(parts[k].name));
        mxSetField(list, k, "path", mxCreateString(parts[k].path));
        mxSetField(list, k, "reason", mxCreateString(parts[k].reason.c_str()));
    }
    const char* top[] = {"path", "reason", "parts"};
    mxArray* info = mxCreateStructMatrix(1, 1, 3, top);
    mxSetField(info, 0, "path", mxCreateString(parts[0].path));
    mxSetField(info, 0, "reason", mxCreateString(parts[0].reason.c_str()));
    mxSetField(info, 0, "parts", list);
    return info;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    const host_args::entry_call call(veltrin_kernels, nlhs, nrhs, 0, 1);  // first: the call's arena, the arity
    (void)prhs;

    plhs[0] = make_info(vector_report());
}
