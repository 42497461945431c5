// The grid options of `vexil render` (--volume, --volume-format, --orbital,
// --volume-block, --iso, --iso-enclose, --iso-color, --iso-opacity,
// --iso-style, --color-volume) onto VolumeSettings.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "render/run/volume_settings.h"

namespace vexil::render {

// The words of the options before they are checked.
struct VolumeWords {
    std::string iso, enclose, colors, style = "solid";
};

void add_volume_options(CLI::App& app, VolumeSettings& v, VolumeWords& w);

// Fills the settings from the words; returns the usage error, if any.
std::optional<std::string> apply_volume_options(const VolumeWords& w, VolumeSettings& v);

}  // namespace vexil::render
