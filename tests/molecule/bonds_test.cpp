// Bonds by distance: the rule on known pairs, the grid against a plain
// all-pairs search, the bonds a file lists, and a large scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "molecule/bond_grid.h"
#include "molecule/bonds.h"
#include "molecule/element_data.h"
#include "molecule/elements.h"
#include "molecule/read.h"

namespace vm = vexil::molecule;
using vm::Atom;
using vm::Bond;
using vm::Molecule;

namespace {

int z(const char* symbol) { return vexil::elements::atomic_number(symbol); }

std::vector<std::pair<uint32_t, uint32_t>> pairs(const Molecule& m) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Bond& b : m.bonds) out.push_back({b.a, b.b});
    return out;
}

// Every pair tested directly, in the rule's own words: within bonding
// distance, and each atom among the other's kMostBondsPerAtom nearest such
// neighbours (ties by index).  `dropped` counts the pairs that leaves out.
std::vector<std::pair<uint32_t, uint32_t>> all_pairs(const Molecule& m, double tolerance,
                                                     std::size_t* dropped = nullptr) {
    using Near = std::pair<double, uint32_t>;  // squared distance, atom
    const std::size_t n = m.atoms.size();
    std::vector<std::vector<Near>> near(n);
    std::vector<std::pair<uint32_t, uint32_t>> bonded;
    auto d2 = [&](uint32_t i, uint32_t j) {
        const Atom &a = m.atoms[i], &b = m.atoms[j];
        return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z);
    };
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j) {
            const double d = std::sqrt(d2(i, j));
            const double most = vexil::elements::properties(m.atoms[i].number).covalent_radius +
                                vexil::elements::properties(m.atoms[j].number).covalent_radius + tolerance;
            if (d < 0.4 || d > most) continue;
            bonded.push_back({i, j});
            near[i].push_back({d2(i, j), j});
            near[j].push_back({d2(i, j), i});
        }
    std::vector<Near> bound(n, {INFINITY, UINT32_MAX});
    for (std::size_t i = 0; i < n; ++i) {
        std::sort(near[i].begin(), near[i].end());
        if (near[i].size() > vm::kMostBondsPerAtom) bound[i] = near[i][vm::kMostBondsPerAtom - 1];
    }
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (auto [i, j] : bonded)
        if (Near{d2(i, j), j} <= bound[i] && Near{d2(i, j), i} <= bound[j]) out.push_back({i, j});
    if (dropped) *dropped = bonded.size() - out.size();
    return out;
}

Molecule fixture(const std::string& file) {
    std::ifstream in(std::string(VEXIL_MOLECULE_DATA) + "/" + file);
    EXPECT_TRUE(in) << file;
    return vm::read_frame(in, file, *vm::format_from_name(file));
}

int count_between(const Molecule& m, int za, int zb) {
    int n = 0;
    for (const Bond& b : m.bonds) {
        int p = m.atoms[b.a].number, q = m.atoms[b.b].number;
        n += (p == za && q == zb) || (p == zb && q == za);
    }
    return n;
}

}  // namespace

