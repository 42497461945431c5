// Bonds across a periodic cell: known crystals, and random cells (large,
// skewed, thinner than the bond reach, a slab, atoms outside the cell)
// against a search over every image in reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <tuple>
#include <vector>

#include "molecule/bonds.h"
#include "molecule/cell.h"
#include "molecule/element_data.h"
#include "molecule/read.h"

namespace vm = vexil::molecule;
using vm::Atom;
using vm::Molecule;

namespace {

// (a, b, shift): b's image at the shift bonded to a; shift 0 for a plain bond.
using Found = std::tuple<uint32_t, uint32_t, int, int, int>;

std::vector<Found> found(const Molecule& m) {
    std::vector<Found> out;
    for (const auto& b : m.bonds) out.emplace_back(b.a, b.b, 0, 0, 0);
    for (const auto& b : m.image_bonds) out.emplace_back(b.a, b.b, b.shift[0], b.shift[1], b.shift[2]);
    std::sort(out.begin(), out.end());
    return out;
}

// Every atom against every image of every atom within a box of
// translations that surely holds the reach, in the rule's own words
// (nearest kMostBondsPerAtom of each end, ties by index and translation).
std::vector<Found> every_image(const Molecule& m, double tolerance, std::size_t* dropped = nullptr) {
    const vm::Lattice lattice(*m.cell);
    const std::size_t n = m.atoms.size();
    double most_radius = 0;
    for (const Atom& a : m.atoms)
        most_radius = std::max(most_radius, vexil::elements::properties(a.number).covalent_radius);
    // atoms may lie outside the cell: the box of translations covers that too
    int span[3];
    for (int k = 0; k < 3; ++k) {
        double lo = 0, hi = 0;
        for (const Atom& a : m.atoms) {
            const double f = lattice.fractional(a.x, a.y, a.z)[k];
            lo = std::min(lo, f), hi = std::max(hi, f);
        }
        span[k] = m.cell->periodic[k]
                      ? static_cast<int>(std::ceil(hi - lo + (2 * most_radius + tolerance) / lattice.thickness(k))) + 1
                      : 0;
    }
    struct Near {
        double d2;
        uint32_t j;
        int t[3];
        bool operator<(const Near& o) const {
            return std::tie(d2, j, t[0], t[1], t[2]) < std::tie(o.d2, o.j, o.t[0], o.t[1], o.t[2]);
        }
    };
    std::vector<std::vector<Near>> near(n);
    std::vector<std::pair<Found, double>> bonded;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i; j < n; ++j)
            for (int t0 = -span[0]; t0 <= span[0]; ++t0)
                for (int t1 = -span[1]; t1 <= span[1]; ++t1)
                    for (int t2 = -span[2]; t2 <= span[2]; ++t2) {
                        const int t[3] = {t0, t1, t2};
                        if (i == j && !(std::make_tuple(t0, t1, t2) > std::make_tuple(0, 0, 0))) continue;
                        const vm::Vec3 d = lattice.translation(t0, t1, t2);
                        const Atom &a = m.atoms[i], &b = m.atoms[j];
                        const double dx = b.x + d[0] - a.x, dy = b.y + d[1] - a.y, dz = b.z + d[2] - a.z;
                        const double d2 = dx * dx + dy * dy + dz * dz;
                        const double most = vexil::elements::properties(a.number).covalent_radius +
                                            vexil::elements::properties(b.number).covalent_radius + tolerance;
                        if (std::sqrt(d2) < 0.4 || std::sqrt(d2) > most) continue;
                        bonded.push_back({{i, j, t0, t1, t2}, d2});
                        near[i].push_back({d2, j, {t0, t1, t2}});
                        near[j].push_back({d2, i, {-t0, -t1, -t2}});
                        (void)t;
                    }
    std::vector<Near> bound(n, {INFINITY, UINT32_MAX, {0, 0, 0}});
    for (std::size_t i = 0; i < n; ++i) {
        std::sort(near[i].begin(), near[i].end());
        if (near[i].size() > vm::kMostBondsPerAtom) bound[i] = near[i][vm::kMostBondsPerAtom - 1];
    }
    std::vector<Found> out;
    for (const auto& [f, d2] : bonded) {
        const auto [i, j, t0, t1, t2] = f;
        const Near from_i{d2, j, {t0, t1, t2}}, from_j{d2, i, {-t0, -t1, -t2}};
        if (!(bound[i] < from_i) && !(bound[j] < from_j)) out.push_back(f);
    }
    if (dropped) *dropped = bonded.size() - out.size();
    std::sort(out.begin(), out.end());
    return out;
}

