// Encoding of many words per call: random messages from Philox, each check's
// sum of message bits, the pivot chain solved forward, the guessed bits from
// the spare checks' residual, the codewords written out; words spread over a
// team of threads, each word encoded whole by one member.
#include "encode/encoder.h"

#include <Random123/philox.h>

#include <algorithm>
#include <cmath>

#include "awgn/channel.h"
#include "common/math/vector_path.h"
#include "common/seam/alloc.h"
#include "common/seam/interrupt.h"
#include "common/threads/threads.h"

namespace encode {

namespace {

/// Words encoded side by side: bit k of each 64-bit lane value belongs to
/// word k of a group. Addition over GF(2) is exclusive or, and that of two
/// lane values is 64 independent additions, one per word, so a group's
/// words come out exactly as each would alone.
constexpr std::size_t group = 64;

/// Codeword bits per chunk of work (whole groups, at least one): about 0.3 ms
/// of one core (writing a double per bit costs most), so Ctrl-C is seen
/// quickly and a paused member holds back little.
constexpr std::size_t bits_per_chunk = 1u << 18;

/// Bits of encoding below which one more thread does not pay for its start,
/// and the same for encoding and sending (the channel's figure).
constexpr std::size_t bits_per_thread = 1u << 18;
constexpr std::size_t sent_bits_per_thread = 1u << 16;

/// x[row] ^= value for every row of column `col` of `m`.
inline void add_column(const sparse_columns& m, std::uint32_t col, std::uint64_t value, std::uint64_t* x)
{
    const std::uint32_t* row = m.row;
    for (std::uint32_t k = m.start[col], end = m.start[col + 1]; k < end; ++k) x[row[k]] ^= value;
}

/// y += m * x (mod 2) for the lane values x (m.n_cols) and y (m.n_rows).
void add_product(const sparse_columns& m, const std::uint64_t* x, std::uint64_t* y)
{
    for (std::uint32_t j = 0; j < m.n_cols; ++j) add_column(m, j, x[j], y);
}

/// p = v + earlier * p (mod 2) in place, in pivot order: once pivot t is
/// final, it enters each later pivot of its column. `earlier` is strictly
/// lower triangular, so every contribution to pivot t comes from a pivot
/// before it.
void solve_chain(const sparse_columns& earlier, std::uint64_t* v)
{
    for (std::uint32_t t = 0; t < earlier.n_cols; ++t) add_column(earlier, t, v[t], v);
}

/// The working lane values of one member.
struct scratch {
    std::uint64_t* u;  ///< n_info message bits
    std::uint64_t* b;  ///< n_checks sums of message bits
    std::uint64_t* p;  ///< n_pivots pivots
    std::uint64_t* r;  ///< n_spare residuals
    std::uint64_t* g;  ///< n_guess guessed bits
};

/// The pivots and guessed bits of the messages in s.u (a group of words).
void encode_group(const encoder& e, const scratch& s)
{
    std::fill(s.b, s.b + e.n_checks, 0);
    add_product(e.info_part, s.u, s.b);
    for (std::uint32_t t = 0; t < e.n_pivots; ++t) s.p[t] = s.b[e.pivot_row[t]];
    solve_chain(e.earlier, s.p);
    if (e.n_guess == 0) return;
    for (std::uint32_t k = 0; k < e.n_spare; ++k) s.r[k] = s.b[e.spare_row[k]];
    add_product(e.spare_pivot_part, s.p, s.r);
    std::fill(s.g, s.g + e.n_guess, 0);
    add_product(e.guess_from_residual, s.r, s.g);
    for (std::uint32_t t = 0; t < e.n_pivots; ++t) s.p[t] = s.b[e.pivot_row[t]];
    add_product(e.guess_part, s.g, s.p);
    solve_chain(e.earlier, s.p);
}

/// out[index[k]] = bit `lane` of x[k] (0.0 or 1.0) for k < n.
inline void scatter_lane(const std::uint64_t* x, const std::uint32_t* index, std::uint32_t n, unsigned lane,
                         double* out)
{
    for (std::uint32_t k = 0; k < n; ++k) out[index[k]] = static_cast<double>((x[k] >> lane) & 1u);
}

}  // namespace

void random_message(std::uint64_t seed, std::uint64_t word, std::uint32_t first, std::uint32_t n, std::uint8_t* bits)
{
    using philox = r123::Philox4x32;
    const philox::key_type key = {{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)}};
    for (std::uint32_t done = 0; done < n; done += 128) {
        const philox::ctr_type counter = {
            {(first + done) / 128, static_cast<std::uint32_t>(word), static_cast<std::uint32_t>(word >> 32), 1}};
        const philox::ctr_type x = philox()(counter, key);
        const std::uint32_t m = std::min<std::uint32_t>(128, n - done);
        for (std::uint32_t i = 0; i < m; ++i) bits[done + i] = (x[i / 32] >> (i % 32)) & 1u;
    }
}

