// Shared pieces of the benchmark programs (see bench_support.h).
#include "bench_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

#include "common/blocks.h"
#include "dense/decode_dense.h"
#include "sparse/decode_sparse.h"
#include "standin.h"
#include "support/literal.h"

#ifdef VELTRIN_OPENMP
#include <omp.h>
#endif

namespace bench {
namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

/// splitmix64: spreads (seed, frame) pairs into independent generator seeds.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

/// Uniform double in (0, 1] from the top 53 bits (exact in every library,
/// unlike the standard distributions, so frames are the same everywhere).
double uniform_open(std::mt19937_64& rng) { return (static_cast<double>(rng() >> 11) + 1.0) * 0x1.0p-53; }

/// Rank over GF(2) of the check rows, by elimination on 64-bit words.
int gf2_rank(int n_checks, int n_bits, const std::vector<std::vector<int>>& check_bits)
{
    const std::size_t words = (static_cast<std::size_t>(n_bits) + 63) / 64;
    std::vector<std::uint64_t> rows(static_cast<std::size_t>(n_checks) * words, 0);
    for (int i = 0; i < n_checks; ++i)
        for (int b : check_bits[static_cast<std::size_t>(i)])
            rows[static_cast<std::size_t>(i) * words + static_cast<std::size_t>(b) / 64] ^= std::uint64_t{1}
                                                                                           << (b % 64);
    int rank = 0;
    for (int col = 0; col < n_bits && rank < n_checks; ++col) {
        const std::size_t w = static_cast<std::size_t>(col) / 64;
        const std::uint64_t mask = std::uint64_t{1} << (col % 64);
        int pivot = -1;
        for (int i = rank; i < n_checks; ++i)
            if (rows[static_cast<std::size_t>(i) * words + w] & mask) {
                pivot = i;
                break;
            }
        if (pivot < 0) continue;
        std::uint64_t* p = &rows[static_cast<std::size_t>(pivot) * words];
        std::uint64_t* top = &rows[static_cast<std::size_t>(rank) * words];
        if (pivot != rank) std::swap_ranges(p, p + words, top);
        for (int i = rank + 1; i < n_checks; ++i) {
            std::uint64_t* row = &rows[static_cast<std::size_t>(i) * words];
            if (row[w] & mask)
                for (std::size_t k = w; k < words; ++k) row[k] ^= top[k];
        }
        ++rank;
    }
    return rank;
}

/// Reads the integer tokens of an alist file, skipping '#' comment lines.
std::vector<long> alist_tokens(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot open");
    std::vector<long> tokens;
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            char* end = nullptr;
            const long v = std::strtol(word.c_str(), &end, 10);
            if (end == word.c_str() || *end != '\0') throw std::runtime_error(path + ": not an integer: " + word);
            tokens.push_back(v);
        }
    }
    return tokens;
}

}  // namespace

code code_from_checks(std::string name, int n_checks, int n_bits, std::vector<std::vector<int>> check_bits,
                      std::size_t rank_limit)
{
    code c;
    c.name = std::move(name);
    c.n_checks = n_checks;
    c.n_bits = n_bits;
    c.check_bits = std::move(check_bits);
    c.bit_checks.assign(static_cast<std::size_t>(n_bits), {});
    std::size_t max_row = 0;
    for (int i = 0; i < n_checks; ++i) {
        const auto& row = c.check_bits[static_cast<std::size_t>(i)];
        max_row = std::max(max_row, row.size());
        c.n_edges += row.size();
        for (int b : row) c.bit_checks[static_cast<std::size_t>(b)].push_back(i);
    }
    std::size_t max_col = 0;
    for (const auto& col : c.bit_checks) max_col = std::max(max_col, col.size());

    c.check_degree = static_cast<double>(max_row);
    c.bit_degree = static_cast<double>(max_col);
    c.check_lists.assign(static_cast<std::size_t>(n_checks) * max_row, -1.0);
    for (int i = 0; i < n_checks; ++i) {
        const auto& row = c.check_bits[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < row.size(); ++k)
            c.check_lists[static_cast<std::size_t>(i) + k * static_cast<std::size_t>(n_checks)] = row[k];
    }
    c.bit_lists.assign(max_col * static_cast<std::size_t>(n_bits), -1.0);
    for (int j = 0; j < n_bits; ++j) {
        const auto& col = c.bit_checks[static_cast<std::size_t>(j)];
        for (std::size_t k = 0; k < col.size(); ++k)
            c.bit_lists[k + static_cast<std::size_t>(j) * max_col] = col[k];
    }

    if (static_cast<std::size_t>(n_checks) * static_cast<std::size_t>(n_bits) <= rank_limit) {
        c.rate = static_cast<double>(n_bits - gf2_rank(n_checks, n_bits, c.check_bits)) / n_bits;
        c.rank_known = true;
    } else {
        c.rate = static_cast<double>(n_bits - n_checks) / n_bits;
    }
    return c;
}

