#include "render/cli/option_checks.h"

#include <charconv>
#include <cmath>
#include <functional>

#include "molecule/text.h"

namespace vexil::render {

namespace {

// A check of a number CLI11 reads as it reads the option's value.
template <class T>
CLI::Validator check(const std::string& description, const std::string& wanted, std::function<bool(T)> fits) {
    return CLI::Validator(
        [wanted, fits](std::string& text) -> std::string {
            T value{};
            if (CLI::detail::lexical_cast(text, value) && fits(value)) return "";
            return "wants " + wanted + ", not " + molecule::quoted(text);
        },
        description);
}

bool finite(double x) { return std::isfinite(x); }

}  // namespace

std::string readable(double x) {
    // The shortest digits that read back as x, in fixed notation unless that
    // runs long (the largest double has 309 digits).
    char text[32];
    auto fixed = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed);
    if (fixed.ec == std::errc() && fixed.ptr - text <= 12) return std::string(text, fixed.ptr);
    auto general = std::to_chars(text, text + sizeof text, x);
    return std::string(text, general.ptr);
}

CLI::Validator number_from(double lo, double hi) {
    return check<double>("FLOAT in [" + readable(lo) + ", " + readable(hi) + "]",
                         "a number from " + readable(lo) + " to " + readable(hi),
                         [lo, hi](double x) { return x >= lo && x <= hi; });
}

CLI::Validator number_above(double lo) {
    return check<double>("FLOAT > " + readable(lo), "a finite number above " + readable(lo),
                         [lo](double x) { return finite(x) && x > lo; });
}

CLI::Validator number_at_least(double lo) {
    return check<double>("FLOAT >= " + readable(lo), "a finite number of " + readable(lo) + " or more",
                         [lo](double x) { return finite(x) && x >= lo; });
}

CLI::Validator whole_from(long lo, long hi) {
    return check<long>("INT in [" + std::to_string(lo) + ", " + std::to_string(hi) + "]",
                       "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi),
                       [lo, hi](long n) { return n >= lo && n <= hi; });
}

CLI::Validator whole_at_least(long lo) {
    return check<long>("INT >= " + std::to_string(lo), "a whole number of " + std::to_string(lo) + " or more",
                       [lo](long n) { return n >= lo; });
}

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
