// The BPSK/AWGN channel of the tests and benchmarks: the module's own channel
// (awgn/channel.h), with the words' seeds drawn from a test's generator or
// given as (seed, frame). Bit b is sent as the symbol 2b - 1 (0 -> -1,
// 1 -> +1), y = symbol + sigma n, and the channel LLR is 2 y / sigma^2,
// positive when 1 is the more likely bit, as the decoders take it.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "support/codes.h"

namespace testdata {

/// Words first .. first + count - 1 of `seed` from the channel, n_bits x
/// count LLRs column-major, on `threads` threads (0: automatic); `codewords`
/// (n_bits x count of 0.0 / 1.0) or nullptr for the all-zero words; a value
/// the channel did not write stays NaN. A word range the channel refuses
/// gives an empty vector.
std::vector<double> channel_words(std::size_t n_bits, std::uint64_t first, std::size_t count, double ebn0_db,
                                  double rate, std::uint64_t seed, const double* codewords, int threads);

/// Noise variance sigma^2 = 1 / (2 rate 10^(Eb/N0 / 10)) of unit-energy
/// symbols at Eb/N0 `ebn0_db` (dB) and code rate `rate`: the channel's own.
double noise_variance(double ebn0_db, double rate);

/// Noise standard deviation: sqrt(noise_variance).
double noise_sigma(double ebn0_db, double rate);

/// Channel LLRs of `codeword` (0/1 elements) at Eb/N0 `ebn0_db` for code rate
/// `rate`: the channel's word 0 of a seed drawn from `rng`.
std::vector<double> awgn_llr(const std::vector<int>& codeword, double ebn0_db, double rate, std::mt19937_64& rng);

/// Channel LLRs of the all-zero codeword of n_bits bits at Eb/N0 `ebn0_db` for
/// code rate `rate`: the channel's word `frame` of `seed`, the same on every
/// machine and with every standard library.
std::vector<double> awgn_frame(int n_bits, double ebn0_db, double rate, std::uint64_t seed, std::uint64_t frame);

/// Frames 0..count-1 of awgn_frame for code `c` at its rate.
std::vector<std::vector<double>> awgn_frames(const code& c, double ebn0_db, int count, std::uint64_t seed);

}  // namespace testdata
