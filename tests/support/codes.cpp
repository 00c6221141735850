// Codes in the plain form, the alist reader and the standard codes folder
// (see codes.h).
#include "support/codes.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "support/gf2.h"
#include "support/random_codes.h"
#include "support/report.h"

// The folder compiled in: the build's VELTRIN_CODES_DIR setting.
#ifndef VELTRIN_DEFAULT_CODES_DIR
#error "build the support library with VELTRIN_DEFAULT_CODES_DIR, the folder of standard codes"
#endif

namespace testdata {
namespace {

/// Reads the integer tokens of an alist file, skipping '#' comment lines.
std::vector<long> alist_tokens(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot open");
    std::vector<long> tokens;
    std::string line;
    while (std::getline(in, line)) {
        // The '#' test looks at the first non-blank character, so indented comment lines are
        // skipped too. A '#' after data on a line is read as a word and rejected as not an
        // integer.
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            char* end = nullptr;
            const long v = std::strtol(word.c_str(), &end, 10);
            // Both tests are needed: the first catches a word with no digits, the second one that
            // only starts as a number, such as "3.5", where strtol stops at the point.
            if (end == word.c_str() || *end != '\0') throw std::runtime_error(path + ": not an integer: " + word);
            tokens.push_back(v);
        }
    }
    return tokens;
}

}  // namespace

// Everything else is derived from check_bits, whose bit indices are used as subscripts without a
// check: an index outside 0..n_bits-1 would write outside bit_checks.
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
        // Checks are visited in rising order, which is what leaves every bit's list ascending
        // whatever the order inside the rows.
        for (int b : row) c.bit_checks[static_cast<std::size_t>(b)].push_back(i);
    }
    std::size_t max_col = 0;
    for (const auto& col : c.bit_checks) max_col = std::max(max_col, col.size());

    // The degrees are the largest weights, so in an irregular code the lighter checks and bits
    // keep -1 in their last positions.
    c.check_degree = static_cast<double>(max_row);
    c.bit_degree = static_cast<double>(max_col);
    // Position k of check i lands at i + k * n_checks. With 3 checks, position 2 of check 1 is
    // cell 1 + 2 * 3 = 7.
    c.check_lists.assign(static_cast<std::size_t>(n_checks) * max_row, -1.0);
    for (int i = 0; i < n_checks; ++i) {
        const auto& row = c.check_bits[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < row.size(); ++k)
            c.check_lists[static_cast<std::size_t>(i) + k * static_cast<std::size_t>(n_checks)] = row[k];
    }
    // Here the list position runs fastest, so each bit's list is contiguous: with max_col = 3,
    // position 1 of bit 4 is cell 1 + 4 * 3 = 13.
    c.bit_lists.assign(max_col * static_cast<std::size_t>(n_bits), -1.0);
    for (int j = 0; j < n_bits; ++j) {
        const auto& col = c.bit_checks[static_cast<std::size_t>(j)];
        for (std::size_t k = 0; k < col.size(); ++k) c.bit_lists[k + static_cast<std::size_t>(j) * max_col] = col[k];
    }

    // The product is formed in std::size_t because two large int sizes could overflow. Dependent
    // checks do not lower the rate: 4 checks of rank 3 on 7 bits give 4/7, not 3/7.
    if (static_cast<std::size_t>(n_checks) * static_cast<std::size_t>(n_bits) <= rank_limit) {
        c.rate = static_cast<double>(n_bits - gf2_rank(n_checks, n_bits, c.check_bits)) / n_bits;
        c.rank_known = true;
    } else {
        // Counting every check as independent can only understate the rate; rank_known stays false
        // to tell the two cases apart.
        c.rate = static_cast<double>(n_bits - n_checks) / n_bits;
    }
    return c;
}

