// Atoms on a cell's faces, edges and corners drawn on each: rock salt's
// cubic cell and a supercell of it as the textbook draws them, bonds whole
// inside the cell, the stubs that leave it kept only when asked, atoms
// just off a face and directions that do not repeat left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "molecule/bonds.h"
#include "molecule/boundary.h"
#include "molecule/cell.h"
#include "molecule/elements.h"

namespace vm = vexil::molecule;
using vm::Molecule;

namespace {

constexpr double kA = 5.64;

Molecule salt(std::array<int, 3> repeat = {1, 1, 1}) {
    Molecule m;
    const int na = vexil::elements::atomic_number("Na"), cl = vexil::elements::atomic_number("Cl");
    const double h = kA / 2;
    m.atoms = {{na, 0, 0, 0}, {na, 0, h, h}, {na, h, 0, h}, {na, h, h, 0},
               {cl, h, 0, 0}, {cl, 0, h, 0}, {cl, 0, 0, h}, {cl, h, h, h}};
    m.fields.names = {"Na1", "Na2", "Na3", "Na4", "Cl1", "Cl2", "Cl3", "Cl4"};
    m.cell = vm::Cell{};
    m.cell->vectors = {{{kA, 0, 0}, {0, kA, 0}, {0, 0, kA}}};
    vm::repeat_cell(m, repeat);
    vm::add_distance_bonds(m);
    return m;
}

double length(const Molecule& m, uint32_t a, uint32_t b) {
    const auto &p = m.atoms[a], &q = m.atoms[b];
    return std::hypot(p.x - q.x, p.y - q.y, p.z - q.z);
}

// Every drawn atom inside the cell (within the reach) and no two in one place.
void expect_inside_and_apart(const Molecule& m, double size) {
    std::set<std::tuple<long, long, long>> seen;
    for (const auto& a : m.atoms) {
        for (double v : {a.x, a.y, a.z}) {
            EXPECT_GE(v, -1e-9);
            EXPECT_LE(v, size + 1e-9);
        }
        EXPECT_TRUE(seen.insert({std::lround(a.x * 100), std::lround(a.y * 100), std::lround(a.z * 100)}).second);
    }
}

}  // namespace

TEST(Boundary, RockSaltAsTheTextbookDrawsIt) {
    const struct {
        std::array<int, 3> repeat;
        std::size_t atoms, bonds;
    } cases[] = {{{1, 1, 1}, 27, 54}, {{2, 2, 2}, 125, 300}, {{2, 1, 1}, 45, 96}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atoms);
        Molecule m = salt(c.repeat);
        const std::size_t n = m.atoms.size();
        EXPECT_EQ(vm::add_boundary_atoms(m, false), c.atoms - n);
        EXPECT_EQ(m.atoms.size(), c.atoms);
        EXPECT_EQ(m.bonds.size(), c.bonds);
        EXPECT_TRUE(m.image_bonds.empty());
        for (const auto& b : m.bonds) EXPECT_NEAR(length(m, b.a, b.b), kA / 2, 1e-9);
        expect_inside_and_apart(m, kA * c.repeat[0]);
        EXPECT_EQ(m.fields.names.size(), m.atoms.size());
    }
    // a corner atom's copies carry its name
    Molecule m = salt();
    vm::add_boundary_atoms(m, false);
    int corners = 0;
    for (std::size_t i = 0; i < m.atoms.size(); ++i)
        if (std::fabs(std::fabs(m.atoms[i].x - kA / 2) - kA / 2) < 1e-9 && std::fabs(std::fabs(m.atoms[i].y - kA / 2) - kA / 2) < 1e-9 &&
            std::fabs(std::fabs(m.atoms[i].z - kA / 2) - kA / 2) < 1e-9) {
            ++corners;
            EXPECT_EQ(m.fields.names[i], "Na1");
        }
    EXPECT_EQ(corners, 8);
}

// --bond-stubs: a half stick from each atom on a face out through it, 9 a
// face; each stub is a bond to an image of the right length (whose other
// half lies on a whole bond's).
TEST(Boundary, StubsLeaveTheCellOnlyWhenAsked) {
    Molecule m = salt();
    vm::add_boundary_atoms(m, true);
    EXPECT_EQ(m.bonds.size(), 54u);
    ASSERT_EQ(m.image_bonds.size(), 54u);
    const vm::Lattice lattice(*m.cell);
    int out = 0;
    for (const auto& b : m.image_bonds) {
        const auto t = lattice.translation(b.shift[0], b.shift[1], b.shift[2]);
        const auto &p = m.atoms[b.a], &q = m.atoms[b.b];
        EXPECT_NEAR(std::hypot(q.x + t[0] - p.x, q.y + t[1] - p.y, q.z + t[2] - p.z), kA / 2, 1e-9);
        // the half sticks from either end whose far end lies outside the cell
        auto outside = [](double x, double y, double z) {
            return x < -1e-9 || y < -1e-9 || z < -1e-9 || x > kA + 1e-9 || y > kA + 1e-9 || z > kA + 1e-9;
        };
        out += outside(q.x + t[0], q.y + t[1], q.z + t[2]) + outside(p.x - t[0], p.y - t[1], p.z - t[2]);
    }
    EXPECT_EQ(out, 54);
}

// Near a face but not on it, and on a face along a direction that does not
// repeat (a slab's): not copied.
TEST(Boundary, OnlyFacesThatRepeat) {
    Molecule m;
    m.atoms = {{8, 0.0004 * kA, 2, 2}, {8, 0.002 * kA, 2, 3.5}, {8, 2, 2, 0}, {8, 2, 3.2, kA * 0.9995}};
    m.cell = vm::Cell{};
    m.cell->vectors = {{{kA, 0, 0}, {0, kA, 0}, {0, 0, kA}}};
    m.cell->periodic = {true, true, false};
    EXPECT_EQ(vm::add_boundary_atoms(m, false), 1u);  // the first atom, at the far x face
    EXPECT_NEAR(m.atoms.back().x, 1.0004 * kA, 1e-9);
}
