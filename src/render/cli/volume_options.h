// The grid options of `vexil render`: the grid drawn (--volume,
// --volume-format, --orbital, --volume-block), its isosurfaces (--iso,
// --iso-enclose, --iso-color, --iso-opacity, --iso-style) and the grid that
// colours them (--color-volume).
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "base/color.h"
#include "render/scene/field.h"

namespace vexil::render {

// The two phases' colours, positive first.
inline constexpr Color kPositivePhase{0x34 / 255.0, 0x65 / 255.0, 0xa4 / 255.0};
inline constexpr Color kNegativePhase{0xcc / 255.0, 0x33 / 255.0, 0x33 / 255.0};

struct VolumeSettings {
    std::string volume;          // --volume FILE; empty: the input, when it is a grid file
    std::string volume_format;   // a word of volume_format_words(); empty: by the name
    std::optional<int> orbital;  // --orbital N; none: the file's first
    int block = 1;               // --volume-block
    std::vector<double> iso;     // --iso V or +V,-V
    // --iso-enclose P: the level(s) enclosing P % of the integral of |f|
    // (f^2 for an orbital); with two phases (--iso +,-) each sign's.
    std::optional<double> enclose;
    bool enclose_both = false;  // --iso-enclose +-P: both phases
    std::vector<Color> colors;  // --iso-color, one per level; none: the phases' defaults
    double opacity = 1.0;
    IsoStyle style = IsoStyle::solid;
    std::string color_volume;  // --color-volume FILE

    // Whether the run draws a grid.
    bool any() const { return !iso.empty() || enclose.has_value(); }
};

struct VolumeWords {
    std::string iso, enclose, colors, style = "solid";
};

void add_volume_options(CLI::App& app, VolumeSettings& v, VolumeWords& w);

// Checks the words and fills `v`; returns the usage error, if any.
std::optional<std::string> apply_volume_options(const VolumeWords& w, VolumeSettings& v);

}  // namespace vexil::render