TEST(DistanceBonds, RuleOnKnownPairs) {
    const struct {
        const char *a, *b;
        double d;
        bool bonded;
    } cases[] = {
        {"C", "Cl", 1.77, true},   // chloroalkane
        {"C", "S", 1.82, true},    // thioether, as in methionine
        {"P", "O", 1.60, true},    // phosphate ester
        {"Fe", "C", 2.05, true},   // ferrocene's ring carbons
        {"Pt", "N", 2.05, true},   // cisplatin
        {"Pt", "Cl", 2.33, true},
        {"H", "H", 1.78, false},   // two hydrogens on one carbon
        {"C", "C", 1.54, true},
        {"C", "C", 1.96, true},    // just inside 0.76 + 0.76 + 0.45
        {"C", "C", 1.98, false},   // just outside
        {"C", "C", 0.40, true},    // the closest distance that bonds
        {"C", "C", 0.39, false},   // closer than 0.4 Å: two copies of one atom, not a bond
        {"O", "O", 0.0, false},
        {"Cl", "N", 3.10, false},  // cis ligands of cisplatin
    };
    for (auto c : cases) {
        Molecule m;
        m.atoms = {{z(c.a), 3.0, -1.0, 2.0}, {z(c.b), 3.0 + c.d * 0.6, -1.0 - c.d * 0.8, 2.0}};
        vm::add_distance_bonds(m);
        EXPECT_EQ(m.bonds.size(), c.bonded ? 1u : 0u) << c.a << "-" << c.b << " at " << c.d;
    }
    // the tolerance is the caller's
    Molecule m;
    m.atoms = {{6, 0, 0, 0}, {6, 1.8, 0, 0}};
    vm::add_distance_bonds(m, 0.2);
    EXPECT_TRUE(m.bonds.empty());
    vm::add_distance_bonds(m, 0.3);
    EXPECT_EQ(m.bonds.size(), 1u);
}

TEST(DistanceBonds, SampleMolecules) {
    Molecule fc = fixture("ferrocene.xyz");
    vm::add_distance_bonds(fc);
    EXPECT_EQ(fc.bonds.size(), 30u);
    EXPECT_EQ(count_between(fc, 26, 6), 10);  // iron to every ring carbon
    EXPECT_EQ(count_between(fc, 26, 1), 0);

    Molecule met = fixture("methionine.pdb");
    ASSERT_EQ(met.atoms.size(), 20u);
    vm::add_distance_bonds(met);
    EXPECT_EQ(met.bonds.size(), 19u);  // a tree
    EXPECT_EQ(count_between(met, 6, 16), 2);
    EXPECT_EQ(count_between(met, 1, 1), 0);

    Molecule cis = fixture("cisplatin.mol");
    EXPECT_EQ(cis.bonds.size(), 10u);
    vm::add_distance_bonds(cis);
    EXPECT_EQ(cis.bonds.size(), 10u);
    EXPECT_EQ(count_between(cis, 78, 7), 2);
    EXPECT_EQ(count_between(cis, 78, 17), 2);
}

// Random scenes against the all-pairs search: a dense box, a box so sparse
// that the grid gives way to sorted cells, far outliers next to a cluster
// (coordinates whose cell numbers would overflow a plain index), and a few
// large ions among small atoms (the ions look beyond the next cells).  The
// random boxes crowd more atoms around a caesium than any molecule has.
TEST(DistanceBonds, GridFindsWhatAllPairsFind) {
    const struct {
        const char* what;
        int atoms;
        double side;
        int outliers;
        int ions;
        bool crowded;  // some atoms have more bonded neighbours than they keep
    } scenes[] = {
        {"dense", 3000, 25.0, 0, 0, true},
        {"sparse", 2000, 1.0e7, 0, 0, false},
        {"outliers", 2000, 20.0, 4, 0, true},
        {"rare ions", 4000, 30.0, 0, 40, true},
        {"rare ions, sparse", 2000, 1.0e7, 0, 20, false},
    };
    const int kinds[] = {1, 1, 1, 6, 6, 7, 8, 16, 17, 26, 55};  // many caesiums widen the cells
    for (auto s : scenes) {
        SCOPED_TRACE(s.what);
        std::mt19937_64 rng(12345);
        std::uniform_real_distribution<double> u(0.0, s.side);
        std::uniform_int_distribution<int> kind(0, std::size(kinds) - 1);
        Molecule m;
        for (int i = 0; i < s.atoms; ++i) {
            if (i % 100 == 50 && i / 100 < s.ions) {  // a caesium or potassium beside the last atom
                const Atom& p = m.atoms.back();
                m.atoms.push_back({i % 200 == 50 ? 55 : 19, p.x + 2.0, p.y + 1.5, p.z + 1.0});
                continue;
            }
            if (s.ions > 0 && s.side < 1000) {  // only the small ones otherwise
                m.atoms.push_back({kinds[kind(rng) % 7], u(rng), u(rng), u(rng)});
                continue;
            }
            // in the sparse box, atoms come in close pairs so that some bond
            if (s.side > 1000 && i % 2 == 1) {
                const Atom& p = m.atoms.back();
                m.atoms.push_back({kinds[kind(rng)], p.x + 1.2, p.y + 0.5, p.z - 0.3});
                continue;
            }
            m.atoms.push_back({kinds[kind(rng)], u(rng), u(rng), u(rng)});
        }
        for (int i = 0; i < s.outliers; ++i) {
            const double far = (i % 2 ? -1 : 1) * (i == 3 ? 1.0e300 : 1.0e15 * (i + 1));
            m.atoms.push_back({6, far, far, -far});
            m.atoms.push_back({8, far + 1.2, far, -far});  // bonded to the one before
        }
        std::size_t dropped = 0;
        const auto expected = all_pairs(m, vm::kDefaultBondTolerance, &dropped);
        ASSERT_GT(expected.size(), 10u);
        EXPECT_EQ(vm::add_distance_bonds(m), dropped);
        EXPECT_EQ(dropped > 0, s.crowded) << dropped;
        EXPECT_EQ(pairs(m), expected);
    }
}

