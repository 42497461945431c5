// The periodic-cell options of `vexil render` (--cell, --cell-radius,
// --cell-color, --supercell, --wrap, --whole, --view-along).
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "render/cli/options.h"

namespace vexil::render {

// The words of the options before they are checked.
struct CellWords {
    std::string cell = "auto", cell_color, supercell, view_along;
};

void add_cell_options(CLI::App& app, Options& o, CellWords& w);

// Checks the words and fills `o` (after --orient is known); returns the
// usage error, if any.
std::optional<std::string> apply_cell_options(const CellWords& w, Options& o);

}  // namespace vexil::render
