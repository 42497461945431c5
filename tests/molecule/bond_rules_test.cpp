// Which pairs bond: the rule for all pairs (covalent, ionic, and which one
// a molecule gets), rules for single pairs in the order given, their words,
// and pairs bonded beyond the covalent reach.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>

#include "molecule/bond_rules.h"
#include "molecule/bonds.h"
#include "molecule/cell.h"
#include "molecule/elements.h"

namespace vm = vexil::molecule;
using vm::BondRule;
using vm::BondRules;
using vm::Molecule;

namespace {

int z(const char* symbol) { return vexil::elements::atomic_number(symbol); }

// Rutile, TiO2: Ti-O 1.95 and 1.98 A, Ti-Ti 2.96 (along c) and 3.57 A.
Molecule rutile(std::array<int, 3> repeat = {1, 1, 1}) {
    const double a = 4.594, c = 2.959, u = 0.3048;
    const double f[6][3] = {{0, 0, 0}, {.5, .5, .5}, {u, u, 0}, {1 - u, 1 - u, 0}, {.5 + u, .5 - u, .5}, {.5 - u, .5 + u, .5}};
    Molecule m;
    for (int k = 0; k < 6; ++k) m.atoms.push_back({k < 2 ? z("Ti") : z("O"), f[k][0] * a, f[k][1] * a, f[k][2] * c});
    m.cell = vm::Cell{};
    m.cell->vectors = {{{a, 0, 0}, {0, a, 0}, {0, 0, c}}};
    if (repeat != std::array<int, 3>{1, 1, 1}) vm::repeat_cell(m, repeat);
    return m;
}

// Bonds (with those to images) by the pair of elements, "O-Ti" as sorted.
std::map<std::string, int> by_pair(const Molecule& m) {
    std::map<std::string, int> out;
    auto count = [&](uint32_t a, uint32_t b) {
        std::string p(vexil::elements::symbol(m.atoms[a].number)), q(vexil::elements::symbol(m.atoms[b].number));
        if (q < p) std::swap(p, q);
        ++out[p + "-" + q];
    };
    for (const auto& b : m.bonds) count(b.a, b.b);
    for (const auto& b : m.image_bonds) count(b.a, b.b);
    return out;
}

vm::BondPairRule pair(const char* text, bool bonded = true) {
    vm::BondPairRule r;
    const auto bad = vm::parse_bond_pair(text, bonded, r);
    EXPECT_FALSE(bad) << *bad;
    return r;
}

}  // namespace

TEST(BondRules, WhichRuleAMoleculeGets) {
    Molecule salt = rutile();
    EXPECT_EQ(vm::rule_for({}, salt), BondRule::ionic);  // a cell with a metal and a non-metal
    BondRules asked;
    asked.rule = BondRule::covalent;
    EXPECT_EQ(vm::rule_for(asked, salt), BondRule::covalent);
    salt.cell->periodic = {false, false, false};  // a box around a molecule
    EXPECT_EQ(vm::rule_for({}, salt), BondRule::covalent);
    Molecule metal = rutile();
    for (auto& a : metal.atoms) a.number = z("Cu");
    EXPECT_EQ(vm::rule_for({}, metal), BondRule::covalent);  // an alloy keeps its metal bonds
    Molecule organic = rutile();
    organic.cell.reset();
    EXPECT_EQ(vm::rule_for({}, organic), BondRule::covalent);
    for (const char* s : {"H", "C", "O", "Si", "Ge", "As", "Te", "I", "Xe"}) EXPECT_FALSE(vm::is_metal(z(s))) << s;
    for (const char* s : {"Li", "Al", "Ti", "Fe", "Sn", "Pb", "Bi", "U"}) EXPECT_TRUE(vm::is_metal(z(s))) << s;
}

