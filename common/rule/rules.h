// The decoding rules a compiled code can carry, named once: every schedule
// is compiled for each of them, and a code's rule travels with its graph.
#pragma once

#include <type_traits>
#include <variant>

#include "common/rule/min_sum_rule.h"
#include "common/rule/update_rule.h"

/// One of the rules, with its constants (clip or limit, NaN rule, scale,
/// offset). A new rule is its class (scalar and vector forms of
/// update_checks, with_shortcuts) and its name in this list.
using code_rule = std::variant<
    tanh_rule<nan_rule::to_clip>, tanh_rule<nan_rule::propagate>, min_sum_rule<min_kind::plain, nan_rule::to_clip>,
    min_sum_rule<min_kind::plain, nan_rule::propagate>, min_sum_rule<min_kind::normalized, nan_rule::to_clip>,
    min_sum_rule<min_kind::normalized, nan_rule::propagate>, min_sum_rule<min_kind::offset, nan_rule::to_clip>,
    min_sum_rule<min_kind::offset, nan_rule::propagate>>;

/// The rule of codes given as lists: clip 1000, a NaN product counts as
/// above the bound (message -2000).
inline code_rule list_rule() { return tanh_rule<nan_rule::to_clip>(1000.0); }

/// The rule of codes given as a matrix: clip 50, a NaN product gives a NaN
/// message.
inline code_rule matrix_rule() { return tanh_rule<nan_rule::propagate>(50.0); }

/// The check-node rules a caller names: the tanh rule of the code's form, or
/// one of the min-sum family in that form.
enum class check_rule { sum_product, min_sum, normalized_min_sum, offset_min_sum };

/// The rule `which` in the form of `form_rule` (list_rule() or
/// matrix_rule()): sum-product is form_rule itself; the min-sum family keeps
/// its NaN rule and limits messages to its largest, 2 x clip.
///   scale   normalized_min_sum: in (0, 1];  offset  offset_min_sum: finite, >= 0
inline code_rule rule_in_form(const code_rule& form_rule, check_rule which, double scale, double offset)
{
    return std::visit(
        [&](const auto& form) -> code_rule {
            using form_type = std::decay_t<decltype(form)>;
            constexpr nan_rule n = form_type::nan;
            double limit = 0.0;
            if constexpr (std::is_same_v<form_type, tanh_rule<n>>)
                limit = form.clip() * 2.0;
            else
                limit = form.limit();
            switch (which) {
            case check_rule::min_sum:
                return min_sum_rule<min_kind::plain, n>(limit, scale, offset);
            case check_rule::normalized_min_sum:
                return min_sum_rule<min_kind::normalized, n>(limit, scale, offset);
            case check_rule::offset_min_sum:
                return min_sum_rule<min_kind::offset, n>(limit, scale, offset);
            default:
                return tanh_rule<n>(limit / 2.0);
            }
        },
        form_rule);
}