TEST(DistanceBonds, ListedAtomsKeepTheirFileBonds) {
    // 0-1-2 a chain whose file lists 0-2 (long) and not 0-1 (short); atom 3
    // is not listed and bonds to 2 by distance; 4 sits on top of nothing.
    Molecule m;
    m.atoms = {{6, 0, 0, 0}, {6, 1.5, 0, 0}, {6, 3.0, 0, 0}, {8, 3.0, 1.4, 0}, {6, 10, 0, 0}};
    m.bonds = {{1, 2}, {0, 2}};
    m.bonds_listed = {true, true, true, false, false};
    vm::add_distance_bonds(m);
    using P = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(pairs(m), (std::vector<P>{{0, 2}, {1, 2}, {2, 3}}));  // sorted, 0-1 not added

    // a distance bond the file also lists is not doubled
    m.bonds = {{2, 3}};
    m.bonds_listed = {false, false, true, false, false};
    vm::add_distance_bonds(m);
    EXPECT_EQ(pairs(m), (std::vector<P>{{0, 1}, {1, 2}, {2, 3}}));
}

TEST(DistanceBonds, LargeGeneratedScene) {
    // 40 000 methanes on a 4 Å lattice: 200 000 atoms, four bonds each, none
    // between copies.  Read from XYZ text and bonded, as the front end does.
    const int side = 34, copies = 40000;
    const double h = 1.09 / std::sqrt(3.0);
    const double arms[4][3] = {{h, h, h}, {-h, -h, h}, {-h, h, -h}, {h, -h, -h}};
    std::string text = std::to_string(copies * 5) + "\nmethane lattice\n";
    char line[96];
    for (int k = 0; k < copies; ++k) {
        const double x = 4.0 * (k % side), y = 4.0 * (k / side % side), zz = 4.0 * (k / (side * side));
        std::snprintf(line, sizeof line, "C %.4f %.4f %.4f\n", x, y, zz);
        text += line;
        for (auto& a : arms) {
            std::snprintf(line, sizeof line, "H %.4f %.4f %.4f\n", x + a[0], y + a[1], zz + a[2]);
            text += line;
        }
    }
    std::istringstream in(text);
    Molecule m = vm::read_frame(in, "lattice", vm::Format::xyz);
    ASSERT_EQ(m.atoms.size(), 200000u);
    vm::add_distance_bonds(m);
    EXPECT_EQ(m.bonds.size(), 160000u);
    EXPECT_EQ(count_between(m, 1, 1), 0);
}

