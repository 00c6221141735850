// Literal reference decoders (see literal.h): the list decoder with its
// zero-filled working matrices, and the matrix decoder with unfilled ones.
#include "support/literal.h"

#include <cmath>
#include <cstddef>

#include "common/seam/alloc.h"
#include "support/literal_blocks.h"

namespace {

/// A list entry as an index: truncation toward zero.
int to_index(double entry) { return static_cast<int>(entry); }

/// Copies the N values of `from` to the optional output `totals`.
void keep_totals(double* totals, const double* from, int n_bits)
{
    if (totals)
        for (int j = 0; j < n_bits; ++j) totals[j] = from[j];
}

/// Sets the optional output `satisfied`.
void keep_satisfied(bool* satisfied, bool met)
{
    if (satisfied) *satisfied = met;
}

}  // namespace

void literal_decode_lists(double max_iterations, double* bits, int n_checks, int n_bits, double* iterations,
                          const double* llr, const double* check_lists, double check_degree, double check_pad,
                          const double* bit_lists, double bit_degree, double bit_pad, double* totals, bool* satisfied)
{
    const int M = n_checks;
    const int N = n_bits;

    // Set-up 1: working matrices, zero-filled.
    double** q = alloc_matrix<fill::zero>(0, M - 1, 0, N - 1);
    double** r = alloc_matrix<fill::zero>(0, M - 1, 0, N - 1);
    double** H = alloc_matrix<fill::zero>(0, M - 1, 0, N - 1);
    double** check_table = alloc_matrix<fill::zero>(0, M - 1, 0, static_cast<int>(check_degree - 1.0));
    double** bit_table = alloc_matrix<fill::zero>(0, static_cast<int>(bit_degree - 1.0), 0, N - 1);

    // Set-up 2 and 3: copy the lists in their storage order.
    for (int k = 0; k < check_degree; ++k)
        for (int i = 0; i < M; ++i)
            check_table[i][k] = check_lists[static_cast<std::ptrdiff_t>(i) + static_cast<std::ptrdiff_t>(k) * M];
    const auto bit_stride = static_cast<std::ptrdiff_t>(bit_degree);
    for (int j = 0; j < N; ++j)
        for (int k = 0; k < bit_degree; ++k)
            bit_table[k][j] = bit_lists[static_cast<std::ptrdiff_t>(k) + static_cast<std::ptrdiff_t>(j) * bit_stride];

    // Set-up 4: mark the edges named by the bit lists.
    for (int j = 0; j < N; ++j) {
        for (int k = 0; k < bit_degree; ++k) {
            const double entry = bit_table[k][j];
            if (list_equal(entry, bit_pad)) break;
            const int i = to_index(entry);
            q[i][j] = llr[j];
            r[i][j] = 0.0;
            H[i][j] = 1.0;
        }
    }

    // Set-up 5 and 6.
    double** t = alloc_matrix<fill::zero>(0, M - 1, 0, N - 1);
    double* col_sum = alloc_vector(0, N - 1);
    double* total = alloc_vector(0, N - 1);
    int count = 0;
    if (!(0 < max_iterations)) {
        *iterations = static_cast<double>(count);
        keep_totals(totals, llr, N);
        keep_satisfied(satisfied, false);
        return;
    }

    for (;;) {
        // 7. Check pass 1: tanh values along each check's walk to its first pad.
        for (int i = 0; i < M; ++i) {
            for (int k = 0; k < check_degree; ++k) {
                const double entry = check_table[i][k];
                if (list_equal(entry, check_pad)) break;
                const int b = to_index(entry);
                t[i][b] = std::tanh((r[i][b] - q[i][b]) * 0.5);
            }
        }
        // 8. Check pass 2: for each target on the walk to the first pad, the
        // product over all positions but the pads and the entries equal to it.
        for (int i = 0; i < M; ++i) {
            for (int k = 0; k < check_degree; ++k) {
                const double a = check_table[i][k];
                if (list_equal(a, check_pad)) break;
                const int ta = to_index(a);
                double P = 1.0;
                for (int m = 0; m < check_degree; ++m) {
                    const double e = check_table[i][m];
                    if (list_equal(e, a)) continue;
                    if (list_equal(e, check_pad)) continue;
                    P = P * t[i][to_index(e)];
                }
                r[i][ta] = clipped_atanh<nan_rule::to_clip>(P, 1000.0) * -2.0;
            }
        }
        // 9. Bit pass, sums in bit-list order.
        for (int j = 0; j < N; ++j) {
            col_sum[j] = 0.0;
            for (int k = 0; k < bit_degree; ++k) {
                const double entry = bit_table[k][j];
                if (list_equal(entry, bit_pad)) break;
                col_sum[j] = col_sum[j] + r[to_index(entry)][j];
            }
        }
        // 10. Bit pass, totals and decisions.
        for (int j = 0; j < N; ++j) {
            for (int k = 0; k < bit_degree; ++k) {
                const double entry = bit_table[k][j];
                if (list_equal(entry, bit_pad)) break;
                q[to_index(entry)][j] = col_sum[j] + llr[j];
            }
            total[j] = col_sum[j] + llr[j];
            bits[j] = literal_hard_decision(total[j]);
        }
        // 11 and 12: exit B when there is no check or every check holds.
        // The parity test uses `total` as scratch: keep the totals first.
        keep_totals(totals, total, N);
        if (M <= 0 || literal_parity_satisfied(H, bits, M, N, total)) {
            *iterations = static_cast<double>(count + 1);
            keep_satisfied(satisfied, true);
            return;
        }
        // 13.
        count = count + 1;
        if (!(count < max_iterations)) {
            *iterations = static_cast<double>(count);
            keep_satisfied(satisfied, false);
            return;
        }
    }
}

