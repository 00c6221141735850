// The BPSK/AWGN channel: reproducible standard normal noise keyed by (seed,
// word, bit) and the channel LLRs of whole words built from it, host-free.
#pragma once

#include <cstddef>
#include <cstdint>

namespace awgn {

/// Largest seed and word index a call takes: 2^53, so that every index is a
/// whole number the hosts hold exactly in a double.
inline constexpr std::uint64_t max_index = std::uint64_t{1} << 53;

/// Largest word length: pair indices are 32-bit.
inline constexpr std::size_t max_bits = std::size_t{0xFFFFFFFF};

/// The noise sample of bits 2j and 2j+1 of word `word` under `seed`, as a pair.
/// Definition (the same numbers on every platform whose libm gives the same
/// log, sqrt, cos and sin):
///   x0..x3 = Philox4x32-10(counter {j, word mod 2^32, word / 2^32, 0},
///                          key {seed mod 2^32, seed / 2^32});
///   a = (x1 * 2^32 + x0) >> 11, b = (x3 * 2^32 + x2) >> 11  (two 53-bit integers);
///   u1 = (a + 1) * 2^-53 in (0, 1], u2 = b * 2^-53 in [0, 1)  (both exact);
///   r = sqrt(-2 * log(u1)), t = (2 * pi) * u2  (2 * pi the double nearest to it);
///   first = r * cos(t), second = r * sin(t).
/// This is the Box-Muller transform, both outputs used; |sample| <= 8.58.
struct normal_pair {
    double first;   ///< noise of bit 2j
    double second;  ///< noise of bit 2j+1
};
normal_pair noise_pair(std::uint64_t seed, std::uint64_t word, std::uint32_t j);

/// The generator's two 53-bit integers a and b (as in noise_pair) of pairs
/// first .. first + n - 1 of `word` under `seed`, into a[0..n-1] and
/// b[0..n-1]; the pair index wraps modulo 2^32. With `vector` set, groups of
/// eight pairs take the eight-lane AVX2 form of the generator where the CPU
/// has it; the values are the same either way (the channel uses it, tests
/// compare the two).
void generate_pairs(std::uint64_t seed, std::uint64_t word, std::uint32_t first, std::size_t n, std::uint64_t* a,
                    std::uint64_t* b, bool vector);

/// The LLRs of pairs first_pair .. end_pair - 1 of one word of n_bits bits
/// (bits 2 * first_pair up to 2 * end_pair - 1, the last pair of an odd
/// length giving one bit) into out[2 * first_pair ...], exactly as
/// channel_llr writes them: `sent` the word's n_bits 0.0/1.0 values or null
/// for the all-zero word (it may be `out` itself: each bit sent is read
/// before its LLR is written), sigma = sqrt(sigma2); `vector` only where
/// vector_path::avx2(). For modules that make the words they send.
void word_llr(std::uint64_t seed, std::uint64_t word, std::size_t n_bits, std::size_t first_pair, std::size_t end_pair,
              double sigma, double sigma2, const double* sent, bool vector, double* out);

/// Noise variance sigma^2 = 1 / (2 * rate * 10^(ebno_db / 10)), computed in
/// this order with std::pow.
double noise_variance(double ebno_db, double rate);

/// Whether a noise variance lies in the range the entries of the channel take:
/// 1e-300 .. 1e300, about -3000 .. 3000 dB (false for NaN).
inline bool usable_noise_variance(double sigma2) { return sigma2 >= 1e-300 && sigma2 <= 1e300; }

/// What one call of the channel produces: the LLRs of words
/// first_word .. first_word + n_words - 1, each of n_bits bits.
struct request {
    std::size_t n_bits = 0;
    std::uint64_t first_word = 0;
    std::size_t n_words = 0;
    double ebno_db = 0.0;
    double rate = 1.0;
    std::uint64_t seed = 0;
    /// n_bits x n_words 0/1 words (column-major) sent instead of the all-zero
    /// word, or null. Each must be exactly 0.0 or 1.0 (the entry checks).
    const double* codewords = nullptr;
    /// Threads to use: 0 picks the count from the cores this process may use
    /// and the size of the call; the outputs do not depend on it.
    int threads = 0;
    /// Whether the stages that are integer arithmetic or single IEEE
    /// operations (the generator, the uniforms, the square root, the LLR)
    /// may run four or eight wide where the process allows vector code
    /// (vector_path::avx2()); false keeps them scalar. The outputs are the same either way (tests compare the two).
    bool vector = true;
};

/// What was wrong with a channel call. `none` means the outputs were written.
enum class channel_fault : int {
    none = 0,
    too_large,    ///< a word index passes max_index, n_bits passes max_bits, or the output is not addressable
    interrupted,  ///< the host's interrupt state stopped the call; the output is partly written
};

/// Result of one channel call; `value` is the word count of a too_large call.
struct channel_status {
    channel_fault fault = channel_fault::none;
    double value = 0.0;

    bool ok() const { return fault == channel_fault::none; }
};

/// Writes the n_bits x n_words LLRs of `req` into `llr` (column-major): bit b
/// of word w is sent as s = 2c - 1 (c the bit of the codeword, 0 for the
/// all-zero word), received as y = s + sigma * n with n the noise sample of
/// (seed, w, b), sigma = sqrt(sigma^2), and its LLR is (2 * y) / sigma^2 -
/// positive when bit value 1 is the more likely one. The noise of a bit does
/// not depend on n_bits, n_words, the Eb/N0, the codeword or the threads.
/// Polls the host's interrupt state on the calling thread between chunks of
/// work; returns `interrupted` when it stopped (then `llr` is partly written).
/// Other faults (nothing written): `too_large` when a word index passes
/// max_index, n_bits passes max_bits or the output is not addressable.
channel_status channel_llr(const request& req, double* llr);

}  // namespace awgn