namespace {

/// The thread count of a call of `n_items` items of work and `bits` bits,
/// one thread per `per_thread` bits at most when automatic.
int thread_count(int requested, std::size_t bits, std::size_t per_thread, std::size_t n_items)
{
    std::size_t threads =
        requested > 0 ? static_cast<std::size_t>(requested) : static_cast<std::size_t>(available_threads());
    if (requested <= 0) threads = std::min(threads, std::max<std::size_t>(1, bits / per_thread));
    return static_cast<int>(std::max<std::size_t>(1, std::min(threads, n_items)));
}

/// Whether the word range of `req` is one the generator indexes; sets the
/// fault of `status` when not.
bool range_fits(const request& req, decode_status& status)
{
    if (req.first_word <= max_index && req.n_words - 1 <= max_index - req.first_word) return true;
    status.fault = decode_fault::too_large;
    status.value = static_cast<double>(req.n_words);
    return false;
}

/// The working memory of every member of a team: lane values, one word's
/// drawn message bits and, with `sent_doubles`, one word's codeword as
/// doubles, else a group's codewords as lane values.
class member_scratch {
public:
    member_scratch(const encoder& e, int members, bool sent_doubles)
        : e_(e),
          lanes_per_member_(std::size_t{e.n_info} + e.n_checks + e.n_pivots + e.n_spare + e.n_guess),
          sent_per_member_(sent_doubles ? e.n_bits : 0),
          codeword_per_member_(sent_doubles ? 0 : e.n_bits),
          lanes_(host_array<std::uint64_t>(lanes_per_member_ * static_cast<std::size_t>(members))),
          drawn_(host_array<std::uint8_t>(std::size_t{e.n_info} * static_cast<std::size_t>(members))),
          sent_(host_array<double>(sent_per_member_ * static_cast<std::size_t>(members))),
          codeword_(host_array<std::uint64_t>(codeword_per_member_ * static_cast<std::size_t>(members)))
    {
    }

