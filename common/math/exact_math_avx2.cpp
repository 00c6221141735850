// Four-wide AVX2+FMA replicas of tanh (over expm1) and log: each lane runs the
// operations of the scalar replica in exact_math_replica.cpp, in the same
// order and with the same fusions, so every lane equals the scalar result bit
// for bit. Branches of the scalar code become lane selections: every lane
// computes every branch and keeps its own (a group of blocks whose lanes all
// take one branch computes that branch alone). The algorithms and their notices
// are those of exact_math_replica.cpp (fdlibm; Arm optimized-routines, MIT).
#include "common/math/exact_math_avx2.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "common/math/exact_math_replica.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

// GCC does not schedule instructions before register allocation on x86-64
// unless asked; here that pass interleaves the blocks of each kernel call
// (written one after the other), so that the core overlaps their long
// dependency chains (measured: about 1.5x the speed of the same code without
// it). Scheduling moves no operation across another it depends on, so every
// result is the same.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("schedule-insns", "sched-pressure")
#endif

#define VELTRIN_AVX2_FMA __attribute__((target("avx2,fma")))
// The kernels are inlined into the array loop, whose blocks they interleave.
#define VELTRIN_AVX2_FMA_INLINE __attribute__((target("avx2,fma"), always_inline)) inline

namespace exact_math {
namespace {

VELTRIN_AVX2_FMA_INLINE __m256d splat(double v) { return _mm256_set1_pd(v); }

VELTRIN_AVX2_FMA_INLINE __m256i splat_bits(long long v) { return _mm256_set1_epi64x(v); }

VELTRIN_AVX2_FMA_INLINE __m256d select(__m256d mask, __m256d if_true, __m256d if_false)
{
    return _mm256_blendv_pd(if_false, if_true, mask);
}

/// Which arguments a call of expm1_4 or tanh_4_of may hold: tanh's two
/// branches call expm1 on [2, 44) (|x| >= 1) and on [-2, -2^-54] (|x| < 1),
/// and a block whose lanes all take one branch leaves out the other's work.
enum class lanes { mixed, large, small };

/// expm1 of four arguments, for the lanes tanh passes: [2, 44) and
/// [-2, -2^-54] (L = large: the first only; small: the second only). Other
/// lanes get unspecified values and raise no trap (exceptions masked).
///
/// The scalar code takes k = +-1 without the general reduction when
/// ln2/2 < |x| < 1.5 ln2; here every lane with k != 0 takes the general one,
/// which gives the same hi, lo and k there: in that window invln2 x - 0.5
/// lies in (-1.9999997, -1) for negative x (so k = -1), fma(-t, ln2_hi, x)
/// with t = -1 is the rounded x + ln2_hi, and t ln2_lo is -ln2_lo exactly.
/// Lanes with k = 0 take t = +0, whose hi = x, lo = 0, c = 0 are what the
/// scalar code uses. On these arguments k is 0, -1, -2 or -3 (negative) or
/// 3 ... 63 (positive), so the scalar code's k = 1 branch is never taken.
template <lanes L>
VELTRIN_AVX2_FMA_INLINE __m256d expm1_4(__m256d x)
{
    const expm1_constants& d = expm1_data;
    const __m256d sign_mask = splat(-0.0);
    // |x| <= ln2 / 2 (k = 0): never on [2, 44).
    __m256d k_zero = _mm256_setzero_pd();
    if constexpr (L != lanes::large) {
        const __m256i hx = _mm256_srli_epi64(_mm256_castpd_si256(_mm256_andnot_pd(sign_mask, x)), 32);
        k_zero = _mm256_castsi256_pd(_mm256_cmpgt_epi64(splat_bits(0x3fd62e43), hx));
    }
    const __m256d half = L == lanes::large   ? splat(0.5)
                         : L == lanes::small ? splat(-0.5)
                                             : _mm256_or_pd(_mm256_and_pd(x, sign_mask), splat(0.5));
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(x, splat(d.invln2)), half);
    __m256d t = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    if constexpr (L != lanes::large) t = _mm256_andnot_pd(k_zero, t);
    const __m256i k = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(t));
    const __m256d hi = _mm256_fnmadd_pd(t, splat(d.ln2_hi), x);
    const __m256d lo = _mm256_mul_pd(t, splat(d.ln2_lo));
    const __m256d xr = _mm256_sub_pd(hi, lo);
    const __m256d c = _mm256_sub_pd(_mm256_sub_pd(hi, xr), lo);

