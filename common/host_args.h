// Checks of a module call's arguments shared by both entries: arity, class and
// size of every input. Each failed check raises a host error "module:reason".
#pragma once

#include <cstdint>

#include "mex.h"

// The one symbol a module exports. The hosts' headers declare mexFunction
// without forcing its visibility, and the modules are built with hidden
// visibility, so the entry is marked here.
#if defined(_WIN32)
#define VELTRIN_ENTRY_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define VELTRIN_ENTRY_EXPORT __attribute__((visibility("default")))
#else
#define VELTRIN_ENTRY_EXPORT
#endif

extern "C" VELTRIN_ENTRY_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace host_args {

/// The module an error is reported for.
struct module {
    const char* name;   ///< module name: prefix of every identifier and message
    const char* usage;  ///< the call form, shown with arity errors
};

/// One input of the call: its 1-based position and its name in the usage line.
struct input {
    int position;
    const char* name;
};

/// Largest count or degree the decoders take (their counters are 32-bit ints).
inline constexpr double max_count = 2147483647.0;

/// A double as the messages show it, held in a buffer of its own so that it
/// can be passed straight to fail().
struct value_text {
    char text[32];
};

/// `value` with up to 15 significant digits; NaN, Inf and -Inf spelt the same
/// on every platform.
value_text shown(double value);

/// Raises the host error "<module>:<reason>" with the message
/// "<module>: " followed by `format` filled in as printf does. Holds no
/// resource that needs releasing, so it is safe however the host unwinds.
/// Never returns.
[[noreturn]] void fail(const module& m, const char* reason, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/// Arity: at least `min_inputs` inputs (more are accepted and never read) and
/// at most `max_outputs` outputs. Errors notEnoughInputs, tooManyOutputs.
///   nlhs, nrhs   the output and input counts the host passed
void check_arity(const module& m, int nlhs, int nrhs, int min_inputs, int max_outputs);

/// An array input: a real, full (non-sparse) double array of any shape.
/// Errors complexInput, notDouble, sparseInput.
///   a   the input, at position in.position of the call
void check_array(const module& m, const mxArray* a, input in);

/// A scalar input: a non-empty, real, numeric or logical array of any class
/// and shape; the decoders use its first element (as the host's scalar read
/// gives it). Errors complexInput, notScalar.
void check_scalar(const module& m, const mxArray* a, input in);

/// A count that the entry truncates toward zero: `value` (the scalar read of
/// input `in`) must truncate to 0 .. 2^31-1; NaN and infinities are
/// rejected. Error badCount. Returns the truncated count.
int truncate_count(const module& m, double value, input in);

/// A list degree: `value` (the scalar read of input `in`) must be whole,
/// finite and within 0 .. 2^31-1. Error badDegree.
void check_degree(const module& m, double value, input in);

/// The array input `a` (already checked by check_array) holds at least
/// `first` x `second` elements, each factor below 2^32; the message names the
/// factors, e.g. "num_checks x check_degree = 504 x 6", or the first alone
/// when `second_name` is null. Error arrayTooShort.
void check_length(const module& m, const mxArray* a, input in, std::uint64_t first, const char* first_name,
                  std::uint64_t second = 1, const char* second_name = nullptr);

}  // namespace host_args