// Rutile's cell under each rule, with pairs bonded beyond the covalent
// reach (Ti-Ti 3.57 A is inside it; 4 A is not), and the same on any
// number of threads in a supercell.
TEST(BondRules, RutileUnderEachRule) {
    struct Case {
        const char* what;
        BondRules rules;
        std::map<std::string, int> want;
    } cases[] = {
        {"ionic by default", {}, {{"O-Ti", 12}}},
        {"covalent", {BondRule::covalent, {}}, {{"O-Ti", 12}, {"Ti-Ti", 10}}},
        {"covalent, no Ti-Ti", {BondRule::covalent, {pair("Ti-Ti", false)}}, {{"O-Ti", 12}}},
        {"Ti-Ti along c alone", {std::nullopt, {pair("Ti-Ti:3")}}, {{"O-Ti", 12}, {"Ti-Ti", 2}}},
        {"Ti-Ti from 3 to 4 A", {std::nullopt, {pair("Ti-Ti:3-4")}}, {{"O-Ti", 12}, {"Ti-Ti", 8}}},
        {"a later rule wins", {std::nullopt, {pair("Ti-Ti:3"), pair("*-*", false), pair("O-Ti:2")}}, {{"O-Ti", 12}}},
        {"the shorter Ti-O alone", {std::nullopt, {pair("Ti-O:1.96")}}, {{"O-Ti", 8}}},
        {"O-O across 2.6 A", {std::nullopt, {pair("o-O:2.6")}}, {{"O-O", 2}, {"O-Ti", 12}}},
        {"wildcard", {std::nullopt, {pair("Ti-*", false)}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Molecule m = rutile();
        vm::add_distance_bonds(m, vm::kDefaultBondTolerance, 1, c.rules);
        EXPECT_EQ(by_pair(m), c.want);
        Molecule big = rutile({3, 3, 4}), many = big;
        vm::add_distance_bonds(big, vm::kDefaultBondTolerance, 1, c.rules);
        vm::add_distance_bonds(many, vm::kDefaultBondTolerance, 7, c.rules);
        std::map<std::string, int> per_cell;
        for (auto [p, n] : by_pair(big)) per_cell[p] = n / 36;
        EXPECT_EQ(per_cell, c.want);
        EXPECT_EQ(big.image_bonds.size(), many.image_bonds.size());
        ASSERT_EQ(big.bonds.size(), many.bonds.size());
        for (std::size_t i = 0; i < big.bonds.size(); ++i)
            EXPECT_TRUE(big.bonds[i].a == many.bonds[i].a && big.bonds[i].b == many.bonds[i].b);
    }
}

// Without a cell: the ionic rule when asked, and a pair bonded farther
// than the covalent radii reach.
TEST(BondRules, MoleculesToo) {
    Molecule m;
    m.atoms = {{z("Na"), 0, 0, 0}, {z("Na"), 3.1, 0, 0}, {z("Cl"), 0, 2.5, 0}, {z("Na"), 20, 0, 0}, {z("Na"), 26, 0, 0}};
    Molecule plain = m;
    vm::add_distance_bonds(plain);
    EXPECT_EQ(by_pair(plain), (std::map<std::string, int>{{"Cl-Na", 1}, {"Na-Na", 1}}));
    Molecule ionic = m;
    vm::add_distance_bonds(ionic, vm::kDefaultBondTolerance, 1, {BondRule::ionic, {}});
    EXPECT_EQ(by_pair(ionic), (std::map<std::string, int>{{"Cl-Na", 1}}));
    Molecule far = m;
    vm::add_distance_bonds(far, vm::kDefaultBondTolerance, 1, {std::nullopt, {pair("Na-Na:6.5")}});
    EXPECT_EQ(by_pair(far), (std::map<std::string, int>{{"Cl-Na", 1}, {"Na-Na", 2}}));
}

TEST(BondRules, Words) {
    const vm::BondPairRule r = pair("Ti-O:1.5-2.25");
    EXPECT_EQ(r.a, z("Ti"));
    EXPECT_EQ(r.b, z("O"));
    EXPECT_EQ(r.min, 1.5);
    EXPECT_EQ(r.max, 2.25);
    EXPECT_EQ(pair("*-Zn:3").a, 0);
    EXPECT_FALSE(pair("Sr-O", false).bonded);
    for (const char* bad : {"Ti-O", "Ti-Xx:2", "TiO:2", "Ti-O:", "Ti-O:2-1", "Ti-O:-1", "Ti-O:nan", "Ti-O:2x",
                            "Ti-O:1-2-3", "-O:2", "Ti-O:1e9"}) {
        vm::BondPairRule out;
        EXPECT_TRUE(vm::parse_bond_pair(bad, true, out)) << bad;
    }
    vm::BondPairRule out;
    EXPECT_TRUE(vm::parse_bond_pair("Ti-O:2", false, out));
}