code read_alist(const std::string& path)
{
    const std::vector<long> tok = alist_tokens(path);
    std::size_t at = 0;
    const auto next = [&]() -> long {
        if (at >= tok.size()) throw std::runtime_error(path + ": ends early");
        return tok[at++];
    };
    // A list entry: zeros are padding and never an index (indices are 1-based).
    const auto entry = [&]() -> long {
        long v = next();
        while (v == 0) v = next();
        return v;
    };
    const long n = next();
    const long m = next();
    if (n <= 0 || m <= 0 || n > 100000000 || m > 100000000) throw std::runtime_error(path + ": bad N or M");
    next();  // largest column weight
    next();  // largest row weight
    std::vector<long> col_w(static_cast<std::size_t>(n)), row_w(static_cast<std::size_t>(m));
    for (auto& w : col_w) w = next();
    for (auto& w : row_w) w = next();

    std::set<std::pair<int, int>> from_cols;
    for (long j = 0; j < n; ++j)
        for (long k = 0; k < col_w[static_cast<std::size_t>(j)]; ++k) {
            const long i = entry();
            if (i < 1 || i > m) throw std::runtime_error(path + ": check index out of range in column list");
            if (!from_cols.emplace(static_cast<int>(i - 1), static_cast<int>(j)).second)
                throw std::runtime_error(path + ": repeated check in a column list");
        }
    std::vector<std::vector<int>> check_bits(static_cast<std::size_t>(m));
    std::size_t edges = 0;
    for (long i = 0; i < m; ++i)
        for (long k = 0; k < row_w[static_cast<std::size_t>(i)]; ++k) {
            const long j = entry();
            if (j < 1 || j > n) throw std::runtime_error(path + ": bit index out of range in row list");
            if (!from_cols.count({static_cast<int>(i), static_cast<int>(j - 1)}))
                throw std::runtime_error(path + ": row and column lists disagree");
            check_bits[static_cast<std::size_t>(i)].push_back(static_cast<int>(j - 1));
            ++edges;
        }
    if (edges != from_cols.size()) throw std::runtime_error(path + ": row and column lists disagree");
    for (; at < tok.size(); ++at)
        if (tok[at] != 0) throw std::runtime_error(path + ": unexpected data after the row lists");

    std::string name = std::filesystem::path(path).stem().string();
    return code_from_checks(std::move(name), static_cast<int>(m), static_cast<int>(n), std::move(check_bits),
                            std::size_t{1} << 24);
}

code regular_code(int n_bits, int dv, int dc, std::uint64_t seed)
{
    const int n_checks = n_bits * dv / dc;
    std::mt19937_64 rng(mix(seed));
    std::vector<int> socket(static_cast<std::size_t>(n_bits) * dv);  // socket s of bit s / dv -> check
    for (std::size_t s = 0; s < socket.size(); ++s) socket[s] = static_cast<int>(s / dc);
    std::shuffle(socket.begin(), socket.end(), rng);

    const auto repeats = [&](int bit) {
        for (int a = 0; a < dv; ++a)
            for (int b = a + 1; b < dv; ++b)
                if (socket[static_cast<std::size_t>(bit * dv + a)] == socket[static_cast<std::size_t>(bit * dv + b)])
                    return bit * dv + b;
        return -1;
    };
    std::uniform_int_distribution<std::size_t> any(0, socket.size() - 1);
    for (int bit = 0; bit < n_bits; ++bit) {
        for (int s = repeats(bit); s >= 0; s = repeats(bit)) {
            const std::size_t u = any(rng);
            const int other = static_cast<int>(u / static_cast<std::size_t>(dv));
            if (other == bit) continue;
            std::swap(socket[static_cast<std::size_t>(s)], socket[u]);
            if (repeats(other) >= 0) std::swap(socket[static_cast<std::size_t>(s)], socket[u]);
        }
    }
    std::vector<std::vector<int>> check_bits(static_cast<std::size_t>(n_checks));
    for (std::size_t s = 0; s < socket.size(); ++s)
        check_bits[static_cast<std::size_t>(socket[s])].push_back(static_cast<int>(s / static_cast<std::size_t>(dv)));
    return code_from_checks(format("regular(%d,%d) N=%d", dv, dc, n_bits), n_checks, n_bits, std::move(check_bits),
                            std::size_t{1} << 24);
}

