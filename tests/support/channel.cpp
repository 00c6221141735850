// The tests' channel on the module's channel (see channel.h).
#include "support/channel.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "awgn/channel.h"

namespace testdata {
namespace {

/// LLRs of word `word` of `seed`, the all-zero word when `sent` is empty.
std::vector<double> channel_word(std::size_t n_bits, const std::vector<double>& sent, double ebn0_db, double rate,
                                 std::uint64_t seed, std::uint64_t word)
{
    std::vector<double> llr =
        channel_words(n_bits, word, 1, ebn0_db, rate, seed, sent.empty() ? nullptr : sent.data(), 1);
    if (llr.size() != n_bits) std::abort();  // a test's own arguments: never refused
    return llr;
}

}  // namespace

std::vector<double> channel_words(std::size_t n_bits, std::uint64_t first, std::size_t count, double ebn0_db,
                                  double rate, std::uint64_t seed, const double* codewords, int threads)
{
    const awgn::request req{n_bits, first, count, ebn0_db, rate, seed, codewords, threads};
    // NaN until written, so that a value the channel left out shows.
    std::vector<double> llr(n_bits * count, std::numeric_limits<double>::quiet_NaN());
    if (!awgn::channel_llr(req, llr.data()).ok()) return {};
    return llr;
}

double noise_variance(double ebn0_db, double rate) { return awgn::noise_variance(ebn0_db, rate); }

double noise_sigma(double ebn0_db, double rate) { return std::sqrt(noise_variance(ebn0_db, rate)); }

std::vector<double> awgn_llr(const std::vector<int>& codeword, double ebn0_db, double rate, std::mt19937_64& rng)
{
    const std::vector<double> sent(codeword.begin(), codeword.end());
    return channel_word(codeword.size(), sent, ebn0_db, rate, rng() >> 11, 0);  // a seed of 53 bits
}

std::vector<double> awgn_frame(int n_bits, double ebn0_db, double rate, std::uint64_t seed, std::uint64_t frame)
{
    return channel_word(static_cast<std::size_t>(n_bits), {}, ebn0_db, rate, seed, frame);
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
