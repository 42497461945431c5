/*
 * Turns names, values and category numbers into colours by indexing constant tables. A Colormap's
 * numeric value is its position in kMapTables, and both lookup directions rely on this:
 * colormap_named casts a position to the enum, table casts it back.
 */
#include "render/scene/colormap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>

namespace vexil::render {

namespace {

struct MapTable {
    std::string_view name;
    std::span<const Color> entries;
};

// The published maps' full tables as matplotlib ships them, written by
// scripts/colour-tables (a test checks them against matplotlib).
#include "render/scene/colormap_tables.inc"

// Compares the count as well as the names, so a table added without its enum entry listed here
// stops the build.
constexpr bool in_table_order() {
    constexpr std::pair<Colormap, std::string_view> order[] = {
        {Colormap::viridis, "viridis"}, {Colormap::magma, "magma"},   {Colormap::inferno, "inferno"},
        {Colormap::plasma, "plasma"},   {Colormap::cividis, "cividis"}, {Colormap::turbo, "turbo"},
        {Colormap::coolwarm, "coolwarm"}, {Colormap::tab10, "tab10"}};
    for (const auto& [map, name] : order)
        if (kMapTables[static_cast<std::size_t>(map)].name != name) return false;
    return std::size(order) == kMapTables.size();
}
static_assert(in_table_order(), "Colormap's values follow the tables' order");

constexpr std::array<std::string_view, kMapTables.size()> kNames = [] {
    std::array<std::string_view, kMapTables.size()> names;
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = kMapTables[i].name;
    return names;
}();

std::span<const Color> table(Colormap map) { return kMapTables[static_cast<std::size_t>(map)].entries; }

}  // namespace

std::optional<Colormap> colormap_named(std::string_view name) {
    for (std::size_t i = 0; i < kMapTables.size(); ++i)
        if (kMapTables[i].name == name) return static_cast<Colormap>(i);
    return std::nullopt;
}

std::span<const std::string_view> colormap_names() { return kNames; }

bool qualitative(Colormap map) { return map == Colormap::tab10; }

Color colormap_at(Colormap map, double t) {
    const auto entries = table(map);
    // NaN is handled first because clamp would let it through, and converting it to an index is
    // undefined.
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    const double at = t * static_cast<double>(entries.size());
    // With ten entries, t = 0.25 gives 2.5 and so entry 2; t = 1 gives 10, held to 9.
    return entries[std::min(entries.size() - 1, static_cast<std::size_t>(at))];
}

Color category_color(Colormap map, std::size_t k, std::size_t count) {
    if (qualitative(map)) {
        const auto entries = table(map);
        return entries[k % entries.size()];
    }
    // Dividing by count - 1 puts the last category at t = 1: three categories get 0, 0.5 and 1. A
    // count of 1 or 0 takes t = 0, which avoids a zero divisor and unsigned wrap.
    return colormap_at(map, count > 1 ? static_cast<double>(k) / static_cast<double>(count - 1) : 0.0);
}

}  // namespace vexil::render
