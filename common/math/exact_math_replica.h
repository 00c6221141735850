// Scalar replicas of the linked math library's tanh (with the expm1 it calls)
// and log, operation for operation, fused exactly where the verified x86-64
// builds fuse; the constants they share with the vector kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace exact_math {

/// The bits of a double, and the double of given bits.
inline std::uint64_t bits_of(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
inline double from_bits(std::uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

/// expm1(x) as the FMA build of the classic (fdlibm) algorithm computes it.
/// NaN, +-Inf, |x| >= 56 ln 2 and |x| < 2^-54 are passed to the linked expm1.
double replica_expm1(double x);

/// tanh(x) as the classic algorithm computes it, calling replica_expm1; the
/// algorithm itself fuses nothing. NaN is passed to the linked tanh.
double replica_tanh(double x);

/// log(x) as the FMA build of the table-driven algorithm (128 {invc, logc}
/// pairs) computes it. Zero, negative, subnormal, Inf and NaN arguments are
/// passed to the linked log.
double replica_log(double x);

/// The fused operations of the replicas, numbered. The variants below compute
/// one of them unfused (rounded product, then rounded sum) so that a test can
/// show its inputs would catch the loss of any single fusion.
enum expm1_site : int {
    expm1_reduce_hi,  // hi = x - t ln2_hi (t ln2_hi is exact: never observable)
    expm1_r1_q1,      // R1 = 1 + hxs Q1
    expm1_r2_q3,      // R2 = Q2 + hxs Q3
    expm1_r3_q5,      // R3 = Q4 + hxs Q5
    expm1_r1_sum_h2,  // R1 + h2 R2
    expm1_r1_sum_h4,  // (...) + h4 R3
    expm1_three,      // 3 - r1 hfx
    expm1_six,        // 6 - x t
    expm1_final_k0,   // x e - hxs (k == 0)
    expm1_final_c,    // x (e - c) - c (k != 0)
    expm1_final_km1,  // 0.5 (x - e) - 0.5 (k == -1)
    expm1_final_k1,   // 1 + 2 (x - e) (k == 1, x >= -0.25)
    expm1_site_count
};
enum log_site : int {
    log_r,           // r = z invc - 1
    log_w,           // w = kd Ln2hi + logc (exact by the table's construction: never observable)
    log_lo,          // lo = (w - hi + r) + kd Ln2lo
    log_a1,          // A1 + r A2
    log_a3,          // A3 + r A4
    log_lo_a0,       // lo + r2 A0
    log_poly,        // (A1 + r A2) + r2 (A3 + r A4)
    log_final,       // (lo + r2 A0) + r r2 poly
    log_near_b1,     // near 1: B1 + r B2
    log_near_b4,     // B4 + r B5
    log_near_b7,     // B7 + r B8
    log_near_b3,     // (...) + r2 B3
    log_near_b6,     // (...) + r2 B6
    log_near_b9,     // (...) + r2 B9
    log_near_b10,    // (...) + r3 B10
    log_near_q2,     // p2 + r3 p3
    log_near_q1,     // p1 + r3 q2
    log_near_split,  // r + r 2^27 (exact product: never observable)
    log_near_rhi,    // (r + w) - r 2^27 (exact product: never observable)
    log_near_hi,     // r + rhi^2 B0 (B0 = -1/2, exact product: never observable)
    log_near_lo,     // (r - hi) + rhi^2 B0 (exact product: never observable)
    log_near_lo2,    // lo + B0 rlo (rhi + r)
    log_near_y,      // lo + r3 q1
    log_site_count
};

/// replica_expm1 / replica_tanh / replica_log with fused operation `site`
/// computed unfused; every other operation as in the replica.
double replica_expm1_unfused(double x, int site);
double replica_tanh_unfused(double x, int site);
double replica_log_unfused(double x, int site);

/// The constants of the two algorithms, shared by the scalar and vector replicas.
struct expm1_constants {
    double ln2_hi, ln2_lo, invln2, q[6];
};
extern const expm1_constants expm1_data;

struct log_constants {
    double ln2hi, ln2lo;
    double poly[5];      // A0..A4
    double poly1[11];    // B0..B10
    double tab[128][2];  // {invc, logc}
};
extern const log_constants log_data;

}  // namespace exact_math
