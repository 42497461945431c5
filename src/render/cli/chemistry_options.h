// The chemistry options of `vexil render` (--bond-orders, --total-charge,
// --aromatic, --hbonds, --contacts, --dash, --dash-color, --dash-radius,
// --coordination, --arrows, --arrow-scale, --arrow-color) onto
// ChemistrySettings and the scene's settings.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "render/run/chemistry_settings.h"
#include "render/scene/scene.h"

namespace vexil::render {

// The words of the options before they are checked.
struct ChemistryWords {
    std::string bond_orders = "auto", aromatic = "kekule", hbonds, dash_color, arrow_scale = "auto", arrow_color;
    std::vector<std::vector<std::string>> contacts;  // SEL1 SEL2 D each
    std::vector<std::string> dashes;                 // I-J each
};

void add_chemistry_options(CLI::App& app, ChemistrySettings& c, ChemistryWords& w);

// Fills the settings from the words; returns the usage error, if any.
std::optional<std::string> apply_chemistry_options(const ChemistryWords& w, ChemistrySettings& c, SceneSettings& scene);

}  // namespace vexil::render
