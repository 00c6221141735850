// The entry of the scratch module of the build-route test: returns
// [scratch_core_twice(x), scratch_host_half(), scratch_more_cube(x)], one value
// from each kind of manifest source, so a route that drops one fails to link.
#include "mex.h"

#include "scratch/scratch.h"

// Every route must compile module sources with the manifest's flags: ISO
// C++17 (the compilers' default is C++17 with extensions) without fast math.
#if __cplusplus != 201703L || !defined(__STRICT_ANSI__)
#error "module sources must be compiled as ISO C++17 (-std=c++17)"
#endif
#ifdef __FAST_MATH__
#error "module sources must not be compiled with fast math"
#endif

// Modules are built with hidden visibility: the entry is marked as the one
// symbol exported.
extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                                   const mxArray* prhs[]);

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    (void)nlhs;
    if (nrhs != 1 || !mxIsDouble(prhs[0]) || mxGetNumberOfElements(prhs[0]) != 1)
        mexErrMsgIdAndTxt("scratch_twice:usage", "usage: y = scratch_twice(x), x a double scalar");
    const double x = mxGetScalar(prhs[0]);
    plhs[0] = mxCreateDoubleMatrix(1, 3, mxREAL);
    double* y = mxGetPr(plhs[0]);
    y[0] = scratch_core_twice(x);
    y[1] = scratch_host_half();
    y[2] = scratch_more_cube(x);
}
