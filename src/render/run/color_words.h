// Colours as the user writes them: a name, #rrggbb, or r,g,b from 0 to 1.
#pragma once

#include <optional>
#include <string_view>

#include "render/scene/scene.h"

namespace vexil::render {

std::optional<Color> parse_color(std::string_view text);

}  // namespace vexil::render
