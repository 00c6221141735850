// Scalar replicas of the linked libm's expm1, tanh and log (see
// exact_math_replica.h), and the constants they share with the vector kernels.
//
// expm1 and tanh follow the classic algorithms of fdlibm:
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//   Developed at SunPro, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this software is freely
//   granted, provided that this notice is preserved.
//
// log and its table follow Arm's optimized-routines:
//   Copyright (c) 2018, Arm Limited. SPDX-License-Identifier: MIT
//   Permission is hereby granted, free of charge, to any person obtaining a
//   copy of this software and associated documentation files (the
//   "Software"), to deal in the Software without restriction, including
//   without limitation the rights to use, copy, modify, merge, publish,
//   distribute, sublicense, and/or sell copies of the Software, and to permit
//   persons to whom the Software is furnished to do so, subject to the
//   following conditions: The above copyright notice and this permission
//   notice shall be included in all copies or substantial portions of the
//   Software. THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND.
//
// Where the verified build fuses a multiply and an add, the replica calls
// std::fma; the project compiles with -ffp-contract=off, so no other
// operation is fused, and every other operation keeps the library's order.
#include "common/math/exact_math_replica.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace exact_math {

const expm1_constants expm1_data = {
    6.93147180369123816490e-01,  // ln2_hi 0x3fe62e42 fee00000
    1.90821492927058770002e-10,  // ln2_lo 0x3dea39ef 35793c76
    1.44269504088896338700e+00,  // invln2 0x3ff71547 652b82fe
    {1.0, -3.33333333333331316428e-02, 1.58730158725481460165e-03, -7.93650757867487942473e-05,
     4.00821782732936239552e-06, -2.01099218183624371326e-07},
};

