// A hand-worked fixture: three checks on six bits, first-iteration messages
// derived by hand, checked through the decisions of both reference decoders
// and both fast decoders.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "dense/decode_matrix.h"
#include "sparse/decode_lists.h"
#include "standin.h"
#include "support/literal.h"

namespace {

// The code: c0 = {0, 1, 2}, c1 = {2, 3, 4}, c2 = {4, 5, 0}, pads -1.
//
//        bit: 0  1  2  3  4  5
//   H =  c0 [ 1  1  1  0  0  0 ]
//        c1 [ 0  0  1  1  1  0 ]
//        c2 [ 1  0  0  0  1  1 ]
//
// Channel LLRs (positive favours 1) are logarithms of small rationals, so that
// every tanh is rational: in the first iteration r = 0 and q = llr at every
// edge, and t = tanh((r - q) / 2) = -tanh(llr / 2) = -(e^llr - 1) / (e^llr + 1).
//
//   bit 0: llr =  ln 3    t0 = -(3 - 1)/(3 + 1)           = -1/2
//   bit 1: llr = -ln 3/2  t1 = -(2/3 - 1)/(2/3 + 1)       = +1/5
//   bit 2: llr = -ln 3    t2 = -(1/3 - 1)/(1/3 + 1)       = +1/2
//   bit 3: llr =  ln 5    t3 = -(5 - 1)/(5 + 1)           = -2/3
//   bit 4: llr =  ln 9    t4 = -(9 - 1)/(9 + 1)           = -4/5
//   bit 5: llr = -ln 2    t5 = -(1/2 - 1)/(1/2 + 1)       = +1/3
//
// A message is r = -2 * 0.5 * ln((1 + p)/(1 - p)) = -ln((1 + p)/(1 - p)) = ln((1 - p)/(1 + p)),
// p the product of the t of the check's other edges (no product reaches +-1, so
// neither clip, 1000 or 50, applies):
//
//   c0 -> 0: p = t1 t2 = +1/10   r = ln((9/10)/(11/10))  = ln(9/11)  = -0.2006706954621511
//   c0 -> 1: p = t0 t2 = -1/4    r = ln((5/4)/(3/4))     = ln(5/3)   = +0.5108256237659907
//   c0 -> 2: p = t0 t1 = -1/10   r = ln((11/10)/(9/10))  = ln(11/9)  = +0.2006706954621512
//   c1 -> 2: p = t3 t4 = +8/15   r = ln((7/15)/(23/15))  = ln(7/23)  = -1.1895840668738362
//   c1 -> 3: p = t2 t4 = -2/5    r = ln((7/5)/(3/5))     = ln(7/3)   = +0.8472978603872037
//   c1 -> 4: p = t2 t3 = -1/3    r = ln((4/3)/(2/3))     = ln 2      = +0.6931471805599453
//   c2 -> 4: p = t5 t0 = -1/6    r = ln((7/6)/(5/6))     = ln(7/5)   = +0.3364722366212129
//   c2 -> 5: p = t4 t0 = +2/5    r = ln((3/5)/(7/5))     = ln(3/7)   = -0.8472978603872037
//   c2 -> 0: p = t4 t5 = -4/15   r = ln((19/15)/(11/15)) = ln(19/11) = +0.5465437063680699
//
// Sum of the messages reaching each bit, and its total llr + sum:
//
//   bit 0: ln(9/11) + ln(19/11) = ln(171/121) = +0.3458730109059187; total ln(513/121) = +1.44 -> 1
//   bit 1: ln(5/3)                            = +0.5108256237659907; total ln(10/9)    = +0.105 -> 1
//   bit 2: ln(11/9) + ln(7/23)  = ln(77/207)  = -0.9889133714116852; total ln(77/621)  = -2.09 -> 0
//   bit 3: ln(7/3)                            = +0.8472978603872037; total ln(35/3)    = +2.46 -> 1
//   bit 4: ln 2 + ln(7/5)       = ln(14/5)    = +1.0296194171811581; total ln(126/5)   = +3.23 -> 1
//   bit 5: ln(3/7)                            = -0.8472978603872037; total ln(3/14)    = -1.54 -> 0
//
// The channel alone decides 1 0 0 1 1 0, which breaks c0; after one iteration
// the decisions are 1 1 0 1 1 0, which satisfy all three checks.
const std::vector<double> fixture_llr = {std::log(3.0), -std::log(1.5), -std::log(3.0),
                                         std::log(5.0), std::log(9.0),  -std::log(2.0)};
const std::vector<double> message_sum = {0.3458730109059187, 0.5108256237659907, -0.9889133714116852,
                                         0.8472978603872037, 1.0296194171811581, -0.8472978603872037};
const std::vector<double> decided = {1, 1, 0, 1, 1, 0};

const std::vector<double> check_lists = {0, 2, 4, 1, 3, 5, 2, 4, 0};                   // 3 x 3, column-major
const std::vector<double> bit_lists = {0, 2, 0, -1, 0, 1, 1, -1, 1, 2, 2, -1};         // 2 x 6, column-major
const std::vector<double> H = {1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1};  // 3 x 6, column-major

struct result {
    std::vector<double> bits;
    double iterations = -1.0;
};

/// A decoder run on the fixture with the given channel LLRs and one iteration.
/// The matrix decoders start from the fixture's LLRs at the edges (q_init) and
/// from garbage elsewhere, and take `llr` in the bit update.
using runner = std::function<result(const std::vector<double>& llr)>;

std::vector<double> fixture_q_init()
{
    std::vector<double> q;
    for (std::size_t at = 0; at < H.size(); ++at)
        q.push_back(H[at] == 1.0 ? fixture_llr[at / 3] : std::numeric_limits<double>::quiet_NaN());
    return q;
}

struct decoder {
    const char* name;
    runner run;
};

const std::vector<decoder>& decoders()
{
    static const std::vector<decoder> all = {
        {"literal_sparse",
         [](const std::vector<double>& llr) {
             standin::call_scope scope;
             result out{std::vector<double>(6, 0.0)};
             literal_decode_lists(1.0, out.bits.data(), 3, 6, &out.iterations, llr.data(), check_lists.data(), 3, -1,
                                  bit_lists.data(), 2, -1);
             return out;
         }},
        {"fast_sparse",
         [](const std::vector<double>& llr) {
             standin::call_scope scope;
             result out{std::vector<double>(6, 0.0)};
             EXPECT_TRUE(decode_lists(1.0, out.bits.data(), 3, 6, &out.iterations, llr.data(), check_lists.data(), 3,
                                      -1, bit_lists.data(), 2, -1)
                             .ok());
             return out;
         }},
        {"literal_dense",
         [](const std::vector<double>& llr) {
             standin::call_scope scope;
             result out{std::vector<double>(6, 0.0)};
             const auto q = fixture_q_init();
             literal_decode_matrix(0.0, H.data(), 1.0, q.data(), out.bits.data(), 3, 6, &out.iterations, llr.data());
             return out;
         }},
        {"fast_dense",
         [](const std::vector<double>& llr) {
             standin::call_scope scope;
             result out{std::vector<double>(6, 0.0)};
             const auto q = fixture_q_init();
             EXPECT_TRUE(
                 decode_matrix(0.0, H.data(), 1.0, q.data(), out.bits.data(), 3, 6, &out.iterations, llr.data()).ok());
             return out;
         }},
    };
    return all;
}

std::ostream& operator<<(std::ostream& os, const decoder& d) { return os << d.name; }

class Fixture : public testing::TestWithParam<decoder> {};

TEST_P(Fixture, OneIterationDecidesByHand)
{
    const result r = GetParam().run(fixture_llr);
    EXPECT_EQ(r.bits, decided);
    EXPECT_EQ(r.iterations, 1.0);
}

// The message sum S reaching bit j does not depend on llr[j] (a check's message
// to a bit leaves that bit's own edge out), so setting llr[j] just above and
// just below -S must flip bit j between 1 and 0: this pins the computed sum to
// the hand value within the margin.
TEST_P(Fixture, DecisionFlipsAtMinusTheMessageSum)
{
    constexpr double margin = 1e-9;
    for (std::size_t j = 0; j < 6; ++j) {
        SCOPED_TRACE("bit " + std::to_string(j));
        std::vector<double> llr = fixture_llr;
        llr[j] = -message_sum[j] + margin;
        EXPECT_EQ(GetParam().run(llr).bits[j], 1.0);
        llr[j] = -message_sum[j] - margin;
        EXPECT_EQ(GetParam().run(llr).bits[j], 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Decoders, Fixture, testing::ValuesIn(decoders()),
                         [](const testing::TestParamInfo<decoder>& info) { return std::string(info.param.name); });

}  // namespace
