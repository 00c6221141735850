// The words of a block that a batch call sends over the channel itself and
// judges once decoded: each word's channel LLRs as the channel makes them for
// (seed, word), with the punctured and shortened positions set, and its wrong
// bits among the counted positions. A sweep's words never pass through the
// host this way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/schedule/schedule.h"
#include "common/seam/status.h"
#include "encode/encoder.h"

/// What a block of sent words is a function of. Positions are 0-based and
/// below n_bits.
struct sent_words {
    std::size_t n_bits = 0;
    std::uint64_t first_word = 0;  ///< words first_word .. first_word + n_words - 1 (at most awgn::max_index)
    std::size_t n_words = 0;
    double ebno_db = 0.0;
    double rate = 1.0;
    std::uint64_t seed = 0;
    /// The encoder of random codewords (random_message of each word, its
    /// zero_bits cleared), or nullptr: the all-zero word.
    const encode::encoder* enc = nullptr;
    const std::uint32_t* punctured = nullptr;  ///< positions never sent: LLR +0.0
    std::size_t n_punctured = 0;
    const std::uint32_t* shortened = nullptr;  ///< positions known to be 0: LLR -Inf (set after the punctured)
    std::size_t n_shortened = 0;
    /// The positions a word's wrong bits are counted over, each as often as
    /// it is listed; every position once when `count_all`.
    const std::uint32_t* counted = nullptr;
    std::size_t n_counted = 0;
    bool count_all = true;
    /// Threads of the encoding before the decoding (0: automatic).
    int threads = 0;
};

/// The feed of a batch call that sends the words of a `sent_words` block.
/// Word k's LLRs are bit for bit those of column k of veltrin_awgn's output
/// for the block (with the encoder for random codewords), then 0 at the
/// punctured and -Inf at the shortened positions; its wrong bits are the
/// counted positions whose decision differs from the bit sent.
class channel_words final : public word_feed {
public:
    ///   wrong  out: n_words counts, written as each word is decided
    channel_words(const sent_words& words, double* wrong);

    /// On the calling thread, before the batch runs: the codewords of a
    /// random block, made once (encode_bytes). Faults as encode_words; throws
    /// host_out_of_memory.
    decode_status prepare();

    void make(std::size_t k, double* llr) override;
    void decided(std::size_t k, const double* decisions) override;

private:
    sent_words words_;
    double* wrong_;
    double sigma2_;
    double sigma_;
    bool vector_;
    std::uint8_t* codewords_ = nullptr;  ///< n_bits x n_words 0/1, random codewords only
};
