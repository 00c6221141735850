// Entry of the module veltrin_batch: reads a code (a struct of lists or a
// matrix), a block of words (one per column, or a struct of words to send over
// the channel and count) and the iteration limit, takes the options (threads,
// totals, the LLRs' sign, the rule and its parameter, the schedule, the early
// stop), compiles the code once and decodes every word.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "awgn/channel.h"
#include "batch/channel_words.h"
#include "batch/decode_batch.h"
#include "common/seam/alloc.h"
#include "dense/decode_matrix.h"
#include "host/args.h"
#include "host/call.h"
#include "host/encoder_args.h"
#include "sparse/decode_lists.h"

namespace {

const host_args::module veltrin_batch{
    "veltrin_batch",
    "[bits, iterations, totals, satisfied] = veltrin_batch(code, llr, max_iterations [, name, value ...])\n"
    "       [wrong, iterations, ~, satisfied] = veltrin_batch(code, words, max_iterations [, name, value ...])"};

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

/// The name/value options, named once in option_names, each value read by
/// its case of read_option.
enum option_item {
    threads_option,
    totals_option,
    llr_sign_option,
    rule_option,
    scale_option,
    offset_option,
    schedule_option,
    early_stop_option,
    n_options
};
const char* const option_names[n_options] = {"threads", "totals", "llr_sign", "rule",
                                             "scale",   "offset", "schedule", "early_stop"};

/// The names of the rules and of the schedules, in the order of check_rule
/// and schedule_kind.
const char* const rule_names[] = {"sum-product", "min-sum", "normalized-min-sum", "offset-min-sum"};
const char* const schedule_names[] = {"flooding", "layered"};

/// What the name/value options (and the code's default rule) ask for.
struct call_options {
    batch_options decoding;  ///< 'threads', 'schedule', 'early_stop'
    bool totals = true;      ///< make output 3 (else it is empty and no totals are written)
    bool negate = false;     ///< 'llr_sign', 'p0': every LLR is negated on input
    check_rule rule = check_rule::sum_product;
    double scale = 0.75;  ///< normalized-min-sum's scale
    double offset = 0.5;  ///< offset-min-sum's offset
};

/// Index of the text `a` (any case) among `names`, or -1.
template <std::size_t N>
int word_index(const mxArray* a, const char* const (&names)[N])
{
    for (std::size_t k = 0; k < N; ++k)
        if (host_args::is_word(a, names[k])) return static_cast<int>(k);
    return -1;
}

/// A real numeric (not logical) non-complex scalar's value, or NaN for anything else.
double real_scalar(const mxArray* a)
{
    const bool scalar = mxIsNumeric(a) && !mxIsComplex(a) && mxGetNumberOfElements(a) == 1;
    return scalar ? mxGetScalar(a) : std::numeric_limits<double>::quiet_NaN();
}

/// Whether `value` is one real logical or numeric element that is 0 or 1.
bool is_flag(const mxArray* value)
{
    if (mxGetNumberOfElements(value) != 1 || mxIsComplex(value)) return false;
    if (!mxIsLogical(value) && !mxIsNumeric(value)) return false;
    const double v = mxGetScalar(value);
    return v == 0.0 || v == 1.0;
}

/// Reads the value of option `item` at `at` into `options`. Errors
/// badThreads, badTotals, badLlrSign, unknownRule, badScale, badOffset,
/// unknownSchedule, badEarlyStop.
void read_option(option_item item, const mxArray* value, const host_args::place& at, call_options& options)
{
    switch (item) {
    case threads_option: {
        const double t = real_scalar(value);
        if (!(t >= 0.0 && t <= max_threads && t == static_cast<double>(static_cast<int>(t))))
            host_args::fail(veltrin_batch, "badThreads",
                            "%s must be one whole number from 0 (automatic) to %.0f threads.", at.text, max_threads);
        options.decoding.threads = static_cast<int>(t);
        return;
    }
    case totals_option:
        if (!is_flag(value)) host_args::fail(veltrin_batch, "badTotals", "%s must be true or false (1 or 0).", at.text);
        options.totals = mxGetScalar(value) != 0.0;
        return;
    case llr_sign_option:
        options.negate = host_args::is_word(value, "p0");
        if (!options.negate && !host_args::is_word(value, "p1"))
            host_args::fail(veltrin_batch, "badLlrSign",
                            "%s must be 'p1' (LLR = log P(1)/P(0), the default) or 'p0' (LLR = log P(0)/P(1)).",
                            at.text);
        return;
    case rule_option: {
        const int k = word_index(value, rule_names);
        if (k < 0)
            host_args::fail(veltrin_batch, "unknownRule",
                            "%s must be 'sum-product', 'min-sum', 'normalized-min-sum' or 'offset-min-sum'.", at.text);
        options.rule = static_cast<check_rule>(k);
        return;
    }
    case scale_option: {
        const double a = real_scalar(value);
        if (!(a > 0.0 && a <= 1.0))
            host_args::fail(veltrin_batch, "badScale", "%s must be a real number in (0, 1].", at.text);
        options.scale = a;
        return;
    }
    case offset_option: {
        const double b = real_scalar(value);
        if (!(b >= 0.0 && b < std::numeric_limits<double>::infinity()))
            host_args::fail(veltrin_batch, "badOffset", "%s must be a finite real number, 0 or more.", at.text);
        options.offset = b + 0.0;  // a -0.0 offset is +0.0: the same rule
        return;
    }
    case schedule_option: {
        const int k = word_index(value, schedule_names);
        if (k < 0) host_args::fail(veltrin_batch, "unknownSchedule", "%s must be 'flooding' or 'layered'.", at.text);
        options.decoding.schedule = static_cast<schedule_kind>(k);
        return;
    }
    default:
        if (!mxIsLogical(value) || mxGetNumberOfElements(value) != 1)
            host_args::fail(veltrin_batch, "badEarlyStop", "%s must be a logical scalar (true or false).", at.text);
        options.decoding.early_stop = mxGetLogicals(value)[0] != 0;
        return;
    }
}

/// The name/value options from input `first` on, each given at most once,
/// names in any case, after the code's default rule (its optional fields
/// rule, scale and offset, read as those options). A 'scale' or 'offset'
/// given in the call must fit the rule. Errors unknownOption,
/// repeatedOption, missingOptionValue, optionNotApplicable, and those of
/// read_option.
call_options read_options(int nrhs, const mxArray* prhs[], int first, const host_args::value& code_in)
{
    call_options options;
    for (const option_item item : {rule_option, scale_option, offset_option}) {
        const mxArray* field = mxGetField(code_in.array, 0, option_names[item]);
        if (field) read_option(item, field, host_args::field_place(option_names[item], code_in.at), options);
    }
    int given_at[n_options] = {};  // the input position of each option's name; 0 while not given
    host_args::place value_at[n_options] = {};
    for (int k = first; k < nrhs; k += 2) {
        const host_args::place name_at = host_args::input_place(k + 1, "option name");
        const int o = word_index(prhs[k], option_names);
        if (o < 0)
            host_args::fail(veltrin_batch, "unknownOption",
                            "%s must be an option name: 'threads', 'totals', 'llr_sign', 'rule', 'scale', 'offset', "
                            "'schedule' or 'early_stop'.",
                            name_at.text);
        if (given_at[o] != 0)
            host_args::fail(veltrin_batch, "repeatedOption",
                            "option '%s' (%s) was already given as input %d; each option may be given once.",
                            option_names[o], name_at.text, given_at[o]);
        given_at[o] = k + 1;
        if (k + 1 >= nrhs)
            host_args::fail(veltrin_batch, "missingOptionValue", "option '%s' (%s) has no value after it.",
                            option_names[o], name_at.text);
        value_at[o] = host_args::input_place(k + 2, option_names[o]);
        read_option(static_cast<option_item>(o), prhs[k + 1], value_at[o], options);
    }
    const struct {
        option_item item;
        check_rule rule;
    } fits[] = {{scale_option, check_rule::normalized_min_sum}, {offset_option, check_rule::offset_min_sum}};
    for (const auto& f : fits)
        if (given_at[f.item] != 0 && options.rule != f.rule)
            host_args::fail(veltrin_batch, "optionNotApplicable",
                            "option '%s' (%s) applies to rule '%s' only; the rule is '%s'.", option_names[f.item],
                            value_at[f.item].text, rule_names[static_cast<int>(f.rule)],
                            rule_names[static_cast<int>(options.rule)]);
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

/// The fields a words input always has: the inputs of veltrin_awgn that fix
/// the words (read_sent reads the optional ones).
enum sent_item { first_word_item, count_item, ebno_db_item, rate_item, seed_item, n_sent_items };
const host_args::input sent_table[n_sent_items] = {{"first_word", host_args::kind::index},
                                                   {"count", host_args::kind::index},
                                                   {"ebno_db", host_args::kind::finite},
                                                   {"rate", host_args::kind::rate},
                                                   {"seed", host_args::kind::index}};
static_assert(host_args::max_index == awgn::max_index, "the entry checks the indices the channel takes");

/// The optional positions field `name` of the words struct at `at`: a real
/// full double vector (or empty) of whole numbers 1 .. n_bits, checked
/// without taking memory; nullptr when the struct has no such field. Error
/// badPositions.
const mxArray* check_positions(const mxArray* s, const char* name, const host_args::place& at, int n_bits)
{
    const mxArray* a = mxGetField(s, 0, name);
    if (!a) return nullptr;
    const host_args::place field_at = host_args::field_place(name, at);
    const bool vector = mxGetNumberOfDimensions(a) == 2 && (mxGetM(a) <= 1 || mxGetN(a) <= 1);
    if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a) || !vector)
        host_args::fail(veltrin_batch, "badPositions",
                        "%s must be a real full double vector of positions from 1 to %d (or empty).", field_at.text,
                        n_bits);
    const double* p = mxGetPr(a);
    for (std::size_t q = 0; q < mxGetNumberOfElements(a); ++q)
        if (!(p[q] >= 1.0 && p[q] <= n_bits && p[q] == static_cast<double>(static_cast<int>(p[q]))))
            host_args::fail(veltrin_batch, "badPositions", "%s must hold positions from 1 to %d; entry %zu is %s.",
                            field_at.text, n_bits, q + 1, host_args::shown(p[q]).text);
    return a;
}