TEST(DistanceBonds, SameBondsForAnyThreadCount) {
    // Random atoms in file order unrelated to space, so that every thread's
    // run of atoms finds pairs with atoms of the other runs.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 60.0);
    const int kinds[] = {1, 1, 6, 6, 7, 8, 16, 19};
    Molecule m;
    for (int i = 0; i < 30000; ++i) m.atoms.push_back({kinds[i % 8], u(rng), u(rng), u(rng)});
    Molecule one = m;
    vm::add_distance_bonds(one, vm::kDefaultBondTolerance, 1);
    ASSERT_GT(one.bonds.size(), 10000u);
    for (unsigned threads : {2u, 3u, 7u, 0u}) {
        Molecule many = m;
        vm::add_distance_bonds(many, vm::kDefaultBondTolerance, threads);
        EXPECT_EQ(pairs(many), pairs(one)) << threads << " threads";
    }
}

TEST(DistanceBonds, AnAtomKeepsItsSixteenNearest) {
    // 20 carbons around one, each a little farther than the one before, few
    // enough bonds among themselves; the centre comes first (it finds its
    // pairs itself) or last (the others find them).
    for (bool centre_first : {true, false}) {
        SCOPED_TRACE(centre_first);
        Molecule m;
        if (centre_first) m.atoms.push_back({6, 0, 0, 0});
        const double golden = M_PI * (3.0 - std::sqrt(5.0));
        for (int k = 0; k < 20; ++k) {
            const double y = 1 - 2 * (k + 0.5) / 20, r = std::sqrt(1 - y * y), d = 1.50 + 0.02 * k;
            m.atoms.push_back({6, d * r * std::cos(golden * k), d * y, d * r * std::sin(golden * k)});
        }
        if (!centre_first) m.atoms.push_back({6, 0, 0, 0});
        const uint32_t centre = centre_first ? 0 : 20;
        std::size_t dropped = 0;
        const auto expected = all_pairs(m, vm::kDefaultBondTolerance, &dropped);
        EXPECT_EQ(dropped, 4u);
        EXPECT_EQ(vm::add_distance_bonds(m), dropped);
        EXPECT_EQ(pairs(m), expected);
        std::vector<uint32_t> around;
        for (const Bond& b : m.bonds)
            if (b.a == centre || b.b == centre) around.push_back(b.a == centre ? b.b : b.a);
        const uint32_t first = centre_first ? 1 : 0;
        std::vector<uint32_t> nearest(16);
        for (uint32_t k = 0; k < 16; ++k) nearest[k] = first + k;
        EXPECT_EQ(around, nearest);
    }
}