const log_constants log_data = {
    0x1.62e42fefa3800p-1,
    0x1.ef35793c76730p-45,
    {-0x1.0000000000001p-1, 0x1.555555551305bp-2, -0x1.fffffffeb459p-3, 0x1.999b324f10111p-3, -0x1.55575e506c89fp-3},
    {-0x1p-1, 0x1.5555555555577p-2, -0x1.ffffffffffdcbp-3, 0x1.999999995dd0cp-3, -0x1.55555556745a7p-3,
     0x1.24924a344de3p-3, -0x1.fffffa4423d65p-4, 0x1.c7184282ad6cap-4, -0x1.999eb43b068ffp-4, 0x1.78182f7afd085p-4,
     -0x1.5521375d145cdp-4},
    {
        {0x1.734f0c3e0de9fp+0, -0x1.7cc7f79e69000p-2}, {0x1.713786a2ce91fp+0, -0x1.76feec20d0000p-2},
        {0x1.6f26008fab5a0p+0, -0x1.713e31351e000p-2}, {0x1.6d1a61f138c7dp+0, -0x1.6b85b38287800p-2},
        {0x1.6b1490bc5b4d1p+0, -0x1.65d5590807800p-2}, {0x1.69147332f0cbap+0, -0x1.602d076180000p-2},
        {0x1.6719f18224223p+0, -0x1.5a8ca86909000p-2}, {0x1.6524f99a51ed9p+0, -0x1.54f4356035000p-2},
        {0x1.63356aa8f24c4p+0, -0x1.4f637c36b4000p-2}, {0x1.614b36b9ddc14p+0, -0x1.49da7fda85000p-2},
        {0x1.5f66452c65c4cp+0, -0x1.445923989a800p-2}, {0x1.5d867b5912c4fp+0, -0x1.3edf439b0b800p-2},
        {0x1.5babccb5b90dep+0, -0x1.396ce448f7000p-2}, {0x1.59d61f2d91a78p+0, -0x1.3401e17bda000p-2},
        {0x1.5805612465687p+0, -0x1.2e9e2ef468000p-2}, {0x1.56397cee76bd3p+0, -0x1.2941b3830e000p-2},
        {0x1.54725e2a77f93p+0, -0x1.23ec58cda8800p-2}, {0x1.52aff42064583p+0, -0x1.1e9e129279000p-2},
        {0x1.50f22dbb2bddfp+0, -0x1.1956d2b48f800p-2}, {0x1.4f38f4734ded7p+0, -0x1.141679ab9f800p-2},
        {0x1.4d843cfde2840p+0, -0x1.0edd094ef9800p-2}, {0x1.4bd3ec078a3c8p+0, -0x1.09aa518db1000p-2},
        {0x1.4a27fc3e0258ap+0, -0x1.047e65263b800p-2}, {0x1.4880524d48434p+0, -0x1.feb224586f000p-3},
        {0x1.46dce1b192d0bp+0, -0x1.f474a7517b000p-3}, {0x1.453d9d3391854p+0, -0x1.ea4443d103000p-3},
        {0x1.43a2744b4845ap+0, -0x1.e020d44e9b000p-3}, {0x1.420b54115f8fbp+0, -0x1.d60a22977f000p-3},
        {0x1.40782da3ef4b1p+0, -0x1.cc00104959000p-3}, {0x1.3ee8f5d57fe8fp+0, -0x1.c202956891000p-3},
        {0x1.3d5d9a00b4ce9p+0, -0x1.b81178d811000p-3}, {0x1.3bd60c010c12bp+0, -0x1.ae2c9ccd3d000p-3},
        {0x1.3a5242b75dab8p+0, -0x1.a45402e129000p-3}, {0x1.38d22cd9fd002p+0, -0x1.9a877681df000p-3},
        {0x1.3755bc5847a1cp+0, -0x1.90c6d69483000p-3}, {0x1.35dce49ad36e2p+0, -0x1.87120a645c000p-3},
        {0x1.34679984dd440p+0, -0x1.7d68fb4143000p-3}, {0x1.32f5cceffcb24p+0, -0x1.73cb83c627000p-3},
        {0x1.3187775a10d49p+0, -0x1.6a39a9b376000p-3}, {0x1.301c8373e3990p+0, -0x1.60b3154b7a000p-3},
        {0x1.2eb4ebb95f841p+0, -0x1.5737d76243000p-3}, {0x1.2d50a0219a9d1p+0, -0x1.4dc7b8fc23000p-3},
        {0x1.2bef9a8b7fd2ap+0, -0x1.4462c51d20000p-3}, {0x1.2a91c7a0c1babp+0, -0x1.3b08abc830000p-3},
        {0x1.293726014b530p+0, -0x1.31b996b490000p-3}, {0x1.27dfa5757a1f5p+0, -0x1.2875490a44000p-3},
        {0x1.268b39b1d3bbfp+0, -0x1.1f3b9f879a000p-3}, {0x1.2539d838ff5bdp+0, -0x1.160c8252ca000p-3},
        {0x1.23eb7aac9083bp+0, -0x1.0ce7f57f72000p-3}, {0x1.22a012ba940b6p+0, -0x1.03cdc49fea000p-3},
        {0x1.2157996cc4132p+0, -0x1.f57bdbc4b8000p-4}, {0x1.201201dd2fc9bp+0, -0x1.e370896404000p-4},
        {0x1.1ecf4494d480bp+0, -0x1.d17983ef94000p-4}, {0x1.1d8f5528f6569p+0, -0x1.bf9674ed8a000p-4},
        {0x1.1c52311577e7cp+0, -0x1.adc79202f6000p-4}, {0x1.1b17c74cb26e9p+0, -0x1.9c0c3e7288000p-4},
        {0x1.19e010c2c1ab6p+0, -0x1.8a646b372c000p-4}, {0x1.18ab07bb670bdp+0, -0x1.78d01b3ac0000p-4},
        {0x1.1778a25efbcb6p+0, -0x1.674f145380000p-4}, {0x1.1648d354c31dap+0, -0x1.55e0e6d878000p-4},
        {0x1.151b990275fddp+0, -0x1.4485cdea1e000p-4}, {0x1.13f0ea432d24cp+0, -0x1.333d94d6aa000p-4},
        {0x1.12c8b7210f9dap+0, -0x1.22079f8c56000p-4}, {0x1.11a3028ecb531p+0, -0x1.10e4698622000p-4},
        {0x1.107fbda8434afp+0, -0x1.ffa6c6ad20000p-5}, {0x1.0f5ee0f4e6bb3p+0, -0x1.dda8d4a774000p-5},
        {0x1.0e4065d2a9fcep+0, -0x1.bbcece4850000p-5}, {0x1.0d244632ca521p+0, -0x1.9a1894012c000p-5},
        {0x1.0c0a77ce2981ap+0, -0x1.788583302c000p-5}, {0x1.0af2f83c636d1p+0, -0x1.5715e67d68000p-5},
        {0x1.09ddb98a01339p+0, -0x1.35c8a49658000p-5}, {0x1.08cabaf52e7dfp+0, -0x1.149e364154000p-5},
        {0x1.07b9f2f4e28fbp+0, -0x1.e72c082eb8000p-6}, {0x1.06ab58c358f19p+0, -0x1.a55f152528000p-6},
        {0x1.059eea5ecf92cp+0, -0x1.63d62cf818000p-6}, {0x1.04949cdd12c90p+0, -0x1.228fb8caa0000p-6},
        {0x1.038c6c6f0ada9p+0, -0x1.c317b20f90000p-7}, {0x1.02865137932a9p+0, -0x1.419355daa0000p-7},
        {0x1.0182427ea7348p+0, -0x1.81203c2ec0000p-8}, {0x1.008040614b195p+0, -0x1.0040979240000p-9},
        {0x1.fe01ff726fa1ap-1, 0x1.feff384900000p-9},  {0x1.fa11cc261ea74p-1, 0x1.7dc41353d0000p-7},
        {0x1.f6310b081992ep-1, 0x1.3cea3c4c28000p-6},  {0x1.f25f63ceeadcdp-1, 0x1.b9fc114890000p-6},
        {0x1.ee9c8039113e7p-1, 0x1.1b0d8ce110000p-5},  {0x1.eae8078cbb1abp-1, 0x1.58a5bd001c000p-5},
        {0x1.e741aa29d0c9bp-1, 0x1.95c8340d88000p-5},  {0x1.e3a91830a99b5p-1, 0x1.d276aef578000p-5},
        {0x1.e01e009609a56p-1, 0x1.07598e598c000p-4},  {0x1.dca01e577bb98p-1, 0x1.253f5e30d2000p-4},
        {0x1.d92f20b7c9103p-1, 0x1.42edd8b380000p-4},  {0x1.d5cac66fb5ccep-1, 0x1.606598757c000p-4},
        {0x1.d272caa5ede9dp-1, 0x1.7da76356a0000p-4},  {0x1.cf26e3e6b2ccdp-1, 0x1.9ab434e1c6000p-4},
        {0x1.cbe6da2a77902p-1, 0x1.b78c7bb0d6000p-4},  {0x1.c8b266d37086dp-1, 0x1.d431332e72000p-4},
        {0x1.c5894bd5d5804p-1, 0x1.f0a3171de6000p-4},  {0x1.c26b533bb9f8cp-1, 0x1.067152b914000p-3},
        {0x1.bf583eeece73fp-1, 0x1.147858292b000p-3},  {0x1.bc4fd75db96c1p-1, 0x1.2266ecdca3000p-3},
        {0x1.b951e0c864a28p-1, 0x1.303d7a6c55000p-3},  {0x1.b65e2c5ef3e2cp-1, 0x1.3dfc33c331000p-3},
        {0x1.b374867c9888bp-1, 0x1.4ba366b7a8000p-3},  {0x1.b094b211d304ap-1, 0x1.5933928d1f000p-3},
        {0x1.adbe885f2ef7ep-1, 0x1.66acd2418f000p-3},  {0x1.aaf1d31603da2p-1, 0x1.740f8ec669000p-3},
        {0x1.a82e63fd358a7p-1, 0x1.815c0f51af000p-3},  {0x1.a5740ef09738bp-1, 0x1.8e92954f68000p-3},
        {0x1.a2c2a90ab4b27p-1, 0x1.9bb3602f84000p-3},  {0x1.a01a01393f2d1p-1, 0x1.a8bed1c2c0000p-3},
        {0x1.9d79f24db3c1bp-1, 0x1.b5b515c01d000p-3},  {0x1.9ae2505c7b190p-1, 0x1.c2967ccbcc000p-3},
        {0x1.9852ef297ce2fp-1, 0x1.cf635d5486000p-3},  {0x1.95cbaeea44b75p-1, 0x1.dc1bd3446c000p-3},
        {0x1.934c69de74838p-1, 0x1.e8c01b8cfe000p-3},  {0x1.90d4f2f6752e6p-1, 0x1.f5509c0179000p-3},
        {0x1.8e6528effd79dp-1, 0x1.00e6c121fb800p-2},  {0x1.8bfce9fcc007cp-1, 0x1.071b80e93d000p-2},
        {0x1.899c0dabec30ep-1, 0x1.0d46b9e867000p-2},  {0x1.87427aa2317fbp-1, 0x1.13687334bd000p-2},
        {0x1.84f00acb39a08p-1, 0x1.1980d67234800p-2},  {0x1.82a49e8653e55p-1, 0x1.1f8ffe0cc8000p-2},
        {0x1.8060195f40260p-1, 0x1.2595fd7636800p-2},  {0x1.7e22563e0a329p-1, 0x1.2b9300914a800p-2},
        {0x1.7beb377dcb5adp-1, 0x1.3187210436000p-2},  {0x1.79baa679725c2p-1, 0x1.377266dec1800p-2},
        {0x1.77907f2170657p-1, 0x1.3d54ffbaf3000p-2},  {0x1.756cadbd6130cp-1, 0x1.432eee32fe000p-2},
    },
};

