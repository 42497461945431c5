// The grid a run draws surfaces of, and how: the file (or the input itself
// when it is a grid file), its levels, colours, opacity and style, and the
// grid that colours them.  Defaults here; the parser's words in
// cli/volume_options.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/color.h"
#include "render/scene/field.h"

namespace vexil::render {

// The two phases' colours, positive first.
inline constexpr Color kPositivePhase{0x34 / 255.0, 0x65 / 255.0, 0xa4 / 255.0};
inline constexpr Color kNegativePhase{0xcc / 255.0, 0x33 / 255.0, 0x33 / 255.0};

struct VolumeSettings {
    std::string volume;          // a grid file; empty: the input, when it is a grid file
    std::string volume_format;   // a word of volume_format_words(); empty: by the name
    std::optional<int> orbital;  // a cube's orbital by its number; none: the file's first
    int block = 1;               // a VASP file's grid: 1, or 2 (the magnetisation)
    std::vector<double> iso;     // the levels, up to kMostLevels
    // The level enclosing this share (in %) of the integral of |f| (f^2
    // for an orbital, drawn at +L and -L), instead of `iso`.
    std::optional<double> enclose;
    std::vector<Color> colors;  // one per level; none: the phases' defaults
    double opacity = 1.0;
    IsoStyle style = IsoStyle::solid;
    std::string color_volume;  // a grid whose values colour the surfaces

    // Whether the run draws a grid.
    bool any() const { return !iso.empty() || enclose.has_value(); }
};

inline constexpr std::size_t kMostLevels = 8;

}  // namespace vexil::render

namespace vexil::render {

// The words both front ends take: "V" or "V1,V2,..." (a leading + allowed),
// "90%" or "90", "COLOR,COLOR,..." (r,g,b colours among them); none when
// the text is not one.
std::optional<std::vector<double>> parse_levels(std::string_view text);
std::optional<double> parse_share(std::string_view text);
std::optional<std::vector<Color>> parse_colours(std::string_view text);

}  // namespace vexil::render