void literal_decode_matrix(double /*ignored_scalar*/, const double* H, double max_iterations, const double* q_init,
                           double* bits, int n_checks, int n_bits, double* iterations, const double* llr,
                           double* totals, bool* satisfied)
{
    const int M = n_checks;
    const int N = n_bits;

    // Set-up 1 and 2: q, r and the working copy of H, every cell written bit by bit.
    double** q = alloc_matrix<fill::none>(0, M - 1, 0, N - 1);
    double** r = alloc_matrix<fill::none>(0, M - 1, 0, N - 1);
    double** h = alloc_matrix<fill::none>(0, M - 1, 0, N - 1);
    for (int j = 0; j < N; ++j) {
        for (int i = 0; i < M; ++i) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(j) * M + i;
            q[i][j] = q_init[at];
            r[i][j] = 0.0;
            h[i][j] = H[at];
        }
    }
    // Set-up 3 to 5.
    double** t = alloc_matrix<fill::none>(0, M - 1, 0, N - 1);
    double* col_sum = static_cast<double*>(host_malloc(8 * static_cast<std::size_t>(N)));
    double* total = static_cast<double*>(host_malloc(8 * static_cast<std::size_t>(N)));
    int count = 0;
    if (!(max_iterations > 0.0)) {
        *iterations = static_cast<double>(count);
        keep_totals(totals, llr, N);
        keep_satisfied(satisfied, false);
        return;
    }

    for (;;) {
        // 1. Tanh stage, at every edge.
        for (int i = 0; i < M; ++i)
            for (int j = 0; j < N; ++j)
                if (h[i][j] == 1.0) t[i][j] = std::tanh((r[i][j] - q[i][j]) * 0.5);
        // 2. Check stage: per edge, the product over the row's other edges.
        for (int i = 0; i < M; ++i) {
            for (int j = 0; j < N; ++j) {
                if (!(h[i][j] == 1.0)) continue;
                double p = 1.0;
                for (int k = 0; k < N; ++k)
                    if (h[i][k] == 1.0 && k != j) p = p * t[i][k];
                const double v = clipped_atanh<nan_rule::propagate>(p, 50.0);
                r[i][j] = -2.0 * v;
            }
        }
        // 3. Column sums over every row.
        for (int j = 0; j < N; ++j) {
            col_sum[j] = 0.0;
            for (int i = 0; i < M; ++i) col_sum[j] = col_sum[j] + r[i][j];
        }
        // 4. Bit update.
        for (int j = 0; j < N; ++j) {
            total[j] = llr[j] + col_sum[j];
            for (int i = 0; i < M; ++i)
                if (h[i][j] == 1.0) q[i][j] = total[j];
        }
        // 5. Decision.
        for (int j = 0; j < N; ++j) bits[j] = literal_hard_decision(total[j]);
        // 6. Parity test (exit B); it uses `total` as scratch: keep the totals first.
        keep_totals(totals, total, N);
        if (M == 0 || literal_parity_satisfied(h, bits, M, N, total)) {
            *iterations = static_cast<double>(count + 1);
            keep_satisfied(satisfied, true);
            return;
        }
        // 7. Count.
        count = count + 1;
        if (!(static_cast<double>(count) < max_iterations)) {
            *iterations = static_cast<double>(count);
            keep_satisfied(satisfied, false);
            return;
        }
    }
}