    const __m256d hfx = _mm256_mul_pd(splat(0.5), xr);
    const __m256d hxs = _mm256_mul_pd(xr, hfx);
    const __m256d r1_q = _mm256_fmadd_pd(hxs, splat(d.q[1]), splat(1.0));
    const __m256d h2 = _mm256_mul_pd(hxs, hxs);
    const __m256d r2_q = _mm256_fmadd_pd(hxs, splat(d.q[3]), splat(d.q[2]));
    const __m256d h4 = _mm256_mul_pd(h2, h2);
    const __m256d r3_q = _mm256_fmadd_pd(hxs, splat(d.q[5]), splat(d.q[4]));
    const __m256d r1 = _mm256_fmadd_pd(h4, r3_q, _mm256_fmadd_pd(h2, r2_q, r1_q));
    const __m256d tt = _mm256_fnmadd_pd(r1, hfx, splat(3.0));
    const __m256d e = _mm256_mul_pd(hxs, _mm256_div_pd(_mm256_sub_pd(r1, tt), _mm256_fnmadd_pd(xr, tt, splat(6.0))));

    const __m256d ek = _mm256_sub_pd(_mm256_fmsub_pd(xr, _mm256_sub_pd(e, c), c), hxs);
    // Adding k to the exponent: k << 52 added to all 64 bits (the scalar code's
    // k << 20 added to the high word, modulo 2^32).
    const __m256i scale = _mm256_slli_epi64(k, 52);
    const __m256d y_far = _mm256_sub_pd(splat(1.0), _mm256_sub_pd(ek, xr));
    const __m256d result_far =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(y_far), scale)), splat(1.0));
    __m256d result = result_far;
    if constexpr (L != lanes::small) {  // 3 <= k <= 56
        const __m256i t_low_high = _mm256_sub_epi64(splat_bits(0x3ff00000), _mm256_srlv_epi64(splat_bits(0x200000), k));
        const __m256d t_low = _mm256_castsi256_pd(_mm256_slli_epi64(t_low_high, 32));  // 1 - 2^-k
        const __m256d y_low = _mm256_sub_pd(t_low, _mm256_sub_pd(ek, xr));
        const __m256d result_low = _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(y_low), scale));
        const __m256d t_mid =
            _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_sub_epi64(splat_bits(0x3ff), k), 52));  // 2^-k
        const __m256d y_mid = _mm256_add_pd(_mm256_sub_pd(xr, _mm256_add_pd(ek, t_mid)), splat(1.0));
        const __m256d result_mid = _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(y_mid), scale));
        const __m256d near = select(_mm256_cmp_pd(t, splat(20.0), _CMP_LT_OQ), result_low, result_mid);
        // k > 56, and for mixed lanes k <= -2, keep the far form.
        __m256d far = _mm256_cmp_pd(t, splat(56.0), _CMP_GT_OQ);
        if constexpr (L == lanes::mixed) far = _mm256_or_pd(far, _mm256_cmp_pd(t, splat(-2.0), _CMP_LE_OQ));
        result = select(far, result_far, near);
    }
    if constexpr (L != lanes::large) {  // k = -1 and k = 0
        const __m256d result_km1 = _mm256_fmadd_pd(splat(0.5), _mm256_sub_pd(xr, ek), splat(-0.5));
        const __m256d result_k0 = _mm256_sub_pd(xr, _mm256_fmsub_pd(xr, e, hxs));
        result = select(_mm256_cmp_pd(t, splat(-1.0), _CMP_EQ_OQ), result_km1, result);
        result = select(k_zero, result_k0, result);
    }
    return result;
}

