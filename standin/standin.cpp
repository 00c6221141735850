// The stand-in host: arrays, per-call allocation scopes, host errors and the
// calling of an entry, enough for the entries and the core to run without the
// real host.
#include "standin.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>

// The array behind an mxArray handle. A full array stores every element in
// column-major order; a sparse one its nonzero elements in compressed-column
// form, as the hosts do.
struct standin_array {
    // Fixes the element size through info(), so a byte position in `real` or `imag` is an element
    // index times that size; store, element and compress all rely on the two agreeing.
    standin::array_class cls;
    std::size_t m;
    std::size_t n;
    bool sparse;
    bool complex;
    std::vector<unsigned char> real;       // full: m * n elements of the class (none when m * n is 0); sparse: nzmax
    std::vector<unsigned char> imag;       // same size as `real` when complex, else empty
    std::vector<mwIndex> ir;               // sparse: the row of each stored element (nzmax entries)
    std::vector<mwIndex> jc;               // sparse: n + 1 column offsets into ir and the values
    std::vector<std::string> field_names;  // struct: the fields, in order
    std::vector<const mxArray*> field_values;  // struct: element k's field f at k * fields + f; null when unset
    // struct: the values mxSetField gave it, reclaimed with it (whether or not
    // a field still refers to them)
    std::vector<std::unique_ptr<standin_array>> owned_values;
    // Set by adopt when the array leaves its scope. It makes a second adoption detectable, lets
    // adopt walk upwards to find cycles, and lets call refuse such an array as an output.
    const standin_array* owner = nullptr;  // the struct that owns this array, or null when a scope does
    std::string text;                      // string object: its text
};

