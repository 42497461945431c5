// Checks of the numeric options of `vexil render`, for CLI11: every number
// must be finite (NaN and the infinities are refused) and inside its range,
// and a refusal prints the range the way a person writes it.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>

#include "render/run/settings_check.h"

namespace vexil::render {

// The range of the setting `key` (settings_check.h's number_rule).
CLI::Validator rule_check(std::string_view key);

// lo <= x <= hi.
CLI::Validator number_from(double lo, double hi);
// x > lo, finite.
CLI::Validator number_above(double lo);
// x >= lo, finite.
CLI::Validator number_at_least(double lo);
// A whole number lo <= n <= hi.
CLI::Validator whole_from(long lo, long hi);
// A whole number n >= lo.
CLI::Validator whole_at_least(long lo);

// `count` finite numbers separated by commas ("X,Y,Z"), each may start
// with '+'; false for anything else.
bool parse_list(const std::string& text, double* out, int count);

}  // namespace vexil::render
