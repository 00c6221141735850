// The BPSK/AWGN channel: Philox noise keyed by (seed, word, bit), the Box-Muller
// transform and the LLRs of whole words, spread over threads by chunks of bits.
#include "awgn/channel.h"

#include <Random123/philox.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/host_interrupt.h"
#include "common/threads.h"

namespace awgn {

namespace {

/// Bit pairs per chunk of work: 8192 bits, about 0.3 ms of one core: the calling
/// thread polls the interrupt state after each of its chunks, and a paused
/// thread holds back one chunk at most.
constexpr std::size_t pairs_per_chunk = 4096;

/// Bits of work below which one more thread does not pay for its start.
constexpr std::size_t bits_per_thread = 65536;

constexpr double two_pi = 6.283185307179586;  // the double nearest to 2 pi
constexpr double two_to_minus_53 = 0x1p-53;

/// The LLRs of bits [first_pair * 2, last_pair * 2) of word `w` (index within
/// the call), clipped to n_bits.
void fill_pairs(const request& req, double sigma, double sigma2, std::size_t w, std::size_t first_pair,
                std::size_t last_pair, double* llr)
{
    const std::uint64_t word = req.first_word + w;
    double* out = llr + w * req.n_bits;
    const double* sent = req.codewords ? req.codewords + w * req.n_bits : nullptr;
    for (std::size_t j = first_pair; j < last_pair; ++j) {
        const normal_pair n = noise_pair(req.seed, word, static_cast<std::uint32_t>(j));
        const std::size_t b = 2 * j;
        const double s0 = sent ? 2.0 * sent[b] - 1.0 : -1.0;
        out[b] = (2.0 * (s0 + sigma * n.first)) / sigma2;
        if (b + 1 < req.n_bits) {
            const double s1 = sent ? 2.0 * sent[b + 1] - 1.0 : -1.0;
            out[b + 1] = (2.0 * (s1 + sigma * n.second)) / sigma2;
        }
    }
}

}  // namespace

normal_pair noise_pair(std::uint64_t seed, std::uint64_t word, std::uint32_t j)
{
    using philox = r123::Philox4x32;
    const philox::ctr_type counter = {{j, static_cast<std::uint32_t>(word), static_cast<std::uint32_t>(word >> 32), 0}};
    const philox::key_type key = {{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)}};
    const philox::ctr_type x = philox()(counter, key);
    const std::uint64_t a = ((std::uint64_t{x[1]} << 32) | x[0]) >> 11;
    const std::uint64_t b = ((std::uint64_t{x[3]} << 32) | x[2]) >> 11;
    const double u1 = static_cast<double>(a + 1) * two_to_minus_53;
    const double u2 = static_cast<double>(b) * two_to_minus_53;
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double t = two_pi * u2;
    return {r * std::cos(t), r * std::sin(t)};
}

double noise_variance(double ebno_db, double rate) { return 1.0 / (2.0 * rate * std::pow(10.0, ebno_db / 10.0)); }

decode_status channel_llr(const request& req, double* llr)
{
    decode_status status;
    if (req.n_bits == 0 || req.n_words == 0) return status;
    // Word indices up to max_index, pair indices in 32 bits, and every output
    // addressable.
    const bool indices_fit = req.first_word <= max_index && req.n_words - 1 <= max_index - req.first_word;
    if (!indices_fit || req.n_bits > max_bits || req.n_words > SIZE_MAX / req.n_bits) {
        status.fault = decode_fault::too_large;
        status.value = static_cast<double>(req.n_words);
        return status;
    }

    const double sigma2 = noise_variance(req.ebno_db, req.rate);
    const double sigma = std::sqrt(sigma2);
    const std::size_t pairs = (req.n_bits + 1) / 2;
    const std::size_t chunks_per_word = (pairs + pairs_per_chunk - 1) / pairs_per_chunk;
    const std::size_t n_chunks = chunks_per_word * req.n_words;

    // Each item is a range of pairs of one word; a bit's value does not
    // depend on which member computes it.
    std::size_t threads =
        req.threads > 0 ? static_cast<std::size_t>(req.threads) : static_cast<std::size_t>(available_threads());
    if (req.threads <= 0) {
        const std::size_t total_bits = req.n_bits * req.n_words;
        threads = std::min(threads, std::max<std::size_t>(1, total_bits / bits_per_thread));
    }
    threads = std::min(threads, n_chunks);
    worker_team team(static_cast<int>(threads));
    const bool finished = team.run_pass(
        n_chunks, 1,
        [&](std::size_t first, std::size_t last, int) {
            for (std::size_t c = first; c < last; ++c) {
                const std::size_t w = c / chunks_per_word;
                const std::size_t pair = (c % chunks_per_word) * pairs_per_chunk;
                fill_pairs(req, sigma, sigma2, w, pair, std::min(pairs, pair + pairs_per_chunk), llr);
            }
        },
        [] { return host_interrupt_pending(); });
    if (!finished) status.fault = decode_fault::interrupted;
    return status;
}

}  // namespace awgn
