// Hydrogen bonds and close contacts: which pairs of atoms are dashed.
#include <gtest/gtest.h>

#include <cmath>

#include "molecule/bonds.h"
#include "molecule/contacts.h"

namespace vm = vexil::molecule;

namespace {

// Two waters: the first donates through its hydrogen 1 to the second's
// oxygen at `reach` Å, the hydrogen turned off the O-O line by `tilt`
// degrees about the first oxygen.
vm::Molecule water_pair(double reach, double tilt, bool hydrogens) {
    vm::Molecule m;
    const double t = tilt * M_PI / 180.0;
    m.atoms.push_back({8, 0, 0, 0});
    if (hydrogens) {
        m.atoms.push_back({1, 0.96 * std::cos(t), 0.96 * std::sin(t), 0});
        m.atoms.push_back({1, -0.24, 0.93, 0});
    }
    m.atoms.push_back({8, reach, 0, 0});
    if (hydrogens) {
        m.atoms.push_back({1, reach + 0.24, 0.93, 0});
        m.atoms.push_back({1, reach + 0.24, -0.93, 0});
    }
    vm::add_distance_bonds(m);
    return m;
}

}  // namespace

TEST(HydrogenBonds, DistanceAngleAndHeavyAtomsAlone) {
    struct Row {
        const char* name;
        double reach, tilt;
        bool hydrogens;
        std::size_t found;
    };
    const Row rows[] = {
        {"straight, 2.9 A", 2.9, 0, true, 1},
        {"straight, 3.6 A: too far", 3.6, 0, true, 0},
        {"hydrogen 60 degrees off the line: the angle at H too narrow", 2.9, 60, true, 0},
        {"heavy atoms alone decide", 3.4, 0, false, 1},
        {"heavy atoms too far", 3.6, 0, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const vm::Molecule m = water_pair(r.reach, r.tilt, r.hydrogens);
        const auto found = vm::hydrogen_bonds(m, {});
        ASSERT_EQ(found.size(), r.found);
        if (r.found) {
            EXPECT_EQ(m.atoms[found[0].a].number, 8);
            EXPECT_EQ(m.atoms[found[0].b].number, 8);
        }
        // Within a selection that leaves one water out, none.
        std::vector<bool> first(m.atoms.size(), false);
        for (std::size_t i = 0; i < m.atoms.size() / 2; ++i) first[i] = true;
        EXPECT_TRUE(vm::hydrogen_bonds(m, first).empty());
    }
}

TEST(HydrogenBonds, NotWithinThreeBonds) {
    // N-C-C-O: 2.9 A apart along the chain, but three bonds apart.
    vm::Molecule m;
    m.atoms = {{7, 0, 0, 0}, {6, 1.45, 0, 0}, {6, 2.0, 1.35, 0}, {8, 0.8, 2.7, 0}};
    vm::add_distance_bonds(m);
    ASSERT_EQ(m.bonds.size(), 3u);
    EXPECT_TRUE(vm::hydrogen_bonds(m, {}).empty());
}

TEST(CloseContacts, PairsAcrossTwoSelectionsOnceAndNotBonded) {
    vm::Molecule m;
    // a ligand's C0-O1 bonded, a protein's N2 and O3 near it, C4 far
    m.atoms = {{6, 0, 0, 0}, {8, 1.2, 0, 0}, {7, 1.2, 3.0, 0}, {8, -3.5, 0, 0}, {6, 10, 0, 0}};
    vm::add_distance_bonds(m);
    const std::vector<bool> ligand{true, true, false, false, false}, protein{false, false, true, true, true};
    const auto found = vm::close_pairs(m, ligand, protein, 4.0);
    const std::vector<std::pair<uint32_t, uint32_t>> want{{0, 2}, {0, 3}, {1, 2}};
    ASSERT_EQ(found.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(found[k].a, want[k].first);
        EXPECT_EQ(found[k].b, want[k].second);
    }
    // The same atoms on both sides: each pair once, bonded pairs left out.
    const std::vector<bool> all(m.atoms.size(), true);
    for (const vm::Bond& p : vm::close_pairs(m, all, all, 4.0)) EXPECT_FALSE(p.a == 0 && p.b == 1);
    EXPECT_EQ(vm::close_pairs(m, all, all, 4.0).size(), 3u);  // N2-O3 is 5.6 A apart
}