/// The 0-based positions of `a` (checked by check_positions; nullptr: none)
/// in the call's memory, and their count. Error outOfMemory.
const std::uint32_t* positions_of(const mxArray* a, std::size_t& n)
{
    n = a ? mxGetNumberOfElements(a) : 0;
    if (!a) return nullptr;
    std::uint32_t* out = nullptr;
    try {
        out = host_array<std::uint32_t>(std::max<std::size_t>(n, 1));
    } catch (const host_out_of_memory& oom) {
        host_args::report_out_of_memory(veltrin_batch, oom);
    }
    const double* p = mxGetPr(a);
    for (std::size_t q = 0; q < n; ++q) out[q] = static_cast<std::uint32_t>(p[q]) - 1;
    return out;
}

/// The words input (`in`, a struct) of the words form: fields first_word,
/// count, ebno_db, rate and seed as veltrin_awgn takes them, and the
/// optional encoder (random codewords, a gf2_encoder struct of the code's
/// n_bits), punctured, shortened and counted positions; every field is
/// checked before the encoder and the positions take memory. `enc` holds
/// the encoder read. Errors those of the inputs, of check_positions and of
/// the encoder (read_encoder), badIndex, badValue, badSize, outOfMemory.
sent_words read_sent(const host_args::value& in, int n_bits, encode::encoder& enc)
{
    host_args::check_struct(veltrin_batch, in.array, in.at);
    host_args::value v[n_sent_items];
    host_args::read_fields(veltrin_batch, sent_table, n_sent_items, in.array, in.at, v);
    sent_words w;
    w.n_bits = static_cast<std::size_t>(n_bits);
    w.first_word = static_cast<std::uint64_t>(v[first_word_item].scalar);
    w.n_words = static_cast<std::size_t>(v[count_item].scalar);
    w.ebno_db = v[ebno_db_item].scalar;
    w.rate = v[rate_item].scalar;
    w.seed = static_cast<std::uint64_t>(v[seed_item].scalar);
    if (!host_args::words_fit(w.first_word, w.n_words))
        host_args::fail(veltrin_batch, "badIndex", "%s: the last word, first_word + count - 1, must be at most 2^53.",
                        in.at.text);
    const double sigma2 = awgn::noise_variance(w.ebno_db, w.rate);
    if (!awgn::usable_noise_variance(sigma2))
        host_args::fail(veltrin_batch, "badValue",
                        "%s = %s with rate %s gives the noise variance %s; it must lie within 1e-300 .. 1e300.",
                        v[ebno_db_item].at.text, host_args::shown(w.ebno_db).text, host_args::shown(w.rate).text,
                        host_args::shown(sigma2).text);
    const mxArray* punctured = check_positions(in.array, "punctured", in.at, n_bits);
    const mxArray* shortened = check_positions(in.array, "shortened", in.at, n_bits);
    const mxArray* counted = check_positions(in.array, "counted", in.at, n_bits);
    if (const mxArray* e = mxGetField(in.array, 0, "encoder")) {
        const host_args::place at = host_args::field_place("encoder", in.at);
        try {
            enc = encode::read_encoder(veltrin_batch, e, at);
        } catch (const host_out_of_memory& oom) {
            host_args::report_out_of_memory(veltrin_batch, oom);
        }
        if (enc.n_bits != w.n_bits)
            host_args::fail(veltrin_batch, "badSize", "%s encodes words of %u bits; the code has %d.", at.text,
                            static_cast<unsigned>(enc.n_bits), n_bits);
        w.enc = &enc;
    }
    w.punctured = positions_of(punctured, w.n_punctured);
    w.shortened = positions_of(shortened, w.n_shortened);
    w.counted = positions_of(counted, w.n_counted);
    w.count_all = counted == nullptr;
    return w;
}

