// Checks of a module call's arguments shared by the entries: arity, one table
// of inputs per entry read through one validation helper, the struct fields of
// a code, the lists of a list code, text options, and the host errors for the
// faults the core reports. Each failed check raises a host error
// "module:reason" whose message names the input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/seam/alloc.h"
#include "common/seam/status.h"
#include "mex.h"
#include "sparse/decode_lists.h"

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

/// How an input (or a struct field) is checked and read.
enum class kind {
    any,     ///< accepted whatever it holds; never read
    array,   ///< a real, full double array of any shape
    scalar,  ///< a non-empty real numeric or logical array; its first element is used
    count,   ///< a scalar that truncates toward zero to 0 .. 2^31-1
    degree,  ///< a scalar that is a whole number in 0 .. 2^31-1
    // size, index, finite and rate take exactly one element, and refuse a
    // 64-bit integer value beyond +-2^53 (where a double no longer holds every
    // whole number) rather than let the host's conversion round it.
    size,     ///< one whole number in 0 .. 2^31-1
    index,    ///< one whole number in 0 .. 2^53 (a word index, a count of words, a seed)
    finite,   ///< one finite number
    rate,     ///< one number above 0 and at most 1
    threads,  ///< one real number that is a whole count of threads, 0 (automatic) .. max_threads
    other,    ///< checked by the entry itself (a struct, text, a sparse matrix)
};

/// One row of an entry's table of inputs (or of a struct's table of fields).
/// Its position in the call is its index in the table plus the table's first
/// position, so no position is written twice.
struct input {
    const char* name;  ///< as the usage line and every message name it
    kind how;
};

/// Where a value came from, as the messages name it: "input 3 (check_lists)"
/// or "field H of input 1 (code)". Held in a buffer of its own so that it can
/// be passed straight to fail().
struct place {
    char text[256];
};

/// The place of input `position` (1-based) called `name`.
place input_place(int position, const char* name);

/// The place of field `field` of the struct at `parent`.
place field_place(const char* field, const place& parent);

/// An input after its check: the array, its place, and what its kind reads.
struct value {
    const mxArray* array = nullptr;
    place at{};
    double scalar = 0.0;  ///< every kind that reads a number: the host's scalar read
    int count = 0;        ///< count: the truncated count; size, threads: the number
};

/// Largest count or degree the decoders take (their counters are 32-bit ints).
inline constexpr double max_count = 2147483647.0;

/// Most threads a call may ask for (the 'threads' option of the modules).
inline constexpr double max_threads = 4096.0;

/// Largest word index, count of words or seed the channel and the encoder
/// take: 2^53, up to which a double holds every whole number.
inline constexpr std::uint64_t max_index = std::uint64_t{1} << 53;

/// Whether words first_word .. first_word + count - 1 (first_word at most
/// max_index, as the input tables check) all have indices up to max_index;
/// true when count is 0.
inline bool words_fit(std::uint64_t first_word, std::uint64_t count)
{
    return count == 0 || count - 1 <= max_index - first_word;
}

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

/// The one validation helper: checks `a` at `at` as `how` requires and reads
/// it. Errors complexInput, notDouble, sparseInput (array); complexInput,
/// notScalar (scalar kinds); badCount (count, size); badDegree; badIndex;
/// badValue (finite); badRate; badThreads.
value read(const module& m, const mxArray* a, kind how, const place& at);

/// Reads `count` consecutive inputs by the table: `table[k]` is the input at
/// position `first_position + k`, held in `arrays[k]`; `out[k]` its value.
void read_inputs(const module& m, const input* table, int count, const mxArray* const* arrays, int first_position,
                 value* out);

/// Reads the fields of the 1 x 1 struct `s` (already checked) by the table:
/// `out[k]` is the value of field `table[k].name`. Fields not in the table are
/// ignored. Error missingField (a field that is absent or was never set).
void read_fields(const module& m, const input* table, int count, const mxArray* s, const place& at, value* out);

/// A struct input: a 1 x 1 struct array. Error notStruct.
void check_struct(const module& m, const mxArray* a, const place& at);

/// The text of a char row vector, or of a string scalar where the host has
/// that class, copied into `text` (`size` bytes). Returns false for anything
/// else (other classes, matrices, text longer than the buffer, characters
/// outside ASCII).
bool read_text(const mxArray* a, char* text, std::size_t size);

/// Whether `a` is text (as read_text takes it) equal to `word` in any case.
bool is_word(const mxArray* a, const char* word);

/// The array `a` (already checked as an array) holds at least
/// `first` x `second` elements, each factor below 2^32; the message names the
/// factors, e.g. "num_checks x check_degree = 504 x 6", or the first alone
/// when `second_name` is null. Error arrayTooShort.
void check_length(const module& m, const value& a, std::uint64_t first, const char* first_name,
                  std::uint64_t second = 1, const char* second_name = nullptr);

/// One word's LLRs: `llr` (already checked, long enough) must not be a matrix
/// of several words (more than one row, more than one column and more than
/// `n_bits` elements); vectors of any length and a matrix of exactly n_bits
/// elements are read in column-major order. Error llrNotVector, which points
/// to veltrin_batch.
void check_one_word(const module& m, const value& llr, int n_bits);

/// The eight values that give a code as index lists, in the order of
/// veltrin_new's inputs 3 to 10 and of the lists form's fields.
enum list_item {
    check_lists,
    check_degree,
    check_pad,
    bit_lists,
    bit_degree,
    bit_pad,
    num_checks,
    num_bits,
    n_list_items
};

/// Names and kinds of the eight list values, in list_item order.
extern const input list_table[n_list_items];

/// A code in list form after its checks, with the places of its two lists
/// for the messages about their entries.
struct list_input {
    code_lists lists;  ///< the eight values
    place check_lists_at;
    place bit_lists_at;
};

/// Checks what read() cannot see alone in the eight values read by
/// list_table: each list holds the elements its counts and degree make.
/// Error arrayTooShort.
list_input read_list_code(const module& m, const value* items);

/// Raises the host error for a fault the list decoder reported about `code`
/// (indexOutOfRange naming the list and the entry as the caller's 1-based
/// subscripts, tooLarge), or for out_of_memory and interrupted (see
/// report_run_fault). Never returns.
[[noreturn]] void report_list_fault(const module& m, const decode_status& s, const list_input& code);

/// Hands the interrupt to the host (host_handle_interrupt: Octave unwinds
/// through the caller from there) and, when the host returns, raises
/// interrupted. Never returns.
[[noreturn]] void report_interrupted(const module& m);

/// Raises outOfMemory with the bytes that `oom` was thrown for (a host
/// allocation of the call's own memory failed). Never returns.
[[noreturn]] void report_out_of_memory(const module& m, const host_out_of_memory& oom);

/// For a fault of the run rather than of the inputs: out_of_memory raises
/// outOfMemory with the bytes asked for; interrupted hands the interrupt to
/// the host (host_handle_interrupt: Octave unwinds through the caller from
/// there) and, when the host returns, raises interrupted. Returns for any
/// other fault.
void report_run_fault(const module& m, const decode_status& s);

/// For a fault of a core call that the entry's checks should have made
/// impossible: what report_run_fault raises, else internalError, "the
/// <part> rejected the call (fault <n>)". Returns only when s is ok.
void report_call_fault(const module& m, const decode_status& s, const char* part);

}  // namespace host_args