namespace {

/// a * b + c, fused unless `site` is the one the variant `drop` computes unfused.
template <int drop>
double fused(int site, double a, double b, double c)
{
    return site == drop ? a * b + c : std::fma(a, b, c);
}

/// The expm1 replica; `drop` names the fused operation to compute unfused (-1: none).
template <int drop>
double expm1_kernel(double x)
{
    const expm1_constants& d = expm1_data;
    const std::uint64_t bits = bits_of(x);
    const std::uint32_t hx = static_cast<std::uint32_t>(bits >> 32) & 0x7fffffffu;
    const bool negative = (bits >> 63) != 0;
    // Rare arguments: too small to reduce, beyond the -1 saturation, beyond overflow, NaN and Inf.
    if (hx < 0x3c900000u || hx >= 0x40862e42u || (negative && hx >= 0x4043687au)) return std::expm1(x);

    double c = 0.0;
    int k = 0;
    if (hx > 0x3fd62e42u) {  // |x| > ln2 / 2
        double hi, lo;
        if (hx < 0x3ff0a2b2u) {  // and |x| < 1.5 ln2
            hi = negative ? x + d.ln2_hi : x - d.ln2_hi;
            lo = negative ? -d.ln2_lo : d.ln2_lo;
            k = negative ? -1 : 1;
        } else {
            k = static_cast<int>(d.invln2 * x + (negative ? -0.5 : 0.5));
            const double t = k;
            hi = fused<drop>(expm1_reduce_hi, -t, d.ln2_hi, x);
            lo = t * d.ln2_lo;
        }
        x = hi - lo;
        c = (hi - x) - lo;
    }

    const double hfx = 0.5 * x;
    const double hxs = x * hfx;
    const double r1_q = fused<drop>(expm1_r1_q1, hxs, d.q[1], 1.0);
    const double h2 = hxs * hxs;
    const double r2_q = fused<drop>(expm1_r2_q3, hxs, d.q[3], d.q[2]);
    const double h4 = h2 * h2;
    const double r3_q = fused<drop>(expm1_r3_q5, hxs, d.q[5], d.q[4]);
    const double r1 = fused<drop>(expm1_r1_sum_h4, h4, r3_q, fused<drop>(expm1_r1_sum_h2, h2, r2_q, r1_q));
    const double t = fused<drop>(expm1_three, -r1, hfx, 3.0);
    double e = hxs * ((r1 - t) / fused<drop>(expm1_six, -x, t, 6.0));
    if (k == 0) return x - fused<drop>(expm1_final_k0, x, e, -hxs);

    e = fused<drop>(expm1_final_c, x, e - c, -c);
    e -= hxs;
    if (k == -1) return fused<drop>(expm1_final_km1, 0.5, x - e, -0.5);
    if (k == 1) {
        if (x < -0.25) return -2.0 * (e - (x + 0.5));
        return fused<drop>(expm1_final_k1, 2.0, x - e, 1.0);
    }
    // Adding k to the exponent adds k << 20 to the high word, modulo 2^32:
    // the same as adding k << 52 to all 64 bits modulo 2^64.
    const std::uint64_t scale = static_cast<std::uint64_t>(static_cast<std::int64_t>(k)) << 52;
    if (k <= -2 || k > 56) {
        const double y = 1.0 - (e - x);
        return from_bits(bits_of(y) + scale) - 1.0;
    }
    if (k < 20) {
        const double t_k = from_bits(static_cast<std::uint64_t>(0x3ff00000u - (0x200000u >> k)) << 32);  // 1 - 2^-k
        return from_bits(bits_of(t_k - (e - x)) + scale);
    }
    const double t_k = from_bits(static_cast<std::uint64_t>(0x3ff - k) << 52);  // 2^-k
    double y = x - (e + t_k);
    y += 1.0;
    return from_bits(bits_of(y) + scale);
}

/// The tanh replica over expm1_kernel<drop>.
template <int drop>
double tanh_kernel(double x)
{
    const std::uint64_t bits = bits_of(x);
    const std::uint32_t jx = static_cast<std::uint32_t>(bits >> 32);
    const std::uint32_t ix = jx & 0x7fffffffu;
    if (ix >= 0x7ff00000u) return std::tanh(x);
    double z;
    if (ix < 0x40360000u) {  // |x| < 22
        if ((ix | static_cast<std::uint32_t>(bits)) == 0) return x;
        if (ix < 0x3c800000u) return x * (1.0 + x);  // |x| < 2^-55
        if (ix >= 0x3ff00000u) {
            const double t = expm1_kernel<drop>(2.0 * std::fabs(x));
            z = 1.0 - 2.0 / (t + 2.0);
        } else {
            const double t = expm1_kernel<drop>(-2.0 * std::fabs(x));
            z = -t / (t + 2.0);
        }
    } else {
        z = 1.0 - 1.0e-300;
    }
    return (jx >> 31) == 0 ? z : -z;
}

/// The log replica; `drop` as above.
template <int drop>
double log_kernel(double x)
{
    const log_constants& d = log_data;
    std::uint64_t ix = bits_of(x);
    const std::uint32_t top = static_cast<std::uint32_t>(ix >> 48);
    constexpr std::uint64_t lo_1 = 0x3fee000000000000u;  // 1 - 2^-4
    constexpr std::uint64_t hi_1 = 0x3ff1090000000000u;  // 1 + 0x1.09p-4
    if (ix - lo_1 < hi_1 - lo_1) {
        if (ix == 0x3ff0000000000000u) return 0.0;
        const double* b = d.poly1;
        const double r = x - 1.0;
        const double r2 = r * r;
        const double r3 = r * r2;
        const double p1 = fused<drop>(log_near_b3, r2, b[3], fused<drop>(log_near_b1, r, b[2], b[1]));
        const double p2 = fused<drop>(log_near_b6, r2, b[6], fused<drop>(log_near_b4, r, b[5], b[4]));
        const double p3 = fused<drop>(log_near_b10, r3, b[10],
                                      fused<drop>(log_near_b9, r2, b[9], fused<drop>(log_near_b7, r, b[8], b[7])));
        const double q1 = fused<drop>(log_near_q1, r3, fused<drop>(log_near_q2, r3, p3, p2), p1);
        const double rhi = fused<drop>(log_near_rhi, -0x1p27, r, fused<drop>(log_near_split, r, 0x1p27, r));
        const double rlo = r - rhi;
        const double rhi2 = rhi * rhi;
        const double hi = fused<drop>(log_near_hi, rhi2, b[0], r);
        double lo = fused<drop>(log_near_lo, rhi2, b[0], r - hi);
        lo = fused<drop>(log_near_lo2, b[0] * rlo, rhi + r, lo);
        const double y = fused<drop>(log_near_y, q1, r3, lo);
        return hi + y;
    }
    if (top - 0x0010u >= 0x7ff0u - 0x0010u) return std::log(x);  // zero, negative, subnormal, Inf, NaN

    constexpr std::uint64_t off = 0x3fe6000000000000u;
    const std::uint64_t tmp = ix - off;
    const int i = static_cast<int>((tmp >> 45) % 128);
    const int k = static_cast<int>(static_cast<std::int64_t>(tmp) >> 52);
    const std::uint64_t iz = ix - (tmp & 0xfffull << 52);
    const double invc = d.tab[i][0];
    const double logc = d.tab[i][1];
    const double z = from_bits(iz);
    const double* a = d.poly;

    const double r = fused<drop>(log_r, z, invc, -1.0);
    const double kd = k;
    const double w = fused<drop>(log_w, kd, d.ln2hi, logc);
    const double hi = w + r;
    const double lo = fused<drop>(log_lo, kd, d.ln2lo, w - hi + r);
    const double r2 = r * r;
    const double poly =
        fused<drop>(log_poly, fused<drop>(log_a3, r, a[4], a[3]), r2, fused<drop>(log_a1, r, a[2], a[1]));
    const double y = fused<drop>(log_final, r * r2, poly, fused<drop>(log_lo_a0, r2, a[0], lo));
    return y + hi;
}

}  // namespace

