// Entry calls from fuzz bytes (see entry_cases.h): a call is described by
// plain values first, so that it can be printed when a check fails, then
// built as stand-in arrays and run.
#include "entry_cases.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz_bytes.h"
#include "support/literal.h"
#include "support/values.h"

namespace fuzzing {
namespace {

using standin::array_class;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

/// Largest iteration limit a call may reach the decoder with, unless its
/// structure makes the first iteration pass the parity test.
constexpr double limit_bound = 20.0;
/// Largest count (num_checks, num_bits) the decoder is given: a valid call
/// with empty lists can name up to 2^31 - 1 checks, which costs memory and
/// time in proportion without finding anything new.
constexpr double count_bound = 65.0;

/// One input array, as plain values.
struct array_spec {
    array_class cls = array_class::double_;
    std::size_t m = 1, n = 1;
    std::vector<double> re;  ///< m x n real parts, column-major
    std::vector<double> im;  ///< imaginary parts (complex when non-empty)
    bool sparse = false;
};

/// One call, as plain values.
struct call_spec {
    bool lists = true;
    int kind = 0;
    int nlhs = 2;
    std::vector<array_spec> inputs;
    bool unbounded_ok = false;  ///< the first iteration passes the parity test
};

array_spec scalar(double v) { return {array_class::double_, 1, 1, {v}, {}, false}; }

array_spec matrix(std::size_t m, std::size_t n, std::vector<double> values)
{
    values.resize(m * n, 0.0);
    return {array_class::double_, m, n, std::move(values), {}, false};
}

/// Makes `a` something the stand-in can build (its test-bug checks abort):
/// values fitted to the shape, no complex logical, char or cell, sparse only
/// for double and logical, no values in a cell.
void make_buildable(array_spec& a)
{
    a.re.resize(a.m * a.n, 0.0);
    if (!a.im.empty()) a.im.resize(a.re.size(), 0.0);
    const bool numeric = a.cls != array_class::logical && a.cls != array_class::char_ && a.cls != array_class::cell;
    if (!numeric || a.re.empty()) a.im.clear();
    if (a.cls != array_class::double_ && a.cls != array_class::logical) a.sparse = false;
    if (a.cls == array_class::cell) a.re.clear();
}

mxArray* build(const array_spec& a) { return standin::make_array(a.cls, a.m, a.n, a.re, a.im, a.sparse); }

const char* class_name(array_class c)
{
    static const char* const names[] = {"double", "single", "int8",   "uint8",   "int16", "uint16", "int32",
                                        "uint32", "int64",  "uint64", "logical", "char",  "cell"};
    return names[static_cast<int>(c)];
}

void print_call(const call_spec& c)
{
    std::fprintf(stderr, "call of %s, kind %d, nlhs %d, %zu inputs\n", c.lists ? "veltrin_new" : "veltrin", c.kind,
                 c.nlhs, c.inputs.size());
    for (std::size_t p = 0; p < c.inputs.size(); ++p) {
        const array_spec& a = c.inputs[p];
        std::fprintf(stderr, "  input %zu: %s %zu x %zu%s%s:", p + 1, class_name(a.cls), a.m, a.n,
                     a.sparse ? " sparse" : "", a.im.empty() ? "" : " complex");
        for (std::size_t k = 0; k < a.re.size(); ++k)
            std::fprintf(stderr, a.im.empty() ? " %.17g" : " %.17g%+.17gi", a.re[k], a.im.empty() ? 0.0 : a.im[k]);
        std::fprintf(stderr, "\n");
    }
}

[[noreturn]] void finding(const call_spec& c, const char* what, const standin::call_result* r = nullptr)
{
    std::fprintf(stderr, "entry call finding: %s\n", what);
    if (r && r->error) std::fprintf(stderr, "error %s: %s\n", r->identifier.c_str(), r->message.c_str());
    print_call(c);
    std::abort();
}

/// A count of checks or bits for a valid call.
int dimension(fuzz_bytes& in)
{
    switch (in.pick(4)) {
    case 0:
        return in.range(0, 3);
    case 1:
        return in.range(0, 8);
    case 2:
        return in.range(0, 24);
    default:
        return in.range(0, 64);
    }
}

/// Adds 0 or a fraction that truncation removes.
double with_fraction(fuzz_bytes& in, int whole)
{
    static constexpr double fractions[] = {0.0, 0.0, 0.0, 0.25, 0.5, 0.999999};
    return whole + fractions[in.pick(6)];
}

/// LLRs (or starting values) as an array of at least `n` elements: a row, a
/// column, or a longer row (the entries read only the first n).
array_spec value_array(fuzz_bytes& in, std::size_t n)
{
    std::vector<double> v(n);
    for (double& x : v) x = in.odd_double();
    switch (in.pick(6)) {
    case 0:
        return matrix(n, 1, v);
    case 1:
        v.push_back(in.odd_double());
        return matrix(1, n + 1, v);
    default:
        return matrix(1, n, v);
    }
}

/// A valid list-module call: agreeing lists of a random edge set, pads
/// that are no index, whole entries, counts as given (maybe with a fraction).
call_spec valid_lists_call(fuzz_bytes& in)
{
    call_spec c;
    c.lists = true;
    const int M = dimension(in), N = dimension(in);
    std::vector<std::vector<double>> check_bits(static_cast<std::size_t>(M)), bit_checks(static_cast<std::size_t>(N));
    if (M > 0) {
        const int max_degree = in.range(0, 4);
        for (int j = 0; j < N; ++j)
            for (int d = in.range(0, max_degree); d > 0; --d) {
                const int i = in.range(0, M - 1);
                check_bits[static_cast<std::size_t>(i)].push_back(j);
                bit_checks[static_cast<std::size_t>(j)].push_back(i);
            }
    }
    std::size_t dc = 0, dv = 0, edges = 0;
    for (const auto& l : check_bits) dc = std::max(dc, l.size()), edges += l.size();
    for (const auto& l : bit_checks) dv = std::max(dv, l.size());
    dc += in.pick(3);
    dv += in.pick(3);
    static constexpr double pads[] = {-1.0, -1.0, 1e9, nan_value, -inf_value, -2.5};
    const double check_pad = in.chance(16) ? static_cast<double>(N) : pads[in.pick(6)];
    const double bit_pad = in.chance(16) ? static_cast<double>(M) : pads[in.pick(6)];
    std::vector<double> check_lists(static_cast<std::size_t>(M) * dc, check_pad);
    std::vector<double> bit_lists(dv * static_cast<std::size_t>(N), bit_pad);
    for (std::size_t i = 0; i < check_bits.size(); ++i)
        for (std::size_t k = 0; k < check_bits[i].size(); ++k)
            check_lists[i + k * static_cast<std::size_t>(M)] = check_bits[i][k];
    for (std::size_t j = 0; j < bit_checks.size(); ++j)
        for (std::size_t k = 0; k < bit_checks[j].size(); ++k) bit_lists[k + j * dv] = bit_checks[j][k];

    c.unbounded_ok = M == 0 || edges == 0;
    c.nlhs = in.range(0, 4);
    array_spec check_array = matrix(static_cast<std::size_t>(M), dc, check_lists);
    if (in.chance(32)) check_array = matrix(1, check_lists.size(), check_lists);  // any shape of enough elements
    c.inputs = {scalar(iteration_limit(in, c.unbounded_ok)),
                value_array(in, static_cast<std::size_t>(N)),
                check_array,
                scalar(static_cast<double>(dc)),
                scalar(check_pad),
                matrix(dv, static_cast<std::size_t>(N), bit_lists),
                scalar(static_cast<double>(dv)),
                scalar(bit_pad),
                scalar(with_fraction(in, M)),
                scalar(with_fraction(in, N))};
    return c;
}

/// A valid matrix-module call: H of any doubles, starting values and LLRs
/// in arrays of enough elements.
call_spec valid_matrix_call(fuzz_bytes& in)
{
    call_spec c;
    c.lists = false;
    const auto M = static_cast<std::size_t>(dimension(in)), N = static_cast<std::size_t>(dimension(in));
    const unsigned density = in.byte();
    std::vector<double> H(M * N), q_init(M * N);
    bool all_zero = true;
    for (double& h : H) h = matrix_cell(in, density), all_zero = all_zero && h == 0.0;
    for (std::size_t k = 0; k < H.size(); ++k)
        q_init[k] = H[k] == 1.0 ? in.odd_double() : in.chance(8) ? in.raw_double() : 0.0;
    c.unbounded_ok = M == 0 || N == 0 || all_zero;
    c.nlhs = in.range(0, 4);
    array_spec q = matrix(M, N, q_init);
    if (in.chance(48)) q = matrix(M * N, 1, q_init);  // the shape of q_init is never consulted
    c.inputs = {scalar(in.odd_double()), matrix(M, N, H), scalar(iteration_limit(in, c.unbounded_ok)), q,
                value_array(in, N)};
    return c;
}

/// A value for an arbitrary array: small whole numbers (indices, counts,
/// degrees, one out of range), fractions, or odd doubles.
double any_value(fuzz_bytes& in)
{
    switch (in.pick(4)) {
    case 0:
        return in.range(-2, 66);
    case 1:
        return in.range(-2, 66) + 0.5;
    default:
        return in.odd_double();
    }
}

/// An arbitrary array: any class, shape (empty ones included), complexity
/// and storage.
array_spec any_array(fuzz_bytes& in)
{
    static constexpr array_class classes[] = {array_class::double_, array_class::double_, array_class::double_,
                                              array_class::double_, array_class::single,  array_class::int32,
                                              array_class::uint8,   array_class::int64,   array_class::logical,
                                              array_class::char_,   array_class::cell,    array_class::int8};
    array_spec a;
    a.cls = classes[in.pick(12)];
    switch (in.pick(6)) {
    case 0:
        a.m = in.pick(2), a.n = in.pick(2) ? 0 : in.range(0, 3);
        break;  // empty shapes
    case 1:
        a.m = a.n = 1;
        break;
    case 2:
        a.m = 1, a.n = in.range(0, 12);
        break;
    case 3:
        a.m = in.range(0, 12), a.n = 1;
        break;
    case 4:
        a.m = in.range(0, 8), a.n = in.range(0, 8);
        break;
    default:
        a.m = in.range(0, 64), a.n = in.range(0, 64);
        break;
    }
    a.re.resize(a.m * a.n);
    for (double& x : a.re) x = any_value(in);
    if (in.chance(24)) {
        a.im.resize(a.re.size());
        for (double& x : a.im) x = in.chance(128) ? 0.0 : in.odd_double();
    }
    a.sparse = in.chance(24);
    return a;
}

/// Breaks a valid call in one place: arity, class, complexity, storage,
/// emptiness, a scalar's value, an array's length or shape, one list entry
/// or H cell.
void break_call(call_spec& c, fuzz_bytes& in)
{
    if (c.inputs.empty()) return;
    const std::size_t at = in.pick(static_cast<unsigned>(c.inputs.size()));
    array_spec& a = c.inputs[at];
    switch (in.pick(11)) {
    case 0:
        c.nlhs = in.range(5, 7);
        break;
    case 1:
        c.inputs.resize(in.pick(static_cast<unsigned>(c.inputs.size())));
        break;
    case 2: {
        static constexpr array_class others[] = {array_class::single,  array_class::int32, array_class::uint8,
                                                 array_class::logical, array_class::char_, array_class::cell,
                                                 array_class::int64,   array_class::uint16};
        a.cls = others[in.pick(8)];
        break;
    }
    case 3:
        a.im.assign(a.re.size(), in.chance(128) ? 0.0 : 1.0);
        break;
    case 4:
        a.sparse = true;
        break;
    case 5:
        (in.chance(128) ? a.m : a.n) = 0;
        break;
    case 6: {
        static constexpr double odd[] = {nan_value,    inf_value,    -inf_value, -1.0, -0.5,          2.5,     1e10,
                                         2147483648.0, 2147483647.0, 1e300,      0.0,  -2147483649.0, 4.9e-324};
        if (!a.re.empty()) a.re[0] = in.chance(64) ? a.re[0] + in.range(-1, 1) : odd[in.pick(13)];
        break;
    }
    case 7:  // one element short, or one more
        if (in.chance(128) && a.n > 0)
            --a.n;
        else if (a.m > 0)
            --a.m;
        else
            ++a.n;
        break;
    case 8:
        std::swap(a.m, a.n);
        break;
    case 9:  // one entry or cell: out of range by one, another index, negative, NaN, huge
        if (!a.re.empty()) {
            static constexpr double odd[] = {-1.0, -1.0000001, -0.5, nan_value, inf_value, 1e300, 2.5};
            double& v = a.re[in.pick(static_cast<unsigned>(std::min<std::size_t>(a.re.size(), 256)))];
            // The count a list entry must stay below: num_bits for the
            // check lists (input 3), num_checks for the bit lists (input 6).
            const std::size_t count_at = at == 2 ? 9 : at == 5 ? 8 : 0;
            if (c.lists && count_at && c.inputs.size() > count_at && !c.inputs[count_at].re.empty() && in.chance(96))
                v = std::trunc(c.inputs[count_at].re[0]);
            else
                v = in.chance(128) ? static_cast<double>(in.range(0, 66)) : odd[in.pick(7)];
        }
        break;
    default:
        c.inputs.push_back(any_array(in));
        break;  // a surplus input
    }
}

/// Keeps every call quick: the iteration limit at most limit_bound (unless
/// the call converges at once) and the counts at most count_bound, where the
/// decoder would otherwise get them.
void bound_call(call_spec& c)
{
    const std::size_t limit_at = c.lists ? 0 : 2;
    if (c.inputs.size() > limit_at && !c.inputs[limit_at].re.empty()) {
        double& v = c.inputs[limit_at].re[0];
        if (v > limit_bound && !c.unbounded_ok) v = limit_bound;
    }
    for (array_spec& a : c.inputs) make_buildable(a);
    // A count is bounded as the entry reads it: after conversion to the
    // array's class (an int32 of 1e300 holds 2^31 - 1).
    if (c.lists)
        for (std::size_t at : {std::size_t{8}, std::size_t{9}})
            if (c.inputs.size() > at && !c.inputs[at].re.empty()) {
                standin::call_scope scope;
                const double v = mxGetScalar(build(c.inputs[at]));
                if (v > count_bound && v < 2147483648.0) c.inputs[at].re[0] = count_bound;
            }
}

/// What the literal decoder gives for a valid call.
struct literal_result {
    std::vector<double> bits;  ///< start as zeros, as the entries' outputs do
    double iterations = 0.0;
    std::vector<double> totals;
    bool satisfied = false;
};

literal_result literal_outputs(const call_spec& c)
{
    standin::call_scope scope;
    const auto& in = c.inputs;
    const auto ptr = [](const array_spec& a) { return testdata::data_or_null(a.re); };
    literal_result r;
    const int N = c.lists ? static_cast<int>(in[9].re[0]) : static_cast<int>(in[1].n);
    r.bits.assign(static_cast<std::size_t>(N), 0.0);
    r.totals.assign(static_cast<std::size_t>(N), 0.0);
    if (c.lists) {
        const int M = static_cast<int>(in[8].re[0]);
        literal_decode_lists(in[0].re[0], testdata::data_or_null(r.bits), M, N, &r.iterations, ptr(in[1]), ptr(in[2]),
                             in[3].re[0], in[4].re[0], ptr(in[5]), in[6].re[0], in[7].re[0],
                             testdata::data_or_null(r.totals), &r.satisfied);
    } else {
        const int M = static_cast<int>(in[1].m);
        literal_decode_matrix(in[0].re[0], ptr(in[1]), in[2].re[0], ptr(in[3]), testdata::data_or_null(r.bits), M, N,
                              &r.iterations, ptr(in[4]), testdata::data_or_null(r.totals), &r.satisfied);
    }
    return r;
}

/// Appends the raw bytes of `count` elements of `size` bytes at `p` (none when null).
void append_bytes(std::vector<unsigned char>& out, const void* p, std::size_t count, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(p);
    if (bytes) out.insert(out.end(), bytes, bytes + count * size);
}

/// Raw element bytes of every double input, to show that a call changed
/// none: the stored values of a full array, or of a sparse one its stored
/// values, row indices and column offsets.
std::vector<std::vector<unsigned char>> snapshot(const std::vector<const mxArray*>& arrays)
{
    std::vector<std::vector<unsigned char>> out;
    for (const mxArray* a : arrays) {
        std::vector<unsigned char> bytes;
        if (mxIsDouble(a)) {
            if (mxIsSparse(a)) {
                const std::size_t columns = mxGetN(a);
                const mwIndex* jc = mxGetJc(a);
                const std::size_t stored = jc ? jc[columns] : 0;
                append_bytes(bytes, mxGetPr(a), stored, sizeof(double));
                append_bytes(bytes, mxGetIr(a), stored, sizeof(mwIndex));
                append_bytes(bytes, jc, columns + 1, sizeof(mwIndex));
            } else {
                append_bytes(bytes, mxGetPr(a), mxGetNumberOfElements(a), sizeof(double));
            }
        }
        out.push_back(std::move(bytes));
    }
    return out;
}

/// Checks a call that decoded: output classes, shapes and values.
void check_outputs(const call_spec& c, const standin::call_result& r)
{
    const mxArray* bits = r.outputs.empty() ? nullptr : r.outputs[0];
    if (!bits) finding(c, "no first output", &r);
    if (!mxIsDouble(bits) || mxIsComplex(bits) || mxIsSparse(bits) || mxGetM(bits) != 1)
        finding(c, "first output is not a real 1 x N double row", &r);
    for (double b : standin::values(bits))
        if (b != 0.0 && b != 1.0) finding(c, "a bit is neither 0 nor 1", &r);
    if (c.nlhs >= 2) {
        const mxArray* count = r.outputs[1];
        if (!count || !mxIsDouble(count) || mxGetNumberOfElements(count) != 1)
            finding(c, "second output is not a double scalar", &r);
        const double n = mxGetScalar(count);
        if (!(n >= 0.0) || n != std::floor(n) || (n > limit_bound && !c.unbounded_ok))
            finding(c, "iteration count is not a whole number within the limit", &r);
    }
    if (c.nlhs >= 3) {
        const mxArray* totals = r.outputs[2];
        if (!totals || !mxIsDouble(totals) || mxIsComplex(totals) || mxIsSparse(totals) || mxGetM(totals) != 1 ||
            mxGetN(totals) != mxGetN(bits))
            finding(c, "third output is not a real 1 x N double row", &r);
    }
    if (c.nlhs >= 4) {
        const mxArray* satisfied = r.outputs[3];
        if (!satisfied || !mxIsLogical(satisfied) || mxGetNumberOfElements(satisfied) != 1)
            finding(c, "fourth output is not a logical scalar", &r);
    }
}

}  // namespace

entry_outcome run_entry_case(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t head = size > 0 ? data[0] : 0;
    const bool lists = (head & 1) == 0;
    const int kind = (head >> 1) % 4 < 2 ? 0 : (head >> 1) % 4 == 2 ? 1 : 2;
    // A broken call takes its breakage from the bytes right after the first
    // and the valid call from the rest, so that an input too short for the
    // whole call still gets its breakage chosen by its own bytes.
    const std::size_t break_bytes = kind == 1 ? std::min<std::size_t>(size > 0 ? size - 1 : 0, 12) : 0;
    fuzz_bytes breaker(data + (size > 0 ? 1 : 0), break_bytes);
    const std::size_t skip = std::min(size, 1 + break_bytes);
    fuzz_bytes in(data + skip, size - skip);
    call_spec c;
    if (kind == 2) {
        c.lists = lists;
        // Mostly the right arity, so that the arrays themselves get checked.
        c.nlhs = in.pick(8) == 0 ? 3 : in.range(0, 2);
        c.inputs.resize(in.chance(160) ? (lists ? 10 : 5) : in.range(0, 12));
        for (array_spec& a : c.inputs) a = any_array(in);
    } else {
        c = lists ? valid_lists_call(in) : valid_matrix_call(in);
        if (kind == 1)
            for (int n = breaker.range(1, 3); n > 0; --n) break_call(c, breaker);
    }
    c.kind = kind;
    if (kind != 0) c.unbounded_ok = false;
    bound_call(c);

    // For reports on a saved input: FUZZ_PRINT_CALL=1 prints the call it makes.
    if (std::getenv("FUZZ_PRINT_CALL")) print_call(c);

    literal_result want;
    if (kind == 0) want = literal_outputs(c);

    entry_outcome out;
    out.lists = c.lists;
    out.kind = kind;
    standin::call_scope scope;
    std::vector<const mxArray*> arrays;
    for (const array_spec& a : c.inputs) arrays.push_back(build(a));
    const auto before = snapshot(arrays);
    const standin::call_result r =
        standin::call(c.lists ? veltrin_new_mexFunction : veltrin_mexFunction, c.nlhs, arrays);
    if (snapshot(arrays) != before) finding(c, "the call changed an input", &r);
    out.error = r.error;
    out.identifier = r.identifier;
    if (r.error) {
        const std::string module = c.lists ? "veltrin_new" : "veltrin";
        if (r.identifier.rfind(module + ":", 0) != 0 || r.identifier.size() <= module.size() + 1)
            finding(c, "error identifier is not <module>:<reason>", &r);
        if (r.message.rfind(module + ": ", 0) != 0) finding(c, "error message does not name the module", &r);
        if (kind == 0) finding(c, "a valid call raised an error", &r);
        return out;
    }
    check_outputs(c, r);
    if (kind == 0) {
        if (!testdata::same_bits(standin::values(r.outputs[0]), want.bits))
            finding(c, "bits differ from the literal decoder", &r);
        if (c.nlhs >= 2 && mxGetScalar(r.outputs[1]) != want.iterations)
            finding(c, "iteration count differs from the literal decoder", &r);
        if (c.nlhs >= 3 && !testdata::same_totals(standin::values(r.outputs[2]), want.totals))
            finding(c, "totals differ from the literal decoder", &r);
        if (c.nlhs >= 4 && (mxGetLogicals(r.outputs[3])[0] != 0) != want.satisfied)
            finding(c, "satisfied differs from the literal decoder", &r);
    }
    return out;
}

}  // namespace fuzzing
