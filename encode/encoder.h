// Systematic encoding of many words of a binary code per call, host-free: the
// prepared encoder of gf2_encoder (a pivot chain over the parity bits and a
// small dense part for the guessed bits), random messages from a
// counter-based generator keyed by (seed, word), and the team of threads that
// encodes the words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/seam/status.h"

namespace encode {

/// Largest seed and word index a call takes: 2^53, as for the channel.
inline constexpr std::uint64_t max_index = std::uint64_t{1} << 53;

/// A sparse 0/1 matrix in compressed columns, 0-based: the rows of column j
/// are row[start[j]] .. row[start[j + 1] - 1].
struct sparse_columns {
    std::uint32_t n_rows = 0;
    std::uint32_t n_cols = 0;
    const std::uint32_t* start = nullptr;  ///< n_cols + 1 offsets
    const std::uint32_t* row = nullptr;    ///< start[n_cols] row indices, each below n_rows
};

/// The encoder of a code of n_bits bits whose parity-check matrix H has
/// n_checks rows and GF(2) rank n_pivots + n_guess; the message has
/// n_info = n_bits - rank bits. Its parts (all indices 0-based):
///   - info_bits: the codeword position of each message bit;
///   - info_part: H's columns at info_bits (n_checks x n_info), whose product
///     with the message gives each check's sum b of message bits;
///   - pivots t = 0 .. n_pivots - 1: parity bit pivot_bit[t] is solved by
///     check pivot_row[t] as p[t] = b[pivot_row[t]] + the earlier pivots of
///     that check (column t' of `earlier`, n_pivots x n_pivots and strictly
///     lower triangular, lists the later pivots whose check holds pivot t')
///     + the guessed bits there (guess_part, n_pivots x n_guess);
///   - guessed bits i = 0 .. n_guess - 1 at guess_bit[i]: with every guessed
///     bit 0, the checks spare_row[s] (s < n_spare) are left with the
///     residual r[s] = b[spare_row[s]] + spare_pivot_part * p (n_spare x
///     n_pivots), and the guessed bits are g = guess_from_residual * r
///     (n_guess x n_spare); the pivots are then solved again with them.
/// Every sum is modulo 2. The codeword is unique given the message and the
/// positions, so any correct solution order gives the same bits.
/// Preconditions (the entry checks them): indices within their ranges,
/// `earlier` strictly lower triangular, and info_bits, pivot_bit and
/// guess_bit together a permutation of 0 .. n_bits - 1.
struct encoder {
    std::uint32_t n_bits = 0;
    std::uint32_t n_checks = 0;
    std::uint32_t n_info = 0;
    std::uint32_t n_pivots = 0;
    std::uint32_t n_guess = 0;
    std::uint32_t n_spare = 0;
    const std::uint32_t* info_bits = nullptr;  ///< n_info positions
    const std::uint32_t* pivot_bit = nullptr;  ///< n_pivots positions
    const std::uint32_t* guess_bit = nullptr;  ///< n_guess positions
    const std::uint32_t* pivot_row = nullptr;  ///< n_pivots checks
    const std::uint32_t* spare_row = nullptr;  ///< n_spare checks
    sparse_columns info_part;
    sparse_columns earlier;
    sparse_columns guess_part;
    sparse_columns spare_pivot_part;
    sparse_columns guess_from_residual;
    /// Null, or n_info flags: message bits with a nonzero flag are 0 in every
    /// random message (shortened bits, known to be 0).
    const std::uint8_t* zero_bits = nullptr;
};

/// Message bit i (0 <= i < n_info) of word `word` under `seed`, for i in
/// [first, first + n) into bits[0 .. n - 1] (0 or 1). Definition: bit i is
/// bit (i mod 32) of x[(i / 32) mod 4] of
///   x0..x3 = Philox4x32-10(counter {i / 128, word mod 2^32, word / 2^32, 1},
///                          key {seed mod 2^32, seed / 2^32}),
/// the generator and key of the channel's noise with the last counter word 1
/// instead of 0, so the messages and the noise are independent streams and
/// word w's message depends on (seed, w) alone. `first` must be a multiple
/// of 128.
void random_message(std::uint64_t seed, std::uint64_t word, std::uint32_t first, std::uint32_t n, std::uint8_t* bits);

/// What one call encodes: words first_word .. first_word + n_words - 1.
struct request {
    const encoder* enc = nullptr;
    std::uint64_t first_word = 0;
    std::size_t n_words = 0;
    std::uint64_t seed = 0;
    /// n_info x n_words messages (column-major, each exactly 0.0 or 1.0), or
    /// null: random messages (random_message of each word under `seed`, with
    /// the encoder's zero_bits cleared).
    const double* messages = nullptr;
    /// Threads: 0 picks the count from the cores this process may use and the
    /// size of the call; the outputs do not depend on it.
    int threads = 0;
};

/// Writes the n_bits x n_words codewords of `req` into `codewords`
/// (column-major, 0.0 and 1.0) and, when `messages_out` is not null, their
/// n_info x n_words messages. Each word is encoded by one thread, whole.
/// Polls the host's interrupt state on the calling thread between chunks of
/// words; returns `interrupted` when it stopped (the outputs are then partly
/// written); `out_of_memory` when the working arrays could not be had;
/// `too_large` when a word index passes max_index.
decode_status encode_words(const request& req, double* codewords, double* messages_out);

/// The n_bits x n_words codewords of `req` as 0/1 bytes into `codewords`
/// (column-major): the bits encode_words writes as doubles. Faults as
/// encode_words.
decode_status encode_bytes(const request& req, std::uint8_t* codewords);

/// Per word of `req`, how many of the positions `positions` (n_positions
/// 0-based codeword positions; all n_bits in order when null) hold a value
/// of `decisions` (n_bits x n_words doubles, column-major) other than the
/// word's codeword bit (0.0 or 1.0), into wrong[0 .. n_words - 1]: the bit
/// errors of decoded words, counted without making the codewords. Faults as
/// encode_words.
decode_status count_errors(const request& req, const double* decisions, const std::uint32_t* positions,
                           std::uint32_t n_positions, double* wrong);

/// The channel that send_words sends the codewords over, as the channel's
/// own request gives it (awgn::channel_llr).
struct channel_point {
    double ebno_db = 0.0;
    double rate = 1.0;
    /// Whether the channel's AVX2 forms may be used (the same values either way).
    bool vector = true;
};

/// The LLRs of the random codewords of `req` (req.messages must be null)
/// into `llr` (n_bits x n_words, column-major) and, when `codewords` is not
/// null, the codewords as 0/1 bytes: bit for bit what
/// awgn::channel_llr gives with those codewords, the same seed and
/// first_word, `point`'s Eb/N0 and rate, so the noise of every bit is that
/// of the all-zero word of the same index. Faults as encode_words.
decode_status send_words(const request& req, const channel_point& point, double* llr, std::uint8_t* codewords);

}  // namespace encode
