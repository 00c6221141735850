// The BPSK/AWGN channel: Philox noise keyed by (seed, word, bit), the Box-Muller
// transform and the LLRs of whole words, spread over threads by runs of pairs.
#include "awgn/channel.h"

#include <Random123/philox.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "awgn/start_handshake.h"
#include "common/math/exact_math.h"
#include "common/math/vector_path.h"
#include "common/seam/interrupt.h"
#include "common/threads/threads.h"

#if VELTRIN_AVX2_LOOPS
#include <immintrin.h>
#endif

namespace awgn {

namespace {

/// Pairs per chunk of work: 8192 bits, about 0.2 ms of one core. The calling
/// thread polls the interrupt state after each of its chunks, and a member the
/// system pauses on a busy machine holds back one chunk at most. Chunks run
/// over the pairs of the whole call, across word ends, so short words do not
/// make short chunks.
constexpr std::size_t pairs_per_chunk = 4096;

/// Pairs one stage of the pipeline below handles at a time (a multiple of 16,
/// the counters the vector generator takes at once): its arrays stay in the
/// first-level cache.
constexpr std::size_t pairs_per_block = 256;

/// Bits of work below which one more thread does not pay for its start.
constexpr std::size_t bits_per_thread = 65536;

constexpr double two_pi = 6.283185307179586;  // the double nearest to 2 pi
constexpr double two_to_minus_53 = 0x1p-53;

/// The two 53-bit integers of pair j of a word, from the generator's output.
inline void split_output(const r123::Philox4x32::ctr_type& x, std::uint64_t& a, std::uint64_t& b)
{
    a = ((std::uint64_t{x[1]} << 32) | x[0]) >> 11;
    b = ((std::uint64_t{x[3]} << 32) | x[2]) >> 11;
}

/// a[i], b[i] of pairs first + i (i < n) of `word` under `seed`, one pair at a
/// time through the generator's own code.
void generator_scalar(std::uint64_t seed, std::uint64_t word, std::uint32_t first, std::size_t n, std::uint64_t* a,
                      std::uint64_t* b)
{
    using philox = r123::Philox4x32;
    const philox::key_type key = {{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)}};
    for (std::size_t i = 0; i < n; ++i) {
        const philox::ctr_type counter = {{static_cast<std::uint32_t>(first + i), static_cast<std::uint32_t>(word),
                                           static_cast<std::uint32_t>(word >> 32), 0}};
        split_output(philox()(counter, key), a[i], b[i]);
    }
}

#if VELTRIN_AVX2_LOOPS
/// The high and low halves of the eight 32 x 32-bit products m * x[k].
__attribute__((target("avx2"))) inline void mul_hi_lo(__m256i m, __m256i x, __m256i& hi, __m256i& lo)
{
    const __m256i even = _mm256_mul_epu32(x, m);                        // products of lanes 0, 2, 4, 6
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), m);  // of lanes 1, 3, 5, 7
    lo = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
    hi = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}

/// The state of eight Philox4x32 counters, one per 32-bit lane.
struct philox_lanes {
    __m256i x0, x1, x2, x3;
};

/// One Philox4x32 round with round keys k0, k1 on eight counters.
__attribute__((target("avx2"))) inline void philox_round(philox_lanes& x, __m256i k0, __m256i k1)
{
    __m256i hi0, lo0, hi1, lo1;
    mul_hi_lo(_mm256_set1_epi32(static_cast<int>(PHILOX_M4x32_0)), x.x0, hi0, lo0);
    mul_hi_lo(_mm256_set1_epi32(static_cast<int>(PHILOX_M4x32_1)), x.x2, hi1, lo1);
    x.x0 = _mm256_xor_si256(_mm256_xor_si256(hi1, x.x1), k0);
    x.x1 = lo1;
    x.x2 = _mm256_xor_si256(_mm256_xor_si256(hi0, x.x3), k1);
    x.x3 = lo0;
}

/// a[i], b[i] (i < 8) of the eight counters of `x` after the last round:
/// (x1 << 32 | x0) >> 11 and (x3 << 32 | x2) >> 11 per lane. Interleaving
/// gives the 64-bit words of lanes 0, 1, 4, 5 and 2, 3, 6, 7; the permutes
/// restore the order.
__attribute__((target("avx2"))) inline void store_pairs(const philox_lanes& x, std::uint64_t* a, std::uint64_t* b)
{
    const __m256i a_low = _mm256_srli_epi64(_mm256_unpacklo_epi32(x.x0, x.x1), 11);
    const __m256i a_high = _mm256_srli_epi64(_mm256_unpackhi_epi32(x.x0, x.x1), 11);
    const __m256i b_low = _mm256_srli_epi64(_mm256_unpacklo_epi32(x.x2, x.x3), 11);
    const __m256i b_high = _mm256_srli_epi64(_mm256_unpackhi_epi32(x.x2, x.x3), 11);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), _mm256_permute2x128_si256(a_low, a_high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + 4), _mm256_permute2x128_si256(a_low, a_high, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b), _mm256_permute2x128_si256(b_low, b_high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + 4), _mm256_permute2x128_si256(b_low, b_high, 0x31));
}

