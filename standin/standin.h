// Test-side control of the stand-in host: per-call allocation scopes, array
// construction in any class and shape, and calling an entry the way the host
// does (errors raised by the entry come back as a value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mex.h"

namespace standin {

namespace detail {
struct scope_data;  // what a call_scope owns and counts (standin.cpp)
}

/// Classes of array the stand-in can build (what the entries are asked to accept
/// or reject).
/// `struct_` arrays come from make_struct (or mxCreateStructMatrix), `string_` (the class of another
/// host's text scalars) from make_string_object; make_array makes the others.
enum class array_class {
    double_,
    single,
    int8,
    uint8,
    int16,
    uint16,
    int32,
    uint32,
    int64,
    uint64,
    logical,
    char_,
    cell,
    struct_,
    string_
};

/// One host call's worth of memory. Every block from mxCalloc / mxMalloc and
/// every array created while the scope is the current one on this thread is
/// reclaimed when the scope ends, as the host reclaims them after a call.
/// Scopes nest; each thread has its own current scope.
class call_scope {
public:
    call_scope();
    ~call_scope();
    call_scope(const call_scope&) = delete;
    call_scope& operator=(const call_scope&) = delete;

    /// Number of blocks (mxCalloc/mxMalloc) handed out in this scope so far.
    std::size_t blocks() const;
    /// Bytes requested by those blocks.
    std::size_t bytes() const;
    /// Largest number of block bytes live at once in this scope (array
    /// elements are not counted: they are the entries' outputs, not working
    /// memory).
    std::size_t peak_bytes() const;
    /// Number of arrays (mxCreate*, make_array) created in this scope so far.
    std::size_t arrays() const;
    /// Number of arrays this scope reclaims when it ends: those created in it,
    /// less those since set into a struct by mxSetField (they go with the struct).
    std::size_t held_arrays() const;

private:
    std::unique_ptr<detail::scope_data> data_;
};

/// Every whole 8-byte word of a fresh mxMalloc block holds this signalling NaN
/// (the remaining tail bytes hold 0xA5), so code that reads memory it never
/// wrote computes with NaN, and a row pointer read from it does not point
/// anywhere valid.
inline constexpr std::uint64_t malloc_poison = 0x7FF0DEADA5A5A5A5u;

/// Whether fresh mxMalloc blocks get the fill above (on unless turned off;
/// any thread). The benchmarks turn it off: the hosts do not fill a block,
/// so the fill, which the calling thread makes alone, would show in a
/// multi-threaded call's figure as serial work the real call does not do
/// (the pages are then touched first by the member that works in them).
void set_malloc_poison(bool on);

/// Builds an m x n array owned by the current scope. `values` gives the real
/// parts in column-major order (converted to the class; missing ones are 0);
/// `imag`, when non-empty, makes the array complex; `sparse` marks it sparse
/// (only double and logical arrays can be).
/// Conversion: integer classes and char round to nearest (halves away from
/// zero) and saturate, NaN giving 0; logical is 1 for any nonzero value.
/// Asking for what the class cannot hold (complex logical, char or cell;
/// sparse other than double or logical; values for a cell; more values than
/// m x n; a struct or string class) is a test bug and aborts with a message.
/// A sparse array is held in compressed-column form: the nonzero elements
/// (nonzero real or imaginary part) in column-major order.
mxArray* make_array(array_class cls, std::size_t m, std::size_t n, const std::vector<double>& values = {},
                    const std::vector<double>& imag = {}, bool sparse = false);

/// A real full double m x n array with the given column-major values.
mxArray* make_double(std::size_t m, std::size_t n, const std::vector<double>& values);

/// A real double scalar.
mxArray* make_scalar(double value);

/// The column-major doubles (real parts) of a double array (a copy, every
/// element also for a sparse array); aborts for any other class.
std::vector<double> values(const mxArray* a);

/// The elements of a logical array as 0.0 / 1.0 in column-major order (every
/// element also for a sparse array); aborts for any other class.
std::vector<double> logicals(const mxArray* a);

/// A 1 x length char array holding `text` (one character per byte).
mxArray* make_char(const std::string& text);

/// A 1 x 1 array of class "string" (another host's text scalar, which entries
/// turn into char through mexCallMATLAB("char")) holding `text`.
mxArray* make_string_object(const std::string& text);

/// One field of a struct: its name and value (null leaves it unset).
struct field {
    std::string name;
    const mxArray* value;
};

/// A 1 x 1 struct with the given fields, in that order. The values stay with
/// the scope that made them (mxSetField instead hands its value to the struct).
mxArray* make_struct(const std::vector<field>& fields);

/// An m x n struct array with the given field names, every field unset.
mxArray* make_struct_array(std::size_t m, std::size_t n, const std::vector<std::string>& names);

/// Outcome of calling an entry.
struct call_result {
    bool error = false;             ///< the entry raised a host error
    std::string identifier;         ///< its identifier, e.g. "module:reason"
    std::string message;            ///< its message
    std::vector<mxArray*> outputs;  ///< the output slots after the call (size max(nlhs, 1))
    bool interrupted = false;       ///< the entry handed an interrupt to the host (no error is raised then)
};

/// Signature of an entry.
using entry_fn = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

/// Calls `entry` as the host does: an output array of max(nlhs, 1) slots, all
/// null; inputs by position. A host error raised by the entry unwinds back to
/// here and is returned. The caller's current scope owns everything created.
/// Writing a slot beyond max(nlhs, 1) is detected (the slot array has guard
/// slots checked after the call) and reported as error with identifier
/// "standin:outputSlotOverrun"; an output that belongs to a struct (set into
/// one by mxSetField) as error "standin:outputOwnedByStruct".
call_result call(entry_fn entry, int nlhs, const std::vector<const mxArray*>& inputs);

/// The host's interrupt state as tests drive it: a function the stand-in asks
/// whenever the core polls (from the thread that called the entry), or
/// nullptr for "never pending" (the default). Process-wide.
using interrupt_hook = bool (*)();
void set_interrupt_hook(interrupt_hook hook);

/// Whether the installed hook reports an interrupt (host_interrupt_pending).
bool interrupt_pending();

/// Acts on an interrupt as the real host does, by unwinding out of the entry:
/// standin::call returns with `interrupted` set and no error.
[[noreturn]] void handle_interrupt();

}  // namespace standin
