#include "render/run/chemistry_settings.h"

namespace vexil::render {

void apply_bond_orders(const ChemistrySettings& c, molecule::Molecule& m) {
    if (c.bond_orders == BondOrderSource::off) m.bond_orders.clear();
}

}  // namespace vexil::render