vm::Cell cell_of(vm::Vec3 a, vm::Vec3 b, vm::Vec3 c, std::array<bool, 3> periodic = {true, true, true}) {
    vm::Cell cell;
    cell.vectors = {a, b, c};
    cell.periodic = periodic;
    return cell;
}

Molecule rock_salt() {
    Molecule m;
    const double a = 5.64;
    const double fcc[4][3] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
    for (auto& p : fcc) m.atoms.push_back({11, p[0] * a, p[1] * a, p[2] * a});
    for (auto& p : fcc) m.atoms.push_back({17, (p[0] + 0.5) * a, p[1] * a, p[2] * a});
    m.cell = cell_of({a, 0, 0}, {0, a, 0}, {0, 0, a});
    return m;
}

std::size_t bond_count(const Molecule& m) { return m.bonds.size() + m.image_bonds.size(); }

}  // namespace

TEST(PeriodicBonds, KnownCrystals) {
    Molecule salt = rock_salt();
    vm::add_distance_bonds(salt);
    EXPECT_EQ(bond_count(salt), 24u);  // each ion has 6 neighbours
    EXPECT_EQ(found(salt), every_image(salt, vm::kDefaultBondTolerance));

    Molecule big = rock_salt();
    vm::repeat_cell(big, {2, 2, 2});
    vm::add_distance_bonds(big, vm::kDefaultBondTolerance, 4);
    EXPECT_EQ(big.atoms.size(), 64u);
    EXPECT_EQ(bond_count(big), 192u);

    // graphene: two atoms, three bonds, none through the vacuum along c
    Molecule g;
    const double a = 2.46;
    g.atoms = {{6, 0, 0, 5}, {6, a / 2, a / (2 * std::sqrt(3.0)), 5}};
    g.cell = cell_of({a, 0, 0}, {a / 2, a * std::sqrt(3.0) / 2, 0}, {0, 0, 1.2}, {true, true, false});
    vm::add_distance_bonds(g);
    EXPECT_EQ(bond_count(g), 3u);
    EXPECT_EQ(found(g), every_image(g, vm::kDefaultBondTolerance));

    // one carbon in a cube of 1.5 A: bonded to its six face images, each bond once
    Molecule one;
    one.atoms = {{6, 0.2, 0.3, 0.1}};
    one.cell = cell_of({1.5, 0, 0}, {0, 1.5, 0}, {0, 0, 1.5});
    vm::add_distance_bonds(one);
    EXPECT_TRUE(one.bonds.empty());
    ASSERT_EQ(one.image_bonds.size(), 3u);
    for (const auto& b : one.image_bonds) EXPECT_EQ(b.shift[0] + b.shift[1] + b.shift[2], 1);
}

