// Reference loops of the rules and schedules (see reference_rules.h): dense
// M x N matrices of messages, incoming values and edge marks, the check pass
// per check in list (or column) order, the bit pass or the layered update, a
// hard decision and a parity test of their own.
#include "support/reference_rules.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace reference {
namespace {

using matrix = std::vector<std::vector<double>>;

matrix zeros(int rows, int cols)
{
    return matrix(static_cast<std::size_t>(rows), std::vector<double>(static_cast<std::size_t>(cols), 0.0));
}

/// 1.0 for a total >= 0 (either zero), else 0.0 (a NaN total included).
double decide(double total) { return total >= 0.0 ? 1.0 : 0.0; }

/// A cell's product with its bit as the parity test counts it: truncated
/// toward zero to 64 bits, the low 32 bits as a signed number; NaN, +-Inf and
/// magnitudes of 2^63 or more count 0.
std::int32_t parity_term(double x)
{
    if (!(std::fabs(x) < 9223372036854775808.0)) return 0;
    const std::uint64_t low = static_cast<std::uint64_t>(static_cast<std::int64_t>(x)) & 0xFFFFFFFFu;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
}

/// The parity test on the dense M x N matrix h (h[i][j]): each check's
/// parity is its terms h[i][j] x bits[j] added in column order with 32-bit
/// wrap-around, each sum replaced by its remainder by 2 (sign of the sum);
/// the checks' parities are summed in order, and the test fails as soon as
/// that sum is 1; it holds when the sum ends at 0.
bool parity_holds(const matrix& h, const std::vector<double>& bits)
{
    std::int64_t running = 0;
    for (const std::vector<double>& row : h) {
        std::int32_t parity = 0;
        for (std::size_t j = 0; j < row.size(); ++j) {
            const std::uint32_t sum =
                static_cast<std::uint32_t>(parity) + static_cast<std::uint32_t>(parity_term(row[j] * bits[j]));
            parity = static_cast<std::int32_t>(sum) % 2;
        }
        running += parity;
        if (running == 1) return false;
    }
    return running == 0;
}

/// The stop rule shared by both forms: after pass `count` + 1, with the
/// decisions meeting every check or not, whether the run ends, and if so its
/// count and flag.
bool finished(const decoder& d, bool met, long long& count, double max_iterations, result& out)
{
    if (met && d.early_stop) {
        out.iterations = static_cast<double>(count + 1);
        out.satisfied = true;
        return true;
    }
    count = count + 1;
    if (static_cast<double>(count) < max_iterations) return false;
    out.iterations = static_cast<double>(count);
    out.satisfied = met;
    return true;
}

/// A list entry as an index: truncation toward zero.
int to_index(double entry) { return static_cast<int>(entry); }

/// A list comparison: an unordered comparison (a NaN on either side) counts as equal.
bool list_equal(double entry, double value) { return !(entry < value) && !(entry > value); }

}  // namespace

const std::vector<decoder_case>& decoder_cases()
{
    using r = rule_kind;
    constexpr auto flooding = schedule_kind::flooding;
    constexpr auto layered = schedule_kind::layered;
    static const std::vector<decoder_case> table = {
        {"sum_product_flooding", {r::sum_product, 0.75, 0.5, flooding, true}},
        {"sum_product_flooding_fixed", {r::sum_product, 0.75, 0.5, flooding, false}},
        {"sum_product_layered", {r::sum_product, 0.75, 0.5, layered, true}},
        {"sum_product_layered_fixed", {r::sum_product, 0.75, 0.5, layered, false}},
        {"min_sum_flooding", {r::min_sum, 0.75, 0.5, flooding, true}},
        {"min_sum_flooding_fixed", {r::min_sum, 0.75, 0.5, flooding, false}},
        {"min_sum_layered", {r::min_sum, 0.75, 0.5, layered, true}},
        {"min_sum_layered_fixed", {r::min_sum, 0.75, 0.5, layered, false}},
        {"normalized_flooding", {r::normalized_min_sum, 0.75, 0.5, flooding, true}},
        {"normalized_flooding_fixed", {r::normalized_min_sum, 0.8125, 0.5, flooding, false}},
        {"normalized_layered", {r::normalized_min_sum, 0.7, 0.5, layered, true}},
        {"normalized_layered_fixed", {r::normalized_min_sum, 1.0, 0.5, layered, false}},
        {"offset_flooding", {r::offset_min_sum, 0.75, 0.5, flooding, true}},
        {"offset_flooding_fixed", {r::offset_min_sum, 0.75, 0.0, flooding, false}},
        {"offset_layered", {r::offset_min_sum, 0.75, 0.3, layered, true}},
        {"offset_layered_fixed", {r::offset_min_sum, 0.75, 1.5, layered, false}},
    };
    return table;
}