/// tanh of four arguments whose lanes are all of kind L (`big`: the lanes
/// with |x| >= 1); NaN lanes get unspecified values (the caller passes them
/// to the linked tanh).
template <lanes L>
VELTRIN_AVX2_FMA_INLINE __m256d tanh_4_of(__m256d x, __m256d sign, __m256d ax, __m256d big)
{
    __m256d z;
    if constexpr (L == lanes::large) {
        const __m256d t = expm1_4<L>(_mm256_add_pd(ax, ax));
        z = _mm256_sub_pd(splat(1.0), _mm256_div_pd(splat(2.0), _mm256_add_pd(t, splat(2.0))));
    } else if constexpr (L == lanes::small) {
        const __m256d t = expm1_4<L>(_mm256_mul_pd(ax, splat(-2.0)));
        z = _mm256_div_pd(_mm256_xor_pd(t, splat(-0.0)), _mm256_add_pd(t, splat(2.0)));
    } else {
        // One division for both branches: 1 - 2 / t2 and -t / t2 share the
        // divisor, so each lane divides its own branch's numerator by it.
        const __m256d t = expm1_4<L>(select(big, _mm256_add_pd(ax, ax), _mm256_mul_pd(ax, splat(-2.0))));
        const __m256d q =
            _mm256_div_pd(select(big, splat(2.0), _mm256_xor_pd(t, splat(-0.0))), _mm256_add_pd(t, splat(2.0)));
        z = select(big, _mm256_sub_pd(splat(1.0), q), q);
    }
    // |x| >= 22 (Inf included): 1 - 1e-300, which is 1 when rounding to nearest.
    if constexpr (L != lanes::small) z = select(_mm256_cmp_pd(ax, splat(22.0), _CMP_GE_OQ), splat(1.0), z);
    z = _mm256_xor_pd(z, sign);
    // |x| < 2^-55 (zero and subnormal included): x (1 + x).
    if constexpr (L != lanes::large)
        z = select(_mm256_cmp_pd(ax, splat(0x1p-55), _CMP_LT_OQ), _mm256_mul_pd(x, _mm256_add_pd(splat(1.0), x)), z);
    return z;
}

/// One block of four arguments of tanh on its way through tanh_kernel.
struct tanh_block {
    __m256d x, y;      ///< the arguments and the results
    __m256d sign, ax;  ///< the sign bits and |x|
    __m256d big;       ///< the lanes with |x| >= 1
    int big_lanes;     ///< the same as bits
};

/// tanh of blocks of four arguments, side by side; NaN lanes get unspecified
/// values (the caller passes them to the linked tanh). When every lane of
/// every block takes one branch of tanh (|x| >= 1, or |x| < 1), only that
/// branch's work is done.
struct tanh_kernel {
    using block = tanh_block;
    static constexpr std::size_t blocks = 6;  // measured best of 2 to 8
    template <class... B>
    VELTRIN_AVX2_FMA_INLINE static void run(B&... b)
    {
        ((b.sign = _mm256_and_pd(b.x, splat(-0.0)), b.ax = _mm256_xor_pd(b.x, b.sign),
          b.big = _mm256_cmp_pd(b.ax, splat(1.0), _CMP_GE_OQ), b.big_lanes = _mm256_movemask_pd(b.big)),
         ...);
        if ((0xf & ... & b.big_lanes) == 0xf)
            ((b.y = tanh_4_of<lanes::large>(b.x, b.sign, b.ax, b.big)), ...);
        else if ((0 | ... | b.big_lanes) == 0)
            ((b.y = tanh_4_of<lanes::small>(b.x, b.sign, b.ax, b.big)), ...);
        else
            ((b.y = tanh_4_of<lanes::mixed>(b.x, b.sign, b.ax, b.big)), ...);
    }
    /// Lanes of x whose tanh the vector code leaves to the linked tanh (NaN).
    VELTRIN_AVX2_FMA_INLINE static int rare(__m256d x) { return _mm256_movemask_pd(_mm256_cmp_pd(x, x, _CMP_UNORD_Q)); }
    static double fallback(double x) { return std::tanh(x); }
};