namespace standin {

namespace detail {

// What one scope owns. Blocks are separate heap blocks of exactly the size
// asked for, so the sanitizers see their true bounds.
struct scope_data {
    // adopt and mxFree follow this chain outwards, so a nested scope can hand over an array or
    // free a block that an enclosing scope holds.
    scope_data* parent;                           // the scope that was current before this one
    std::unordered_map<void*, std::size_t> live;  // live block -> its bytes
    // `blocks` and `bytes` are running totals that mxFree leaves alone, while `live_bytes` falls
    // with each free and `peak_bytes` keeps its highest value. Allocating 100 bytes, freeing them
    // and allocating 60 gives bytes 160, live_bytes 60 and peak_bytes 100.
    std::size_t blocks = 0;
    std::size_t bytes = 0;
    std::size_t live_bytes = 0;
    std::size_t peak_bytes = 0;
    std::size_t arrays_created = 0;
    std::vector<std::unique_ptr<standin_array>> arrays;  // the ones this scope reclaims
};

}  // namespace detail

namespace {

// Each thread has its own chain of scopes, so a scope opened on one thread does not serve
// allocations made on another; those stop in current_scope.
thread_local detail::scope_data* current = nullptr;  // innermost open scope on this thread
// Lets mexErrMsgIdAndTxt know whether a standin::call on this thread can catch what it throws.
thread_local int calls_running = 0;                  // standin::call frames on this thread
// The inputs of the innermost standin::call running on this thread, or null.
thread_local const std::vector<const mxArray*>* running_inputs = nullptr;

// A host error on its way back to standin::call. Deliberately not a
// std::exception, so an entry's own `catch (const std::exception&)` does not
// swallow it.
struct host_error {
    std::string identifier;
    std::string message;
};

// The host's interrupt on its way back to standin::call.
struct host_interrupt {};

// Atomic because the hook may be installed on one thread while another asks interrupt_pending.
std::atomic<interrupt_hook> installed_hook{nullptr};
std::atomic<bool> poison_blocks{true};  // whether mxMalloc fills its blocks (set_malloc_poison)

[[noreturn]] void fatal(const char* operation, const char* problem)
{
    std::fprintf(stderr, "standin: %s: %s\n", operation, problem);
    std::fflush(stderr);
    std::abort();
}

detail::scope_data& current_scope(const char* operation)
{
    if (current == nullptr) fatal(operation, "called with no standin::call_scope open on this thread");
    return *current;
}

const standin_array& checked(const mxArray* a, const char* operation)
{
    if (a == nullptr) fatal(operation, "null array");
    return *a;
}

// `element_bytes` of 0 marks classes without element storage: create then leaves `real` empty,
// which is why mxGetPr returns null and mxGetScalar 0.0 for struct and string arrays.
struct class_info {
    mxClassID id;
    const char* name;
    std::size_t element_bytes;
};

class_info info(array_class cls)
{
    switch (cls) {
    case array_class::double_:
        return {mxDOUBLE_CLASS, "double", sizeof(double)};
    case array_class::single:
        return {mxSINGLE_CLASS, "single", sizeof(float)};
    case array_class::int8:
        return {mxINT8_CLASS, "int8", 1};
    case array_class::uint8:
        return {mxUINT8_CLASS, "uint8", 1};
    case array_class::int16:
        return {mxINT16_CLASS, "int16", 2};
    case array_class::uint16:
        return {mxUINT16_CLASS, "uint16", 2};
    case array_class::int32:
        return {mxINT32_CLASS, "int32", 4};
    case array_class::uint32:
        return {mxUINT32_CLASS, "uint32", 4};
    case array_class::int64:
        return {mxINT64_CLASS, "int64", 8};
    case array_class::uint64:
        return {mxUINT64_CLASS, "uint64", 8};
    case array_class::logical:
        return {mxLOGICAL_CLASS, "logical", 1};
    case array_class::char_:
        return {mxCHAR_CLASS, "char", 2};  // 16-bit character codes
    case array_class::cell:
        return {mxCELL_CLASS, "cell", sizeof(void*)};  // element handles, all null
    case array_class::struct_:
        return {mxSTRUCT_CLASS, "struct", 0};  // fields kept apart
    case array_class::string_:
        return {mxUNKNOWN_CLASS, "string", 0};  // an object, not an element array
    }
    // Reached for a value that matches no case above. fatal does not return, so the function needs
    // no result here.
    fatal("mxGetClassID", "array of unknown class");
}

// `value` rounded to nearest (halves away from zero) and saturated to T; NaN gives 0.
template <class T>
T to_integer(double value)
{
    // Must come before the cast at the end, because converting a NaN to an integer type is
    // undefined in C++.
    if (std::isnan(value)) return 0;
    const double r = std::round(value);
    // Both limits are powers of two (or zero) and so exact as doubles; the
    // upper one is compared with >= because the limit itself is one past max.
    const double lowest = static_cast<double>(std::numeric_limits<T>::lowest());
    // The halving keeps the integer arithmetic in range, since max + 1 would overflow the widest
    // types. For int8, 127 / 2 + 1 is 64 and doubling gives 128; for int64 the result is 2^63,
    // exact as a double although 2^63 - 1 is not.
    const double past_max = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    // Saturating here and on the next line leaves the cast only values that fit. As uint8, -3
    // becomes 0 and 300 becomes 255; as int8, 2.5 rounds to 3 first and then passes both tests.
    if (r <= lowest) return std::numeric_limits<T>::lowest();
    if (r >= past_max) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

template <class T>
void store_as(std::vector<unsigned char>& data, const std::vector<double>& values, T (*convert)(double))
{
    // Writes one element for each value given and leaves the rest of `data` as it was, which is
    // zero for a fresh array. The caller must ensure that `data` has room for values.size()
    // elements; make_array does so by comparing the counts.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const T element = convert(values[i]);
        // The storage is a plain byte vector, so elements go in and out by memcpy instead of
        // through a cast pointer.
        std::memcpy(data.data() + i * sizeof(T), &element, sizeof(T));
    }
}

void store(array_class cls, std::vector<unsigned char>& data, const std::vector<double>& values)
{
    // The type stored for each class must have the size info() reports for it, as create sized the
    // buffer by that number.
    switch (cls) {
    case array_class::double_:
        return store_as<double>(data, values, [](double v) { return v; });
    case array_class::single:
        return store_as<float>(data, values, [](double v) { return static_cast<float>(v); });
    case array_class::int8:
        return store_as<std::int8_t>(data, values, to_integer<std::int8_t>);
    case array_class::uint8:
        return store_as<std::uint8_t>(data, values, to_integer<std::uint8_t>);
    case array_class::int16:
        return store_as<std::int16_t>(data, values, to_integer<std::int16_t>);
    case array_class::uint16:
        return store_as<std::uint16_t>(data, values, to_integer<std::uint16_t>);
    case array_class::int32:
        return store_as<std::int32_t>(data, values, to_integer<std::int32_t>);
    case array_class::uint32:
        return store_as<std::uint32_t>(data, values, to_integer<std::uint32_t>);
    case array_class::int64:
        return store_as<std::int64_t>(data, values, to_integer<std::int64_t>);
    case array_class::uint64:
        return store_as<std::uint64_t>(data, values, to_integer<std::uint64_t>);
    case array_class::logical:
        // Any nonzero value becomes 1, a NaN included, because NaN != 0.0 is true. 0.5 is
        // therefore true here, where rounding to an integer would depend on its size.
        return store_as<std::uint8_t>(data, values, [](double v) -> std::uint8_t { return v != 0.0 ? 1 : 0; });
    case array_class::char_:
        return store_as<std::uint16_t>(data, values, to_integer<std::uint16_t>);
    case array_class::cell:
    case array_class::struct_:
    case array_class::string_:
        return;  // make_array refuses values for these
    }
}

template <class T>
double read_as(const std::vector<unsigned char>& data)
{
    T element;
    std::memcpy(&element, data.data(), sizeof(T));
    // 64-bit integers beyond 2^53 may be rounded here, as a double cannot hold each of them
    // exactly.
    return static_cast<double>(element);
}

// The first element of `data` (non-empty) as a double.
double first_element(array_class cls, const std::vector<unsigned char>& data)
{
    // Reads without a length check, so `data` must hold one whole element. mxGetScalar tests for
    // empty storage first, and element passes a copy of exactly one element.
    switch (cls) {
    case array_class::double_:
        return read_as<double>(data);
    case array_class::single:
        return read_as<float>(data);
    case array_class::int8:
        return read_as<std::int8_t>(data);
    case array_class::uint8:
        return read_as<std::uint8_t>(data);
    case array_class::int16:
        return read_as<std::int16_t>(data);
    case array_class::uint16:
        return read_as<std::uint16_t>(data);
    case array_class::int32:
        return read_as<std::int32_t>(data);
    case array_class::uint32:
        return read_as<std::uint32_t>(data);
    case array_class::int64:
        return read_as<std::int64_t>(data);
    case array_class::uint64:
        return read_as<std::uint64_t>(data);
    case array_class::logical:
        return read_as<std::uint8_t>(data);
    case array_class::char_:
        return read_as<std::uint16_t>(data);
    case array_class::cell:
    case array_class::struct_:
    case array_class::string_:
        return 0.0;
    }
    return 0.0;
}

// `a` times `b`, or a host out-of-memory error when it does not fit.
std::size_t product(std::size_t a, std::size_t b, const char* operation)
{
    std::size_t result;
    // The builtin reports overflow instead of wrapping. With a 64-bit size_t, 2^33 x 2^33 would
    // wrap to 4 and lead to a tiny buffer for a huge array; here it raises the host error, which
    // does not return.
    if (__builtin_mul_overflow(a, b, &result))
        mexErrMsgIdAndTxt("standin:outOfMemory", "%s: %zu x %zu does not fit in memory", operation, a, b);
    return result;
}

// A new zero-filled array owned by the current scope.
standin_array* create(array_class cls, std::size_t m, std::size_t n, bool complex, bool sparse, const char* operation)
{
    detail::scope_data& scope = current_scope(operation);
    // The element count is checked before it is multiplied by the element size, so either overflow
    // is caught, and before any array is built or counted.
    const std::size_t bytes = product(product(m, n, operation), info(cls).element_bytes, operation);
    auto a = std::make_unique<standin_array>();
    a->cls = cls;
    a->m = m;
    a->n = n;
    a->sparse = sparse;
    a->complex = complex;
    // Even a sparse array starts with full storage. Its `ir` and `jc` stay empty until compress
    // runs, so whoever passes sparse = true must call compress before the handle is used.
    a->real.assign(bytes, 0);
    if (complex) a->imag.assign(bytes, 0);
    ++scope.arrays_created;
    // The scope owns the array and the caller gets a bare pointer. That pointer stays valid when
    // the vector grows, because growing moves the unique_ptr and not the array.
    scope.arrays.push_back(std::move(a));
    return scope.arrays.back().get();
}

// Element `index` of `data` as a double (the class's value converted).
double element(array_class cls, const std::vector<unsigned char>& data, std::size_t index)
{
    const std::size_t size = info(cls).element_bytes;
    // Copies the bytes of one element so that first_element can serve any position. `index` must
    // lie inside the stored elements; for a sparse array that is a position among the stored
    // values, not a row and column.
    const std::vector<unsigned char> one(data.begin() + static_cast<std::ptrdiff_t>(index * size),
                                         data.begin() + static_cast<std::ptrdiff_t>((index + 1) * size));
    return first_element(cls, one);
}

// Turns the full array `a` into compressed-column form, keeping the elements
// whose real or imaginary part is nonzero (room for one at least, as the
// hosts keep).
void compress(standin_array& a)
{
    const std::size_t size = info(a.cls).element_bytes;
    std::vector<unsigned char> real, imag;
    a.jc.assign(a.n + 1, 0);
    for (std::size_t j = 0; j < a.n; ++j) {
        for (std::size_t i = 0; i < a.m; ++i) {
            const std::size_t k = i + j * a.m;
            // Negative zero counts as zero and is dropped, while a NaN compares unequal to 0.0 and
            // is kept. A complex element stays when either part is nonzero, so the two value
            // arrays keep matching positions.
            const bool nonzero = element(a.cls, a.real, k) != 0.0 || (a.complex && element(a.cls, a.imag, k) != 0.0);
            if (!nonzero) continue;
            real.insert(real.end(), a.real.begin() + static_cast<std::ptrdiff_t>(k * size),
                        a.real.begin() + static_cast<std::ptrdiff_t>((k + 1) * size));
            if (a.complex)
                imag.insert(imag.end(), a.imag.begin() + static_cast<std::ptrdiff_t>(k * size),
                            a.imag.begin() + static_cast<std::ptrdiff_t>((k + 1) * size));
            // Rows come out ascending within each column because `i` runs upwards, which is the
            // order mxGetIr promises.
            a.ir.push_back(i);
        }
        // Closes column j. For a 3 x 2 array holding {0, 5, 0, 7, 0, 8}, column 0 keeps row 1 and
        // column 1 keeps rows 0 and 2, giving ir = {1, 0, 2} and jc = {0, 1, 3}.
        a.jc[j + 1] = a.ir.size();
    }
    // The filler entry gives an all-zero array its minimum capacity of one. `jc` was completed
    // before and stays all zero, so no column refers to the filler and full_values skips it.
    if (a.ir.empty()) {
        a.ir.push_back(0);
        real.assign(size, 0);
        if (a.complex) imag.assign(size, 0);
    }
    // Replaced only after the loop, which reads the full storage through `a.real` and `a.imag`
    // until its last element.
    a.real = std::move(real);
    a.imag = std::move(imag);
}

// The elements of `a` (double or logical) in full column-major order.
std::vector<double> full_values(const standin_array& a)
{
    // Takes the real part only. Positions a sparse array does not store keep the 0.0 they are
    // given here.
    std::vector<double> out(a.m * a.n, 0.0);
    if (!a.sparse) {
        for (std::size_t k = 0; k < out.size(); ++k) out[k] = element(a.cls, a.real, k);
        return out;
    }
    for (std::size_t j = 0; j < a.n; ++j)
        for (std::size_t p = a.jc[j]; p < a.jc[j + 1]; ++p) out[a.ir[p] + j * a.m] = element(a.cls, a.real, p);
    return out;
}

// A new block of `bytes` bytes owned by the current scope, contents as malloc leaves them.
void* allocate(std::size_t bytes, const char* operation)
{
    detail::scope_data& scope = current_scope(operation);
    void* block = std::malloc(bytes);
    // malloc(0) may return null without having failed. Asking for one byte gives an empty request
    // an address of its own, which `live` needs as a key, while the counters still record 0 bytes.
    if (block == nullptr && bytes == 0) block = std::malloc(1);
    // Raised before the block is recorded, so a failed request changes none of the scope's
    // counters.
    if (block == nullptr) mexErrMsgIdAndTxt("standin:outOfMemory", "%s: no memory for %zu bytes", operation, bytes);
    scope.live.emplace(block, bytes);
    ++scope.blocks;
    scope.bytes += bytes;
    scope.live_bytes += bytes;
    scope.peak_bytes = std::max(scope.peak_bytes, scope.live_bytes);
    return block;
}

// Why `name` cannot name a field, or an empty string when it can (the hosts'
// rule for variable and field names, at most 63 characters).
std::string field_name_problem(const char* name)
{
    if (name == nullptr) return "a field name is null";
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // Also catches the empty name, whose first character is the terminator and so no letter.
    if (!letter(name[0])) return std::string("field name \"") + name + "\" does not start with a letter";
    for (const char* c = name; *c != '\0'; ++c)
        if (!letter(*c) && !(*c >= '0' && *c <= '9') && *c != '_')
            return std::string("field name \"") + name + "\" holds a character other than a letter, digit or '_'";
    if (std::strlen(name) > 63) return std::string("field name \"") + name + "\" is longer than 63 characters";
    return "";
}

// A new m x n struct array with the fields `names`, all unset, owned by the current scope.
standin_array* create_struct(std::size_t m, std::size_t n, const std::vector<std::string>& names, const char* operation)
{
    // Compares each name with those before it. A repeated name has to be refused, since
    // mxGetFieldNumber returns the first match and the later field could not be reached by name.
    for (std::size_t f = 0; f < names.size(); ++f)
        for (std::size_t g = 0; g < f; ++g)
            if (names[f] == names[g]) fatal(operation, "a field name is given twice");
    standin_array* a = create(array_class::struct_, m, n, false, false, operation);
    a->field_names = names;
    // One slot for each field of each element, grouped by element. For a 2 x 1 array with three
    // fields there are 6 slots, and field 2 of element 1 is at 1 * 3 + 2 = 5.
    a->field_values.assign(product(product(m, n, operation), names.size(), operation), nullptr);
    return a;
}

// Hands `value` from the scope that holds it to the struct `s`, refusing what
// the host forbids: an array some struct already holds, a struct into itself
// (or into one it holds), an input of the running call.
void adopt(standin_array& s, standin_array* value, const char* operation)
{
    if (value->owner != nullptr) fatal(operation, "the value already belongs to a struct");
    // Walks from the receiving struct to its outermost owner. If A already holds B, setting A into
    // B visits B and then A and stops. Letting it through would make the two own each other, so
    // neither would be reclaimed.
    for (const standin_array* up = &s; up != nullptr; up = up->owner)
        if (up == value) fatal(operation, "a struct cannot hold itself");
    if (running_inputs != nullptr &&
        std::find(running_inputs->begin(), running_inputs->end(), value) != running_inputs->end())
        fatal(operation, "the value is an input of the running call; set a copy of it");
    // Searches the innermost scope first and each scope from its newest array, then moves the
    // ownership across. After that the scope no longer reclaims the array; the struct does.
    for (detail::scope_data* scope = current; scope != nullptr; scope = scope->parent) {
        auto& arrays = scope->arrays;
        const auto held = std::find_if(arrays.rbegin(), arrays.rend(),
                                       [value](const std::unique_ptr<standin_array>& a) { return a.get() == value; });
        if (held == arrays.rend()) continue;
        s.owned_values.push_back(std::move(*held));
        // erase needs a forward iterator to the element `held` refers to, and the base of a
        // reverse iterator lies one past its element. With the array at index 2, next(held) refers
        // to index 1 and its base is index 2.
        arrays.erase(std::next(held).base());
        value->owner = &s;
        return;
    }
    fatal(operation, "the value is no array of a scope open on this thread");
}

// mxSetField / mxSetFieldByNumber: field `number` of element `index` of `a`.
void set_field(mxArray* a, mwIndex index, int number, mxArray* value, const char* operation)
{
    if (a == nullptr) fatal(operation, "null array");
    if (a->cls != array_class::struct_) fatal(operation, "not a struct array");
    // Also refuses every index into a struct array without elements, as m * n is then 0.
    if (index >= a->m * a->n) fatal(operation, "element index past the end of the struct array");
    const std::size_t n_fields = a->field_names.size();
    if (number < 0 || static_cast<std::size_t>(number) >= n_fields) fatal(operation, "no such field");
    // Ownership moves before the handle is stored. A null value skips this and merely clears the
    // slot; the array that was there stays in owned_values and lives until the struct does not.
    if (value != nullptr) adopt(*a, value, operation);
    a->field_values[index * n_fields + static_cast<std::size_t>(number)] = value;
}

// `text` (NUL-terminated UTF-8) as 16-bit character codes: a character beyond
// 0xFFFF as a surrogate pair, each malformed sequence (the longest start of a
// valid one, or a single byte) as 0xFFFD.
std::vector<double> utf16_codes(const char* text)
{
    std::vector<double> codes;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        // Consumes the lead byte at once, so every path through the loop advances by at least one
        // byte and malformed text cannot stall it.
        const unsigned char lead = *p++;
        int more = 0;
        std::uint32_t code = lead;
        unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte (no overlong forms, no
                                                // surrogates, nothing beyond 0x10FFFF)
        if (lead < 0x80) {
            codes.push_back(lead);
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // Lead bytes 0xC0 and 0xC1 are left out of this range because they could only start
            // overlong forms of ASCII characters; they end in the last branch with stray
            // continuation bytes.
            more = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            code = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            code = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            codes.push_back(0xFFFD);
            continue;
        }
        int taken = 0;
        for (; taken < more; ++taken, ++p) {
            // The terminating zero lies below both lower limits, so a sequence cut off by the end
            // of the text stops here without reading past it. `p` stays on the byte that did not
            // fit, which the outer loop then reads as a new lead.
            if (*p < (taken == 0 ? low : 0x80) || *p > (taken == 0 ? high : 0xBF)) break;
            // Each continuation byte adds six bits. For E2 82 AC the lead leaves 0x2, the next
            // byte makes it 0x82 and the last one 0x20AC.
            code = (code << 6) | (*p & 0x3Fu);
        }
        if (taken < more) {
            // One replacement stands for the bytes taken so far. E2 82 41 gives 0xFFFD for the
            // first two bytes and then 0x41 as a character of its own.
            codes.push_back(0xFFFD);
        } else if (code < 0x10000) {
            codes.push_back(code);
        } else {
            // The 20 bits above 0x10000 are split into two halves of ten. For 0x1F600 the offset
            // is 0xF600, whose upper half 0x3D gives 0xD83D and whose lower half 0x200 gives
            // 0xDE00.
            codes.push_back(0xD800 + ((code - 0x10000) >> 10));
            codes.push_back(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return codes;
}

}  // namespace

call_scope::call_scope() : data_(std::make_unique<detail::scope_data>())
{
    data_->parent = current;
    current = data_.get();
}

call_scope::~call_scope()
{
    // Checked before anything is released: with an inner scope still open, `current` would go on
    // pointing at a chain whose parent is gone.
    if (current != data_.get())
        fatal("~call_scope", "scopes must end in the reverse order of their start, on their own thread");
    // Frees the blocks mxFree did not take out of `live`. The arrays need no loop, since their
    // unique_ptrs go with data_ after this body, along with the values their structs own.
    for (const auto& [block, bytes] : data_->live) std::free(block);
    current = data_->parent;
}

std::size_t call_scope::blocks() const { return data_->blocks; }
std::size_t call_scope::bytes() const { return data_->bytes; }
std::size_t call_scope::peak_bytes() const { return data_->peak_bytes; }
// Counts every array ever created in the scope, whereas held_arrays drops by one when a struct
// adopts an array. Creating a struct and a scalar and setting the scalar as a field gives 2 here
// and 1 there.
std::size_t call_scope::arrays() const { return data_->arrays_created; }
std::size_t call_scope::held_arrays() const { return data_->arrays.size(); }

mxArray* make_array(array_class cls, std::size_t m, std::size_t n, const std::vector<double>& values,
                    const std::vector<double>& imag, bool sparse)
{
    // A non-empty `imag` is what asks for a complex array; there is no separate flag.
    const bool complex = !imag.empty();
    const bool can_be_complex = cls != array_class::logical && cls != array_class::char_ && cls != array_class::cell;
    if (complex && !can_be_complex) fatal("make_array", "only numeric arrays can be complex");
    if (sparse && cls != array_class::double_ && cls != array_class::logical)
        fatal("make_array", "only double and logical arrays can be sparse");
    if (cls == array_class::cell && !values.empty()) fatal("make_array", "a cell array takes no values");
    if (cls == array_class::struct_ || cls == array_class::string_)
        fatal("make_array", "struct and string arrays come from make_struct / make_string_object");
    // m * n may overflow only for shapes that create() refuses anyway.
    std::size_t count;
    if (!__builtin_mul_overflow(m, n, &count) && (values.size() > count || imag.size() > count))
        fatal("make_array", "more values than elements");
    standin_array* a = create(cls, m, n, complex, sparse, "make_array");
    // Fewer values than elements are allowed. A 2 x 2 array given {1, 2, 3} has 0 as its last
    // element, because create filled the storage with zeros.
    store(cls, a->real, values);
    store(cls, a->imag, imag);
    // Has to follow both store calls, as compress decides from the real and imaginary values which
    // elements to keep.
    if (sparse) compress(*a);
    return a;
}

mxArray* make_double(std::size_t m, std::size_t n, const std::vector<double>& values)
{
    return make_array(array_class::double_, m, n, values);
}

mxArray* make_scalar(double value) { return make_array(array_class::double_, 1, 1, {value}); }

std::vector<double> values(const mxArray* a)
{
    const standin_array& array = checked(a, "standin::values");
    if (array.cls != array_class::double_) fatal("standin::values", "not a double array");
    return full_values(array);
}

std::vector<double> logicals(const mxArray* a)
{
    const standin_array& array = checked(a, "standin::logicals");
    if (array.cls != array_class::logical) fatal("standin::logicals", "not a logical array");
    return full_values(array);
}

mxArray* make_char(const std::string& text)
{
    std::vector<double> codes;
    // Each byte becomes one code, with no UTF-8 decoding, unlike mxCreateString. The cast matters
    // where char is signed: byte 0xE9 would otherwise arrive as -23 and be saturated to 0.
    for (const char c : text) codes.push_back(static_cast<unsigned char>(c));
    return make_array(array_class::char_, 1, text.size(), codes);
}

mxArray* make_string_object(const std::string& text)
{
    standin_array* a = create(array_class::string_, 1, 1, false, false, "make_string_object");
    a->text = text;
    return a;
}

mxArray* make_struct(const std::vector<field>& fields)
{
    std::vector<std::string> names;
    for (const field& f : fields) names.push_back(f.name);
    mxArray* a = make_struct_array(1, 1, names);
    // Stored directly and not through adopt, so each value stays with the scope that holds it and
    // its owner stays null. That scope must outlast any use of the struct.
    for (std::size_t f = 0; f < fields.size(); ++f) a->field_values[f] = fields[f].value;
    return a;
}

mxArray* make_struct_array(std::size_t m, std::size_t n, const std::vector<std::string>& names)
{
    return create_struct(m, n, names, "make_struct");
}

call_result call(entry_fn entry, int nlhs, const std::vector<const mxArray*>& inputs)
{
    // Called for its check alone: without an open scope the entry's first allocation would have
    // nowhere to go.
    current_scope("standin::call");
    // Guard slots after the real ones hold the address of a private object,
    // which no entry can store by accident.
    static char guard_token;
    mxArray* const guard = reinterpret_cast<mxArray*>(&guard_token);
    constexpr std::size_t guard_slots = 4;
    // At least one real slot exists even when no output is asked for, so an entry may fill plhs[0]
    // with nlhs of 0 without touching a guard.
    const std::size_t n_slots = static_cast<std::size_t>(std::max(nlhs, 1));
    std::vector<mxArray*> slots(n_slots + guard_slots, nullptr);
    std::fill(slots.begin() + static_cast<std::ptrdiff_t>(n_slots), slots.end(), guard);
    // An input array of exactly nrhs handles, so reading past it is a heap
    // overflow the sanitizers report.
    const auto prhs = std::make_unique<const mxArray*[]>(inputs.size());
    std::copy(inputs.begin(), inputs.end(), prhs.get());

    call_result result;
    // Restores the thread's call state on every way out, exceptions included. Saving the outer
    // inputs lets an entry be called from within another call without losing the inputs adopt must
    // refuse there.
    struct running {
        const std::vector<const mxArray*>* outer_inputs;
        explicit running(const std::vector<const mxArray*>& inputs) : outer_inputs(running_inputs)
        {
            ++calls_running;
            running_inputs = &inputs;
        }
        ~running()
        {
            --calls_running;
            running_inputs = outer_inputs;
        }
    };
    try {
        // Lives inside the try block, so unwinding has already put the state back when a handler
        // below runs. Exceptions of other types pass through to the caller, with the state
        // restored as well.
        running guard_depth(inputs);
        entry(nlhs, slots.data(), static_cast<int>(inputs.size()), prhs.get());
    } catch (host_error& e) {
        result.error = true;
        result.identifier = std::move(e.identifier);
        result.message = std::move(e.message);
    } catch (host_interrupt&) {
        result.interrupted = true;
    }

    for (std::size_t i = 0; i < n_slots; ++i) {
        // An array held by a struct is reclaimed with that struct, so handing it out as an output
        // too would give it two holders. Unfilled slots are skipped and stay null in the outputs.
        if (slots[i] == nullptr || slots[i]->owner == nullptr) continue;
        result.error = true;
        result.identifier = "standin:outputOwnedByStruct";
        result.message = "output " + std::to_string(i + 1) + " is a field value of a struct, which owns it";
    }

    std::string overrun;
    // Slot numbers are reported counting from 1. With nlhs of 1 there is one real slot, and an
    // entry that writes plhs[1] is reported as slot 2.
    for (std::size_t i = n_slots; i < slots.size(); ++i)
        if (slots[i] != guard) overrun += (overrun.empty() ? "" : ", ") + std::to_string(i + 1);
    if (!overrun.empty()) {
        result.error = true;
        result.identifier = "standin:outputSlotOverrun";
        // Takes the place of an error found earlier but appends its message, so the first cause
        // can still be read.
        result.message = "the entry wrote output slot " + overrun + " of a host array of " + std::to_string(n_slots) +
                         " slot" + (n_slots == 1 ? "" : "s") +
                         (result.message.empty() ? "" : " (and raised: " + result.message + ")");
    }
    // The outputs are bare handles that remain owned by the scope, so they must be read before it
    // ends.
    result.outputs.assign(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(n_slots));
    return result;
}

void set_interrupt_hook(interrupt_hook hook) { installed_hook.store(hook); }

void set_malloc_poison(bool on) { poison_blocks.store(on, std::memory_order_relaxed); }

bool interrupt_pending()
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces the hook in between.
    const interrupt_hook hook = installed_hook.load();
    return hook != nullptr && hook();
}

// Has to run on the thread of the standin::call that should receive it, as a C++ exception does
// not cross from one thread to another.
void handle_interrupt() { throw host_interrupt{}; }

}  // namespace standin

using standin::array_class;

extern "C" {

double* mxGetPr(const mxArray* a)
{
    const standin_array& array = standin::checked(a, "mxGetPr");
    // Tested explicitly because data() of an empty vector need not be null, while callers are
    // promised null.
    if (array.real.empty()) return nullptr;
    return reinterpret_cast<double*>(const_cast<unsigned char*>(array.real.data()));
}

void* mxGetData(const mxArray* a)
{
    const standin_array& array = standin::checked(a, "mxGetData");
    if (array.real.empty()) return nullptr;
    return const_cast<unsigned char*>(array.real.data());
}

double mxGetScalar(const mxArray* a)
{
    const standin_array& array = standin::checked(a, "mxGetScalar");
    if (array.real.empty()) return 0.0;
    return standin::first_element(array.cls, array.real);
}

size_t mxGetM(const mxArray* a) { return standin::checked(a, "mxGetM").m; }

size_t mxGetN(const mxArray* a) { return standin::checked(a, "mxGetN").n; }

mwSize mxGetNumberOfDimensions(const mxArray* a)
{
    // Called just for its null check; the result is always 2.
    standin::checked(a, "mxGetNumberOfDimensions");
    return 2;
}

size_t mxGetNumberOfElements(const mxArray* a)
{
    const standin_array& array = standin::checked(a, "mxGetNumberOfElements");
    // Cannot wrap, as create refused any shape whose element count overflows.
    return array.m * array.n;
}

bool mxIsEmpty(const mxArray* a) { return mxGetNumberOfElements(a) == 0; }

bool mxIsDouble(const mxArray* a) { return standin::checked(a, "mxIsDouble").cls == array_class::double_; }

bool mxIsComplex(const mxArray* a) { return standin::checked(a, "mxIsComplex").complex; }

bool mxIsSparse(const mxArray* a) { return standin::checked(a, "mxIsSparse").sparse; }

bool mxIsNumeric(const mxArray* a)
{
    const array_class cls = standin::checked(a, "mxIsNumeric").cls;
    // Numeric is defined by exclusion, so a class added to array_class counts as numeric until it
    // is listed here.
    return cls != array_class::logical && cls != array_class::char_ && cls != array_class::cell &&
           cls != array_class::struct_ && cls != array_class::string_;
}

bool mxIsLogical(const mxArray* a) { return standin::checked(a, "mxIsLogical").cls == array_class::logical; }

bool mxIsChar(const mxArray* a) { return standin::checked(a, "mxIsChar").cls == array_class::char_; }

bool mxIsStruct(const mxArray* a) { return standin::checked(a, "mxIsStruct").cls == array_class::struct_; }

bool mxIsCell(const mxArray* a) { return standin::checked(a, "mxIsCell").cls == array_class::cell; }

bool mxIsClass(const mxArray* a, const char* name)
{
    return name != nullptr && std::strcmp(standin::info(standin::checked(a, "mxIsClass").cls).name, name) == 0;
}

mxChar* mxGetChars(const mxArray* a)
{
    const standin_array& array = standin::checked(a, "mxGetChars");
    if (array.cls != array_class::char_ || array.real.empty()) return nullptr;
    return reinterpret_cast<mxChar*>(const_cast<unsigned char*>(array.real.data()));
}

mxLogical* mxGetLogicals(const mxArray* a)
{
    const standin_array& array = standin::checked(a, "mxGetLogicals");
    if (array.cls != array_class::logical || array.real.empty()) return nullptr;
    return reinterpret_cast<mxLogical*>(const_cast<unsigned char*>(array.real.data()));
}

mwIndex* mxGetIr(const mxArray* a)
{
    const standin_array& array = standin::checked(a, "mxGetIr");
    return array.sparse ? const_cast<mwIndex*>(array.ir.data()) : nullptr;
}

mwIndex* mxGetJc(const mxArray* a)
{
    const standin_array& array = standin::checked(a, "mxGetJc");
    return array.sparse ? const_cast<mwIndex*>(array.jc.data()) : nullptr;
}

size_t mxGetNzmax(const mxArray* a)
{
    const standin_array& array = standin::checked(a, "mxGetNzmax");
    return array.sparse ? array.ir.size() : 0;
}

mxClassID mxGetClassID(const mxArray* a) { return standin::info(standin::checked(a, "mxGetClassID").cls).id; }

const char* mxGetClassName(const mxArray* a) { return standin::info(standin::checked(a, "mxGetClassName").cls).name; }

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag)
{
    return standin::create(array_class::double_, m, n, flag == mxCOMPLEX, false, "mxCreateDoubleMatrix");
}

mxArray* mxCreateUninitNumericMatrix(size_t m, size_t n, mxClassID classid, mxComplexity flag)
{
    if (classid != mxDOUBLE_CLASS || flag != mxREAL)
        standin::fatal("mxCreateUninitNumericMatrix", "only real double arrays are supported");
    standin_array* a = standin::create(array_class::double_, m, n, false, false, "mxCreateUninitNumericMatrix");
    // With every bit set, the exponent is all ones and the fraction nonzero, which is what makes
    // each element a NaN.
    std::fill(a->real.begin(), a->real.end(), static_cast<unsigned char>(0xFF));
    return a;
}

mxArray* mxCreateDoubleScalar(double value)
{
    standin_array* a = standin::create(array_class::double_, 1, 1, false, false, "mxCreateDoubleScalar");
    std::memcpy(a->real.data(), &value, sizeof value);
    return a;
}

mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n)
{
    return standin::create(array_class::logical, m, n, false, false, "mxCreateLogicalMatrix");
}

mxArray* mxCreateString(const char* str)
{
    if (str == nullptr) standin::fatal("mxCreateString", "null text");
    // Decoded before the array is made because its length is the number of codes, not of bytes.
    // Empty text gives a 1 x 0 array.
    const std::vector<double> codes = standin::utf16_codes(str);
    standin_array* a = standin::create(array_class::char_, 1, codes.size(), false, false, "mxCreateString");
    standin::store(array_class::char_, a->real, codes);
    return a;
}

mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames)
{
    if (nfields < 0) standin::fatal("mxCreateStructMatrix", "negative number of fields");
    if (nfields > 0 && fieldnames == nullptr) standin::fatal("mxCreateStructMatrix", "null field names");
    std::vector<std::string> names;
    for (int f = 0; f < nfields; ++f) {
        // The check comes before the name is copied, as building a std::string from a null pointer
        // is undefined.
        const std::string problem = standin::field_name_problem(fieldnames[f]);
        if (!problem.empty()) standin::fatal("mxCreateStructMatrix", problem.c_str());
        names.emplace_back(fieldnames[f]);
    }
    return standin::create_struct(m, n, names, "mxCreateStructMatrix");
}