/// The counters {first + i + lane, word mod 2^32, word / 2^32, 0} of lanes 0 .. 7.
__attribute__((target("avx2"))) inline philox_lanes counters(std::uint32_t first, std::size_t i, std::uint64_t word)
{
    const __m256i j = _mm256_set1_epi32(static_cast<int>(first + static_cast<std::uint32_t>(i)));
    return {_mm256_add_epi32(j, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
            _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(word))),
            _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(word >> 32))), _mm256_setzero_si256()};
}

/// generator_scalar for n a multiple of 8, each 32-bit lane one counter
/// (which wraps modulo 2^32 as the scalar one does). Philox4x32-10 is
/// integer arithmetic modulo 2^32 (products split into halves, xor, key
/// increments), so every lane computes the same words as the scalar
/// generator; tests compare the two on counters across every lane. Sixteen
/// counters go through the rounds side by side where n allows, since one
/// group's rounds are a chain of dependent multiplications.
__attribute__((target("avx2"))) void generator_avx2(std::uint64_t seed, std::uint64_t word, std::uint32_t first,
                                                    std::size_t n, std::uint64_t* a, std::uint64_t* b)
{
    __m256i key0[10], key1[10];
    std::uint32_t k0 = static_cast<std::uint32_t>(seed), k1 = static_cast<std::uint32_t>(seed >> 32);
    for (int r = 0; r < 10; ++r, k0 += PHILOX_W32_0, k1 += PHILOX_W32_1) {
        key0[r] = _mm256_set1_epi32(static_cast<int>(k0));
        key1[r] = _mm256_set1_epi32(static_cast<int>(k1));
    }
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        philox_lanes x = counters(first, i, word), y = counters(first, i + 8, word);
        for (int r = 0; r < 10; ++r) {
            philox_round(x, key0[r], key1[r]);
            philox_round(y, key0[r], key1[r]);
        }
        store_pairs(x, a + i, b + i);
        store_pairs(y, a + i + 8, b + i + 8);
    }
    for (; i < n; i += 8) {
        philox_lanes x = counters(first, i, word);
        for (int r = 0; r < 10; ++r) philox_round(x, key0[r], key1[r]);
        store_pairs(x, a + i, b + i);
    }
}

/// The exact double of each integer 0 <= v <= 2^53 (what a conversion
/// instruction gives): v = h * 2^32 + l is put together from the doubles
/// 2^84 + h * 2^32 and 2^52 + l, made by placing h and l in their mantissas.
/// (2^84 + h * 2^32) - (2^84 + 2^52) = h * 2^32 - 2^52 and adding 2^52 + l
/// then gives v; both results are whole numbers of magnitude at most 2^53,
/// so they are doubles and IEEE arithmetic returns them exactly.
__attribute__((target("avx2"))) inline __m256d to_double(__m256i v)
{
    const __m256i high = _mm256_or_si256(_mm256_srli_epi64(v, 32), _mm256_castpd_si256(_mm256_set1_pd(0x1p84)));
    const __m256i low = _mm256_blend_epi32(v, _mm256_castpd_si256(_mm256_set1_pd(0x1p52)), 0xAA);
    const __m256d high_part = _mm256_sub_pd(_mm256_castsi256_pd(high), _mm256_set1_pd(0x1p84 + 0x1p52));
    return _mm256_add_pd(high_part, _mm256_castsi256_pd(low));
}

/// uniforms_scalar for n a multiple of 4, four pairs at a time.
__attribute__((target("avx2"))) void uniforms_avx2(const std::uint64_t* a, const std::uint64_t* b, std::size_t n,
                                                   double* u1, double* t)
{
    const __m256i one = _mm256_set1_epi64x(1);
    const __m256d scale = _mm256_set1_pd(two_to_minus_53), angle = _mm256_set1_pd(two_pi);
    for (std::size_t i = 0; i < n; i += 4) {
        const __m256i ai = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i bi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        _mm256_storeu_pd(u1 + i, _mm256_mul_pd(to_double(_mm256_add_epi64(ai, one)), scale));
        _mm256_storeu_pd(t + i, _mm256_mul_pd(angle, _mm256_mul_pd(to_double(bi), scale)));
    }
}

