// Colours as the user writes them: a CSS colour name (lightblue, salmon, ...),
// #rgb, #rrggbb, rgb(R,G,B) with R, G and B from 0 to 255, or r,g,b from 0 to 1.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "render/scene/scene.h"

namespace vexil::render {

std::optional<Color> parse_color(std::string_view text);

// "OPTION: not a colour: 'TEXT'", the forms a colour takes and, when a name
// is near TEXT, that name: the message for a word parse_color refuses.
std::string color_problem(std::string_view option, std::string_view text);

}  // namespace vexil::render