double check_message(code_form form, const decoder& d, const std::vector<double>& others)
{
    const bool lists = form == code_form::lists;
    if (d.rule == rule_kind::sum_product) {
        const double clip = lists ? 1000.0 : 50.0;
        const double threshold = std::pow(10.0, -16.0);
        double P = 1.0;
        for (const double u : others) P = P * std::tanh(u * 0.5);
        double v;
        if (lists ? !(P <= 1.0 - threshold) : P > 1.0 - threshold)
            v = clip;
        else if (P < threshold - 1.0)
            v = -clip;
        else
            v = 0.5 * std::log((1.0 + P) / (1.0 - P));
        return v * -2.0;
    }
    const double limit = lists ? 2000.0 : 100.0;
    double m = std::numeric_limits<double>::infinity();
    bool any_nan = false;
    int negatives = 0;
    for (const double u : others) {
        if (std::isnan(u))
            any_nan = true;
        else if (std::fabs(u) < m)
            m = std::fabs(u);
        if (std::signbit(u)) ++negatives;
    }
    if (any_nan) return lists ? -limit : std::numeric_limits<double>::quiet_NaN();
    double a = m;
    if (d.rule == rule_kind::normalized_min_sum) a = d.scale * m;
    if (d.rule == rule_kind::offset_min_sum) {
        a = m - d.offset;
        if (a < 0.0) a = 0.0;
    }
    if (a > limit) a = limit;
    return negatives % 2 == 0 ? -a : a;
}

result decode_lists(const testdata::list_code& c, const std::vector<double>& llr, double max_iterations,
                    const decoder& d)
{
    const int M = c.n_checks;
    const int N = c.n_bits;
    const auto dc = static_cast<int>(c.check_degree);
    const auto dv = static_cast<int>(c.bit_degree);
    const auto check_entry = [&](int i, int k) {
        return c.check_lists[static_cast<std::size_t>(i) + static_cast<std::size_t>(k) * static_cast<std::size_t>(M)];
    };
    const auto bit_entry = [&](int k, int j) {
        return c.bit_lists[static_cast<std::size_t>(k) + static_cast<std::size_t>(j) * static_cast<std::size_t>(dv)];
    };

    result out;
    out.bits.assign(static_cast<std::size_t>(N), 0.0);
    out.totals = llr;
    if (!(0 < max_iterations)) return out;

    // Edges named by the bit lists, each as often as its bit's walk to the
    // first pad names it; the bit-to-check value of such a cell is its bit's
    // total, of any other cell 0.0.
    matrix q = zeros(M, N), r = zeros(M, N), u = zeros(M, N), h = zeros(M, N), times = zeros(M, N);
    for (int j = 0; j < N; ++j) {
        for (int k = 0; k < dv; ++k) {
            const double entry = bit_entry(k, j);
            if (list_equal(entry, c.bit_pad)) break;
            const int i = to_index(entry);
            q[i][j] = llr[j];
            h[i][j] = 1.0;
            times[i][j] += 1.0;
        }
    }
    std::vector<double>& total = out.totals;  // layered: the running totals

    // Check i: the incoming values of its walk to the first pad (from `value`
    // of each cell), then for each target on the walk the message from every
    // other non-pad position (a position whose value differs from the
    // target's), the last writer of a cell winning.
    const auto update_check = [&](int i, auto&& value) {
        for (int k = 0; k < dc; ++k) {
            const double entry = check_entry(i, k);
            if (list_equal(entry, c.check_pad)) break;
            const int b = to_index(entry);
            u[i][b] = r[i][b] - value(i, b);
        }
        for (int k = 0; k < dc; ++k) {
            const double a = check_entry(i, k);
            if (list_equal(a, c.check_pad)) break;
            std::vector<double> others;
            for (int m = 0; m < dc; ++m) {
                const double e = check_entry(i, m);
                if (list_equal(e, a) || list_equal(e, c.check_pad)) continue;
                others.push_back(u[i][to_index(e)]);
            }
            r[i][to_index(a)] = check_message(code_form::lists, d, others);
        }
    };

    long long count = 0;
    for (;;) {
        if (d.schedule == schedule_kind::flooding) {
            for (int i = 0; i < M; ++i) update_check(i, [&](int ci, int b) { return q[ci][b]; });
            for (int j = 0; j < N; ++j) {
                double sum = 0.0;
                for (int k = 0; k < dv; ++k) {
                    const double entry = bit_entry(k, j);
                    if (list_equal(entry, c.bit_pad)) break;
                    sum = sum + r[to_index(entry)][j];
                }
                total[j] = sum + llr[j];
                for (int k = 0; k < dv; ++k) {
                    const double entry = bit_entry(k, j);
                    if (list_equal(entry, c.bit_pad)) break;
                    q[to_index(entry)][j] = total[j];
                }
            }
        } else {
            for (int i = 0; i < M; ++i) {
                const std::vector<double> old = r[i];
                update_check(i, [&](int ci, int b) { return times[ci][b] > 0.0 ? total[b] : 0.0; });
                // Each cell the walk wrote, once per time its bit's list
                // names the check: its old message out, its new one in.
                std::vector<bool> written(static_cast<std::size_t>(N), false);
                for (int k = 0; k < dc; ++k) {
                    const double entry = check_entry(i, k);
                    if (list_equal(entry, c.check_pad)) break;
                    written[static_cast<std::size_t>(to_index(entry))] = true;
                }
                for (int b = 0; b < N; ++b)
                    if (written[static_cast<std::size_t>(b)])
                        for (double n = 0.0; n < times[i][b]; n += 1.0) total[b] = (total[b] - old[b]) + r[i][b];
            }
        }
        for (int j = 0; j < N; ++j) out.bits[j] = decide(total[j]);
        const bool met = M <= 0 || parity_holds(h, out.bits);
        if (finished(d, met, count, max_iterations, out)) return out;
    }
}

