// The colour and emphasis options of `vexil render` (--color-by, --colormap,
// --color-range, --color, --highlight, --fade, --opacity, --only, --hide).
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "render/run/settings.h"

namespace vexil::render {

// The words of the options before they are checked.
struct LookWords {
    std::string colormap, color_range;
    std::vector<std::string> colors;
    std::optional<std::string> highlight, only, hide;
    std::optional<double> fade, opacity;
};

void add_atom_look_options(CLI::App& app, Settings& o, LookWords& w);

// Reads the words into `o`; returns the usage error of a word that does not
// read, if any (check_settings checks the settings they make).
std::optional<std::string> apply_atom_look_options(const LookWords& w, Settings& o);

}  // namespace vexil::render
