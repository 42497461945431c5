// A cell's geometry and what the cell options do with a molecule: the
// checks of a file's cell, fractional coordinates, wrapping, supercells and
// whole molecules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "molecule/bonds.h"
#include "molecule/cell.h"

namespace vm = vexil::molecule;
using vm::Molecule;

namespace {

vm::Cell cell_of(vm::Vec3 a, vm::Vec3 b, vm::Vec3 c, std::array<bool, 3> periodic = {true, true, true}) {
    vm::Cell cell;
    cell.vectors = {a, b, c};
    cell.periodic = periodic;
    return cell;
}

// A water molecule in a 6 A cube, its oxygen near the far face along a and
// one hydrogen beyond it, put back inside at the near face.
Molecule split_water() {
    Molecule m;
    m.atoms = {{8, 5.8, 3.0, 3.0}, {1, 0.76, 3.0, 3.0}, {1, 5.56, 3.93, 3.0}};
    m.cell = cell_of({6, 0, 0}, {0, 6, 0}, {0, 0, 6});
    return m;
}

}  // namespace

TEST(Cell, Problems) {
    const struct {
        const char* what;
        vm::Cell cell;
        const char* says;  // empty: no problem
    } cases[] = {
        {"cube", cell_of({5, 0, 0}, {0, 5, 0}, {0, 0, 5}), ""},
        {"left-handed", cell_of({0, 5, 0}, {5, 0, 0}, {0, 0, 5}), ""},
        {"slab without c", cell_of({5, 0, 0}, {0, 5, 0}, {0, 0, 0}, {true, true, false}), ""},
        {"wire", cell_of({0, 0, 0}, {0, 0, 0}, {0, 0, 3}, {false, false, true}), ""},
        {"coplanar", cell_of({5, 0, 0}, {0, 5, 0}, {3, 4, 0}), "coplanar"},
        {"two alike", cell_of({5, 0, 0}, {5, 0, 0}, {0, 0, 5}), "coplanar"},
        {"zero along a periodic vector", cell_of({5, 0, 0}, {0, 0, 0}, {0, 0, 5}), "b vector is zero"},
        {"all zero", cell_of({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {false, false, false}), "all zero"},
        {"not finite", cell_of({5, 0, 0}, {0, NAN, 0}, {0, 0, 5}), "not finite"},
        {"too long to work with", cell_of({1e200, 0, 0}, {0, 5, 0}, {0, 0, 5}), "beyond 1e100"},
        {"too thin", cell_of({5, 0, 0}, {0, 5, 0}, {0, 0, 0.05}), "thick across its c vector"},
        {"thin but not periodic", cell_of({5, 0, 0}, {0, 5, 0}, {0, 0, 0.05}, {true, true, false}), ""},
        // Lengths whose squares underflow or overflow: the shape is measured
        // on unit vectors, the vectors' own lengths against their bounds.
        {"tiny", cell_of({1e-100, 0, 0}, {0, 1e-100, 0}, {0, 0, 1e-100}), "a vector is 1e-100 A long, shorter than"},
        {"tiny but not periodic", cell_of({5, 0, 0}, {0, 5, 0}, {0, 0, 1e-200}, {true, true, false}), "c vector is 1e-200"},
        {"long and thin", cell_of({1e99, 0, 0}, {0, 1e99, 0}, {0, 0, 0.05}), "thick across its c vector"},
        {"long and square", cell_of({1e99, 0, 0}, {0, 1e99, 0}, {0, 0, 1e99}), ""},
        {"long, nearly flat", cell_of({1e99, 0, 0}, {0, 1e99, 0}, {1e99, 1e99, 1e80}), "coplanar"},
    };
    for (const auto& c : cases) {
        const auto problem = vm::cell_problem(c.cell);
        if (*c.says == 0) {
            EXPECT_FALSE(problem) << c.what << ": " << *problem;
        } else {
            ASSERT_TRUE(problem) << c.what;
            EXPECT_NE(problem->find(c.says), std::string::npos) << c.what << ": " << *problem;
        }
    }
}

TEST(Cell, Geometry) {
    const vm::Cell skewed = cell_of({4, 0, 0}, {1, 3, 0}, {0.5, -1, 5});
    const vm::Lattice lattice(skewed);
    const vm::Vec3 p = lattice.translation(0.25, -1.5, 2.0);
    const vm::Vec3 f = lattice.fractional(p[0], p[1], p[2]);
    EXPECT_NEAR(f[0], 0.25, 1e-12);
    EXPECT_NEAR(f[1], -1.5, 1e-12);
    EXPECT_NEAR(f[2], 2.0, 1e-12);
    EXPECT_NEAR(lattice.thickness(2), 5.0, 1e-12);  // c's height over the ab plane
    EXPECT_NEAR(lattice.thickness(0), 60 / std::hypot(15.0, 5.0, 2.5), 1e-12);  // volume / |b x c|
    const vm::Vec3 back = lattice.translation(-0.25, 1.5, -2.0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(back[k], -p[k]);  // the same bits, negated

    const vm::Vec3 d = vm::lattice_direction(skewed, {1, 1, 0});
    EXPECT_EQ(d, (vm::Vec3{5, 3, 0}));
    const auto edges = vm::cell_edges(skewed);
    double total = 0;
    for (const auto& e : edges) total += std::hypot(e[1][0] - e[0][0], e[1][1] - e[0][1], e[1][2] - e[0][2]);
    EXPECT_NEAR(total, 4 * (4 + std::hypot(1.0, 3.0) + std::hypot(0.5, 1.0, 5.0)), 1e-12);

    // a slab's missing third vector is completed square to the others
    const vm::Lattice slab(cell_of({5, 0, 0}, {0, 5, 0}, {0, 0, 0}, {true, true, false}));
    EXPECT_EQ(slab.vector(2), (vm::Vec3{0, 0, 1}));
}

TEST(Cell, WrapAndSupercell) {
    Molecule m;
    m.atoms = {{6, 7.0, -0.5, 2.0}, {8, 1.0, 1.0, 1.0}, {1, -3.5, 13.0, 40.0}};
    m.cell = cell_of({6, 0, 0}, {0, 6, 0}, {0, 0, 6}, {true, true, false});
    vm::wrap_into_cell(m);
    EXPECT_DOUBLE_EQ(m.atoms[0].x, 1.0);
    EXPECT_DOUBLE_EQ(m.atoms[0].y, 5.5);
    EXPECT_EQ(m.atoms[1].x, 1.0);  // inside already: left as it is
    EXPECT_DOUBLE_EQ(m.atoms[2].x, 2.5);
    EXPECT_DOUBLE_EQ(m.atoms[2].y, 1.0);
    EXPECT_EQ(m.atoms[2].z, 40.0);  // c does not repeat

    Molecule s;
    s.atoms = {{6, 0.5, 0.5, 0.5}, {8, 1.5, 0.5, 0.5}};
    s.bonds = {{0, 1}};
    s.bonds_listed = {true, false};
    s.fields.names = {"C1", "O1"};
    s.fields.numeric.push_back({"charge", {0.1, -0.1}});
    s.cell = cell_of({3, 0, 0}, {0, 4, 0}, {0, 0, 5});
    vm::repeat_cell(s, {2, 3, 1});
    ASSERT_EQ(s.atoms.size(), 12u);
    // the copies in the order of the translations, c fastest, then b, then a
    EXPECT_DOUBLE_EQ(s.atoms[2].y, 4.5);
    EXPECT_DOUBLE_EQ(s.atoms[6].x, 3.5);
    EXPECT_DOUBLE_EQ(s.atoms[11].y, 8.5);
    EXPECT_EQ(s.bonds.size(), 6u);
    EXPECT_EQ(s.bonds[5].a, 10u);
    EXPECT_EQ(s.bonds_listed.size(), 12u);
    EXPECT_TRUE(s.bonds_listed[10]);
    EXPECT_EQ(s.fields.names[11], "O1");
    EXPECT_EQ(s.fields.numeric[0].values.size(), 12u);
    EXPECT_EQ(s.cell->vectors[1][1], 12.0);
}

TEST(Cell, WholeMolecules) {
    Molecule w = split_water();
    vm::add_distance_bonds(w);
    ASSERT_EQ(w.bonds.size() + w.image_bonds.size(), 2u);
    ASSERT_EQ(w.image_bonds.size(), 1u);  // O-H across the face
    EXPECT_EQ(vm::make_whole(w), 1u);
    EXPECT_TRUE(w.image_bonds.empty());
    EXPECT_EQ(w.bonds.size(), 2u);
    EXPECT_NEAR(w.atoms[1].x, 6.76, 1e-12);  // beside its oxygen, beyond the face

    // a crystal closes on itself across the cell: left as it lies
    Molecule salt;
    const double a = 5.64;
    salt.atoms = {{11, 0, 0, 0}, {17, a / 2, 0, 0}};
    salt.cell = cell_of({a, 0, 0}, {0, a, 0}, {0, 0, a});
    vm::add_distance_bonds(salt);
    ASSERT_FALSE(salt.image_bonds.empty());
    const auto before = salt.atoms;
    EXPECT_EQ(vm::make_whole(salt), 0u);
    EXPECT_EQ(salt.atoms[1].x, before[1].x);
}
