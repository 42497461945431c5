// The crystal options of `vexil render` (--bond-rule, --bond-pair,
// --no-bond, --fit, --boundary, --bond-stubs, --polyhedra, --disorder) onto
// CrystalSettings, and the reading of disordered sites onto InputSettings.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "render/run/settings.h"

namespace vexil::render {

// The words of the options before they are checked.
struct CrystalWords {
    std::string bond_rule, fit = "auto", boundary = "auto", disorder = "majority";
    std::vector<std::string> bond_pairs, no_bonds;
};

void add_crystal_options(CLI::App& app, CrystalSettings& s, InputSettings& in, CrystalWords& w);

// Checks the words and fills `s`; the pair rules in the order they were
// given, which `app` (parsed) knows.  Returns the usage error, if any.
std::optional<std::string> apply_crystal_options(const CLI::App& app, const CrystalWords& w, CrystalSettings& s,
                                                 InputSettings& in);

}  // namespace vexil::render