// Atoms packed far more densely than in any structure, searched for each
// one's nearest rather than cell by cell: the bonds are the rule's, as the
// all-pairs search finds them, the same on any threads, and the pairs left
// out are counted no higher than there are.
TEST(DistanceBonds, CrowdedAtomsKeepTheRule) {
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto add = [](Molecule& m, int count, int number, double x, double y, double z, double jitter, auto& random) {
        for (int k = 0; k < count; ++k)
            m.atoms.push_back({number, x + jitter * random(), y + jitter * random(), z + jitter * random()});
    };
    auto r = [&] { return u(rng); };
    struct Case {
        const char* what;
        Molecule m;
    };
    std::vector<Case> cases;
    {
        Molecule m;  // carbons and hydrogens in a 3 Å cube
        for (int k = 0; k < 2500; ++k) m.atoms.push_back({k % 3 ? 6 : 1, 3 * r(), 3 * r(), 3 * r()});
        cases.push_back({"cube", m});
    }
    {
        Molecule m;  // one place, with a few atoms within bonding distance and one far off
        add(m, 2500, 6, 0.0, 0.0, 0.0, 0.0, r);
        for (int k = 0; k < 20; ++k) m.atoms.insert(m.atoms.begin() + 100 * k, {8, 1.2 + 0.01 * k, 0.3, 0.0});
        m.atoms.push_back({6, 50.0, 0.0, 0.0});
        cases.push_back({"coincident", m});
    }
    {
        // three places 1.5 Å apart in a row, their atoms interleaved, of two
        // elements: the middle one's nearest tie at both ends
        Molecule m;
        for (int k = 0; k < 2400; ++k) m.atoms.push_back({k % 5 ? 6 : 7, 1.5 * (k % 3) - 1.5, 0.0, 0.0});
        cases.push_back({"three places", m});
    }
    {
        Molecule m;  // piles each within 0.005 Å, 0.6 Å apart, beside a loose chain
        for (int p = 0; p < 6; ++p) add(m, 500, 6, 0.6 * p, 0.0, 0.0, 0.005, r);
        for (int k = 0; k < 10; ++k) m.atoms.push_back({6, 1.5 * k, 1.3, 0.2});
        cases.push_back({"near piles", m});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t dropped = 0;
        const auto expected = all_pairs(c.m, vm::kDefaultBondTolerance, &dropped);
        ASSERT_GT(expected.size(), 0u);
        ASSERT_GT(dropped, 0u);
        Molecule one = c.m;
        const auto before = vm::bond_grid::pairs_examined.load();
        const std::size_t said = vm::add_distance_bonds(one, vm::kDefaultBondTolerance, 1);
        EXPECT_LE(vm::bond_grid::pairs_examined.load() - before, 2000 * c.m.atoms.size());
        EXPECT_EQ(pairs(one), expected);
        EXPECT_GT(said, 0u);
        EXPECT_LE(said, dropped);
        Molecule seven = c.m;
        EXPECT_EQ(vm::add_distance_bonds(seven, vm::kDefaultBondTolerance, 7), said);
        EXPECT_EQ(pairs(seven), expected);
    }
}

TEST(DistanceBonds, SearchWorkPerAtom) {
    // The candidate pairs the search tests, per atom: bounded at normal
    // density (random atoms, 0.1 per cubic Å) and at 400 per cubic Å, none
    // for a pile of atoms all closer than a bond can be; a pile just wide
    // enough still bonds.
    auto examined = [](Molecule& m) {
        const auto before = vm::bond_grid::pairs_examined.load();
        vm::add_distance_bonds(m, vm::kDefaultBondTolerance, 3);
        return vm::bond_grid::pairs_examined.load() - before;
    };
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    struct Case {
        const char* name;
        int atoms;
        double side;  // of the cube they lie in, Å
        std::size_t most_per_atom, bonds;
    };
    const Case cases[] = {
        {"normal density", 50000, 79.4, 400, SIZE_MAX},
        {"coincident", 50000, 0.0, 0, 0},
        {"within 0.23 Å", 50000, 0.23, 0, 0},
        {"5 Å cube", 50000, 5.0, 1500, SIZE_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Molecule m;
        for (int i = 0; i < c.atoms; ++i) m.atoms.push_back({6, c.side * u(rng), c.side * u(rng), c.side * u(rng)});
        EXPECT_LE(examined(m), c.most_per_atom * c.atoms);
        if (c.bonds != SIZE_MAX) EXPECT_EQ(m.bonds.size(), c.bonds);
        else EXPECT_GT(m.bonds.size(), 0u);
    }
    // A million atoms at one place and one far off: not a pair to test each.
    Molecule pile;
    pile.atoms.assign(1000000, Atom{6, 1.0, 2.0, 3.0});
    pile.atoms.push_back({6, 100.0, 2.0, 3.0});
    EXPECT_LE(examined(pile), 100 * pile.atoms.size());
    EXPECT_TRUE(pile.bonds.empty());
    // The pile's edge: two atoms exactly kMinDistance apart bond.
    Molecule two;
    two.atoms = {{1, 0, 0, 0}, {1, vm::bond_grid::kMinDistance, 0, 0}};
    vm::add_distance_bonds(two);
    EXPECT_EQ(pairs(two), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
}
