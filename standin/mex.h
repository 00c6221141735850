/* The host array operations the module entries and the core's allocator use,
   declared for the stand-in host (standin.cpp); names, argument types and
   meaning are those of the host's own array library, so an entry written
   against this header builds unchanged against the host's. */
#ifndef VELTRIN_STANDIN_MEX_H
#define VELTRIN_STANDIN_MEX_H

#include <stddef.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An array handle; its contents are only reached through the operations below. */
typedef struct standin_array mxArray;

/* Sizes and indices of arrays. */
typedef size_t mwSize;
typedef size_t mwIndex;

/* Whether a new numeric array has an imaginary part. */
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* Class of an array's elements. */
typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS
} mxClassID;

/* Pointer to the first real element of `a`, elements in column-major order.
   Meant for double arrays; for other classes it points at the raw element
   storage. Null for an empty array. Sparse arrays are stored densely here. */
double* mxGetPr(const mxArray* a);

/* The first element of `a` converted to double (the real part when complex;
   the character code for char); 0.0 when `a` is empty or a cell array. */
double mxGetScalar(const mxArray* a);

/* Number of rows / of columns of `a`. */
size_t mxGetM(const mxArray* a);
size_t mxGetN(const mxArray* a);

/* Rows times columns of `a`. */
size_t mxGetNumberOfElements(const mxArray* a);

/* Class and storage tests of `a`. Numeric means double, single or an integer
   class (not logical, char or cell). */
bool mxIsEmpty(const mxArray* a);
bool mxIsDouble(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsNumeric(const mxArray* a);
bool mxIsLogical(const mxArray* a);

/* Class of `a`, as identifier and as its lower-case name ("double", "int8",
   "logical", "char", "cell", ...). */
mxClassID mxGetClassID(const mxArray* a);
const char* mxGetClassName(const mxArray* a);

/* New full m x n double array, every element (and imaginary part, for
   mxCOMPLEX) 0.0, owned by the current call. */
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag);

/* New 1 x 1 real double array holding `value`, owned by the current call. */
mxArray* mxCreateDoubleScalar(double value);

/* Block of `count` elements of `size` bytes, all zero, owned by the current
   call and reclaimed after it. */
void* mxCalloc(size_t count, size_t size);

/* Block of `bytes` bytes with unspecified contents, owned by the current call
   and reclaimed after it. */
void* mxMalloc(size_t bytes);

/* Releases a block from mxCalloc / mxMalloc before the call ends; null is
   ignored. */
void mxFree(void* block);

/* Ends the current call with an error: `identifier` is "module:reason",
   `format` and the arguments after it form the message as printf does. Does
   not return to the caller. */
void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/* The entry every module defines and the host calls: `nlhs` outputs asked
   for, `plhs` the output slots to fill, `nrhs` inputs in `prhs`. */
#if defined(__GNUC__)
__attribute__((visibility("default")))
#endif
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif

#endif