double replica_expm1(double x) { return expm1_kernel<-1>(x); }

double replica_tanh(double x) { return tanh_kernel<-1>(x); }

double replica_log(double x) { return log_kernel<-1>(x); }

namespace {

template <int... sites>
double dispatch_expm1(double x, int site, std::integer_sequence<int, sites...>)
{
    static constexpr double (*table[])(double) = {&expm1_kernel<sites>...};
    return table[site](x);
}

template <int... sites>
double dispatch_tanh(double x, int site, std::integer_sequence<int, sites...>)
{
    static constexpr double (*table[])(double) = {&tanh_kernel<sites>...};
    return table[site](x);
}

template <int... sites>
double dispatch_log(double x, int site, std::integer_sequence<int, sites...>)
{
    static constexpr double (*table[])(double) = {&log_kernel<sites>...};
    return table[site](x);
}

}  // namespace

double replica_expm1_unfused(double x, int site)
{
    if (site < 0 || site >= expm1_site_count) return replica_expm1(x);
    return dispatch_expm1(x, site, std::make_integer_sequence<int, expm1_site_count>{});
}

double replica_tanh_unfused(double x, int site)
{
    if (site < 0 || site >= expm1_site_count) return replica_tanh(x);
    return dispatch_tanh(x, site, std::make_integer_sequence<int, expm1_site_count>{});
}

double replica_log_unfused(double x, int site)
{
    if (site < 0 || site >= log_site_count) return replica_log(x);
    return dispatch_log(x, site, std::make_integer_sequence<int, log_site_count>{});
}

}  // namespace exact_math
