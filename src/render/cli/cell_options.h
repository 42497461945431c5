// The periodic-cell options of `vexil render` (--cell, --cell-radius,
// --cell-color, --supercell, --wrap, --whole, --view-along).
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "render/run/settings.h"

namespace vexil::render {

// The words of the options before they are checked.
struct CellWords {
    std::string cell = "auto", cell_color, supercell, view_along;
};

void add_cell_options(CLI::App& app, Settings& o, CellWords& w);

// Reads the words into `o`; returns the usage error of a word that does
// not read, if any.
std::optional<std::string> apply_cell_options(const CellWords& w, Settings& o);

}  // namespace vexil::render