/// log of four arguments by the near-1 branch (valid for 1 - 2^-4 <= x < 1 + 0x1.09p-4).
VELTRIN_AVX2_FMA_INLINE __m256d log_near_one_4(__m256d x)
{
    const log_constants& d = log_data;
    const double* b = d.poly1;
    const __m256d r = _mm256_sub_pd(x, splat(1.0));
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d r3 = _mm256_mul_pd(r, r2);
    const __m256d p1 = _mm256_fmadd_pd(r2, splat(b[3]), _mm256_fmadd_pd(r, splat(b[2]), splat(b[1])));
    const __m256d p2 = _mm256_fmadd_pd(r2, splat(b[6]), _mm256_fmadd_pd(r, splat(b[5]), splat(b[4])));
    const __m256d p3 = _mm256_fmadd_pd(r3, splat(b[10]),
                                       _mm256_fmadd_pd(r2, splat(b[9]), _mm256_fmadd_pd(r, splat(b[8]), splat(b[7]))));
    const __m256d q1 = _mm256_fmadd_pd(r3, _mm256_fmadd_pd(r3, p3, p2), p1);
    const __m256d rhi = _mm256_fnmadd_pd(splat(0x1p27), r, _mm256_fmadd_pd(r, splat(0x1p27), r));
    const __m256d rlo = _mm256_sub_pd(r, rhi);
    const __m256d rhi2 = _mm256_mul_pd(rhi, rhi);
    const __m256d hi1 = _mm256_fmadd_pd(rhi2, splat(b[0]), r);
    __m256d lo1 = _mm256_fmadd_pd(rhi2, splat(b[0]), _mm256_sub_pd(r, hi1));
    lo1 = _mm256_fmadd_pd(_mm256_mul_pd(splat(b[0]), rlo), _mm256_add_pd(rhi, r), lo1);
    return _mm256_add_pd(hi1, _mm256_fmadd_pd(q1, r3, lo1));
}

/// log of four arguments by the table branch (valid for positive normal x outside the near-1 window).
VELTRIN_AVX2_FMA_INLINE __m256d log_table_4(__m256d x)
{
    const log_constants& d = log_data;
    const __m256i ix = _mm256_castpd_si256(x);
    // x = 2^k z with z in [0x1.6p-1, 0x1.6p0), and the table.
    const __m256i tmp = _mm256_sub_epi64(ix, splat_bits(0x3fe6000000000000));
    const __m256i i2 = _mm256_slli_epi64(_mm256_and_si256(_mm256_srli_epi64(tmp, 45), splat_bits(127)), 1);
    // k = tmp >> 52 (arithmetic): the high 32 bits of tmp shifted right by 20.
    const __m256i k32 =
        _mm256_permutevar8x32_epi32(_mm256_srai_epi32(tmp, 20), _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7));
    const __m256d kd = _mm256_cvtepi32_pd(_mm256_castsi256_si128(k32));
    const __m256i iz =
        _mm256_sub_epi64(ix, _mm256_and_si256(tmp, splat_bits(static_cast<long long>(0xfff0000000000000ull))));
    // The four lanes' table rows {invc, logc}, one 16-byte load each, then
    // transposed: fewer operations than two gathers, which matters once the
    // kernel's blocks overlap.
    const __m128i i_low = _mm256_castsi256_si128(i2);
    const __m128i i_high = _mm256_extracti128_si256(i2, 1);
    const double* const row = &d.tab[0][0];
    const __m256d rows02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row + _mm_cvtsi128_si64(i_low))),
                                                _mm_loadu_pd(row + _mm_cvtsi128_si64(i_high)), 1);
    const __m256d rows13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row + _mm_extract_epi64(i_low, 1))),
                                                _mm_loadu_pd(row + _mm_extract_epi64(i_high, 1)), 1);
    const __m256d invc = _mm256_unpacklo_pd(rows02, rows13);
    const __m256d logc = _mm256_unpackhi_pd(rows02, rows13);
    const __m256d z = _mm256_castsi256_pd(iz);
    const double* a = d.poly;

    const __m256d rm = _mm256_fmadd_pd(z, invc, splat(-1.0));
    const __m256d w = _mm256_fmadd_pd(kd, splat(d.ln2hi), logc);
    const __m256d hi = _mm256_add_pd(w, rm);
    const __m256d lo = _mm256_fmadd_pd(kd, splat(d.ln2lo), _mm256_add_pd(_mm256_sub_pd(w, hi), rm));
    const __m256d rm2 = _mm256_mul_pd(rm, rm);
    const __m256d poly = _mm256_fmadd_pd(_mm256_fmadd_pd(rm, splat(a[4]), splat(a[3])), rm2,
                                         _mm256_fmadd_pd(rm, splat(a[2]), splat(a[1])));
    return _mm256_add_pd(_mm256_fmadd_pd(_mm256_mul_pd(rm, rm2), poly, _mm256_fmadd_pd(rm2, splat(a[0]), lo)), hi);
}

