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

/* One element of a logical array. */
#ifdef __cplusplus
typedef bool mxLogical;
#else
typedef _Bool mxLogical;
#endif

/* One element of a char array: a 16-bit character code. */
typedef unsigned short mxChar;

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
   storage. Null for an empty full array. For a sparse array: its stored
   (nonzero) values, in the order of mxGetIr. */
double* mxGetPr(const mxArray* a);

/* The raw element storage of `a` (elements of its class, column-major; for a
   sparse array its stored values); null for an empty full array. */
void* mxGetData(const mxArray* a);

/* The character codes of a char array, column-major; null for an empty array
   or an array of another class. */
mxChar* mxGetChars(const mxArray* a);

/* The elements of a logical array (for a sparse one: its stored values); null
   for an empty full array or an array of another class. */
mxLogical* mxGetLogicals(const mxArray* a);

/* Compressed-column storage of a sparse array: mxGetJc has n + 1 offsets,
   the stored values of column j are at mxGetJc[j] .. mxGetJc[j+1] - 1, and
   mxGetIr gives the (ascending) row of each. mxGetNzmax is the capacity of
   the value and row arrays (at least 1). Null / 0 for a full array. */
mwIndex* mxGetIr(const mxArray* a);
mwIndex* mxGetJc(const mxArray* a);
size_t mxGetNzmax(const mxArray* a);

/* The first element of `a` converted to double (the real part when complex;
   the character code for char); 0.0 when `a` is empty or a cell array. */
double mxGetScalar(const mxArray* a);

/* Number of rows / of columns of `a`. */
size_t mxGetM(const mxArray* a);
size_t mxGetN(const mxArray* a);

/* Number of dimensions of `a`: 2, as every array the stand-in makes is
   m x n. */
mwSize mxGetNumberOfDimensions(const mxArray* a);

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
bool mxIsChar(const mxArray* a);
bool mxIsStruct(const mxArray* a);
bool mxIsCell(const mxArray* a);

/* Whether the class name of `a` is `name` ("double", "struct", "string", ...). */
bool mxIsClass(const mxArray* a, const char* name);

/* Class of `a`, as identifier and as its lower-case name ("double", "int8",
   "logical", "char", "cell", ...). */
mxClassID mxGetClassID(const mxArray* a);
const char* mxGetClassName(const mxArray* a);

/* New full m x n double array, every element (and imaginary part, for
   mxCOMPLEX) 0.0, owned by the current call. */
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag);

/* New full m x n array of class `classid` (mxDOUBLE_CLASS, mxREAL only in the
   stand-in) whose elements the caller must all write before using them: the
   stand-in fills them with the bytes 0xFF (a NaN), so a value left unwritten
   shows in every comparison. Owned by the current call. */
mxArray* mxCreateUninitNumericMatrix(size_t m, size_t n, mxClassID classid, mxComplexity flag);

/* New 1 x 1 real double array holding `value`, owned by the current call. */
mxArray* mxCreateDoubleScalar(double value);

/* New full m x n logical array, every element false, owned by the current call. */
mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n);

/* New 1 x N char row holding the NUL-terminated UTF-8 text `str`, decoded
   into N 16-bit codes (a character beyond 0xFFFF takes two, a surrogate pair;
   each malformed sequence becomes one 0xFFFD), owned by the current call. */
mxArray* mxCreateString(const char* str);

/* New m x n struct array with the `nfields` fields named in `fieldnames`, in
   that order, every field of every element unset (null), owned by the current
   call. A name starts with a letter, holds only letters, digits and
   underscores, has at most 63 characters and is given once. */
mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames);

/* Sets field `name` (or field `number`, 0-based) of element `index` of the
   struct `a` to `value`; null unsets it. From then on `value` belongs to the
   struct and goes with it, no longer with the current call: it must not be
   set into a struct again nor returned as an output of its own. The value it
   replaces is not destroyed. An input of the current call must not be set
   (set a copy). */
void mxSetField(mxArray* a, mwIndex index, const char* name, mxArray* value);
void mxSetFieldByNumber(mxArray* a, mwIndex index, int number, mxArray* value);

/* The characters of a char array, column-major, as a NUL-terminated UTF-8
   string from mxMalloc (the caller may mxFree it); null when `a` is not char. */
char* mxArrayToString(const mxArray* a);

/* Fields of a struct array: their number, the name of field `number`
   (0-based), the number of the field `name` (-1 when absent), and the value
   of field `name` of element `index`, or null when the array is no struct,
   has no such field or element, or the field was never set. */
int mxGetNumberOfFields(const mxArray* a);
const char* mxGetFieldNameByNumber(const mxArray* a, int number);
int mxGetFieldNumber(const mxArray* a, const char* name);
mxArray* mxGetField(const mxArray* a, mwIndex index, const char* name);

/* Calls a host function by name. The stand-in has one: "char" of one string
   object, giving a char row of its text. Returns 0 on success. */
int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);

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
