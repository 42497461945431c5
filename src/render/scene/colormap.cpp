#include "render/scene/colormap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

namespace vexil::render {

namespace {

struct Rgb8 {
    uint8_t r, g, b;
};

// Key points of the published maps, evenly spaced from 0 to 1, in 8-bit
// sRGB; between them the maps are interpolated linearly.  The full tables
// are not reproduced here.
//
// viridis, magma, cividis: the 256-entry tables of matplotlib (viridis and
// magma by van der Walt and Smith, 2015; cividis by Nuñez, Anderton and
// Renslow, PLOS ONE 13(7), 2018), entries 0, 32, 64, 96, 128, 159, 191, 223
// and 255, as 8-bit colours.  These maps change smoothly, so the linear
// interpolation between every 32nd entry strays from the full tables by
// about one 8-bit step.
constexpr std::array<Rgb8, 9> kViridis = {{{0x44, 0x01, 0x54}, {0x47, 0x2D, 0x7B}, {0x3B, 0x52, 0x8B},
                                           {0x2C, 0x72, 0x8E}, {0x21, 0x90, 0x8C}, {0x27, 0xAD, 0x81},
                                           {0x5D, 0xC8, 0x63}, {0xAA, 0xDC, 0x32}, {0xFD, 0xE7, 0x25}}};
constexpr std::array<Rgb8, 9> kMagma = {{{0x00, 0x00, 0x04}, {0x1C, 0x10, 0x44}, {0x4F, 0x12, 0x7B},
                                         {0x81, 0x25, 0x81}, {0xB5, 0x36, 0x7A}, {0xE5, 0x50, 0x64},
                                         {0xFB, 0x87, 0x61}, {0xFE, 0xC2, 0x87}, {0xFC, 0xFD, 0xBF}}};
constexpr std::array<Rgb8, 9> kCividis = {{{0x00, 0x20, 0x4C}, {0x01, 0x34, 0x6B}, {0x40, 0x4C, 0x6B},
                                           {0x5F, 0x63, 0x6E}, {0x7B, 0x7B, 0x78}, {0x9B, 0x93, 0x77},
                                           {0xBC, 0xAF, 0x6F}, {0xE0, 0xCB, 0x5E}, {0xFF, 0xE9, 0x45}}};
// coolwarm: the diverging cool-to-warm map of K. Moreland, "Diverging Color
// Maps for Scientific Visualization" (ISVC 2009), its published table of 33
// colours at steps of 1/32.
constexpr std::array<Rgb8, 33> kCoolwarm = {{
    {59, 76, 192},   {68, 90, 204},   {77, 104, 215},  {87, 117, 225},  {98, 130, 234},  {108, 142, 241},
    {119, 154, 247}, {130, 165, 251}, {141, 176, 254}, {152, 185, 255}, {163, 194, 255}, {174, 201, 253},
    {184, 208, 249}, {194, 213, 244}, {204, 217, 238}, {213, 219, 230}, {221, 221, 221}, {229, 216, 209},
    {236, 211, 197}, {241, 204, 185}, {245, 196, 173}, {247, 187, 160}, {247, 177, 148}, {247, 166, 135},
    {244, 154, 123}, {241, 141, 111}, {236, 127, 99},  {229, 112, 88},  {222, 96, 77},   {213, 80, 66},
    {203, 62, 56},   {192, 40, 47},   {180, 4, 38},
}};
// tab10: the ten colours of Tableau's "Tableau 10" palette as matplotlib
// ships it (tab10), for categories.
constexpr std::array<Rgb8, 10> kTab10 = {{{0x1f, 0x77, 0xb4}, {0xff, 0x7f, 0x0e}, {0x2c, 0xa0, 0x2c},
                                          {0xd6, 0x27, 0x28}, {0x94, 0x67, 0xbd}, {0x8c, 0x56, 0x4b},
                                          {0xe3, 0x77, 0xc2}, {0x7f, 0x7f, 0x7f}, {0xbc, 0xbd, 0x22},
                                          {0x17, 0xbe, 0xcf}}};

std::span<const Rgb8> table(Colormap map) {
    switch (map) {
        case Colormap::viridis: return kViridis;
        case Colormap::magma: return kMagma;
        case Colormap::cividis: return kCividis;
        case Colormap::coolwarm: return kCoolwarm;
        case Colormap::tab10: return kTab10;
    }
    return kViridis;
}

Color color_of(Rgb8 c) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0}; }

}  // namespace

std::optional<Colormap> colormap_named(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, Colormap>, 5> kNames = {{{"viridis", Colormap::viridis},
                                                                             {"magma", Colormap::magma},
                                                                             {"cividis", Colormap::cividis},
                                                                             {"coolwarm", Colormap::coolwarm},
                                                                             {"tab10", Colormap::tab10}}};
    for (const auto& [n, map] : kNames)
        if (n == name) return map;
    return std::nullopt;
}

bool qualitative(Colormap map) { return map == Colormap::tab10; }

Color colormap_at(Colormap map, double t) {
    const auto keys = table(map);
    const std::size_t last = keys.size() - 1;
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    if (qualitative(map)) return color_of(keys[std::min(last, static_cast<std::size_t>(t * keys.size()))]);
    const double at = t * static_cast<double>(last);
    const std::size_t k = std::min(last - 1, static_cast<std::size_t>(at));
    const double f = at - static_cast<double>(k);
    const Color a = color_of(keys[k]), b = color_of(keys[k + 1]);
    // a * (1 - f) + b * f: each key point exactly at its own t
    return {a.r * (1.0 - f) + b.r * f, a.g * (1.0 - f) + b.g * f, a.b * (1.0 - f) + b.b * f};
}

Color category_color(Colormap map, std::size_t k, std::size_t count) {
    if (qualitative(map)) {
        const auto keys = table(map);
        return color_of(keys[k % keys.size()]);
    }
    return colormap_at(map, count > 1 ? static_cast<double>(k) / static_cast<double>(count - 1) : 0.0);
}

}  // namespace vexil::render
