/*
 * Extends a scene whose balls are already placed with sticks for bonds to periodic images and with
 * the outline of the cell. Both parts turn the lattice geometry by the rotation passed in, which
 * has to be the one the balls were given. The sticks take their position from the balls, whereas
 * the edges are moved by mid, so that must be the balls' own centre.
 */
#include "render/scene/cell_scene.h"

#include <cmath>

#include "base/threads.h"
#include "molecule/cell.h"

namespace vexil::render {

namespace {

Vec vec(const molecule::Vec3& v) { return {v[0], v[1], v[2]}; }

}  // namespace

void add_image_sticks(Scene& s, const molecule::Molecule& m, const Rotation& turn, int threads) {
    if (m.image_bonds.empty()) return;
    const molecule::Lattice lattice(*m.cell);
    // Sticks already present keep their places, and resizing before the threads start lets each
    // write its own slots without reallocation.
    const uint64_t first = s.sticks.size();
    s.sticks.resize(first + m.image_bonds.size());
    in_chunks(m.image_bonds.size(), threads, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t i = begin; i < end; ++i) {
            const auto& bond = m.image_bonds[i];
            // A translation is a difference of points, so it is turned but not moved by the
            // centre.
            const Vec t = turn.apply(vec(lattice.translation(bond.shift[0], bond.shift[1], bond.shift[2])));
            const Ball& a = s.balls[bond.a];
            const Ball& b = s.balls[bond.b];
            // towards b's image from a; from b the same axis backwards
            const Vec d = Vec{b.x, b.y, b.z} + t - Vec{a.x, a.y, a.z};
            const double length = std::sqrt(dot(d, d));
            // With a at x = 1, b at x = 9 and t = -10, d is -2: the stick points to -x and its
            // half length is 1.
            s.sticks[first + i] = {bond.a, bond.b, d.x / length, d.y / length, d.z / length, length / 2.0};
        }
    });
}

void add_cell_edges(Scene& s, const molecule::Molecule& m, const Rotation& turn, Vec mid,
                    const SceneSettings& settings) {
    if (!m.cell || !(settings.cell_radius > 0.0)) return;
    s.edge_radius = settings.cell_radius;
    s.edge_color = settings.cell_color;
    for (const auto& e : molecule::cell_edges(*m.cell)) {
        const Vec p = turn.apply(vec(e[0])) - mid, q = turn.apply(vec(e[1])) - mid;
        const double length = std::sqrt(dot(q - p, q - p));
        if (!(length > 0.0)) continue;  // a slab written without its third vector
        const Vec u = (1.0 / length) * (q - p);
        // With radius 0.2, an edge of length 10 starts 0.2 before its corner and is 10.4 long.
        s.edges.push_back({p - settings.cell_radius * u, u, length + 2 * settings.cell_radius});
    }
}

}  // namespace vexil::render
