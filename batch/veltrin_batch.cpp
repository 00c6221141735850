// Entry of the module veltrin_batch: reads a code (a struct of lists or a
// matrix), a block of words (one per column) and the iteration limit, takes
// the 'threads', 'totals' and 'llr_sign' options, compiles the code once and
// decodes every word.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "batch/decode_batch.h"
#include "common/seam/alloc.h"
#include "dense/decode_matrix.h"
#include "host/args.h"
#include "host/call.h"
#include "sparse/decode_lists.h"

namespace {

const host_args::module veltrin_batch{
    "veltrin_batch",
    "[bits, iterations, totals, satisfied] = veltrin_batch(code, llr, max_iterations [, 'threads', T] [, 'totals', "
    "false] [, 'llr_sign', 'p0'])"};

enum input_item { code, llr, max_iterations, n_inputs };
const host_args::input input_table[n_inputs] = {
    {"code", host_args::kind::other}, {"llr", host_args::kind::other}, {"max_iterations", host_args::kind::scalar}};

/// The field of the matrix form.
const host_args::input matrix_table[] = {{"H", host_args::kind::other}};

/// Largest thread count the option takes.
constexpr double max_threads = 4096.0;

// The matrix view takes the host's logical elements and sparse indices as they are.
static_assert(sizeof(mxLogical) == 1, "logical elements are read as bytes");
static_assert(sizeof(mwIndex) == sizeof(std::size_t), "sparse indices are read as size_t");

/// The code input after its checks, not yet compiled.
struct code_input {
    code_form form = code_form::lists;
    int n_bits = 0;
    host_args::list_input lists{};  ///< form lists
    matrix_view matrix{};           ///< form matrix
    host_args::place h_at{};        ///< form matrix: the place of H
};

/// The form named by field form of the code: 'lists' or 'matrix' (char or
/// string scalar, any case). Errors missingField, unknownForm.
code_form read_form(const mxArray* s, const host_args::place& at)
{
    const mxArray* form = mxGetField(s, 0, "form");
    if (form == nullptr)
        host_args::fail(veltrin_batch, "missingField", "%s has no field form ('lists' or 'matrix').", at.text);
    if (host_args::is_word(form, "lists")) return code_form::lists;
    if (host_args::is_word(form, "matrix")) return code_form::matrix;
    host_args::fail(veltrin_batch, "unknownForm", "%s must be 'lists' or 'matrix'.",
                    host_args::field_place("form", at).text);
}

/// Field H of the matrix form: real double or logical, full or sparse.
/// Errors missingField, complexInput, notDouble, tooLarge.
void read_matrix(const mxArray* s, const host_args::place& at, code_input& out)
{
    host_args::value field;
    host_args::read_fields(veltrin_batch, matrix_table, 1, s, at, &field);
    const mxArray* h = field.array;
    out.h_at = field.at;
    if (mxIsComplex(h))
        host_args::fail(veltrin_batch, "complexInput", "%s must be real; it is complex.", field.at.text);
    if (!mxIsDouble(h) && !mxIsLogical(h))
        host_args::fail(veltrin_batch, "notDouble",
                        "%s must be a real double or logical matrix, full or sparse; it is of class %s.", field.at.text,
                        mxGetClassName(h));
    for (const std::size_t size : {mxGetM(h), mxGetN(h)})
        if (size > static_cast<std::size_t>(host_args::max_count))
            host_args::fail(veltrin_batch, "tooLarge",
                            "%s is %zu x %zu; at most 2147483647 rows and columns are supported.", field.at.text,
                            mxGetM(h), mxGetN(h));
    matrix_view& view = out.matrix;
    view.n_checks = static_cast<int>(mxGetM(h));
    view.n_bits = static_cast<int>(mxGetN(h));
    const bool logical = mxIsLogical(h);
    if (mxIsSparse(h)) {
        view.kind = logical ? matrix_storage::sparse_logical : matrix_storage::sparse_double;
        view.col_start = reinterpret_cast<const std::size_t*>(mxGetJc(h));
        view.row_index = reinterpret_cast<const std::size_t*>(mxGetIr(h));
    } else {
        view.kind = logical ? matrix_storage::full_logical : matrix_storage::full_double;
    }
    if (logical)
        view.logicals = reinterpret_cast<const std::uint8_t*>(mxGetLogicals(h));
    else
        view.values = mxGetPr(h);
    out.n_bits = view.n_bits;
}

/// Reads the code input: a 1 x 1 struct of either form.
code_input read_code(const host_args::value& in)
{
    host_args::check_struct(veltrin_batch, in.array, in.at);
    code_input out;
    out.form = read_form(in.array, in.at);
    if (out.form == code_form::matrix) {
        read_matrix(in.array, in.at, out);
        return out;
    }
    host_args::value items[host_args::n_list_items];
    host_args::read_fields(veltrin_batch, host_args::list_table, host_args::n_list_items, in.array, in.at, items);
    out.lists = host_args::read_list_code(veltrin_batch, items);
    out.n_bits = out.lists.lists.n_bits;
    return out;
}

/// Compiles the code into `compiled`. With no iteration to run the lists get
/// only the checks the one-word decoder makes then (their check lists are
/// never indexed) and nothing is compiled. Errors indexOutOfRange, tooLarge,
/// outOfMemory.
void compile(const code_input& c, bool iterate, compiled_code& compiled)
{
    if (c.form == code_form::lists) {
        const code_lists& view = c.lists.lists;
        const decode_status status = iterate ? compile_lists(view, compiled) : check_list_code(view);
        if (!status.ok()) host_args::report_list_fault(veltrin_batch, status, c.lists);
        return;
    }
    if (!iterate) return;
    const decode_status status = compile_matrix(c.matrix, nullptr, compiled);
    if (status.ok()) return;
    host_args::report_run_fault(veltrin_batch, status);
    if (status.fault == decode_fault::too_large)
        host_args::fail(veltrin_batch, "tooLarge", "%s has more edges than the decoder can address.", c.h_at.text);
    host_args::fail(veltrin_batch, "internalError", "the decoder rejected the matrix (fault %d).",
                    static_cast<int>(status.fault));
}

/// The options, by name.
enum option_item { threads_option, totals_option, llr_sign_option, n_options };
const char* const option_names[n_options] = {"threads", "totals", "llr_sign"};

/// What the name/value options ask for.
struct call_options {
    batch_options decoding;  ///< 'threads'
    bool totals = true;      ///< make output 3 (else it is empty and no totals are written)
    bool negate = false;     ///< 'llr_sign', 'p0': every LLR is negated on input
};

/// Whether `value` is one real logical or numeric element that is 0 or 1.
bool is_flag(const mxArray* value)
{
    if (mxGetNumberOfElements(value) != 1 || mxIsComplex(value)) return false;
    if (!mxIsLogical(value) && !mxIsNumeric(value)) return false;
    const double v = mxGetScalar(value);
    return v == 0.0 || v == 1.0;
}

/// The name/value options from input `first` on, each given at most once,
/// names in any case: 'threads', T with T a whole number from 0 (automatic)
/// to max_threads; 'totals', F with F true or false; 'llr_sign', 'p1' (the
/// default) or 'p0'. Errors unknownOption, repeatedOption,
/// missingOptionValue, badThreads, badTotals, badLlrSign.
call_options read_options(int nrhs, const mxArray* prhs[], int first)
{
    call_options options;
    int given_at[n_options] = {};  // the input position of each option's name; 0 while not given
    for (int k = first; k < nrhs; k += 2) {
        const host_args::place name_at = host_args::input_place(k + 1, "option name");
        int o = 0;
        while (o < n_options && !host_args::is_word(prhs[k], option_names[o])) ++o;
        if (o == n_options)
            host_args::fail(veltrin_batch, "unknownOption",
                            "%s must be the option name 'threads', 'totals' or 'llr_sign'.", name_at.text);
        if (given_at[o] != 0)
            host_args::fail(veltrin_batch, "repeatedOption",
                            "option '%s' (%s) was already given as input %d; each option may be given once.",
                            option_names[o], name_at.text, given_at[o]);
        given_at[o] = k + 1;
        if (k + 1 >= nrhs)
            host_args::fail(veltrin_batch, "missingOptionValue", "option '%s' (%s) has no value after it.",
                            option_names[o], name_at.text);
        const host_args::place value_at = host_args::input_place(k + 2, option_names[o]);
        const mxArray* value = prhs[k + 1];
        if (o == totals_option) {
            if (!is_flag(value))
                host_args::fail(veltrin_batch, "badTotals", "%s must be true or false (1 or 0).", value_at.text);
            options.totals = mxGetScalar(value) != 0.0;
            continue;
        }
        if (o == llr_sign_option) {
            options.negate = host_args::is_word(value, "p0");
            if (!options.negate && !host_args::is_word(value, "p1"))
                host_args::fail(veltrin_batch, "badLlrSign",
                                "%s must be 'p1' (LLR = log P(1)/P(0), the default) or 'p0' (LLR = log P(0)/P(1)).",
                                value_at.text);
            continue;
        }
        const double t =
            mxIsNumeric(value) && !mxIsComplex(value) && mxGetNumberOfElements(value) == 1 ? mxGetScalar(value) : -1.0;
        if (!(t >= 0.0 && t <= max_threads && t == static_cast<double>(static_cast<int>(t))))
            host_args::fail(veltrin_batch, "badThreads",
                            "%s must be one whole number from 0 (automatic) to %.0f threads.", value_at.text,
                            max_threads);
        options.decoding.threads = static_cast<int>(t);
    }
    return options;
}

/// `x` with its sign bit flipped when `flip` is set: the exact negation, also
/// of 0 and NaN, whatever the compiler makes of a unary minus.
double with_sign_flipped(double x, bool flip)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    b ^= flip ? std::uint64_t{1} << 63 : 0;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

/// The words of input llr (`in`): a real full double or single N x K matrix,
/// N the code's bits. Doubles are read in place unless negated; single
/// values (converted to double, which is exact) and negated words are
/// copied into the call's working memory. Errors complexInput, notDouble,
/// sparseInput, llrNotMatrix, llrRows, outOfMemory.
const double* read_llr(const host_args::value& in, int n_bits, bool negate)
{
    const mxArray* a = in.array;
    const bool single = mxGetClassID(a) == mxSINGLE_CLASS;
    if (mxIsComplex(a)) host_args::fail(veltrin_batch, "complexInput", "%s must be real; it is complex.", in.at.text);
    if (!mxIsDouble(a) && !single)
        host_args::fail(veltrin_batch, "notDouble", "%s must be a real double or single matrix; it is of class %s.",
                        in.at.text, mxGetClassName(a));
    if (mxIsSparse(a))
        host_args::fail(veltrin_batch, "sparseInput", "%s must be a full matrix; it is sparse.", in.at.text);
    if (mxGetNumberOfDimensions(a) > 2)
        host_args::fail(veltrin_batch, "llrNotMatrix",
                        "%s must be an N x K matrix, one word per column; it has %zu dimensions.", in.at.text,
                        static_cast<std::size_t>(mxGetNumberOfDimensions(a)));
    if (mxGetM(a) != static_cast<std::size_t>(n_bits))
        host_args::fail(veltrin_batch, "llrRows",
                        "%s must have one row per bit of the code (%d rows, one word per column); it is %zu x %zu.",
                        in.at.text, n_bits, mxGetM(a), mxGetN(a));
    if (!single && !negate) return mxGetPr(a);
    const std::size_t count = mxGetNumberOfElements(a);
    double* copy = nullptr;
    double bytes = 0.0;
    try {
        copy = host_array<double>(count);
    } catch (const host_out_of_memory& e) {
        bytes = e.bytes;
    }
    if (!copy)
        host_args::fail(veltrin_batch, "outOfMemory", "could not get %s bytes of working memory from the host.",
                        host_args::shown(bytes).text);
    if (single) {
        const auto* values = static_cast<const float*>(mxGetData(a));
        for (std::size_t i = 0; i < count; ++i) copy[i] = with_sign_flipped(static_cast<double>(values[i]), negate);
    } else {
        const double* values = mxGetPr(a);
        for (std::size_t i = 0; i < count; ++i) copy[i] = with_sign_flipped(values[i], negate);
    }
    return copy;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    const host_args::entry_call call(veltrin_batch, nlhs, nrhs, n_inputs, 4);  // first: the call's arena, the arity
    host_args::value in[n_inputs];
    host_args::read_inputs(veltrin_batch, input_table, n_inputs, prhs, 1, in);
    const call_options options = read_options(nrhs, prhs, n_inputs);

    const code_input c = read_code(in[code]);
    const mxArray* words = in[llr].array;
    const double* llr_values = read_llr(in[llr], c.n_bits, options.negate);
    // With no iteration to run (a limit of 0, negative or NaN) the outputs
    // are the channel's, as the one-word modules give.
    const double limit = in[max_iterations].scalar;
    const bool iterate = limit > 0.0;
    compiled_code compiled;
    compiled.graph.n_bits = c.n_bits;
    compile(c, iterate, compiled);

    const std::size_t n_words = mxGetN(words);
    const auto n = static_cast<mwSize>(c.n_bits);
    const auto k = static_cast<mwSize>(n_words);

    mxArray* bits_out = mxCreateDoubleMatrix(n, k, mxREAL);
    mxArray* iterations_out = mxCreateDoubleMatrix(1, k, mxREAL);
    // Without 'totals', true the third output is empty and the decoder writes none.
    const bool totals = nlhs >= 3 && options.totals;
    mxArray* totals_out = nlhs < 3 ? nullptr : mxCreateDoubleMatrix(totals ? n : 0, totals ? k : 0, mxREAL);
    mxArray* satisfied_out = nlhs >= 4 ? mxCreateLogicalMatrix(1, k) : nullptr;
    batch_outputs out;
    out.bits = mxGetPr(bits_out);
    out.iterations = mxGetPr(iterations_out);
    out.totals = totals ? mxGetPr(totals_out) : nullptr;
    out.satisfied = satisfied_out ? reinterpret_cast<std::uint8_t*>(mxGetLogicals(satisfied_out)) : nullptr;

    const decode_status status = decode_batch(compiled, limit, llr_values, n_words, out, options.decoding);
    if (!status.ok()) {
        host_args::report_run_fault(veltrin_batch, status);
        host_args::fail(veltrin_batch, "internalError", "the decoder rejected the call (fault %d).",
                        static_cast<int>(status.fault));
    }

    plhs[0] = bits_out;
    if (nlhs >= 2) plhs[1] = iterations_out;
    if (nlhs >= 3) plhs[2] = totals_out;
    if (nlhs >= 4) plhs[3] = satisfied_out;
}
