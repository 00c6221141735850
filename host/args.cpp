// Argument checks shared by the module entries. Messages are built in stack
// buffers, so raising an error leaves nothing behind whether the host unwinds
// by exception or by a long jump.
#include "host/args.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/seam/interrupt.h"

namespace host_args {

// The rows must stay in list_item order: read_list_code picks values out of the read results by
// enumerator, so two swapped rows would be checked and used as each other. The pads are plain
// scalars, so NaN and negative pads pass, while a degree must be a whole number.
const input list_table[n_list_items] = {
    {"check_lists", kind::array}, {"check_degree", kind::degree}, {"check_pad", kind::scalar},
    {"bit_lists", kind::array},   {"bit_degree", kind::degree},   {"bit_pad", kind::scalar},
    {"num_checks", kind::count},  {"num_bits", kind::count},
};

place input_place(int position, const char* name)
{
    place out;
    // The precisions keep the longest result inside the 256 bytes of a place: 6 + 11 + 2 + 200 + 1
    // characters and the terminator make 221. Widen them only together with place::text.
    std::snprintf(out.text, sizeof out.text, "input %d (%.200s)", position, name);
    return out;
}

// A place can itself be a parent, so nested fields chain, as in "field check_pad of input 1
// (code)". The longest text is 6 + 60 + 4 + 180 characters, 251 bytes with its terminator; a
// longer parent loses its tail, never the field name.
place field_place(const char* field, const place& parent)
{
    place out;
    std::snprintf(out.text, sizeof out.text, "field %.60s of %.180s", field, parent.text);
    return out;
}

value_text shown(double value)
{
    value_text out;
    // NaN and infinities are spelt out here because printf leaves their spelling to the platform.
    // The longest %.15g result, such as -1.23456789012345e-308, has 22 characters and fits the
    // 32-byte buffer.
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
    // The message is fully formatted here and then handed to the host as an argument of "%s", so a
    // percent sign that came from a name or value is not read as a second format. Text beyond 1023
    // characters is cut off.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
#if defined(HAVE_OCTAVE)
    // This host puts "<function name>: " in front of every message itself.
    mexErrMsgIdAndTxt(identifier, "%s", text);
#else
    // The module name is added by hand in this branch, so that the message begins the same way as
    // where the host adds the prefix.
    mexErrMsgIdAndTxt(identifier, "%s: %s", m.name, text);
#endif
    // The host's error call does not return; never run on with a rejected call
    // if a host did.
    std::abort();
}

void check_arity(const module& m, int nlhs, int nrhs, int min_inputs, int max_outputs)
{
    if (nrhs < min_inputs)
        fail(m, "notEnoughInputs", "needs at least %d inputs; it was given %d.\nUsage: %s", min_inputs, nrhs, m.usage);
    if (nlhs > max_outputs)
        fail(m, "tooManyOutputs", "returns at most %d outputs; %d were requested.\nUsage: %s", max_outputs, nlhs,
             m.usage);
}

namespace {

void check_array(const module& m, const mxArray* a, const place& at)
{
    // The order decides which error a doubly wrong array gets: a complex sparse one raises
    // complexInput. The class test also turns away single, integer and logical arrays, which
    // matters because the elements are later read through a double pointer.
    if (mxIsComplex(a)) fail(m, "complexInput", "%s must be real; it is complex.", at.text);
    if (!mxIsDouble(a))
        fail(m, "notDouble", "%s must be a real double array; it is of class %s.", at.text, mxGetClassName(a));
    if (mxIsSparse(a)) fail(m, "sparseInput", "%s must be a full double array; it is sparse.", at.text);
}

void check_scalar(const module& m, const mxArray* a, const place& at)
{
    if (mxIsComplex(a)) fail(m, "complexInput", "%s must be real; it is complex.", at.text);
    if (!mxIsNumeric(a) && !mxIsLogical(a))
        fail(m, "notScalar", "%s must be a real numeric or logical value; it is of class %s.", at.text,
             mxGetClassName(a));
    // An empty array has no first element to read, so it must be stopped before read() calls
    // mxGetScalar. Longer arrays pass, unlike in read_one.
    if (mxIsEmpty(a))
        fail(m, "notScalar",
             "%s must be a non-empty numeric or logical value (its first element is used); it is empty.", at.text);
}

/// Checks the one-element input `a` at `at` and reads it into `v.scalar`,
/// within the values `how` (size, index, finite or rate) takes. The value of
/// a 64-bit integer class is shown exactly, and refused beyond +-2^53.
void read_one(const module& m, const mxArray* a, kind how, const place& at, value& v)
{
    if (mxIsComplex(a)) fail(m, "complexInput", "%s must be real; it is complex.", at.text);
    if (!mxIsNumeric(a) && !mxIsLogical(a))
        fail(m, "notScalar", "%s must be a real numeric or logical scalar; it is of class %s.", at.text,
             mxGetClassName(a));
    // This refuses empty inputs too, with "it has 0 elements". The 64-bit reads below dereference
    // the data pointer and rely on exactly one element being there.
    if (mxGetNumberOfElements(a) != 1)
        fail(m, "notScalar", "%s must be a scalar; it has %zu elements.", at.text,
             static_cast<std::size_t>(mxGetNumberOfElements(a)));
    v.scalar = mxGetScalar(a);
    value_text text = shown(v.scalar);
    // mxGetScalar has already rounded a large 64-bit integer: 9007199254740993 (2^53 + 1) becomes
    // 9007199254740992, which would pass the index test. The original integer is therefore
    // compared separately, and its exact digits replace the rounded text in the message.
    bool beyond = false;
    if (mxGetClassID(a) == mxUINT64_CLASS) {
        const std::uint64_t x = *static_cast<const std::uint64_t*>(mxGetData(a));
        std::snprintf(text.text, sizeof text.text, "%" PRIu64, x);
        beyond = x > max_index;
    } else if (mxGetClassID(a) == mxINT64_CLASS) {
        const std::int64_t x = *static_cast<const std::int64_t*>(mxGetData(a));
        std::snprintf(text.text, sizeof text.text, "%" PRId64, x);
        // The limit is cast to signed before comparing; against the unsigned max_index, a negative
        // x would convert to a huge positive number and be refused.
        beyond = x > static_cast<std::int64_t>(max_index) || x < -static_cast<std::int64_t>(max_index);
    }
    const double x = v.scalar;
    // An infinity equals its own truncation, so finiteness needs its own test. Folding `beyond` in
    // here covers both size and index.
    const bool whole = std::isfinite(x) && x == std::trunc(x) && !beyond;
    switch (how) {
    case kind::size:
        // The range test comes before the cast to int, which is undefined for values an int cannot
        // hold. Only this kind sets v.count; index, finite and rate leave it at 0 and are read
        // from v.scalar.
        if (!(whole && x >= 0.0 && x <= max_count))
            fail(m, "badCount", "%s must be a whole number from 0 to 2147483647; it is %s.", at.text, text.text);
        v.count = static_cast<int>(x);
        break;
    case kind::index:
        if (!(whole && x >= 0.0 && x <= static_cast<double>(max_index)))
            fail(m, "badIndex", "%s must be a whole number from 0 to 2^53; it is %s.", at.text, text.text);
        break;
    case kind::finite:
        if (beyond)
            fail(m, "badValue", "%s must be finite and, in an integer class, within -2^53 .. 2^53; it is %s.", at.text,
                 text.text);
        if (!std::isfinite(x)) fail(m, "badValue", "%s must be finite; it is %s.", at.text, text.text);
        break;
    case kind::rate:
        // Written as a negated acceptance so that NaN, for which both comparisons are false, is
        // refused.
        if (!(x > 0.0 && x <= 1.0 && !beyond))
            fail(m, "badRate", "%s must be above 0 and at most 1; it is %s.", at.text, text.text);
        break;
    default:
        break;
    }
}

/// The value of the option 'threads' at `at`: one real number, a whole
/// count from 0 (automatic) to max_threads. Error badThreads.
int read_threads(const module& m, const mxArray* a, const place& at)
{
    // Any input of the wrong class, complexity or size becomes -1, which the range test below
    // refuses, so all bad inputs share one error. Logical values are not numeric to the host and
    // end up here too.
    const double t = mxIsNumeric(a) && !mxIsComplex(a) && mxGetNumberOfElements(a) == 1 ? mxGetScalar(a) : -1.0;
    // The range tests must stay first: they stop NaN and huge values before the cast to int, where
    // these would be undefined. With 2.5 the cast gives 2, which differs, so it is refused.
    if (!(t >= 0.0 && t <= max_threads && t == static_cast<double>(static_cast<int>(t))))
        fail(m, "badThreads", "%s must be one whole number from 0 (automatic) to %.0f threads.", at.text, max_threads);
    return static_cast<int>(t);
}

}  // namespace

value read(const module& m, const mxArray* a, kind how, const place& at)
{
    value v;
    v.array = a;
    v.at = at;
    // Kinds that are completely handled return from inside the switch. Only scalar, count and
    // degree break out of it, and the last two get their range tests below.
    switch (how) {
    case kind::any:
    case kind::other:
        return v;
    case kind::array:
        check_array(m, a, at);
        return v;
    case kind::scalar:
    case kind::count:
    case kind::degree:
        check_scalar(m, a, at);
        v.scalar = mxGetScalar(a);
        break;
    case kind::size:
    case kind::index:
    case kind::finite:
    case kind::rate:
        read_one(m, a, how, at, v);
        return v;
    case kind::threads:
        v.count = read_threads(m, a, at);
        v.scalar = v.count;
        return v;
    }
    if (how == kind::count) {
        const double whole = std::trunc(v.scalar);  // NaN stays NaN and fails the test
        // Truncation comes first, so 3.9 gives the count 3, and -0.5 becomes negative zero, which
        // passes as 0, while -1 fails. v.scalar keeps the untruncated number, so callers that need
        // the count must use v.count.
        if (!(whole >= 0.0 && whole <= max_count))
            fail(m, "badCount", "%s must truncate toward zero to a count from 0 to 2147483647; it is %s.", at.text,
                 shown(v.scalar).text);
        v.count = static_cast<int>(whole);
    }
    if (how == kind::degree && !usable_degree(v.scalar))
        fail(m, "badDegree", "%s must be a whole number from 0 to 2147483647; it is %s.", at.text,
             shown(v.scalar).text);
    return v;
}

void read_inputs(const module& m, const input* table, int count, const mxArray* const* arrays, int first_position,
                 value* out)
{
    // Inputs are read in table order and the first bad one raises the error, so later ones are
    // then not looked at. With first_position 3, row 0 is reported as input 3. `out` needs room
    // for `count` values.
    for (int k = 0; k < count; ++k)
        out[k] = read(m, arrays[k], table[k].how, input_place(first_position + k, table[k].name));
}

void read_fields(const module& m, const input* table, int count, const mxArray* s, const place& at, value* out)
{
    for (int k = 0; k < count; ++k) {
        const mxArray* field = mxGetField(s, 0, table[k].name);
        if (field == nullptr)
            fail(m, "missingField", "%s has no field %s (field names are case-sensitive).", at.text, table[k].name);
        out[k] = read(m, field, table[k].how, field_place(table[k].name, at));
    }
}

void check_struct(const module& m, const mxArray* a, const place& at)
{
    if (!mxIsStruct(a)) fail(m, "notStruct", "%s must be a struct; it is of class %s.", at.text, mxGetClassName(a));
    // read_fields takes its fields from element 0, which an empty struct array does not have, and
    // would silently ignore the other elements of a larger one.
    if (mxGetNumberOfElements(a) != 1)
        fail(m, "notStruct", "%s must be one struct (1 x 1); it is a %zu x %zu struct array.", at.text, mxGetM(a),
             mxGetN(a));
}

bool read_text(const mxArray* a, char* text, std::size_t size)
{
    if (mxIsClass(a, "string")) {
        // A string scalar (a host class without element storage): the host's
        // own char() turns it into a char row.
        if (mxGetNumberOfElements(a) != 1) return false;
        // mexCallMATLAB takes its inputs as non-const pointers, hence the cast.
        mxArray* in = const_cast<mxArray*>(a);
        mxArray* chars = nullptr;
        if (mexCallMATLAB(1, &chars, 1, &in, "char") != 0 || chars == nullptr) return false;
        return read_text(chars, text, size);
    }
    // Read from the character codes themselves, so that no memory is taken
    // before a later check rejects the call; every name taken is ASCII.
    const std::size_t length = mxIsChar(a) ? mxGetNumberOfElements(a) : 0;
    // One byte is kept for the terminator, so a 64-byte buffer takes at most 63 characters. An
    // empty char array passes and yields an empty text.
    if (!mxIsChar(a) || mxGetM(a) > 1 || length >= size) return false;
    const mxChar* codes = mxGetChars(a);
    for (std::size_t k = 0; k < length; ++k) {
        // An embedded zero would end the C string early and let a longer text match a shorter
        // word. The cast to unsigned turns a negative code, possible where the host's character
        // type is signed, into a large number that is refused. After a refusal `text` may be
        // partly filled and unterminated, so it must not be used.
        if (codes[k] == 0 || static_cast<unsigned>(codes[k]) > 0x7Fu) return false;
        text[k] = static_cast<char>(codes[k]);
    }
    text[length] = '\0';
    return true;
}

bool is_word(const mxArray* a, const char* word)
{
    char text[64];
    if (!read_text(a, text, sizeof text)) return false;
    std::size_t k = 0;
    for (; text[k] && word[k]; ++k)
        if (std::tolower(static_cast<unsigned char>(text[k])) != std::tolower(static_cast<unsigned char>(word[k])))
            return false;
    // The loop stops at the end of the shorter string, so these are equal only if both ended: "on"
    // against "one" compares the terminator with 'e' and fails.
    return text[k] == word[k];
}

void check_length(const module& m, const value& a, std::uint64_t first, const char* first_name, std::uint64_t second,
                  const char* second_name)
{
    // Factors below 2^32 keep the product within 64 bits; 504 x 6 needs 3024 elements. If either
    // factor is 0 nothing is needed, and even an empty array passes.
    const std::uint64_t needed = first * second;
    const std::uint64_t has = mxGetNumberOfElements(a.array);
    if (has >= needed) return;
    if (second_name)
        fail(m, "arrayTooShort",
             "%s must hold at least %" PRIu64 " elements (%s x %s = %" PRIu64 " x %" PRIu64 "); it has %" PRIu64 ".",
             a.at.text, needed, first_name, second_name, first, second, has);
    fail(m, "arrayTooShort", "%s must hold at least %" PRIu64 " elements (%s = %" PRIu64 "); it has %" PRIu64 ".",
         a.at.text, needed, first_name, first, has);
}

void check_one_word(const module& m, const value& llr, int n_bits)
{
    const std::size_t rows = mxGetM(llr.array);
    const std::size_t columns = mxGetN(llr.array);
    // For n_bits = 6, a 2 x 3 matrix passes as one word and a 1 x 24 vector passes as a vector,
    // but a 6 x 4 matrix holds 24 elements and is refused.
    if (rows > 1 && columns > 1 && mxGetNumberOfElements(llr.array) > static_cast<std::size_t>(n_bits))
        fail(m, "llrNotVector",
             "%s is a %zu x %zu matrix, more than one word of %d bits; give one word as a vector, or decode one word "
             "per column with veltrin_batch.",
             llr.at.text, rows, columns, n_bits);
}

list_input read_list_code(const module& m, const value* items)
{
    const value& cl = items[check_lists];
    const value& bl = items[bit_lists];
    // These casts rely on read() having run with list_table: the counts are then not negative and
    // the degrees are whole numbers in range, so no conversion from double is undefined.
    const auto n_checks = static_cast<std::uint64_t>(items[num_checks].count);
    const auto n_bits = static_cast<std::uint64_t>(items[num_bits].count);
    check_length(m, cl, n_checks, "num_checks", static_cast<std::uint64_t>(items[check_degree].scalar), "check_degree");
    check_length(m, bl, static_cast<std::uint64_t>(items[bit_degree].scalar), "bit_degree", n_bits, "num_bits");
    // The list pointers refer to the host arrays' own storage, so the result is usable only while
    // those arrays live.
    const code_lists lists{items[num_checks].count,    items[num_bits].count,   mxGetPr(cl.array),
                           items[check_degree].scalar, items[check_pad].scalar, mxGetPr(bl.array),
                           items[bit_degree].scalar,   items[bit_pad].scalar};
    return {lists, cl.at, bl.at};
}

void report_out_of_memory(const module& m, const host_out_of_memory& oom)
{
    fail(m, "outOfMemory", "could not get %s bytes of working memory from the host.", shown(oom.bytes).text);
}

void report_run_fault(const module& m, const decode_status& s)
{
    // Neither report returns, so control gets past these two lines only for other faults, which
    // are left to the caller.
    if (s.fault == decode_fault::out_of_memory) report_out_of_memory(m, host_out_of_memory{s.value});
    if (s.fault == decode_fault::interrupted) report_interrupted(m);
}

void report_call_fault(const module& m, const decode_status& s, const char* part)
{
    if (s.ok()) return;
    // Run faults go first, otherwise running out of memory or an interrupt would be shown as an
    // internal error.
    report_run_fault(m, s);
    fail(m, "internalError", "the %s rejected the call (fault %d).", part, static_cast<int>(s.fault));
}

void report_interrupted(const module& m)
{
    host_handle_interrupt();
    fail(m, "interrupted", "the call was interrupted (Ctrl-C); no output was written.");
}

void report_list_fault(const module& m, const decode_status& s, const list_input& code)
{
    report_run_fault(m, s);
    switch (s.fault) {
    case decode_fault::check_entry:
        // Check lists have one row per check, so the list number is the row: list 2, position 0 is
        // shown as entry (3, 1). No break is needed after fail(), which does not return.
        fail(m, "indexOutOfRange",
             "%s entry (%" PRId64 ", %" PRId64
             ") is %s; the decoder indexes it, so it must truncate to a 0-based bit "
             "index below num_bits = %d.",
             code.check_lists_at.text, s.list + 1, s.position + 1, shown(s.value).text, code.lists.n_bits);
    case decode_fault::bit_entry:
        // Bit lists have one column per bit, so the subscripts swap: list 2, position 0 is shown
        // as entry (1, 3).
        fail(m, "indexOutOfRange",
             "%s entry (%" PRId64 ", %" PRId64
             ") is %s; the decoder indexes it, so it must truncate to a 0-based "
             "check index below num_checks = %d.",
             code.bit_lists_at.text, s.position + 1, s.list + 1, shown(s.value).text, code.lists.n_checks);
    case decode_fault::too_large:
        fail(m, "tooLarge",
             "the lists have more positions (num_checks x check_degree or bit_degree x num_bits) than the decoder can "
             "address.");
    default:
        // A status without a fault would also land here, so callers must test it before calling.
        fail(m, "internalError", "the decoder rejected the call (fault %d, value %s).", static_cast<int>(s.fault),
             shown(s.value).text);
    }
}

}  // namespace host_args