bool make_dense(code& c, std::size_t max_cells)
{
    const std::size_t cells = static_cast<std::size_t>(c.n_checks) * static_cast<std::size_t>(c.n_bits);
    if (cells > max_cells) return false;
    c.H.assign(cells, 0.0);
    for (int i = 0; i < c.n_checks; ++i)
        for (int b : c.check_bits[static_cast<std::size_t>(i)])
            c.H[static_cast<std::size_t>(i) + static_cast<std::size_t>(b) * static_cast<std::size_t>(c.n_checks)] = 1.0;
    return true;
}

std::string codes_dir()
{
    if (const char* dir = std::getenv("VELTRIN_CODES_DIR"); dir && *dir) return dir;
    return VELTRIN_DEFAULT_CODES_DIR;
}

std::vector<std::string> alist_files(const std::string& dir)
{
    std::vector<std::string> files;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return files;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".alist") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<double> awgn_frame(int n_bits, double ebn0_db, double rate, std::uint64_t seed, std::uint64_t frame)
{
    const double sigma2 = 1.0 / (2.0 * rate * std::pow(10.0, ebn0_db / 10.0));
    const double sigma = std::sqrt(sigma2);
    std::mt19937_64 rng(mix(seed ^ mix(frame)));
    std::vector<double> llr(static_cast<std::size_t>(n_bits));
    const double two_pi = 6.283185307179586;
    for (std::size_t j = 0; j < llr.size(); j += 2) {
        // Box-Muller: two normal samples per pair of uniforms.
        const double radius = std::sqrt(-2.0 * std::log(uniform_open(rng)));
        const double angle = two_pi * uniform_open(rng);
        const double z[2] = {radius * std::cos(angle), radius * std::sin(angle)};
        for (std::size_t k = 0; k < 2 && j + k < llr.size(); ++k) {
            const double y = -1.0 + sigma * z[k];  // bit 0 sent as 2*0 - 1
            llr[j + k] = 2.0 * y / sigma2;
        }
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

outcome run_sparse(const code& c, const std::vector<double>& llr, double max_iterations, const engine_options& options)
{
    outcome o;
    o.bits.assign(static_cast<std::size_t>(c.n_bits), 0.0);
    standin::call_scope scope;
    const auto start = clock_type::now();
    const decode_status status =
        decode_sparse(max_iterations, o.bits.data(), c.n_checks, c.n_bits, &o.iterations, llr.data(),
                      c.check_lists.data(), c.check_degree, -1.0, c.bit_lists.data(), c.bit_degree, -1.0, options);
    o.seconds = seconds_since(start);
    o.peak_bytes = scope.peak_bytes();
    o.ok = status.ok();
    return o;
}

outcome run_literal_sparse(const code& c, const std::vector<double>& llr, double max_iterations)
{
    outcome o;
    o.bits.assign(static_cast<std::size_t>(c.n_bits), 0.0);
    standin::call_scope scope;
    const auto start = clock_type::now();
    literal_decode_sparse(max_iterations, o.bits.data(), c.n_checks, c.n_bits, &o.iterations, llr.data(),
                          c.check_lists.data(), c.check_degree, -1.0, c.bit_lists.data(), c.bit_degree, -1.0);
    o.seconds = seconds_since(start);
    o.peak_bytes = scope.peak_bytes();
    return o;
}

outcome run_dense(const code& c, const std::vector<double>& q_init, const std::vector<double>& llr,
                  double max_iterations, const engine_options& options)
{
    outcome o;
    o.bits.assign(static_cast<std::size_t>(c.n_bits), 0.0);
    standin::call_scope scope;
    const auto start = clock_type::now();
    const decode_status status = decode_dense(0.0, c.H.data(), max_iterations, q_init.data(), o.bits.data(),
                                              c.n_checks, c.n_bits, &o.iterations, llr.data(), options);
    o.seconds = seconds_since(start);
    o.peak_bytes = scope.peak_bytes();
    o.ok = status.ok();
    return o;
}

outcome run_literal_dense(const code& c, const std::vector<double>& q_init, const std::vector<double>& llr,
                          double max_iterations)
{
    outcome o;
    o.bits.assign(static_cast<std::size_t>(c.n_bits), 0.0);
    standin::call_scope scope;
    const auto start = clock_type::now();
    literal_decode_dense(0.0, c.H.data(), max_iterations, q_init.data(), o.bits.data(), c.n_checks, c.n_bits,
                         &o.iterations, llr.data());
    o.seconds = seconds_since(start);
    o.peak_bytes = scope.peak_bytes();
    return o;
}

std::vector<double> make_q_init(const code& c, const std::vector<double>& llr)
{
    std::vector<double> q(static_cast<std::size_t>(c.n_checks) * static_cast<std::size_t>(c.n_bits), 0.0);
    for (int j = 0; j < c.n_bits; ++j)
        for (int i : c.bit_checks[static_cast<std::size_t>(j)])
            q[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(c.n_checks)] =
                llr[static_cast<std::size_t>(j)];
    return q;
}

bool frame_error(const outcome& o)
{
    return std::any_of(o.bits.begin(), o.bits.end(), [](double b) { return b != 0.0; });
}

bool same_output(const outcome& a, const outcome& b)
{
    return a.iterations == b.iterations && a.bits == b.bits;
}

double kernel_result::per_call(std::size_t frames) const
{
    const std::size_t n = frames ? std::min(frames, best_seconds.size()) : best_seconds.size();
    double sum = 0.0;
    for (std::size_t f = 0; f < n; ++f) sum += best_seconds[f];
    return n ? sum / static_cast<double>(n) : 0.0;
}

double kernel_result::iterations(std::size_t frames) const
{
    const std::size_t n = frames ? std::min(frames, outputs.size()) : outputs.size();
    double sum = 0.0;
    for (std::size_t f = 0; f < n; ++f) sum += outputs[f].iterations;
    return sum;
}

std::vector<kernel_result> time_side_by_side(const std::vector<kernel>& kernels,
                                             const std::vector<std::size_t>& frames, const std::vector<int>& reps,
                                             double budget)
{
    std::vector<double> spent(kernels.size(), 0.0);
    std::vector<kernel_result> results(kernels.size());
    int most = 0;
    for (std::size_t k = 0; k < kernels.size(); ++k) {
        results[k].best_seconds.assign(frames[k], 1e300);
        results[k].outputs.resize(frames[k]);
        most = std::max(most, reps[k]);
    }
    for (int r = 0; r < most; ++r)
        for (std::size_t k = 0; k < kernels.size(); ++k) {
            if (r >= reps[k] || (budget > 0.0 && spent[k] > budget)) continue;
            for (std::size_t f = 0; f < frames[k]; ++f) {
                outcome o = kernels[k](f);
                spent[k] += o.seconds;
                results[k].best_seconds[f] = std::min(results[k].best_seconds[f], o.seconds);
                if (r == 0) results[k].outputs[f] = std::move(o);
            }
            ++results[k].repeats;
        }
    return results;
}

namespace {

/// A plain edge-list sum-product decode of one frame that hands every
/// iteration's tanh arguments (check-list order) to `sink(iteration, args)`.
/// Returns the iterations performed.
template <class Sink>
int plain_decode(const code& c, const std::vector<double>& llr, int max_iterations, Sink&& sink)
{
    const std::size_t E = c.n_edges;
    std::vector<std::uint32_t> start(static_cast<std::size_t>(c.n_checks) + 1, 0), cell_bit(E);
    std::vector<std::vector<std::uint32_t>> bit_cells(static_cast<std::size_t>(c.n_bits));
    std::size_t max_d = 0;
    for (int i = 0; i < c.n_checks; ++i) {
        const auto& row = c.check_bits[static_cast<std::size_t>(i)];
        const std::uint32_t c0 = start[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < row.size(); ++k) {
            cell_bit[c0 + k] = static_cast<std::uint32_t>(row[k]);
            bit_cells[static_cast<std::size_t>(row[k])].push_back(static_cast<std::uint32_t>(c0 + k));
        }
        start[static_cast<std::size_t>(i) + 1] = c0 + static_cast<std::uint32_t>(row.size());
        max_d = std::max(max_d, row.size());
    }
    std::vector<double> r(E, 0.0), x(E), t(max_d), p(max_d), total(llr), bits(llr.size());
    const double threshold = atanh_threshold();
    for (int it = 0; it < max_iterations; ++it) {
        for (int i = 0; i < c.n_checks; ++i) {
            const std::uint32_t c0 = start[static_cast<std::size_t>(i)];
            const std::uint32_t d = start[static_cast<std::size_t>(i) + 1] - c0;
            for (std::uint32_t e = 0; e < d; ++e) {
                x[c0 + e] = (r[c0 + e] - total[cell_bit[c0 + e]]) * 0.5;
                t[e] = std::tanh(x[c0 + e]);
            }
            for (std::uint32_t e = 0; e < d; ++e) {
                double product = 1.0;
                for (std::uint32_t k = 0; k < d; ++k)
                    if (k != e) product *= t[k];
                p[e] = product;
            }
            for (std::uint32_t e = 0; e < d; ++e)
                r[c0 + e] = clipped_atanh<nan_rule::to_clip>(p[e], 1000.0, threshold) * -2.0;
        }
        sink(it, x);
        for (int j = 0; j < c.n_bits; ++j) {
            double sum = 0.0;
            for (std::uint32_t cell : bit_cells[static_cast<std::size_t>(j)]) sum += r[cell];
            total[static_cast<std::size_t>(j)] = sum + llr[static_cast<std::size_t>(j)];
            bits[static_cast<std::size_t>(j)] = hard_decision(total[static_cast<std::size_t>(j)]);
        }
        bool satisfied = true;
        for (int i = 0; i < c.n_checks && satisfied; ++i) {
            int parity = 0;
            for (int b : c.check_bits[static_cast<std::size_t>(i)]) parity ^= bits[static_cast<std::size_t>(b)] != 0.0;
            satisfied = parity == 0;
        }
        if (satisfied) return it + 1;
    }
    return max_iterations;
}

/// Where the floor leaves a value of its output, so that its passes stay observable.
volatile double floor_sink = 0.0;

/// One floor pass: per check, tanh of each recorded argument, the
/// prefix-shared products, and the logarithm of each product's ratio.
void floor_pass(const std::uint32_t* start, int n_checks, const double* x, double* t, double* p, double* out)
{
    for (int i = 0; i < n_checks; ++i) {
        const std::uint32_t c0 = start[i];
        const std::uint32_t d = start[i + 1] - c0;
        for (std::uint32_t e = 0; e < d; ++e) t[e] = std::tanh(x[c0 + e]);
        double prefix = 1.0;
        for (std::uint32_t k = 0; k < d; ++k) {
            p[k] = prefix;
            prefix *= t[k];
        }
        for (std::uint32_t m = 1; m < d; ++m)
            for (std::uint32_t k = 0; k < m; ++k) p[k] *= t[m];
        for (std::uint32_t e = 0; e < d; ++e) out[c0 + e] = 0.5 * std::log((1.0 + p[e]) / (1.0 - p[e]));
    }
}

}  // namespace

floor_arguments record_floor_arguments(const code& c, const std::vector<std::vector<double>>& frames,
                                       int max_iterations, std::size_t max_slices)
{
    floor_arguments args;
    args.n_edges = c.n_edges;
    std::size_t total = 0;
    const auto ignore = [](int, const std::vector<double>&) {};
    for (const auto& llr : frames) total += static_cast<std::size_t>(plain_decode(c, llr, max_iterations, ignore));
    args.iterations_seen = total;
    const std::size_t keep = std::max<std::size_t>(max_slices, 1);
    const std::size_t stride = std::max<std::size_t>(1, (total + keep - 1) / keep);
    std::size_t seen = 0;
    for (const auto& llr : frames)
        plain_decode(c, llr, max_iterations, [&](int, const std::vector<double>& x) {
            if (seen++ % stride == 0) args.values.insert(args.values.end(), x.begin(), x.end());
        });
    return args;
}

double floor_seconds_per_pass(const code& c, const floor_arguments& args, int iterations, int repeats)
{
    std::vector<std::uint32_t> start(static_cast<std::size_t>(c.n_checks) + 1, 0);
    std::size_t max_d = 0;
    for (int i = 0; i < c.n_checks; ++i) {
        const std::size_t d = c.check_bits[static_cast<std::size_t>(i)].size();
        start[static_cast<std::size_t>(i) + 1] = start[static_cast<std::size_t>(i)] + static_cast<std::uint32_t>(d);
        max_d = std::max(max_d, d);
    }
    std::vector<double> t(max_d + 1), p(max_d + 1), out(c.n_edges + 1, 0.0);
    const std::size_t slices = args.slices();
    if (slices == 0) return 0.0;
    double best = 1e300;
    double sink = 0.0;
    for (int rep = 0; rep < repeats; ++rep) {
        const auto begin = clock_type::now();
        for (int k = 0; k < iterations; ++k) {
            const double* x = args.values.data() + (static_cast<std::size_t>(k) % slices) * args.n_edges;
            floor_pass(start.data(), c.n_checks, x, t.data(), p.data(), out.data());
        }
        best = std::min(best, seconds_since(begin) / iterations);
        sink += out[0];
    }
    floor_sink = sink;
    return best;
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double minimum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

int online_cores()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void print_machine(const char* program)
{
    std::printf("%s\n", program);
    int omp_default = 1;
#ifdef VELTRIN_OPENMP
    omp_default = omp_get_max_threads();
#endif
    const char* omp_env = std::getenv("OMP_NUM_THREADS");
    const char* wait_env = std::getenv("OMP_WAIT_POLICY");
    double load[3] = {0, 0, 0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = load[1] = load[2] = 0;
        std::fclose(f);
    }
    std::printf("machine: %d online cores (hardware_concurrency %u), OpenMP default threads %d (OMP_NUM_THREADS=%s, "
                "OMP_WAIT_POLICY=%s), load average %.2f %.2f %.2f\n",
                online_cores(), std::thread::hardware_concurrency(), omp_default, omp_env ? omp_env : "unset",
                wait_env ? wait_env : "unset", load[0], load[1], load[2]);
    std::printf("build: %s, compiler %s%s\n\n", VELTRIN_BENCH_BUILD_TYPE, __VERSION__,
#ifdef VELTRIN_OPENMP
                ", OpenMP on"
#else
                ", OpenMP off"
#endif
    );
}

std::size_t max_rss_bytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // Linux reports kilobytes
}

std::string format(const char* fmt, ...)
{
    char buffer[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    va_end(ap);
    return buffer;
}

table::table(std::vector<std::string> header) { rows_.push_back(std::move(header)); }

void table::row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

void table::print() const
{
    std::vector<std::size_t> width;
    for (const auto& r : rows_) {
        if (width.size() < r.size()) width.resize(r.size(), 0);
        for (std::size_t k = 0; k < r.size(); ++k) width[k] = std::max(width[k], r[k].size());
    }
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        const auto& r = rows_[n];
        std::string line;
        for (std::size_t k = 0; k < r.size(); ++k) {
            const std::string pad(width[k] - r[k].size(), ' ');
            line += k == 0 ? r[k] + pad : "  " + pad + r[k];
        }
        std::printf("%s\n", line.c_str());
        if (n == 0) {
            std::size_t total = 0;
            for (std::size_t k = 0; k < width.size(); ++k) total += width[k] + (k ? 2 : 0);
            std::printf("%s\n", std::string(total, '-').c_str());
        }
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace bench