    /// The lane values of `member`.
    scratch lanes(int member) const
    {
        std::uint64_t* base = lanes_ + lanes_per_member_ * static_cast<std::size_t>(member);
        std::uint64_t* b = base + e_.n_info;
        std::uint64_t* p = b + e_.n_checks;
        std::uint64_t* r = p + e_.n_pivots;
        return {base, b, p, r, r + e_.n_spare};
    }
    /// The n_info message bytes of `member`.
    std::uint8_t* drawn(int member) const { return drawn_ + std::size_t{e_.n_info} * static_cast<std::size_t>(member); }
    /// The n_bits codeword doubles of `member`.
    double* sent(int member) const { return sent_ + sent_per_member_ * static_cast<std::size_t>(member); }
    /// The n_bits codeword lane values of `member` (without sent doubles).
    std::uint64_t* codeword_lanes(int member) const
    {
        return codeword_ + codeword_per_member_ * static_cast<std::size_t>(member);
    }

private:
    const encoder& e_;
    std::size_t lanes_per_member_;
    std::size_t sent_per_member_;
    std::size_t codeword_per_member_;
    std::uint64_t* lanes_;
    std::uint8_t* drawn_;
    double* sent_;
    std::uint64_t* codeword_;
};

/// Encodes words w0 .. w0 + n - 1 of `req` (n <= group) side by side: their
/// messages into the lanes of s.u (given or drawn, through `drawn`), then
/// the pivots and guessed bits.
void encode_words_of(const request& req, std::size_t w0, unsigned n, const scratch& s, std::uint8_t* drawn)
{
    const encoder& e = *req.enc;
    std::fill(s.u, s.u + e.n_info, 0);
    for (unsigned k = 0; k < n; ++k) {
        const std::size_t w = w0 + k;
        if (req.messages) {
            const double* m = req.messages + w * e.n_info;
            for (std::uint32_t j = 0; j < e.n_info; ++j) s.u[j] |= std::uint64_t{m[j] != 0.0} << k;
            continue;
        }
        random_message(req.seed, req.first_word + w, 0, e.n_info, drawn);
        if (e.zero_bits)
            for (std::uint32_t j = 0; j < e.n_info; ++j) drawn[j] &= e.zero_bits[j] ? 0 : 1;
        for (std::uint32_t j = 0; j < e.n_info; ++j) s.u[j] |= std::uint64_t{drawn[j]} << k;
    }
    encode_group(e, s);
}

/// The codeword in lane k of `s` as n_bits doubles 0.0 / 1.0 into c.
void codeword_of_lane(const encoder& e, const scratch& s, unsigned k, double* c)
{
    scatter_lane(s.u, e.info_bits, e.n_info, k, c);
    scatter_lane(s.p, e.pivot_bit, e.n_pivots, k, c);
    scatter_lane(s.g, e.guess_bit, e.n_guess, k, c);
}

/// The codewords of the lanes of `s` position by position into lanes
/// (n_bits words, bit k of word b: bit b of lane k's codeword).
void codeword_lanes_of(const encoder& e, const scratch& s, std::uint64_t* lanes)
{
    for (std::uint32_t j = 0; j < e.n_info; ++j) lanes[e.info_bits[j]] = s.u[j];
    for (std::uint32_t t = 0; t < e.n_pivots; ++t) lanes[e.pivot_bit[t]] = s.p[t];
    for (std::uint32_t i = 0; i < e.n_guess; ++i) lanes[e.guess_bit[i]] = s.g[i];
}

/// Runs `body(first_group, last_group, member, scratch)` over the groups of
/// `req` (words_per_group words each) on a team; the faults of the call.
template <class Body>
decode_status run_groups(const request& req, std::size_t words_per_group, std::size_t groups_per_chunk,
                         bool sent_doubles, Body&& body)
{
    decode_status status;
    if (req.n_words == 0 || !range_fits(req, status)) return status;
    const encoder& e = *req.enc;
    const std::size_t n_groups = (req.n_words + words_per_group - 1) / words_per_group;
    const std::size_t n_chunks = (n_groups + groups_per_chunk - 1) / groups_per_chunk;
    worker_team team(thread_count(req.threads, std::size_t{e.n_bits} * req.n_words, bits_per_thread, n_chunks));
    try {
        const member_scratch mem(e, team.size(), sent_doubles);
        start_handshake handshake(team.size());
        auto run = [&](std::size_t first, std::size_t last, int member) {
            if (team.size() > 1) handshake.before_chunk(member);
            body(first, last, member, mem);
        };
        if (!team.run_pass(n_groups, groups_per_chunk, run, [] { return host_interrupt_pending(); }))
            status.fault = decode_fault::interrupted;
    } catch (const host_out_of_memory& oom) {
        status.fault = decode_fault::out_of_memory;
        status.value = oom.bytes;
    }
    return status;
}

/// Runs `word(w, lanes, k)` for each word w of `req` on a team, groups of
/// words_per_group words at a time (groups_per_chunk groups per chunk): the
/// group's words are encoded side by side and `lanes` holds their codewords
/// position by position (codeword_lanes_of), word w in bit k. The faults of
/// the call.
template <class Word>
decode_status run_codeword_lanes(const request& req, std::size_t words_per_group, std::size_t groups_per_chunk,
                                 Word&& word)
{
    const encoder& e = *req.enc;
    return run_groups(req, words_per_group, groups_per_chunk, false,
                      [&](std::size_t first, std::size_t last, int member, const member_scratch& mem) {
                          const scratch s = mem.lanes(member);
                          std::uint64_t* lanes = mem.codeword_lanes(member);
                          for (std::size_t gi = first; gi < last; ++gi) {
                              const std::size_t w0 = gi * words_per_group;
                              const unsigned n = static_cast<unsigned>(std::min(words_per_group, req.n_words - w0));
                              encode_words_of(req, w0, n, s, mem.drawn(member));
                              codeword_lanes_of(e, s, lanes);
                              for (unsigned k = 0; k < n; ++k) word(w0 + k, lanes, k);
                          }
                      });
}

}  // namespace

decode_status encode_words(const request& req, double* codewords, double* messages_out)
{
    const encoder& e = *req.enc;
    const std::size_t bits_per_group = std::max<std::size_t>(e.n_bits, 1) * group;
    const std::size_t groups_per_chunk = std::max<std::size_t>(1, bits_per_chunk / bits_per_group);
    return run_groups(req, group, groups_per_chunk, false,
                      [&](std::size_t first, std::size_t last, int member, const member_scratch& mem) {
                          const scratch s = mem.lanes(member);
                          for (std::size_t gi = first; gi < last; ++gi) {
                              const std::size_t w0 = gi * group;
                              const unsigned n = static_cast<unsigned>(std::min(group, req.n_words - w0));
                              encode_words_of(req, w0, n, s, mem.drawn(member));
                              for (unsigned k = 0; k < n; ++k) {
                                  codeword_of_lane(e, s, k, codewords + (w0 + k) * e.n_bits);
                                  if (!messages_out) continue;
                                  double* m = messages_out + (w0 + k) * e.n_info;
                                  for (std::uint32_t j = 0; j < e.n_info; ++j)
                                      m[j] = static_cast<double>((s.u[j] >> k) & 1u);
                              }
                          }
                      });
}

