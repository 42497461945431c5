#include "render/run/color_words.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string>

namespace vexil::render {

namespace {

struct Named {
    std::string_view name;
    Color rgb;
};

constexpr std::array<Named, 14> kNames = {{
    {"white", {1, 1, 1}},           {"black", {0, 0, 0}},
    {"grey", {0.5, 0.5, 0.5}},      {"gray", {0.5, 0.5, 0.5}},
    {"lightgrey", {0.83, 0.83, 0.83}}, {"lightgray", {0.83, 0.83, 0.83}},
    {"red", {1, 0, 0}},             {"green", {0, 0.5, 0}},
    {"blue", {0, 0, 1}},            {"yellow", {1, 1, 0}},
    {"cyan", {0, 1, 1}},            {"magenta", {1, 0, 1}},
    {"orange", {1, 0.65, 0}},       {"navy", {0, 0, 0.5}},
}};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<Color> parse_color(std::string_view text) {
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Named& n : kNames)
        if (lower == n.name) return n.rgb;
    if (text.size() == 7 && text[0] == '#') {
        double v[3];
        for (int i = 0; i < 3; ++i) {
            const int hi = hex_digit(text[1 + 2 * i]), lo = hex_digit(text[2 + 2 * i]);
            if (hi < 0 || lo < 0) return std::nullopt;
            v[i] = (hi * 16 + lo) / 255.0;
        }
        return Color{v[0], v[1], v[2]};
    }
    double v[3];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        auto [next, ec] = std::from_chars(p, end, v[i]);
        if (ec != std::errc() || !(v[i] >= 0.0 && v[i] <= 1.0)) return std::nullopt;
        p = next;
        if (i < 2) {
            if (p == end || *p != ',') return std::nullopt;
            ++p;
        }
    }
    if (p != end) return std::nullopt;
    return Color{v[0], v[1], v[2]};
}

}  // namespace vexil::render
