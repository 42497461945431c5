#include "render/run/chemistry_settings.h"

#include "molecule/perceive.h"

namespace vexil::render {

BondOrderSource bond_order_source(const std::string& word) {
    for (int k = 0; k < 4; ++k)
        if (word == kBondOrderWords[k]) return static_cast<BondOrderSource>(k);
    return BondOrderSource::automatic;
}

void apply_bond_orders(const ChemistrySettings& c, molecule::Molecule& m) {
    if (c.bond_orders == BondOrderSource::off) m.bond_orders.clear();
    if (c.bond_orders == BondOrderSource::perceive && m.bond_orders.empty())
        molecule::perceive_bond_orders(m, c.total_charge);
}

}  // namespace vexil::render
