/*
 * Makes the CLI11 validators of numeric options and reads comma-separated lists of numbers. Named
 * settings and explicit bounds both become a NumberRule, and check() wraps that rule, so ranges
 * are tested and refusals worded in one place.
 */
#include "render/cli/option_checks.h"

#include <charconv>
#include <cmath>

#include "molecule/text.h"

namespace vexil::render {

namespace {

// A check of a number CLI11 reads as it reads the option's value.
template <class T>
CLI::Validator check(const NumberRule& rule) {
    return CLI::Validator(
        [rule](std::string& text) -> std::string {
            // The value is read only to be tested; `text` stays as given for CLI11 to convert. An
            // empty return means accepted.
            T value{};
            if (CLI::detail::lexical_cast(text, value) && rule.fits(static_cast<double>(value))) return "";
            return "wants " + rule.wanted() + ", not " + molecule::quoted(text);
        },
        rule.described());
}

// Whole rules read a long, so that 2.5 is refused and not rounded.
CLI::Validator check(const NumberRule& rule) { return rule.whole() ? check<long>(rule) : check<double>(rule); }

}  // namespace

// The rule is dereferenced unchecked, so `key` must be one number_rule knows.
CLI::Validator rule_check(std::string_view key) { return check(*number_rule(key)); }

CLI::Validator number_from(double lo, double hi) { return check({NumberRule::from, lo, hi}); }
CLI::Validator number_above(double lo) { return check({NumberRule::above, lo, 0}); }
CLI::Validator number_at_least(double lo) { return check({NumberRule::at_least, lo, 0}); }
CLI::Validator whole_from(long lo, long hi) {
    return check({NumberRule::whole_from, static_cast<double>(lo), static_cast<double>(hi)});
}
CLI::Validator whole_at_least(long lo) { return check({NumberRule::whole_at_least, static_cast<double>(lo), 0}); }

// `out` needs room for `count` numbers and may be partly filled on false. With a count of 3,
// "1,+2,3" reads, while "1,2" and "1,2,3," do not.
bool parse_list(const std::string& text, double* out, int count) {
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < count; ++i) {
        if (p < end && *p == '+') ++p;
        auto [q, ec] = std::from_chars(p, end, out[i]);
        if (ec != std::errc() || !std::isfinite(out[i])) return false;
        p = q;
        if (i + 1 < count) {
            if (p == end || *p != ',') return false;
            ++p;
        }
    }
    return p == end;
}

}  // namespace vexil::render