/// The lanes of x in the near-1 window of log: 1 - 2^-4 <= x < 1 + 0x1.09p-4,
/// by the unsigned test of the scalar code.
VELTRIN_AVX2_FMA_INLINE __m256d log_near_lanes(__m256d x)
{
    const __m256i from_lo = _mm256_sub_epi64(_mm256_castpd_si256(x), splat_bits(0x3fee000000000000));
    const __m256i flip = splat_bits(static_cast<long long>(0x8000000000000000ull));
    return _mm256_castsi256_pd(
        _mm256_cmpgt_epi64(splat_bits(static_cast<long long>(0x0003090000000000ull ^ 0x8000000000000000ull)),
                           _mm256_xor_si256(from_lo, flip)));
}

/// One block of four arguments of log on its way through log_kernel.
struct log_block {
    __m256d x, y;    ///< the arguments and the results
    __m256d near;    ///< the lanes in the near-1 window
    int near_lanes;  ///< the same as bits
};

/// log of blocks of four arguments, side by side; lanes that are not
/// positive normal numbers get unspecified values (the caller passes them to
/// the linked log). When every lane of every block is in one branch, only
/// that branch is computed.
struct log_kernel {
    using block = log_block;
    static constexpr std::size_t blocks = 4;  // measured best of 2 to 6
    template <class... B>
    VELTRIN_AVX2_FMA_INLINE static void run(B&... b)
    {
        ((b.near = log_near_lanes(b.x), b.near_lanes = _mm256_movemask_pd(b.near)), ...);
        if ((0 | ... | b.near_lanes) == 0)
            ((b.y = log_table_4(b.x)), ...);
        else if ((0xf & ... & b.near_lanes) == 0xf)
            ((b.y = log_near_one_4(b.x)), ...);
        else {
            ((b.y = log_table_4(b.x)), ...);
            ((b.near_lanes != 0 ? void(b.y = select(b.near, log_near_one_4(b.x), b.y)) : void()), ...);
        }
    }
    /// Lanes of x whose log the vector code leaves to the linked log: all but
    /// the positive normal numbers (as signed 64-bit integers, [2^52, 0x7ff0 << 48)).
    VELTRIN_AVX2_FMA_INLINE static int rare(__m256d x)
    {
        const __m256i ix = _mm256_castpd_si256(x);
        const __m256i below = _mm256_cmpgt_epi64(splat_bits(0x0010000000000000), ix);
        const __m256i above = _mm256_cmpgt_epi64(ix, splat_bits(0x7fefffffffffffff));
        return _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_or_si256(below, above)));
    }
    static double fallback(double x) { return std::log(x); }
};

/// The lanes below `count` (clamped to 0..4) as a mask for masked loads and stores.
VELTRIN_AVX2_FMA_INLINE __m256i first_lanes(std::ptrdiff_t count)
{
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), _mm256_setr_epi64x(0, 1, 2, 3));
}

