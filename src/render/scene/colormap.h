// Colour maps for colouring atoms by a value: continuous maps from 0 to 1
// and a qualitative one for categories such as chains.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/color.h"

namespace vexil::render {

// In the order of the tables (colormap_tables.inc).
enum class Colormap { viridis, magma, inferno, plasma, cividis, turbo, coolwarm, tab10 };

// By name: viridis, magma, inferno, plasma, cividis, turbo, coolwarm, tab10.
std::optional<Colormap> colormap_named(std::string_view name);

// Every map's name, in the order above.
std::span<const std::string_view> colormap_names();

// A qualitative map holds distinct colours, not a scale.
bool qualitative(Colormap map);

// The map's entry floor(t x N) of its N, t clamped to [0, 1] (the last
// entry for 1): a continuous map's full table is looked up as matplotlib
// looks it up, a qualitative map's colours spread from 0 to 1 in steps.
Color colormap_at(Colormap map, double t);

// Category k (from 0) of `count`: a qualitative map's k-th colour, again
// from the first after the last; a continuous map's colours evenly spread.
Color category_color(Colormap map, std::size_t k, std::size_t count);

}  // namespace vexil::render