/// radius_scalar for n a multiple of 4: the same product and the correctly
/// rounded square root, four at a time.
__attribute__((target("avx2"))) void radius_avx2(double* x, std::size_t n)
{
    const __m256d minus_two = _mm256_set1_pd(-2.0);
    for (std::size_t i = 0; i < n; i += 4)
        _mm256_storeu_pd(x + i, _mm256_sqrt_pd(_mm256_mul_pd(minus_two, _mm256_loadu_pd(x + i))));
}

/// llr_scalar for n a multiple of 4: the same operations in the same order,
/// four values at a time (each an IEEE operation, none fused).
__attribute__((target("avx2"))) void llr_avx2(const double* z, const double* sent, std::size_t n, double sigma,
                                              double sigma2, double* out)
{
    const __m256d s = _mm256_set1_pd(sigma), s2 = _mm256_set1_pd(sigma2);
    const __m256d two = _mm256_set1_pd(2.0), minus_one = _mm256_set1_pd(-1.0), one = _mm256_set1_pd(1.0);
    for (std::size_t k = 0; k < n; k += 4) {
        const __m256d symbol = sent ? _mm256_sub_pd(_mm256_mul_pd(two, _mm256_loadu_pd(sent + k)), one) : minus_one;
        const __m256d y = _mm256_add_pd(symbol, _mm256_mul_pd(s, _mm256_loadu_pd(z + k)));
        _mm256_storeu_pd(out + k, _mm256_div_pd(_mm256_mul_pd(two, y), s2));
    }
}
#endif

/// u1[i] = (a[i] + 1) * 2^-53 and t[i] = (2 pi) * (b[i] * 2^-53) for i < n.
void uniforms_scalar(const std::uint64_t* a, const std::uint64_t* b, std::size_t n, double* u1, double* t)
{
    for (std::size_t i = 0; i < n; ++i) {
        u1[i] = static_cast<double>(a[i] + 1) * two_to_minus_53;
        t[i] = two_pi * (static_cast<double>(b[i]) * two_to_minus_53);
    }
}

/// x[i] = sqrt(-2 * x[i]) for i < n.
void radius_scalar(double* x, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) x[i] = std::sqrt(-2.0 * x[i]);
}

/// out[k] = (2 * (s_k + sigma * z[k])) / sigma^2 for k < n, with s_k = -1,
/// or 2 * sent[k] - 1 when sent is given: the LLR of each bit.
void llr_scalar(const double* z, const double* sent, std::size_t n, double sigma, double sigma2, double* out)
{
    for (std::size_t k = 0; k < n; ++k) {
        const double symbol = sent ? 2.0 * sent[k] - 1.0 : -1.0;
        out[k] = (2.0 * (symbol + sigma * z[k])) / sigma2;
    }
}

/// The n (<= pairs_per_block) noise pairs of pairs first .. first + n - 1 of
/// `word`, interleaved into z (z[2i] first, z[2i+1] second), exactly as
/// noise_pair gives them: the same integers, uniforms, std::log (through
/// log_array, which returns the linked log's values bit for bit), square
/// root, and cos and sin of the same argument, in stages over arrays. With
/// `vector`, the stages other than log, cos and sin run four or eight wide;
/// every one of them is integer arithmetic or single IEEE operations, which
/// give the same bits at any width.
void noise_block(std::uint64_t seed, std::uint64_t word, std::uint32_t first, std::size_t n, bool vector, double* z)
{
    std::uint64_t a[pairs_per_block], b[pairs_per_block];
    double r[pairs_per_block], t[pairs_per_block];
    generate_pairs(seed, word, first, n, a, b, vector);
    std::size_t wide = 0;
#if VELTRIN_AVX2_LOOPS
    if (vector) {
        wide = n / 4 * 4;
        uniforms_avx2(a, b, wide, r, t);
    }
#endif
    uniforms_scalar(a + wide, b + wide, n - wide, r + wide, t + wide);
    log_array(r, r, n);
#if VELTRIN_AVX2_LOOPS
    if (vector) radius_avx2(r, wide);
#endif
    radius_scalar(r + wide, n - wide);
    for (std::size_t i = 0; i < n; ++i) {
        z[2 * i] = r[i] * std::cos(t[i]);
        z[2 * i + 1] = r[i] * std::sin(t[i]);
    }
}

/// llr_scalar over n values, four wide with `vector`.
void llr_values(const double* z, const double* sent, std::size_t n, double sigma, double sigma2, bool vector,
                double* out)
{
    std::size_t wide = 0;
#if VELTRIN_AVX2_LOOPS
    if (vector) {
        wide = n / 4 * 4;
        llr_avx2(z, sent, wide, sigma, sigma2, out);
    }
#endif
    llr_scalar(z + wide, sent ? sent + wide : nullptr, n - wide, sigma, sigma2, out + wide);
}

}  // namespace

