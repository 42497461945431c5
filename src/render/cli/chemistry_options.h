// The chemistry options of `vexil render`: --bond-orders, --aromatic,
// --total-charge.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "render/cli/options.h"

namespace vexil::render {

struct ChemistryWords {
    std::string bond_orders = "auto", aromatic = "kekule";
};

void add_chemistry_options(CLI::App& app, Options& o, ChemistryWords& w);

// Fills `o` from the words; returns the usage error, if any.
std::optional<std::string> apply_chemistry_options(const ChemistryWords& w, Options& o);

}  // namespace vexil::render