/// Replaces the lanes of the results at y (bits of `lanes`) by K::fallback
/// of the arguments `x` (held here: y may be the argument array).
template <class K>
VELTRIN_AVX2_FMA void fix_lanes(__m256d x, int lanes, double* y)
{
    alignas(32) double in[4];
    _mm256_store_pd(in, x);
    for (int j = 0; j < 4; ++j)
        if (lanes >> j & 1) y[j] = K::fallback(in[j]);
}

/// Replaces the rare lanes of a block's results at y (`valid` masks off the
/// lanes past the array's end).
template <class K>
VELTRIN_AVX2_FMA_INLINE void fix_rare_lanes(__m256d x, int valid, double* y)
{
    const int lanes = K::rare(x) & valid;
    if (lanes != 0) fix_lanes<K>(x, lanes, y);
}

/// The lanes of block k of a kernel step that lie within the first `left`
/// elements (all four when not `masked`).
template <bool masked>
VELTRIN_AVX2_FMA_INLINE __m256i step_lanes(std::ptrdiff_t left, std::size_t k)
{
    return first_lanes(masked ? left - static_cast<std::ptrdiff_t>(4 * k) : 4);
}

/// Blocks j... of four elements from x through one kernel call into y. With
/// `masked` (the array's last elements) only the first `left` elements are
/// loaded and stored: the other lanes read +0.0 and are neither stored nor
/// counted rare.
template <class K, bool masked, std::size_t... j>
VELTRIN_AVX2_FMA_INLINE void kernel_step(const double* x, double* y, std::ptrdiff_t left, std::index_sequence<j...>)
{
    typename K::block b[sizeof...(j)]{};
    if constexpr (masked)
        ((b[j].x = _mm256_maskload_pd(x + 4 * j, step_lanes<masked>(left, j))), ...);
    else
        ((b[j].x = _mm256_loadu_pd(x + 4 * j)), ...);
    K::run(b[j]...);
    if constexpr (masked)
        ((_mm256_maskstore_pd(y + 4 * j, step_lanes<masked>(left, j), b[j].y)), ...);
    else
        ((_mm256_storeu_pd(y + 4 * j, b[j].y)), ...);
    ((fix_rare_lanes<K>(b[j].x, _mm256_movemask_pd(_mm256_castsi256_pd(step_lanes<masked>(left, j))), y + 4 * j)), ...);
}

/// The array loop shared by both functions: 4 x K::blocks elements at a time
/// (the blocks through one kernel call, so that the core overlaps their long
/// dependency chains), the last ones through masked loads and stores, rare
/// lanes through K::fallback.
template <class K>
VELTRIN_AVX2_FMA void array_loop(const double* x, double* y, std::size_t n)
{
    constexpr std::size_t step = 4 * K::blocks;
    std::size_t i = 0;
    for (; i + step <= n; i += step) kernel_step<K, false>(x + i, y + i, 0, std::make_index_sequence<K::blocks>{});
    const std::ptrdiff_t left = static_cast<std::ptrdiff_t>(n - i);
    if (left == 0) return;
    if (left <= 8)
        kernel_step<K, true>(x + i, y + i, left, std::make_index_sequence<2>{});
    else
        kernel_step<K, true>(x + i, y + i, left, std::make_index_sequence<K::blocks>{});
}

}  // namespace

void tanh_array_avx2(const double* x, double* y, std::size_t n) { array_loop<tanh_kernel>(x, y, n); }

void log_array_avx2(const double* x, double* y, std::size_t n) { array_loop<log_kernel>(x, y, n); }

}  // namespace exact_math

#else  // no x86-64 vector code: the guard never selects these; they stay exact.

namespace exact_math {

void tanh_array_avx2(const double* x, double* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) y[i] = std::tanh(x[i]);
}

void log_array_avx2(const double* x, double* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) y[i] = std::log(x[i]);
}

}  // namespace exact_math

#endif
