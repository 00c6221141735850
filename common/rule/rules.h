// The decoding rules a compiled code can carry, named once: every schedule
// is compiled for each of them, and a code's rule travels with its graph.
#pragma once

#include <variant>

#include "common/rule/update_rule.h"

/// One of the rules, with its constants (clip, NaN rule). A new rule is its
/// class (scalar and vector forms of update_checks, with_shortcuts) and its
/// name in this list.
using code_rule = std::variant<tanh_rule<nan_rule::to_clip>, tanh_rule<nan_rule::propagate>>;

/// The rule of codes given as lists: clip 1000, a NaN product counts as
/// above the bound (message -2000).
inline code_rule list_rule() { return tanh_rule<nan_rule::to_clip>(1000.0); }

/// The rule of codes given as a matrix: clip 50, a NaN product gives a NaN
/// message.
inline code_rule matrix_rule() { return tanh_rule<nan_rule::propagate>(50.0); }
