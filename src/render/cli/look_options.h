// The colour and emphasis options of `vexil render` (--color-by, --colormap,
// --color-range, --color, --highlight, --fade, --opacity, --only, --hide).
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "render/cli/atom_looks.h"

namespace vexil::render {

// The words of the options before they are checked.
struct LookWords {
    std::string colormap, color_range;
    std::vector<std::string> colors;
    std::optional<std::string> highlight, only, hide;
    std::optional<double> fade, opacity;
};

void add_atom_look_options(CLI::App& app, AtomLookOptions& o, LookWords& w);

// Checks the words and fills `o`; returns the usage error, if any.
std::optional<std::string> apply_atom_look_options(const LookWords& w, AtomLookOptions& o);

}  // namespace vexil::render