result decode_matrix(const testdata::list_code& c, const std::vector<double>& llr, double max_iterations,
                     const decoder& d)
{
    const int M = c.n_checks;
    const int N = c.n_bits;
    result out;
    out.bits.assign(static_cast<std::size_t>(N), 0.0);
    out.totals = llr;
    if (!(0 < max_iterations)) return out;

    matrix h = zeros(M, N), q = zeros(M, N), r = zeros(M, N);
    for (int i = 0; i < M; ++i)
        for (int j = 0; j < N; ++j) {
            h[i][j] = c.H[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(M)];
            q[i][j] = llr[j];
        }
    const auto edge = [&](int i, int j) { return h[i][j] == 1.0; };
    std::vector<double>& total = out.totals;

    // Check i's new messages, every edge from the other edges of its row in
    // column order, the incoming values given by `value`.
    const auto update_check = [&](int i, auto&& value) {
        std::vector<double> in(static_cast<std::size_t>(N), 0.0);
        for (int j = 0; j < N; ++j)
            if (edge(i, j)) in[j] = r[i][j] - value(i, j);
        for (int j = 0; j < N; ++j) {
            if (!edge(i, j)) continue;
            std::vector<double> others;
            for (int k = 0; k < N; ++k)
                if (edge(i, k) && k != j) others.push_back(in[k]);
            r[i][j] = check_message(code_form::matrix, d, others);
        }
    };

    long long count = 0;
    for (;;) {
        if (d.schedule == schedule_kind::flooding) {
            for (int i = 0; i < M; ++i) update_check(i, [&](int ci, int j) { return q[ci][j]; });
            for (int j = 0; j < N; ++j) {
                double sum = 0.0;
                for (int i = 0; i < M; ++i) sum = sum + r[i][j];
                total[j] = llr[j] + sum;
                for (int i = 0; i < M; ++i)
                    if (edge(i, j)) q[i][j] = total[j];
            }
        } else {
            for (int i = 0; i < M; ++i) {
                const std::vector<double> old = r[i];
                update_check(i, [&](int, int j) { return total[j]; });
                for (int j = 0; j < N; ++j)
                    if (edge(i, j)) total[j] = (total[j] - old[j]) + r[i][j];
            }
        }
        for (int j = 0; j < N; ++j) out.bits[j] = decide(total[j]);
        const bool met = M <= 0 || parity_holds(h, out.bits);
        if (finished(d, met, count, max_iterations, out)) return out;
    }
}

}  // namespace reference
