// Checks of the numeric options of `vexil render`, for CLI11: every number
// must be finite (NaN and the infinities are refused) and inside its range,
// and a refusal prints the range the way a person writes it.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace vexil::render {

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

// A bound as a person reads it: "0.01", "179", "1000000", "1e-300".
std::string readable(double x);

}  // namespace vexil::render
