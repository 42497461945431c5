// Coordination polyhedra: the hull's triangles for the shapes of real
// coordination (octahedron, tetrahedron, cube, square, triangle), closed and
// facing out, and built across a periodic cell's boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "molecule/bonds.h"
#include "molecule/polyhedra.h"

namespace vm = vexil::molecule;
using vm::Molecule;
using vm::Vec3;

namespace {

// An atom at the origin bonded to atoms at `corners`.
Molecule star(const std::vector<Vec3>& corners) {
    Molecule m;
    m.atoms.push_back({22, 0, 0, 0});
    for (const Vec3& c : corners) {
        m.bonds.push_back({0, static_cast<uint32_t>(m.atoms.size())});
        m.atoms.push_back({8, c[0], c[1], c[2]});
    }
    return m;
}

Vec3 minus(const Vec3& p, const Vec3& q) { return {p[0] - q[0], p[1] - q[1], p[2] - q[2]}; }
Vec3 cross(const Vec3& p, const Vec3& q) {
    return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}
double dot(const Vec3& p, const Vec3& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }

// Each edge of a closed surface is met once in each direction.
bool closed(const std::vector<vm::Face>& faces) {
    std::map<std::pair<Vec3, Vec3>, int> edges;
    for (const auto& f : faces)
        for (auto [p, q] : {std::pair{f.a, f.b}, std::pair{f.b, f.c}, std::pair{f.c, f.a}}) {
            ++edges[{p, q}];
            --edges[{q, p}];
        }
    for (const auto& [e, n] : edges)
        if (n != 0) return false;
    return true;
}

}  // namespace

TEST(Polyhedra, TheShapesOfCoordination) {
    const double h = 1 / std::sqrt(3.0);
    const struct {
        const char* what;
        std::vector<Vec3> corners;
        std::size_t triangles;
        bool solid;
    } cases[] = {
        {"octahedron", {{2, 0, 0}, {-2, 0, 0}, {0, 2, 0}, {0, -2, 0}, {0, 0, 2}, {0, 0, -2}}, 8, true},
        {"distorted octahedron", {{1.95, 0, 0}, {-1.95, 0, 0}, {0, 1.98, 0.1}, {0, -1.98, -0.1}, {0, 0, 2.1}, {0.1, 0, -2}},
         8, true},
        {"tetrahedron", {{h, h, h}, {h, -h, -h}, {-h, h, -h}, {-h, -h, h}}, 4, true},
        {"cube: six squares", {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1},
                               {-1, -1, -1}}, 12, true},
        {"square planar: one face", {{2, 0, 0}, {-2, 0, 0}, {0, 2, 0}, {0, -2, 0}}, 2, false},
        {"trigonal planar", {{2, 0, 0}, {-1, 1.7, 0}, {-1, -1.7, 0}}, 1, false},
        {"two neighbours: none", {{2, 0, 0}, {-2, 0, 0}}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Molecule m = star(c.corners);
        std::vector<bool> centres(m.atoms.size(), false);
        centres[0] = true;
        const auto faces = vm::coordination_faces(m, centres);
        EXPECT_EQ(faces.size(), c.triangles);
        if (!c.solid) continue;
        EXPECT_TRUE(closed(faces));
        for (const auto& f : faces) {  // counter-clockwise from outside: the normal points away from the centre
            EXPECT_EQ(f.centre, 0u);
            EXPECT_GT(dot(cross(minus(f.b, f.a), minus(f.c, f.a)), f.a), 0.0);
        }
    }
}

// Rutile's cell: each Ti's octahedron of O, four of whose corners are
// images across the cell, closed around it; only the atoms chosen get one.
TEST(Polyhedra, AcrossTheCell) {
    const double a = 4.594, c = 2.959, u = 0.3048;
    const double f[6][3] = {{0, 0, 0}, {.5, .5, .5}, {u, u, 0}, {1 - u, 1 - u, 0}, {.5 + u, .5 - u, .5}, {.5 - u, .5 + u, .5}};
    Molecule m;
    for (int k = 0; k < 6; ++k) m.atoms.push_back({k < 2 ? 22 : 8, f[k][0] * a, f[k][1] * a, f[k][2] * c});
    m.cell = vm::Cell{};
    m.cell->vectors = {{{a, 0, 0}, {0, a, 0}, {0, 0, c}}};
    vm::add_distance_bonds(m);
    const auto faces = vm::coordination_faces(m, {true, true, false, false, false, false});
    ASSERT_EQ(faces.size(), 16u);
    for (uint32_t ti : {0u, 1u}) {
        std::vector<vm::Face> own;
        for (const auto& face : faces)
            if (face.centre == ti) own.push_back(face);
        EXPECT_EQ(own.size(), 8u);
        EXPECT_TRUE(closed(own));
        const Vec3 at{m.atoms[ti].x, m.atoms[ti].y, m.atoms[ti].z};
        for (const auto& face : own)
            for (const Vec3& corner : {face.a, face.b, face.c}) {
                const double d = std::sqrt(dot(minus(corner, at), minus(corner, at)));
                EXPECT_TRUE(std::fabs(d - 1.949) < 0.01 || std::fabs(d - 1.980) < 0.01) << d;
            }
    }
    EXPECT_EQ(vm::coordination_faces(m, {false, false, true, false, false, false}).size(), 1u);  // O has 3 Ti: a flat face
}
