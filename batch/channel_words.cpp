// The feed of a batch call that sends its words over the channel: the
// codewords made once per call, then each word's LLRs on the thread that
// decodes it, and its wrong bits once it is decided.
#include "batch/channel_words.h"

#include <cmath>
#include <limits>

#include "awgn/channel.h"
#include "common/math/vector_path.h"
#include "common/seam/alloc.h"

channel_words::channel_words(const sent_words& words, double* wrong)
    : words_(words),
      wrong_(wrong),
      sigma2_(awgn::noise_variance(words.ebno_db, words.rate)),
      sigma_(std::sqrt(sigma2_)),
      vector_(vector_path::avx2())
{
}

decode_status channel_words::prepare()
{
    if (!words_.enc || words_.n_words == 0) return {};
    codewords_ = host_array<std::uint8_t>(words_.n_bits * words_.n_words);
    encode::request req;
    req.enc = words_.enc;
    req.first_word = words_.first_word;
    req.n_words = words_.n_words;
    req.seed = words_.seed;
    req.threads = words_.threads;
    return encode::encode_bytes(req, codewords_);
}

void channel_words::make(std::size_t k, double* llr)
{
    const std::size_t n = words_.n_bits;
    // The codeword goes where its LLRs go: word_llr reads each bit sent
    // before it writes that bit's LLR.
    const double* sent = nullptr;
    if (codewords_) {
        const std::uint8_t* c = codewords_ + k * n;
        for (std::size_t j = 0; j < n; ++j) llr[j] = static_cast<double>(c[j]);
        sent = llr;
    }
    awgn::word_llr(words_.seed, words_.first_word + k, n, 0, (n + 1) / 2, sigma_, sigma2_, sent, vector_, llr);
    for (std::size_t q = 0; q < words_.n_punctured; ++q) llr[words_.punctured[q]] = 0.0;
    for (std::size_t q = 0; q < words_.n_shortened; ++q)
        llr[words_.shortened[q]] = -std::numeric_limits<double>::infinity();
}

void channel_words::decided(std::size_t k, const double* decisions)
{
    const std::size_t n = words_.n_bits;
    const std::uint8_t* c = codewords_ ? codewords_ + k * n : nullptr;
    std::size_t wrong = 0;
    if (words_.count_all) {
        for (std::size_t b = 0; b < n; ++b) wrong += decisions[b] != (c ? static_cast<double>(c[b]) : 0.0);
    } else {
        for (std::size_t q = 0; q < words_.n_counted; ++q) {
            const std::uint32_t b = words_.counted[q];
            wrong += decisions[b] != (c ? static_cast<double>(c[b]) : 0.0);
        }
    }
    wrong_[k] = static_cast<double>(wrong);
}
