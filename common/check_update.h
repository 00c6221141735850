// One check's update by any rule, from its cells' incoming values: the seam
// between a rule and the schedules that run it check by check.
#pragma once

#include <cstdint>

#include "min_rule.h"
#include "tanner_graph.h"
#include "update_rule.h"

/// The product rule of irregular check i of `g`.
inline irregular_factors factors_of(const tanner_graph& g, std::uint32_t i)
{
    const std::uint32_t f0 = g.irregular_start[i];
    return {g.irregular_start[i + 1] - f0, g.factor_cell + f0, g.factor_value + f0, g.cell_exclude + g.check_start[i]};
}

/// Whether check i of `g` keeps an irregular product rule.
inline bool irregular_check(const tanner_graph& g, std::uint32_t i)
{
    return g.irregular_start && g.irregular_start[i] != g.irregular_start[i + 1];
}

/// The new messages of check i of `g` under `rule`, from the incoming values
/// u = r - q of its d cells in s.t (overwritten), written to message[0..d-1].
/// The tanh rule takes tanh(u x 0.5), forms the products of the other cells'
/// tanh values and turns them into messages, each element through the
/// operations of the flooding schedule's block-wise update; the min-sum
/// family applies its rule to the values themselves.
template <class Rule>
inline void check_messages(const tanner_graph& g, std::uint32_t i, const Rule& rule, rule_scratch& s, double* message)
{
    const std::uint32_t d = g.check_start[i + 1] - g.check_start[i];
    if constexpr (is_min_rule<Rule>) {
        if (irregular_check(g, i))
            rule.irregular_messages(factors_of(g, i), s.t, message, d);
        else
            rule.plain_messages(s.t, message, d);
    } else {
        for (std::uint32_t e = 0; e < d; ++e) s.t[e] = s.t[e] * 0.5;
        rule.tanh_values(s, d);
        if (irregular_check(g, i))
            irregular_products(factors_of(g, i), s.t, s.p, d);
        else
            plain_products(s.t, s.p, d);
        rule.messages(s, d, message);
    }
}

/// Calls X(rule type) for every rule a schedule is instantiated for.
#define VELTRIN_FOR_EACH_RULE(X)                           \
    X(tanh_rule<nan_rule::to_clip>)                        \
    X(tanh_rule<nan_rule::propagate>)                      \
    X(min_rule<min_kind::plain, nan_rule::to_clip>)        \
    X(min_rule<min_kind::plain, nan_rule::propagate>)      \
    X(min_rule<min_kind::normalized, nan_rule::to_clip>)   \
    X(min_rule<min_kind::normalized, nan_rule::propagate>) \
    X(min_rule<min_kind::offset, nan_rule::to_clip>)       \
    X(min_rule<min_kind::offset, nan_rule::propagate>)
