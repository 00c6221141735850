// Argument checks shared by the module entries. Messages are built in stack
// buffers, so raising an error leaves nothing behind whether the host unwinds
// by exception or by a long jump.
#include "host_args.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "status.h"

namespace host_args {

// Returned by value, so in a call such as fail(..., shown(value).text) the temporary and its
// buffer live until the whole call expression ends.
value_text shown(double value)
{
    value_text out;
    // NaN and infinities are spelt out here because printf's own spelling of them differs between
    // C libraries. The longest finite result, such as -1.23456789012345e-308, takes 22 characters
    // and fits the 32-byte buffer.
    if (std::isnan(value))
        std::snprintf(out.text, sizeof out.text, "NaN");
    else if (std::isinf(value))
        std::snprintf(out.text, sizeof out.text, value > 0 ? "Inf" : "-Inf");
    else
        std::snprintf(out.text, sizeof out.text, "%.15g", value);
    return out;
}

void fail(const module& m, const char* reason, const char* format, ...)
{
    char identifier[128];
    std::snprintf(identifier, sizeof identifier, "%s:%s", m.name, reason);
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
#if defined(HAVE_OCTAVE)
    // This host puts "<function name>: " in front of every message itself.
    mexErrMsgIdAndTxt(identifier, "%s", text);
#else
    // The finished text goes in as a "%s" argument, not as the format, so a percent sign in it is
    // printed as it stands and not read as a conversion.
    mexErrMsgIdAndTxt(identifier, "%s: %s", m.name, text);
#endif
    // The host's error call does not return; never run on with a rejected call
    // if a host did.
    std::abort();
}

void check_arity(const module& m, int nlhs, int nrhs, int min_inputs, int max_outputs)
{
    if (nrhs < min_inputs)
        fail(m, "notEnoughInputs", "needs at least %d inputs; it was given %d.\nUsage: %s", min_inputs, nrhs,
             m.usage);
    if (nlhs > max_outputs)
        fail(m, "tooManyOutputs", "returns at most %d outputs; %d were requested.\nUsage: %s", max_outputs, nlhs,
             m.usage);
}

void check_array(const module& m, const mxArray* a, input in)
{
    if (mxIsComplex(a))
        fail(m, "complexInput", "input %d (%s) must be real; it is complex.", in.position, in.name);
    // The class test holds for complex and sparse doubles too, which is why each of those has a
    // test of its own.
    if (!mxIsDouble(a))
        fail(m, "notDouble", "input %d (%s) must be a real double array; it is of class %s.", in.position, in.name,
             mxGetClassName(a));
    if (mxIsSparse(a))
        fail(m, "sparseInput", "input %d (%s) must be a full double array; it is sparse.", in.position, in.name);
}

void check_scalar(const module& m, const mxArray* a, input in)
{
    if (mxIsComplex(a))
        fail(m, "complexInput", "input %d (%s) must be real; it is complex.", in.position, in.name);
    // mxIsNumeric is false for logical arrays, so they need the second test; char, cell and struct
    // inputs fail both.
    if (!mxIsNumeric(a) && !mxIsLogical(a))
        fail(m, "notScalar", "input %d (%s) must be a real numeric or logical value; it is of class %s.",
             in.position, in.name, mxGetClassName(a));
    if (mxIsEmpty(a))
        fail(m, "notScalar", "input %d (%s) must be a non-empty numeric or logical value (its first element is used); "
             "it is empty.", in.position, in.name);
}

int truncate_count(const module& m, double value, input in)
{
    const double whole = std::trunc(value);  // NaN stays NaN and fails the test
    // The range test runs on the truncated value: -0.7 becomes -0.0 and passes as 0, and
    // 2147483647.9 passes as 2147483647, while -1 fails. The message shows the value as given.
    if (!(whole >= 0.0 && whole <= max_count))
        fail(m, "badCount", "input %d (%s) must truncate toward zero to a count from 0 to 2147483647; it is %s.",
             in.position, in.name, shown(value).text);
    // The cast must follow the range test, since converting an out-of-range double to int is
    // undefined.
    return static_cast<int>(whole);
}

void check_degree(const module& m, double value, input in)
{
    // The value is tested as given, without truncation, and nothing is returned, so the caller
    // converts it itself.
    if (!usable_degree(value))
        fail(m, "badDegree", "input %d (%s) must be a whole number from 0 to 2147483647; it is %s.", in.position,
             in.name, shown(value).text);
}

void check_length(const module& m, const mxArray* a, input in, std::uint64_t first, const char* first_name,
                  std::uint64_t second, const char* second_name)
{
    // With both factors below 2^32 the product stays below 2^64 and cannot wrap. For 504 x 6 it is
    // 3024; a zero factor gives 0, which even an empty array satisfies.
    const std::uint64_t needed = first * second;
    const std::uint64_t has = mxGetNumberOfElements(a);
    if (has >= needed) return;
    if (second_name)
        fail(m, "arrayTooShort",
             "input %d (%s) must hold at least %" PRIu64 " elements (%s x %s = %" PRIu64 " x %" PRIu64 "); it has %"
             PRIu64 ".", in.position, in.name, needed, first_name, second_name, first, second, has);
    // Reached only without a second name, as fail does not return; `second` is then normally its
    // default 1, so the count needed equals `first`.
    fail(m, "arrayTooShort", "input %d (%s) must hold at least %" PRIu64 " elements (%s = %" PRIu64 "); it has %"
         PRIu64 ".", in.position, in.name, needed, first_name, first, has);
}

}  // namespace host_args