void generate_pairs(std::uint64_t seed, std::uint64_t word, std::uint32_t first, std::size_t n, std::uint64_t* a,
                    std::uint64_t* b, bool vector)
{
#if VELTRIN_AVX2_LOOPS
    // The vector generator takes whole groups of eight (its counters wrap
    // modulo 2^32 as the scalar ones do); the scalar one does the rest.
    if (vector && vector_path::avx2()) {
        const std::size_t groups = n / 8 * 8;
        generator_avx2(seed, word, first, groups, a, b);
        generator_scalar(seed, word, static_cast<std::uint32_t>(first + groups), n - groups, a + groups, b + groups);
        return;
    }
#endif
    (void)vector;
    generator_scalar(seed, word, first, n, a, b);
}

void word_llr(std::uint64_t seed, std::uint64_t word, std::size_t n_bits, std::size_t first_pair, std::size_t end_pair,
              double sigma, double sigma2, const double* sent, bool vector, double* out)
{
    double z[2 * pairs_per_block];
    for (std::size_t k = first_pair; k < end_pair; k += pairs_per_block) {
        const std::size_t n = std::min(pairs_per_block, end_pair - k);
        noise_block(seed, word, static_cast<std::uint32_t>(k), n, vector, z);
        // The last pair of an odd-length word gives its first sample only.
        const std::size_t bit = 2 * k;
        llr_values(z, sent ? sent + bit : nullptr, std::min(2 * n, n_bits - bit), sigma, sigma2, vector, out + bit);
    }
}

normal_pair noise_pair(std::uint64_t seed, std::uint64_t word, std::uint32_t j)
{
    std::uint64_t a, b;
    generator_scalar(seed, word, j, 1, &a, &b);
    const double u1 = static_cast<double>(a + 1) * two_to_minus_53;
    const double u2 = static_cast<double>(b) * two_to_minus_53;
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double t = two_pi * u2;
    return {r * std::cos(t), r * std::sin(t)};
}

double noise_variance(double ebno_db, double rate) { return 1.0 / (2.0 * rate * std::pow(10.0, ebno_db / 10.0)); }

channel_status channel_llr(const request& req, double* llr)
{
    channel_status status;
    if (req.n_bits == 0 || req.n_words == 0) return status;
    // Word indices up to max_index, pair indices in 32 bits, and every output
    // addressable.
    const bool indices_fit = req.first_word <= max_index && req.n_words - 1 <= max_index - req.first_word;
    if (!indices_fit || req.n_bits > max_bits || req.n_words > SIZE_MAX / req.n_bits) {
        status.fault = channel_fault::too_large;
        status.value = static_cast<double>(req.n_words);
        return status;
    }

    const double sigma2 = noise_variance(req.ebno_db, req.rate);
    const double sigma = std::sqrt(sigma2);
    const std::size_t pairs = (req.n_bits + 1) / 2;
    const std::size_t total_pairs = pairs * req.n_words;  // <= n_bits * n_words
    const std::size_t n_chunks = (total_pairs + pairs_per_chunk - 1) / pairs_per_chunk;

    std::size_t threads =
        req.threads > 0 ? static_cast<std::size_t>(req.threads) : static_cast<std::size_t>(available_threads());
    if (req.threads <= 0) {
        const std::size_t total_bits = req.n_bits * req.n_words;
        threads = std::min(threads, std::max<std::size_t>(1, total_bits / bits_per_thread));
    }
    threads = std::min(threads, n_chunks);

    // An item is one pair of one word, counted over the whole call; a chunk
    // may end one word and start the next. A bit's value depends only on its
    // (seed, word, pair), not on the chunk or member that computes it.
    const bool vector = req.vector && vector_path::avx2();
    worker_team team(static_cast<int>(threads));
    start_handshake handshake(team.size());
    auto run = [&](std::size_t first, std::size_t last, int member) {
        if (team.size() > 1) handshake.before_chunk(member);
        for (std::size_t p = first; p < last;) {
            const std::size_t w = p / pairs;
            const std::size_t j = p % pairs;
            const std::size_t end = std::min(pairs, j + (last - p));
            const double* sent = req.codewords ? req.codewords + w * req.n_bits : nullptr;
            word_llr(req.seed, req.first_word + w, req.n_bits, j, end, sigma, sigma2, sent, vector,
                     llr + w * req.n_bits);
            p += end - j;
        }
    };
    const bool finished = team.run_pass(total_pairs, pairs_per_chunk, run, [] { return host_interrupt_pending(); });
    if (!finished) status.fault = channel_fault::interrupted;
    return status;
}

}  // namespace awgn