decode_status encode_bytes(const request& req, std::uint8_t* codewords)
{
    const encoder& e = *req.enc;
    const std::size_t bits_per_group = std::max<std::size_t>(e.n_bits, 1) * group;
    const std::size_t groups_per_chunk = std::max<std::size_t>(1, bits_per_chunk / bits_per_group);
    return run_codeword_lanes(req, group, groups_per_chunk, [&](std::size_t w, const std::uint64_t* lanes, unsigned k) {
        std::uint8_t* c = codewords + w * e.n_bits;
        for (std::uint32_t b = 0; b < e.n_bits; ++b) c[b] = (lanes[b] >> k) & 1u;
    });
}

decode_status count_errors(const request& req, const double* decisions, const std::uint32_t* positions,
                           std::uint32_t n_positions, double* wrong)
{
    const encoder& e = *req.enc;
    // Long words come few to a call: then an item is a partly filled group,
    // so that every thread has some.
    const std::size_t threads = static_cast<std::size_t>(thread_count(
        req.threads, std::size_t{e.n_bits} * req.n_words, bits_per_thread, std::max<std::size_t>(req.n_words, 1)));
    const std::size_t words_per_item = std::max<std::size_t>(1, std::min(group, req.n_words / (4 * threads)));
    const std::size_t items_per_chunk =
        std::max<std::size_t>(1, bits_per_chunk / (std::max<std::size_t>(e.n_bits, 1) * words_per_item));
    request each = req;
    each.threads = static_cast<int>(threads);
    return run_codeword_lanes(each, words_per_item, items_per_chunk,
                              [&](std::size_t w, const std::uint64_t* lanes, unsigned k) {
                                  const double* d = decisions + w * e.n_bits;
                                  std::size_t count = 0;
                                  if (positions) {
                                      for (std::uint32_t q = 0; q < n_positions; ++q) {
                                          const std::uint32_t b = positions[q];
                                          count += d[b] != static_cast<double>((lanes[b] >> k) & 1u);
                                      }
                                  } else {
                                      for (std::uint32_t b = 0; b < e.n_bits; ++b)
                                          count += d[b] != static_cast<double>((lanes[b] >> k) & 1u);
                                  }
                                  wrong[w] = static_cast<double>(count);
                              });
}

decode_status send_words(const request& req, const channel_point& point, double* llr, std::uint8_t* codewords)
{
    const encoder& e = *req.enc;
    const double sigma2 = awgn::noise_variance(point.ebno_db, point.rate);
    const double sigma = std::sqrt(sigma2);
    const bool vector = point.vector && vector_path::avx2();
    const std::size_t pairs = (std::size_t{e.n_bits} + 1) / 2;
    // The channel costs far more per word than the encoding, so an item is a
    // few words (a partly filled group) and a call has several per thread.
    const std::size_t threads = static_cast<std::size_t>(thread_count(
        req.threads, std::size_t{e.n_bits} * req.n_words, sent_bits_per_thread, std::max<std::size_t>(req.n_words, 1)));
    const std::size_t words_per_item = std::max<std::size_t>(1, std::min(group, req.n_words / (4 * threads)));
    request each = req;
    each.threads = static_cast<int>(threads);
    return run_groups(each, words_per_item, 1, true,
                      [&](std::size_t first, std::size_t last, int member, const member_scratch& mem) {
                          const scratch s = mem.lanes(member);
                          double* sent = mem.sent(member);
                          for (std::size_t gi = first; gi < last; ++gi) {
                              const std::size_t w0 = gi * words_per_item;
                              const unsigned n = static_cast<unsigned>(std::min(words_per_item, req.n_words - w0));
                              encode_words_of(req, w0, n, s, mem.drawn(member));
                              for (unsigned k = 0; k < n; ++k) {
                                  const std::size_t w = w0 + k;
                                  codeword_of_lane(e, s, k, sent);
                                  if (codewords)
                                      for (std::uint32_t b = 0; b < e.n_bits; ++b)
                                          codewords[w * e.n_bits + b] = sent[b] != 0.0;
                                  awgn::word_llr(req.seed, req.first_word + w, e.n_bits, 0, pairs, sigma, sigma2, sent,
                                                 vector, llr + w * e.n_bits);
                              }
                          }
                      });
}

}  // namespace encode
