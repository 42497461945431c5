#include "render/run/chemistry_settings.h"

#include <string>

#include "molecule/contacts.h"
#include "molecule/perceive.h"
#include "molecule/select.h"
#include "render/run/failure.h"
#include "render/scene/bond_sticks.h"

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

FrameDashes frame_dashes(const ChemistrySettings& c, const molecule::Molecule& m) {
    FrameDashes d;
    const std::size_t n = m.atoms.size();
    if (c.hbonds) {
        const std::vector<bool> in = *c.hbonds == "all" ? std::vector<bool>{} : molecule::Selection(*c.hbonds).evaluate(m);
        d.pairs = molecule::hydrogen_bonds(m, in);
        d.hydrogen_bonds = static_cast<long>(d.pairs.size());
    }
    for (const ContactRule& r : c.contacts) {
        const auto found = molecule::close_pairs(m, molecule::Selection(r.first).evaluate(m),
                                                 molecule::Selection(r.second).evaluate(m), r.reach);
        d.pairs.insert(d.pairs.end(), found.begin(), found.end());
    }
    for (const auto& [i, j] : c.dashes) {
        if (i >= n || j >= n)
            fail(ErrorKind::input, "--dash " + std::to_string(i + 1) + "-" + std::to_string(j + 1) +
                                       ": the frame has " + std::to_string(n) + " atoms");
        if (i != j) d.pairs.push_back({std::min(i, j), std::max(i, j)});
    }
    return d;
}

void add_frame_dashes(Scene& s, const ChemistrySettings& c, const molecule::Molecule& m, const FrameDashes& d,
                      const std::vector<bool>& shown) {
    if (c.dash_color) s.dash_color = *c.dash_color;
    if (c.coordination) dash_metal_bonds(s, m, c.dash_radius);
    if (d.pairs.empty()) return;
    std::vector<molecule::Bond> pairs;
    if (shown.empty()) {
        pairs = d.pairs;
    } else {  // the frame's indices to the drawn atoms', pairs with an atom left out dropped
        std::vector<uint32_t> place(shown.size(), UINT32_MAX);
        uint32_t next = 0;
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i]) place[i] = next++;
        for (const molecule::Bond& p : d.pairs)
            if (place[p.a] != UINT32_MAX && place[p.b] != UINT32_MAX) pairs.push_back({place[p.a], place[p.b]});
    }
    add_dash_lines(s, pairs, c.dash_radius);
}

}  // namespace vexil::render
