// Bond orders from geometry: a molecule file without orders, and random
// clutter, where the matching must still give every atom no more bond
// orders than its valence.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "molecule/bond_orders.h"
#include "molecule/bonds.h"
#include "molecule/perceive.h"
#include "molecule/read.h"

namespace vm = vexil::molecule;

TEST(Perceive, AlanineHasItsCarbonylAlone) {
    std::ifstream in(std::string(VEXIL_MOLECULE_DATA) + "/alanine.xyz");
    vm::Molecule m = vm::read_frame(in, "alanine.xyz", vm::Format::xyz);
    vm::add_distance_bonds(m);
    vm::perceive_bond_orders(m);
    // The loop indexes both vectors with one k, so a size mismatch has to end the test here.
    ASSERT_EQ(m.bond_orders.size(), m.bonds.size());
    int doubles = 0;
    for (std::size_t k = 0; k < m.bonds.size(); ++k) {
        if (m.bond_orders[k] == vm::kSingle) continue;
        ASSERT_EQ(m.bond_orders[k], vm::kDouble);
        ++doubles;
        const int a = m.atoms[m.bonds[k].a].number, b = m.atoms[m.bonds[k].b].number;
        // Alanine holds only H, C, N and O, and of their pairs only carbon with oxygen multiplies
        // to 48, whichever end comes first.
        EXPECT_EQ(a * b, 6 * 8);
    }
    EXPECT_EQ(doubles, 1);
}

TEST(Perceive, ClutterNeverOverfillsAnAtom) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0.0, 9.0);
    const int elements[] = {1, 6, 6, 6, 7, 8, 16};
    for (int round = 0; round < 20; ++round) {
        vm::Molecule m;
        // Braces evaluate left to right, so the element is drawn before x, y and z.
        for (int i = 0; i < 150; ++i) m.atoms.push_back({elements[random() % 7], at(random), at(random), at(random)});
        vm::add_distance_bonds(m);
        // The second argument cycles through -1, 0 and 1: round 5 gives 5 % 3 - 1 = 1.
        vm::perceive_bond_orders(m, round % 3 - 1);
        ASSERT_EQ(m.bond_orders.size(), m.bonds.size());
        std::vector<int> extra(m.atoms.size(), 0);
        for (std::size_t k = 0; k < m.bonds.size(); ++k) {
            ASSERT_GE(m.bond_orders[k], vm::kSingle);
            ASSERT_LE(m.bond_orders[k], vm::kTriple);
            // Counts what each end carries beyond a single bond: an order of 3 adds 2 to both
            // atoms.
            extra[m.bonds[k].a] += m.bond_orders[k] - 1;
            extra[m.bonds[k].b] += m.bond_orders[k] - 1;
        }
        for (std::size_t i = 0; i < m.atoms.size(); ++i) {
            // Two extra allow one triple or two double bonds on an atom; a hydrogen gets none.
            EXPECT_LE(extra[i], 2) << "atom " << i;
            if (m.atoms[i].number == 1) {
                EXPECT_EQ(extra[i], 0);
            }
        }
    }
}