/// The words form: decodes the words of `sent` as they come from the channel
/// and writes each one's wrong bits to plhs[0], its iterations and flag to
/// plhs[1] and plhs[3], and an empty plhs[2].
void decode_sent(int nlhs, mxArray* plhs[], sent_words sent, const compiled_code& compiled, double limit,
                 const call_options& options)
{
    sent.threads = options.decoding.threads;
    // The outputs (two doubles and a flag per word) and, for random
    // codewords, a byte per bit: asked of the host only once they are there.
    const double bytes = static_cast<double>(sent.n_words) * (17.0 + (sent.enc ? sent.n_bits : 0.0));
    if (!(bytes < static_cast<double>(SIZE_MAX)) || !host_memory_available(static_cast<std::size_t>(bytes)))
        host_args::fail(veltrin_batch, "outOfMemory",
                        "could not get %s bytes for the outputs of %zu words from the host.",
                        host_args::shown(bytes).text, sent.n_words);
    const auto k = static_cast<mwSize>(sent.n_words);
    mxArray* wrong_out = mxCreateDoubleMatrix(1, k, mxREAL);
    mxArray* iterations_out = mxCreateDoubleMatrix(1, k, mxREAL);
    mxArray* satisfied_out = nlhs >= 4 ? mxCreateLogicalMatrix(1, k) : nullptr;
    channel_words feed(sent, mxGetPr(wrong_out));
    decode_status status;
    try {
        status = feed.prepare();
    } catch (const host_out_of_memory& oom) {
        host_args::report_out_of_memory(veltrin_batch, oom);
    }
    if (status.ok()) {
        batch_outputs out;
        out.iterations = mxGetPr(iterations_out);
        out.satisfied = satisfied_out ? reinterpret_cast<std::uint8_t*>(mxGetLogicals(satisfied_out)) : nullptr;
        out.feed = &feed;
        status = decode_batch(compiled, limit, nullptr, sent.n_words, out, options.decoding);
    }
    host_args::report_call_fault(veltrin_batch, status, "decoder");
    plhs[0] = wrong_out;
    if (nlhs >= 2) plhs[1] = iterations_out;
    if (nlhs >= 3) plhs[2] = mxCreateDoubleMatrix(0, 0, mxREAL);
    if (nlhs >= 4) plhs[3] = satisfied_out;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    const host_args::entry_call call(veltrin_batch, nlhs, nrhs, n_inputs, 4);  // first: the call's arena, the arity
    host_args::value in[n_inputs];
    host_args::read_inputs(veltrin_batch, input_table, n_inputs, prhs, 1, in);
    const code_input c = read_code(in[code]);
    const call_options options = read_options(nrhs, prhs, n_inputs, in[code]);
    const mxArray* words = in[llr].array;
    const bool sent = mxIsStruct(words);
    if (sent && options.negate)
        host_args::fail(veltrin_batch, "optionNotApplicable",
                        "option 'llr_sign' 'p0' applies to LLR input only; input 2 (words) is a struct of words to "
                        "send, whose LLRs the channel makes in the decoder's sign.");
    const double* llr_values = sent ? nullptr : read_llr(in[llr], c.n_bits, options.negate);
    encode::encoder enc;  // the words' encoder, if they have one
    sent_words sent_in;
    if (sent) {
        host_args::value at_words = in[llr];
        at_words.at = host_args::input_place(llr + 1, "words");
        sent_in = read_sent(at_words, c.n_bits, enc);
    }
    // With no iteration to run (a limit of 0, negative or NaN) the outputs
    // are the channel's, as the one-word modules give.
    const double limit = in[max_iterations].scalar;
    const bool iterate = limit > 0.0;
    if (!options.decoding.early_stop && limit == std::numeric_limits<double>::infinity())
        host_args::fail(veltrin_batch, "endlessRun",
                        "%s is Inf and 'early_stop' is false: the words would never stop; give a finite limit.",
                        in[max_iterations].at.text);
    compiled_code compiled;
    compiled.graph.n_bits = c.n_bits;
    compile(c, iterate, compiled);
    compiled.rule = rule_in_form(compiled.rule, options.rule, options.scale, options.offset);
    if (sent) {
        decode_sent(nlhs, plhs, sent_in, compiled, limit, options);
        return;
    }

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
    host_args::report_call_fault(veltrin_batch, status, "decoder");

    plhs[0] = bits_out;
    if (nlhs >= 2) plhs[1] = iterations_out;
    if (nlhs >= 3) plhs[2] = totals_out;
    if (nlhs >= 4) plhs[3] = satisfied_out;
}