TEST(PeriodicBonds, CellsAgainstEveryImage) {
    const struct {
        const char* what;
        vm::Cell cell;
        int atoms;
        double outside;  // atoms placed up to this share of the cell beyond it
        bool crowded;
    } scenes[] = {
        {"large cube", cell_of({14, 0, 0}, {0, 14, 0}, {0, 0, 14}), 500, 0.0, false},
        {"atoms outside", cell_of({9, 0, 0}, {0, 9, 0}, {0, 0, 9}), 120, 1.5, false},
        {"skewed", cell_of({8, 0, 0}, {6.5, 4, 0}, {-5, 3, 3.5}), 20, 0.2, false},
        {"thinner than the reach", cell_of({1.6, 0, 0}, {0.4, 8, 0}, {0, 0, 8}), 6, 0.0, false},
        {"thin and skewed", cell_of({1.3, 0, 0}, {0.9, 1.6, 0}, {2.2, -3, 4}), 1, 0.0, true},
        {"slab", cell_of({7, 0, 0}, {3, 6, 0}, {0, 0, 0}, {true, true, false}), 60, 0.0, false},
        {"wire", cell_of({0, 0, 0}, {0, 0, 0}, {1, 1, 2.5}, {false, false, true}), 25, 0.0, false},
        {"crowded", cell_of({4, 0, 0}, {0, 4, 0}, {0, 0, 4}), 40, 0.0, true},
    };
    for (const auto& s : scenes) {
        SCOPED_TRACE(s.what);
        std::mt19937_64 rng(2024);
        std::uniform_real_distribution<double> u(-s.outside, 1.0 + s.outside), extent(-3.0, 3.0);
        const int kinds[] = {1, 6, 6, 7, 8, 16};
        Molecule m;
        m.cell = s.cell;
        const vm::Lattice lattice(s.cell);
        for (int i = 0; i < s.atoms; ++i) {
            vm::Vec3 f;
            for (int k = 0; k < 3; ++k) f[k] = s.cell.periodic[k] ? u(rng) : extent(rng);
            const vm::Vec3 p = lattice.translation(f[0], f[1], f[2]);
            m.atoms.push_back({s.crowded ? 55 : kinds[rng() % 6], p[0], p[1], p[2]});
        }
        std::size_t dropped = 0;
        const auto expected = every_image(m, vm::kDefaultBondTolerance, &dropped);
        ASSERT_GT(expected.size(), 3u);
        EXPECT_EQ(dropped > 0, s.crowded) << dropped;
        for (unsigned threads : {1u, 7u}) {
            Molecule copy = m;
            EXPECT_EQ(vm::add_distance_bonds(copy, vm::kDefaultBondTolerance, threads), dropped);
            EXPECT_EQ(found(copy), expected) << threads << " threads";
        }
    }
}

// A cell that repeats along no direction leaves the molecule as it is.
TEST(PeriodicBonds, CellThatDoesNotRepeat) {
    Molecule m = rock_salt();
    m.cell->periodic = {false, false, false};
    Molecule plain = m;
    plain.cell.reset();
    vm::add_distance_bonds(m);
    vm::add_distance_bonds(plain);
    EXPECT_TRUE(m.image_bonds.empty());
    EXPECT_EQ(found(m), found(plain));
    EXPECT_FALSE(m.bonds.empty());
}

// Found by fuzzing: an atom moved into the cell from very far keeps its
// bonds to its own images (never a plain bond to itself), and a frame read
// into a molecule that had bonds to images starts without them.
TEST(PeriodicBonds, FarAtomsAndFramesReadAgain) {
    Molecule far;
    far.atoms = {{6, 1e20, 0.3, 0.1}};
    far.cell = cell_of({1.5, 0, 0}, {0, 1.5, 0}, {0, 0, 1.5});
    vm::add_distance_bonds(far);
    EXPECT_TRUE(far.bonds.empty());
    for (const auto& b : far.image_bonds) EXPECT_TRUE(b.shift[0] || b.shift[1] || b.shift[2]);

    std::istringstream in("1\nLattice=\"1.5 0 0 0 1.5 0 0 0 1.5\"\nC 0 0 0\n2\nplain\nC 0 0 0\nO 1.2 0 0\n");
    vm::FrameReader reader(in, "in", vm::Format::xyz);
    Molecule m;
    ASSERT_TRUE(reader.next(m));
    vm::add_distance_bonds(m);
    ASSERT_EQ(m.image_bonds.size(), 3u);
    ASSERT_TRUE(reader.next(m));
    EXPECT_TRUE(m.image_bonds.empty());
    EXPECT_FALSE(m.cell);
}
