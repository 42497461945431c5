/*
 * Turns a colour word into red, green and blue fractions from 0 to 1, or into nothing when it fits
 * no form. The forms are tried in turn: a name from the CSS table, then hex digits after #, then
 * rgb(...), and last three bare numbers. The first form whose opening matches decides, so a bad #
 * word is refused without trying the rest. The error message draws its suggestion from the same
 * table.
 */
#include "render/run/color_words.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string>
#include <vector>

#include "molecule/text.h"

namespace vexil::render {

namespace {

struct CssColor {
    std::string_view name;
    int r, g, b;
};

// The CSS colour names, written by scripts/colour-tables.
#include "render/run/css_colors.inc"

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // The cast comes first because tolower is undefined for a negative char, which a non-ASCII
    // byte may be.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// #rgb (each digit doubled, as CSS reads it) or #rrggbb.
std::optional<Color> hex_color(std::string_view digits) {
    const std::size_t width = digits.size() == 3 ? 1 : digits.size() == 6 ? 2 : 0;
    if (width == 0) return std::nullopt;
    double v[3];
    for (std::size_t i = 0; i < 3; ++i) {
        int byte = 0;
        for (std::size_t k = 0; k < 2; ++k) {
            // With one digit per channel k is ignored and the same digit is read twice: in #f80
            // the 8 gives 8 * 16 + 8 = 136, as #ff8800 would.
            const int d = hex_digit(digits[i * width + (width == 2 ? k : 0)]);
            if (d < 0) return std::nullopt;
            byte = byte * 16 + d;
        }
        v[i] = byte / 255.0;
    }
    return Color{v[0], v[1], v[2]};
}

// Three numbers between commas, each from 0 to `top`, with blanks around
// them when `blanks`; each divided by `top`.
std::optional<Color> three_numbers(std::string_view text, double top, bool blanks) {
    double v[3];
    const char* p = text.data();
    const char* end = p + text.size();
    const auto skip_blanks = [&] {
        while (blanks && p != end && (*p == ' ' || *p == '\t')) ++p;
    };
    for (int i = 0; i < 3; ++i) {
        skip_blanks();
        auto [next, ec] = std::from_chars(p, end, v[i]);
        // Written as a negated range test so that NaN, which from_chars accepts, is refused too.
        if (ec != std::errc() || !(v[i] >= 0.0 && v[i] <= top)) return std::nullopt;
        p = next;
        skip_blanks();
        if (i < 2) {
            if (p == end || *p != ',') return std::nullopt;
            ++p;
        }
    }
    // Anything left after the third number refuses the whole text, so "1,0,0,0" is no colour.
    if (p != end) return std::nullopt;
    return Color{v[0] / top, v[1] / top, v[2] / top};
}

}  // namespace

std::optional<Color> parse_color(std::string_view text) {
    const std::string lower = molecule::lowercase(text);
    for (const CssColor& c : kCssColors)
        if (lower == c.name) return Color{c.r / 255.0, c.g / 255.0, c.b / 255.0};
    if (!text.empty() && text[0] == '#') return hex_color(text.substr(1));
    // Both ends are matched, so the text has at least five characters and the size less 5 cannot
    // wrap; "rgb()" leaves an empty text, which is refused.
    if (lower.starts_with("rgb(") && lower.ends_with(")"))
        return three_numbers(std::string_view(text).substr(4, text.size() - 5), 255.0, true);
    return three_numbers(text, 1.0, false);
}

std::string color_problem(std::string_view option, std::string_view text) {
    std::vector<std::string> names;
    for (const CssColor& c : kCssColors) names.emplace_back(c.name);
    const auto near = molecule::nearest(text, names);
    return std::string(option) + ": not a colour: " + molecule::quoted(text) +
           (near ? " (did you mean " + *near + "?)" : "") +
           ": give a CSS name such as lightblue or salmon, #rgb, #rrggbb, rgb(R,G,B) from 0 to 255, "
           "or r,g,b from 0 to 1";
}

}  // namespace vexil::render
