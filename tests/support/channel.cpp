// The BPSK/AWGN channel (see channel.h for the mapping and the sign).
#include "support/channel.h"

#include <cmath>

namespace testdata {
namespace {

/// Symbol of bit b.
double symbol(int b) { return 2.0 * b - 1.0; }

/// Channel LLR of a received value: positive when 1 is the more likely bit.
double llr_of(double y, double variance) { return 2.0 * y / variance; }

/// splitmix64: spreads (seed, frame) pairs into independent generator seeds.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

/// Uniform double in (0, 1] from the top 53 bits (exact in every library,
/// unlike the standard distributions).
double uniform_open(std::mt19937_64& rng) { return (static_cast<double>(rng() >> 11) + 1.0) * 0x1.0p-53; }

}  // namespace

double noise_variance(double ebn0_db, double rate) { return 1.0 / (2.0 * rate * std::pow(10.0, ebn0_db / 10.0)); }

double noise_sigma(double ebn0_db, double rate) { return std::sqrt(noise_variance(ebn0_db, rate)); }

std::vector<double> awgn_llr(const std::vector<int>& codeword, double sigma, std::mt19937_64& rng)
{
    std::normal_distribution<double> noise(0.0, sigma);
    const double variance = sigma * sigma;
    std::vector<double> llr;
    llr.reserve(codeword.size());
    for (int b : codeword) llr.push_back(llr_of(symbol(b) - noise(rng), variance));
    return llr;
}

std::vector<double> awgn_frame(int n_bits, double ebn0_db, double rate, std::uint64_t seed, std::uint64_t frame)
{
    const double variance = noise_variance(ebn0_db, rate);
    const double sigma = std::sqrt(variance);
    std::mt19937_64 rng(mix(seed ^ mix(frame)));
    std::vector<double> llr(static_cast<std::size_t>(n_bits));
    const double two_pi = 6.283185307179586;
    for (std::size_t j = 0; j < llr.size(); j += 2) {
        // Box-Muller: two normal samples per pair of uniforms.
        const double radius = std::sqrt(-2.0 * std::log(uniform_open(rng)));
        const double angle = two_pi * uniform_open(rng);
        const double z[2] = {radius * std::cos(angle), radius * std::sin(angle)};
        for (std::size_t k = 0; k < 2 && j + k < llr.size(); ++k)
            llr[j + k] = llr_of(symbol(0) + sigma * z[k], variance);
    }
    return llr;
}

std::vector<std::vector<double>> awgn_frames(const code& c, double ebn0_db, int count, std::uint64_t seed)
{
    std::vector<std::vector<double>> frames;
    frames.reserve(static_cast<std::size_t>(count));
    for (int f = 0; f < count; ++f)
        frames.push_back(awgn_frame(c.n_bits, ebn0_db, c.rate, seed, static_cast<std::uint64_t>(f)));
    return frames;
}

}  // namespace testdata
