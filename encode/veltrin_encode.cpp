// Entry of the module veltrin_encode: reads the encoder that gf2_encoder
// prepared, the messages or the range of words whose random messages to draw,
// and the options; creates the codeword (and message) arrays and has the
// encoding core fill them.
#include <cinttypes>
#include <cmath>
#include <cstdint>

#include "common/seam/alloc.h"
#include "encode/encoder.h"
#include "host/args.h"
#include "host/call.h"
#include "host/encoder_args.h"

namespace {

const host_args::module veltrin_encode{
    "veltrin_encode",
    "c = veltrin_encode(enc, u [, 'threads', T]) or [c, u] = veltrin_encode(enc, "
    "first_word, count, seed [, 'threads', T]) or wrong = veltrin_encode(..., 'compare', bits [, 'positions', "
    "P])"};

/// The tables of inputs of the two forms (input k + 1 is row k): the encoder
/// and the messages, or the encoder and the range of words whose random
/// messages to draw; the options follow either.
constexpr host_args::input message_inputs[] = {{"enc", host_args::kind::other}, {"u", host_args::kind::other}};
constexpr host_args::input random_inputs[] = {{"enc", host_args::kind::other},
                                              {"first_word", host_args::kind::index},
                                              {"count", host_args::kind::index},
                                              {"seed", host_args::kind::index}};
enum { enc_at, u_at, n_message_inputs };
enum { first_word_at = 1, count_at, seed_at, n_random_inputs };
static_assert(host_args::max_index == encode::max_index, "the entry checks the indices the encoder takes");

/// The messages u (input 2, read as `messages`): a real full double or
/// logical array with n_info rows, each element 0 or 1, as doubles (a
/// logical one copied).
/// Errors complexInput, notDouble, sparseInput, badSize, notBinary.
const double* read_messages(const host_args::value& messages, std::uint32_t n_info, std::size_t& n_words)
{
    const mxArray* a = messages.array;
    const host_args::place& at = messages.at;
    const bool logical = mxIsLogical(a);
    if (logical && mxIsSparse(a))
        host_args::fail(veltrin_encode, "sparseInput", "%s must be a full array; it is sparse.", at.text);
    if (!logical) host_args::read(veltrin_encode, a, host_args::kind::array, at);
    if (mxGetM(a) != n_info)
        host_args::fail(veltrin_encode, "badSize",
                        "%s must have one row per message bit (%" PRIu32
                        " rows, one word per column); it is %zu x %zu.",
                        at.text, n_info, static_cast<std::size_t>(mxGetM(a)), static_cast<std::size_t>(mxGetN(a)));
    n_words = mxGetN(a);
    const std::size_t has = mxGetNumberOfElements(a);
    if (logical) {
        const mxLogical* bits = mxGetLogicals(a);
        double* copy = host_array<double>(has);
        for (std::size_t k = 0; k < has; ++k) copy[k] = bits[k] ? 1.0 : 0.0;
        return copy;
    }
    const double* u = mxGetPr(a);
    for (std::size_t k = 0; k < has; ++k)
        if (!(u[k] == 0.0 || u[k] == 1.0))
            host_args::fail(veltrin_encode, "notBinary", "%s must hold only 0 and 1; entry (%zu, %zu) is %s.", at.text,
                            k % n_info + 1, k / n_info + 1, host_args::shown(u[k]).text);
    return u;
}

/// What the options set.
struct options {
    int threads = 0;
    const mxArray* compare = nullptr;    ///< the decisions to count errors of, or null
    const mxArray* positions = nullptr;  ///< the positions to count, or null (all)
    int compare_at = 0;                  ///< 1-based input positions of their values
    int positions_at = 0;
};

/// The name/value options from input `first` (0-based) on: 'threads', T
/// (a whole number from 0, automatic, to host_args::max_threads), 'compare',
/// D and 'positions', P (checked by the caller). Errors unknownOption,
/// missingOptionValue, badThreads, badOption ('positions' without 'compare').
options read_options(int nrhs, const mxArray* prhs[], int first)
{
    static const char* const names[] = {"threads", "compare", "positions"};
    options o;
    for (int k = first; k < nrhs; k += 2) {
        const host_args::place name_at = host_args::input_place(k + 1, "option name");
        int which = 0;
        while (which < 3 && !host_args::is_word(prhs[k], names[which])) ++which;
        if (which == 3)
            host_args::fail(veltrin_encode, "unknownOption",
                            "%s must be the option name 'threads', 'compare' or 'positions'.", name_at.text);
        if (k + 1 >= nrhs)
            host_args::fail(veltrin_encode, "missingOptionValue", "option '%s' (%s) has no value after it.",
                            names[which], name_at.text);
        const mxArray* value = prhs[k + 1];
        if (which == 1) {
            o.compare = value;
            o.compare_at = k + 2;
            continue;
        }
        if (which == 2) {
            o.positions = value;
            o.positions_at = k + 2;
            continue;
        }
        o.threads =
            host_args::read(veltrin_encode, value, host_args::kind::threads, host_args::input_place(k + 2, "threads"))
                .count;
    }
    if (o.positions && !o.compare)
        host_args::fail(veltrin_encode, "badOption", "option 'positions' (input %d) counts errors: it needs 'compare'.",
                        o.positions_at);
    return o;
}

/// The decisions of option 'compare' (input `at_position`): a real full
/// double array of n_bits x n_words. Errors complexInput, notDouble,
/// sparseInput, badSize.
const double* read_decisions(const mxArray* a, int at_position, std::uint32_t n_bits, std::size_t n_words)
{
    const host_args::place at = host_args::input_place(at_position, "compare");
    host_args::read(veltrin_encode, a, host_args::kind::array, at);
    if (mxGetM(a) != n_bits || mxGetN(a) != n_words)
        host_args::fail(veltrin_encode, "badSize", "%s must be n_bits x count = %" PRIu32 " x %zu; it is %zu x %zu.",
                        at.text, n_bits, n_words, static_cast<std::size_t>(mxGetM(a)),
                        static_cast<std::size_t>(mxGetN(a)));
    return mxGetPr(a);
}

/// The positions of option 'positions' (input `at_position`), 1-based
/// codeword positions, as 0-based indices. Errors complexInput, notDouble,
/// sparseInput, badPositions.
const std::uint32_t* read_positions(const mxArray* a, int at_position, std::uint32_t n_bits, std::uint32_t& n)
{
    const host_args::place at = host_args::input_place(at_position, "positions");
    host_args::read(veltrin_encode, a, host_args::kind::array, at);
    const double* x = mxGetPr(a);
    const std::size_t has = mxGetNumberOfElements(a);
    if (has > n_bits)
        host_args::fail(veltrin_encode, "badPositions", "%s holds %zu positions; a word has %" PRIu32 ".", at.text, has,
                        n_bits);
    std::uint32_t* out = host_array<std::uint32_t>(has);
    for (std::size_t k = 0; k < has; ++k) {
        if (!(x[k] >= 1.0 && x[k] <= n_bits && x[k] == std::trunc(x[k])))
            host_args::fail(veltrin_encode, "badPositions",
                            "%s entry %zu is %s; it must be a position from 1 to %" PRIu32 ".", at.text, k + 1,
                            host_args::shown(x[k]).text, n_bits);
        out[k] = static_cast<std::uint32_t>(x[k]) - 1;
    }
    n = static_cast<std::uint32_t>(has);
    return out;
}

/// An m x n double output, not filled by the host: the encoding core writes
/// every element (a host fill would be a pass over the memory that the call
/// cannot interrupt and that the core's writes repeat).
mxArray* uninitialised(std::size_t m, std::size_t n)
{
    return mxCreateUninitNumericMatrix(m, n, mxDOUBLE_CLASS, mxREAL);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    const host_args::entry_call call(veltrin_encode, nlhs, nrhs, n_message_inputs, 2);  // first: the arena, the arity
    try {
        // The messages form has u (any array) second and text or nothing third.
        const bool random = nrhs >= n_random_inputs && !mxIsChar(prhs[2]);
        host_args::value v[n_random_inputs];
        if (random)
            host_args::read_inputs(veltrin_encode, random_inputs, n_random_inputs, prhs, 1, v);
        else
            host_args::read_inputs(veltrin_encode, message_inputs, n_message_inputs, prhs, 1, v);
        const encode::encoder e = encode::read_encoder(veltrin_encode, prhs[enc_at], v[enc_at].at);
        encode::request req;
        req.enc = &e;
        if (random) {
            req.first_word = static_cast<std::uint64_t>(v[first_word_at].scalar);
            req.n_words = static_cast<std::size_t>(v[count_at].scalar);
            req.seed = static_cast<std::uint64_t>(v[seed_at].scalar);
            if (!host_args::words_fit(req.first_word, req.n_words))
                host_args::fail(veltrin_encode, "badIndex",
                                "the last word, first_word + count - 1 = %s + %s - 1, must be at most 2^53.",
                                host_args::shown(v[first_word_at].scalar).text,
                                host_args::shown(v[count_at].scalar).text);
        } else {
            req.messages = read_messages(v[u_at], e.n_info, req.n_words);
        }
        const options o = read_options(nrhs, prhs, random ? int{n_random_inputs} : int{n_message_inputs});
        req.threads = o.threads;
        if (e.n_bits > 0 && req.n_words > SIZE_MAX / sizeof(double) / e.n_bits)
            host_args::fail(veltrin_encode, "tooLarge",
                            "n_bits x count = %" PRIu32 " x %zu values cannot be addressed.", e.n_bits, req.n_words);
        if (o.compare) {
            if (nlhs > 1)
                host_args::fail(veltrin_encode, "tooManyOutputs",
                                "with 'compare' it returns the errors of each word alone; %d outputs were requested.",
                                nlhs);
            const double* decisions = read_decisions(o.compare, o.compare_at, e.n_bits, req.n_words);
            std::uint32_t n_positions = 0;
            const std::uint32_t* positions =
                o.positions ? read_positions(o.positions, o.positions_at, e.n_bits, n_positions) : nullptr;
            mxArray* wrong_out = uninitialised(1, req.n_words);
            host_args::report_call_fault(
                veltrin_encode, encode::count_errors(req, decisions, positions, n_positions, mxGetPr(wrong_out)),
                "encoder");
            plhs[0] = wrong_out;
            return;
        }
        mxArray* c_out = uninitialised(e.n_bits, req.n_words);
        mxArray* u_out = nlhs >= 2 ? uninitialised(e.n_info, req.n_words) : nullptr;
        host_args::report_call_fault(
            veltrin_encode, encode::encode_words(req, mxGetPr(c_out), u_out ? mxGetPr(u_out) : nullptr), "encoder");
        plhs[0] = c_out;
        if (u_out) plhs[1] = u_out;
    } catch (const host_out_of_memory& oom) {
        host_args::report_out_of_memory(veltrin_encode, oom);
    }
}