void mxSetField(mxArray* a, mwIndex index, const char* name, mxArray* value)
{
    // A null array or one that is no struct also ends up with -1 but is left to set_field, which
    // names the actual problem. The message about a missing field is kept for real structs.
    const int number = a == nullptr ? -1 : mxGetFieldNumber(a, name);
    if (a != nullptr && a->cls == array_class::struct_ && number < 0)
        standin::fatal("mxSetField", (std::string("no field named \"") + (name ? name : "") + "\"").c_str());
    standin::set_field(a, index, number, value, "mxSetField");
}

void mxSetFieldByNumber(mxArray* a, mwIndex index, int number, mxArray* value)
{
    standin::set_field(a, index, number, value, "mxSetFieldByNumber");
}

char* mxArrayToString(const mxArray* a)
{
    const standin_array& array = standin::checked(a, "mxArrayToString");
    if (array.cls != array_class::char_) return nullptr;
    std::string text;
    for (std::size_t k = 0; k < array.m * array.n; ++k) {
        std::uint16_t code;
        std::memcpy(&code, array.real.data() + 2 * k, 2);
        // Staying 0 at the last code makes the pair test fail there, so nothing past the end is
        // read.
        std::uint16_t next = 0;
        if (k + 1 < array.m * array.n) std::memcpy(&next, array.real.data() + 2 * (k + 1), 2);
        if (code >= 0xD800 && code <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            // A surrogate pair: one character beyond 0xFFFF, four bytes.
            const std::uint32_t joined = 0x10000 + ((code - 0xD800u) << 10) + (next - 0xDC00u);
            // The joined code is spread over four bytes as 3, 6, 6 and 6 bits. 0xD83D with 0xDE00
            // joins to 0x1F600 and gives F0 9F 98 80.
            text += static_cast<char>(0xF0 | (joined >> 18));
            text += static_cast<char>(0x80 | ((joined >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((joined >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (joined & 0x3F));
            // Skips the second half of the pair, which the loop would otherwise encode again by
            // itself.
            ++k;
        } else if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            // Codes from 0x80 to 0x7FF split into 5 and 6 bits: 0xE9 becomes C3 A9.
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    // The extra byte holds the terminator, which the copy below takes from c_str(). The block
    // belongs to the current scope, so a caller that does not free it leaves that to the scope.
    char* out = static_cast<char*>(mxMalloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

int mxGetNumberOfFields(const mxArray* a)
{
    return static_cast<int>(standin::checked(a, "mxGetNumberOfFields").field_names.size());
}

const char* mxGetFieldNameByNumber(const mxArray* a, int number)
{
    const standin_array& array = standin::checked(a, "mxGetFieldNameByNumber");
    if (number < 0 || static_cast<std::size_t>(number) >= array.field_names.size()) return nullptr;
    return array.field_names[static_cast<std::size_t>(number)].c_str();
}

int mxGetFieldNumber(const mxArray* a, const char* name)
{
    const standin_array& array = standin::checked(a, "mxGetFieldNumber");
    // A null name keeps the loop from starting, so it yields -1 like a name that is absent.
    for (std::size_t f = 0; name != nullptr && f < array.field_names.size(); ++f)
        if (array.field_names[f] == name) return static_cast<int>(f);
    return -1;
}

mxArray* mxGetField(const mxArray* a, mwIndex index, const char* name)
{
    const standin_array& array = standin::checked(a, "mxGetField");
    const int f = mxGetFieldNumber(a, name);
    if (array.cls != array_class::struct_ || f < 0 || index >= array.m * array.n) return nullptr;
    return const_cast<mxArray*>(array.field_values[index * array.field_names.size() + static_cast<std::size_t>(f)]);
}

int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name)
{
    if (name == nullptr || std::strcmp(name, "char") != 0 || nlhs != 1 || nrhs != 1)
        standin::fatal("mexCallMATLAB", "the stand-in only has \"char\" of one input, giving one output");
    const standin_array& in = standin::checked(prhs[0], "mexCallMATLAB");
    if (in.cls != array_class::string_) standin::fatal("mexCallMATLAB", "char of something other than a string object");
    plhs[0] = standin::make_char(in.text);
    return 0;
}

void* mxCalloc(size_t count, size_t size)
{
    // Multiplying with the overflow check keeps a wrapped product from yielding a block smaller
    // than the caller will index.
    const std::size_t bytes = standin::product(count, size, "mxCalloc");
    void* block = standin::allocate(bytes, "mxCalloc");
    std::memset(block, 0, bytes);
    return block;
}

void* mxMalloc(size_t bytes)
{
    unsigned char* block = static_cast<unsigned char*>(standin::allocate(bytes, "mxMalloc"));
    if (!standin::poison_blocks.load(std::memory_order_relaxed)) return block;
    // The pattern is laid down in whole copies and the remainder filled with single bytes. With an
    // 8-byte pattern, a block of 20 bytes takes two copies and then 4 bytes of 0xA5.
    const std::size_t words = bytes / sizeof standin::malloc_poison;
    for (std::size_t i = 0; i < words; ++i)
        std::memcpy(block + i * sizeof standin::malloc_poison, &standin::malloc_poison, sizeof standin::malloc_poison);
    std::memset(block + words * sizeof standin::malloc_poison, 0xA5, bytes % sizeof standin::malloc_poison);
    return block;
}

void mxFree(void* block)
{
    if (block == nullptr) return;
    for (standin::detail::scope_data* scope = standin::current; scope != nullptr; scope = scope->parent) {
        const auto found = scope->live.find(block);
        if (found == scope->live.end()) continue;
        // Reads the size before the entry is erased. Removing the entry also means a second mxFree
        // of the same address finds nothing and ends in fatal, and the scope's destructor does not
        // free it again.
        scope->live_bytes -= found->second;
        scope->live.erase(found);
        std::free(block);
        return;
    }
    standin::fatal("mxFree", "not a live mxCalloc/mxMalloc block of a scope open on this thread");
}

void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...)
{
    if (format == nullptr) standin::fatal("mexErrMsgIdAndTxt", "null format");
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // The first vsnprintf uses up `args`, so the second pass needs a copy taken beforehand.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string message(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The size counts the terminator, which lands on the string's own closing zero, so the message
    // holds exactly `length` characters.
    if (length > 0) std::vsnprintf(message.data(), message.size() + 1, format, again);
    va_end(again);
    // The counter is per thread, so this also covers a thread started by an entry. No handler for
    // host_error exists there, and the program would end without showing the message.
    if (standin::calls_running == 0) {
        std::fprintf(stderr, "standin: mexErrMsgIdAndTxt outside standin::call: %s: %s\n", identifier ? identifier : "",
                     message.c_str());
        std::fflush(stderr);
        std::abort();
    }
    throw standin::host_error{identifier ? identifier : "", std::move(message)};
}

}  // extern "C"
