// Colour maps for colouring atoms by a value: continuous maps from 0 to 1
// and a qualitative one for categories such as chains.
#pragma once

#include <optional>
#include <string_view>

#include "base/color.h"

namespace vexil::render {

enum class Colormap { viridis, magma, cividis, coolwarm, tab10 };

// By name: viridis, magma, cividis, coolwarm, tab10.
std::optional<Colormap> colormap_named(std::string_view name);

// A qualitative map holds distinct colours, not a scale.
bool qualitative(Colormap map);

// A continuous map at t, clamped to [0, 1]; a qualitative map's colours
// spread from 0 to 1 in steps.
Color colormap_at(Colormap map, double t);

// Category k (from 0) of `count`: a qualitative map's k-th colour, again
// from the first after the last; a continuous map's colours evenly spread.
Color category_color(Colormap map, std::size_t k, std::size_t count);

}  // namespace vexil::render