alist_lists read_alist_lists(const std::string& path)
{
    // The file becomes one flat token sequence, so line breaks carry no meaning and the weights
    // alone decide where each list ends.
    const std::vector<long> tok = alist_tokens(path);
    std::size_t at = 0;
    const auto next = [&]() -> long {
        if (at >= tok.size()) throw std::runtime_error(path + ": ends early");
        return tok[at++];
    };
    // A list entry: zeros are padding and never an index (indices are 1-based).
    const auto entry = [&]() -> long {
        // Each list takes exactly as many nonzero entries as its weight. Zeros left behind it are
        // skipped when the next list asks for its first entry, which makes padding optional.
        long v = next();
        while (v == 0) v = next();
        return v;
    };
    const long n = next();
    const long m = next();
    // The bound is tested before anything is sized from N and M, and it keeps the later casts to
    // int in range.
    if (n <= 0 || m <= 0 || n > 100000000 || m > 100000000) throw std::runtime_error(path + ": bad N or M");
    // The two maxima are read only to step past them; code_from_checks finds its degrees from the
    // lists themselves.
    next();  // largest column weight
    next();  // largest row weight
    std::vector<long> col_w(static_cast<std::size_t>(n)), row_w(static_cast<std::size_t>(m));
    for (auto& w : col_w) w = next();
    for (auto& w : row_w) w = next();

    alist_lists out;
    out.n_bits = static_cast<int>(n);
    out.n_checks = static_cast<int>(m);
    out.bit_checks.resize(static_cast<std::size_t>(n));
    out.check_bits.resize(static_cast<std::size_t>(m));
    // Edges of the column lists as 0-based (check, bit) pairs, kept to spot repeats and to look up
    // the row lists' entries.
    std::set<std::pair<int, int>> from_cols;
    for (long j = 0; j < n; ++j)
        for (long k = 0; k < col_w[static_cast<std::size_t>(j)]; ++k) {
            const long i = entry();
            if (i < 1 || i > m) throw std::runtime_error(path + ": check index out of range in column list");
            if (!from_cols.emplace(static_cast<int>(i - 1), static_cast<int>(j)).second)
                throw std::runtime_error(path + ": repeated check in a column list");
            out.bit_checks[static_cast<std::size_t>(j)].push_back(static_cast<int>(i - 1));
        }
    std::size_t edges = 0;
    for (long i = 0; i < m; ++i)
        for (long k = 0; k < row_w[static_cast<std::size_t>(i)]; ++k) {
            const long j = entry();
            if (j < 1 || j > n) throw std::runtime_error(path + ": bit index out of range in row list");
            // i already counts from 0 while j is the file's 1-based index, so only j is shifted.
            if (!from_cols.count({static_cast<int>(i), static_cast<int>(j - 1)}))
                throw std::runtime_error(path + ": row and column lists disagree");
            out.check_bits[static_cast<std::size_t>(i)].push_back(static_cast<int>(j - 1));
            ++edges;
        }
    if (edges != from_cols.size()) throw std::runtime_error(path + ": row and column lists disagree");
    // Padding of the last row list has no later entry() call to skip it, so trailing zeros are
    // accepted here.
    for (; at < tok.size(); ++at)
        if (tok[at] != 0) throw std::runtime_error(path + ": unexpected data after the row lists");
    return out;
}

code read_alist(const std::string& path)
{
    alist_lists lists = read_alist_lists(path);
    std::string name = std::filesystem::path(path).stem().string();
    // Only the row lists are passed on; the per-bit lists are rebuilt from them, so the file's
    // order within a column is not kept.
    return code_from_checks(std::move(name), lists.n_checks, lists.n_bits, std::move(lists.check_bits),
                            std::size_t{1} << 24);
}

code seeded_regular_code(int n_bits, int dv, int dc, std::uint64_t seed)
{
    rng_t rng(seed);
    const std::vector<edge> edges = regular_edges(n_bits, dv, dc, rng);
    // Multiplying before dividing keeps the count exact when dc divides the edge count: 12 bits
    // with dv = 3, dc = 6 give 36 / 6 = 6 checks.
    const int n_checks = n_bits * dv / dc;
    std::vector<std::vector<int>> check_bits(static_cast<std::size_t>(n_checks));
    for (const edge& e : edges) check_bits[static_cast<std::size_t>(e.check)].push_back(e.bit);
    return code_from_checks(format("regular(%d,%d) N=%d", dv, dc, n_bits), n_checks, n_bits, std::move(check_bits),
                            std::size_t{1} << 24);
}

// On a refusal `c` is left untouched, including an H filled in earlier.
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

std::vector<double> make_q_init(const code& c, const std::vector<double>& llr)
{
    // Same cell layout as H, but the edges come from bit_checks, so make_dense need not have run.
    // `llr` must hold at least n_bits values.
    std::vector<double> q(static_cast<std::size_t>(c.n_checks) * static_cast<std::size_t>(c.n_bits), 0.0);
    for (int j = 0; j < c.n_bits; ++j)
        for (int i : c.bit_checks[static_cast<std::size_t>(j)])
            q[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(c.n_checks)] =
                llr[static_cast<std::size_t>(j)];
    return q;
}

std::string codes_dir()
{
    // The environment is read at each call, and an empty value falls through to the compiled
    // folder.
    if (const char* dir = std::getenv("VELTRIN_CODES_DIR"); dir && *dir) return dir;
    return VELTRIN_DEFAULT_CODES_DIR;
}

std::string standard_code_path(const std::string& file)
{
    const std::filesystem::path path = std::filesystem::path(codes_dir()) / file;
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing, so it also
    // gives the empty path.
    return std::filesystem::is_regular_file(path, ec) ? path.string() : std::string();
}

std::string codes_not_found(const std::string& what)
{
    return what + " not found in " + codes_dir() +
           " (point the environment variable VELTRIN_CODES_DIR, or the CMake setting VELTRIN_CODES_DIR, at the "
           "folder of standard codes)";
}

std::vector<std::string> alist_files(const std::string& dir)
{
    std::vector<std::string> files;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return files;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".alist") files.push_back(e.path().string());
    // Directory iteration has no specified order; sorting makes runs comparable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace testdata
