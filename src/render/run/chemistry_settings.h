// The chemistry drawn beyond atoms and single bonds: where bond orders come
// from (how aromatic bonds look is the scene's, SceneSettings).  Defaults
// here; the parser's words in cli/chemistry_options.cpp.
#pragma once

#include <optional>
#include <string>

#include "molecule/molecule.h"

namespace vexil::render {

// auto and file: the orders the file gives (none for formats without
// them; auto is the default, which may grow rules of its own); perceive:
// the file's, else found from the geometry; off: every bond single.
enum class BondOrderSource { automatic, file, perceive, off };

struct ChemistrySettings {
    BondOrderSource bond_orders = BondOrderSource::automatic;
    std::optional<int> total_charge;  // the molecule's charge for the perception; none: from the file, else 0
};

// The words of --bond-orders, in BondOrderSource's order, for the
// command's parser and the module's keyword alike.
inline constexpr const char* kBondOrderWords[] = {"auto", "file", "perceive", "off"};
// The source a word names (one of kBondOrderWords; anything else is auto).
BondOrderSource bond_order_source(const std::string& word);

// The frame's bond orders as the settings want them, after its bonds are
// found.
void apply_bond_orders(const ChemistrySettings& c, molecule::Molecule& m);

}  // namespace vexil::render
