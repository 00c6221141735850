// Entry of the module veltrin_awgn: checks the inputs, creates the n_bits x count
// LLR array and has the channel core fill it, or, given an encoder, the
// encoding core that sends random codewords (and returns them on request).
#include <cinttypes>
#include <cstdint>

#include "awgn/channel.h"
#include "common/seam/alloc.h"
#include "encode/encoder.h"
#include "host/args.h"
#include "host/call.h"
#include "host/encoder_args.h"

namespace {

const host_args::module veltrin_awgn{
    "veltrin_awgn",
    "[llr, codewords] = veltrin_awgn(n_bits, first_word, count, ebno_db, rate, seed [, codewords | enc])"};

/// The table of inputs: input k + 1 is row k. The six scalars are read by
/// host_args::read (one element each, within the values of their kind); the
/// codewords or the encoder (input 7) by the calls below.
constexpr host_args::input inputs[] = {
    {"n_bits", host_args::kind::size},     {"first_word", host_args::kind::index}, {"count", host_args::kind::index},
    {"ebno_db", host_args::kind::finite},  {"rate", host_args::kind::rate},        {"seed", host_args::kind::index},
    {"codewords", host_args::kind::other},
};
enum { n_bits_at, first_word_at, count_at, ebno_db_at, rate_at, seed_at, codewords_at, n_inputs };
static_assert(host_args::max_index == awgn::max_index, "the entry checks the indices the channel takes");

/// The place of input row `k` in messages: "input 3 (count)".
host_args::place place_of(int k) { return host_args::input_place(k + 1, inputs[k].name); }

/// The codewords input `a`: a real full double or logical array of
/// n_bits x count elements (read column-major, whatever its shape), each 0
/// or 1; a logical array is read into a double copy owned by the call.
/// Errors complexInput, notDouble, sparseInput, badSize, notBinary.
const double* read_codewords(const mxArray* a, std::uint64_t n_bits, std::uint64_t count)
{
    using host_args::fail;
    const host_args::place at = place_of(codewords_at);
    const bool logical = mxIsLogical(a);
    if (logical && mxIsSparse(a)) fail(veltrin_awgn, "sparseInput", "%s must be a full array; it is sparse.", at.text);
    if (!logical) host_args::read(veltrin_awgn, a, host_args::kind::array, at);
    const std::uint64_t has = mxGetNumberOfElements(a);
    if (has != n_bits * count)
        fail(veltrin_awgn, "badSize",
             "%s must hold n_bits x count = %" PRIu64 " x %" PRIu64 " = %" PRIu64 " elements; it has %" PRIu64 ".",
             at.text, n_bits, count, n_bits * count, has);
    if (logical) {
        const mxLogical* bits = mxGetLogicals(a);
        double* copy = static_cast<double*>(mxMalloc(has * sizeof(double)));
        for (std::uint64_t k = 0; k < has; ++k) copy[k] = bits[k] ? 1.0 : 0.0;
        return copy;
    }
    const double* c = mxGetPr(a);
    for (std::uint64_t k = 0; k < has; ++k)
        if (!(c[k] == 0.0 || c[k] == 1.0))
            fail(veltrin_awgn, "notBinary", "%s must hold only 0 and 1; entry (%" PRIu64 ", %" PRIu64 ") is %s.",
                 at.text, k % n_bits + 1, k / n_bits + 1, host_args::shown(c[k]).text);
    return c;
}

/// The n_bits x count LLR output, not filled by the host: the channel writes
/// every value, and a host fill of a large output would be a pass over its
/// memory that the call cannot interrupt (Octave zero-fills 0.6 GB in about
/// 0.5 s on an idle machine, several seconds on a loaded one) and that the
/// channel's own writes repeat.
mxArray* uninitialised_llr(const awgn::request& req)
{
    return mxCreateUninitNumericMatrix(req.n_bits, req.n_words, mxDOUBLE_CLASS, mxREAL);
}

/// The call with an encoder `enc` as input 7: the LLRs of the random
/// codewords of the words of `req` into plhs[0] (every one written by the
/// encoding core) and, with two outputs, the codewords as an n_bits x count
/// logical array into plhs[1]. Errors as read_encoder, badSize (the
/// encoder's n_bits is not n_bits), outOfMemory, interrupted.
void send_encoded(int nlhs, mxArray* plhs[], const mxArray* enc, const awgn::request& req)
{
    try {
        const encode::encoder e = encode::read_encoder(veltrin_awgn, enc, place_of(codewords_at));
        if (e.n_bits != req.n_bits)
            host_args::fail(veltrin_awgn, "badSize", "%s encodes words of %" PRIu32 " bits; n_bits is %zu.",
                            place_of(codewords_at).text, e.n_bits, req.n_bits);
        encode::request words;
        words.enc = &e;
        words.first_word = req.first_word;
        words.n_words = req.n_words;
        words.seed = req.seed;
        encode::channel_point point;
        point.ebno_db = req.ebno_db;
        point.rate = req.rate;
        const auto n = static_cast<mwSize>(req.n_bits), k = static_cast<mwSize>(req.n_words);
        mxArray* llr_out = uninitialised_llr(req);
        mxArray* codewords_out = nlhs > 1 ? mxCreateLogicalMatrix(n, k) : nullptr;
        const decode_status status =
            encode::send_words(words, point, mxGetPr(llr_out),
                               codewords_out ? reinterpret_cast<std::uint8_t*>(mxGetLogicals(codewords_out)) : nullptr);
        host_args::report_call_fault(veltrin_awgn, status, "encoder");
        plhs[0] = llr_out;
        if (codewords_out) plhs[1] = codewords_out;
    } catch (const host_out_of_memory& oom) {
        host_args::report_out_of_memory(veltrin_awgn, oom);
    }
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    const host_args::entry_call call(veltrin_awgn, nlhs, nrhs, codewords_at, 2);  // first: the call's arena, the arity
    const bool encoded = nrhs > codewords_at && mxIsStruct(prhs[codewords_at]);
    if (nlhs > 1 && !encoded)
        host_args::fail(veltrin_awgn, "tooManyOutputs",
                        "returns the codewords (output 2) only when input %d is an encoder; %d outputs were "
                        "requested.\nUsage: %s",
                        codewords_at + 1, nlhs, veltrin_awgn.usage);
    if (nrhs > n_inputs)
        host_args::fail(veltrin_awgn, "tooManyInputs", "takes at most %d inputs; it was given %d.\nUsage: %s", n_inputs,
                        nrhs, veltrin_awgn.usage);
    host_args::value v[codewords_at];
    host_args::read_inputs(veltrin_awgn, inputs, codewords_at, prhs, 1, v);

    awgn::request req;
    req.n_bits = static_cast<std::size_t>(v[n_bits_at].count);
    req.first_word = static_cast<std::uint64_t>(v[first_word_at].scalar);
    req.n_words = static_cast<std::size_t>(v[count_at].scalar);
    req.ebno_db = v[ebno_db_at].scalar;
    req.rate = v[rate_at].scalar;
    req.seed = static_cast<std::uint64_t>(v[seed_at].scalar);
    if (!host_args::words_fit(req.first_word, req.n_words))
        host_args::fail(veltrin_awgn, "badIndex",
                        "the last word, first_word + count - 1 = %s + %s - 1, must be at most 2^53.",
                        host_args::shown(v[first_word_at].scalar).text, host_args::shown(v[count_at].scalar).text);
    const double sigma2 = awgn::noise_variance(req.ebno_db, req.rate);
    if (!awgn::usable_noise_variance(sigma2))
        host_args::fail(veltrin_awgn, "badValue",
                        "%s = %s with rate %s gives the noise variance %s; it must lie within "
                        "1e-300 .. 1e300 (about -3000 .. 3000 dB).",
                        place_of(ebno_db_at).text, host_args::shown(req.ebno_db).text, host_args::shown(req.rate).text,
                        host_args::shown(sigma2).text);
    const std::uint64_t n_values = static_cast<std::uint64_t>(req.n_bits) * req.n_words;
    if (req.n_bits > 0 && req.n_words > SIZE_MAX / sizeof(double) / req.n_bits)
        host_args::fail(veltrin_awgn, "tooLarge", "n_bits x count = %zu x %zu values cannot be addressed.", req.n_bits,
                        req.n_words);
    // The outputs are the large blocks (the LLRs, and the codewords as
    // logicals with an encoder and two outputs); asked of the host only once
    // they are known to be there.
    const std::uint64_t llr_bytes = n_values * sizeof(double);
    const std::uint64_t codeword_bytes = encoded && nlhs > 1 ? n_values : 0;
    const bool fits = codeword_bytes <= SIZE_MAX - llr_bytes;
    if (!fits || !host_memory_available(static_cast<std::size_t>(llr_bytes + codeword_bytes)))
        host_args::fail(veltrin_awgn, "outOfMemory",
                        "could not get %" PRIu64 " bytes for the %zu x %zu output (n_bits x count) from the host.",
                        llr_bytes + codeword_bytes, req.n_bits, req.n_words);
    if (encoded) {
        send_encoded(nlhs, plhs, prhs[codewords_at], req);
        return;
    }
    if (nrhs > codewords_at) req.codewords = read_codewords(prhs[codewords_at], req.n_bits, req.n_words);

    mxArray* llr_out = uninitialised_llr(req);
    if (n_values > 0) {
        const awgn::channel_status status = awgn::channel_llr(req, mxGetPr(llr_out));
        if (status.fault == awgn::channel_fault::interrupted) host_args::report_interrupted(veltrin_awgn);
        if (!status.ok())
            host_args::fail(veltrin_awgn, "internalError", "the channel rejected the call (fault %d).",
                            static_cast<int>(status.fault));
    }
    plhs[0] = llr_out;
}
