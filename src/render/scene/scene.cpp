/*
 * Turns a molecule into primitives in view space, with balls first, since sticks refer to them by
 * index. One pass over the atoms fills the balls and measures their bounds, a second shifts them
 * to the chosen centre, and bonds and cell edges follow from the shifted result. For a perspective
 * view, move_eye_to_origin then translates the finished scene and the view together.
 */
#include "render/scene/scene.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/threads.h"
#include "molecule/element_data.h"
#include "render/scene/bond_sticks.h"
#include "render/scene/cell_scene.h"

namespace vexil::render {

Color element_color(int number) {
    const auto& p = elements::properties(number);
    return {p.r / 255.0, p.g / 255.0, p.b / 255.0};
}

Ball turned_ball(const molecule::Atom& a, const Rotation& turn, const SceneSettings& settings) {
    const Vec p = turn.apply(Vec{a.x, a.y, a.z});
    // A set atom_radius replaces the scaled radius for every element; otherwise a van der Waals
    // radius of 1.7 at scale 0.25 gives 0.425.
    const double r = settings.atom_radius ? *settings.atom_radius
                                          : settings.atom_scale * elements::properties(a.number).vdw_radius;
    return {p.x, p.y, p.z, r};
}

Scene build_scene(const molecule::Molecule& m, const Rotation& turn, const SceneSettings& settings,
                  int threads, std::optional<Vec> centre) {
    Scene s;
    s.bond_radius = settings.bond_radius;
    s.bond_color = settings.bond_color;
    const uint64_t n = m.atoms.size();
    s.balls.resize(n);
    s.element.resize(n);
    // Each chunk's bounds of the spheres; minima and maxima merge exactly.
    std::vector<std::array<double, 6>> bounds(std::max(threads, 1),
                                              {INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY});
    in_chunks(n, threads, [&](uint64_t begin, uint64_t end, int chunk) {
        // Each chunk widens only its own slot, so the threads need no lock.
        auto& b = bounds[chunk];
        for (uint64_t i = begin; i < end; ++i) {
            const auto& a = m.atoms[i];
            const Ball ball = turned_ball(a, turn, settings);
            const double c[3] = {ball.x, ball.y, ball.z};
            for (int k = 0; k < 3; ++k) {
                b[k] = std::min(b[k], c[k] - ball.r);
                b[3 + k] = std::max(b[3 + k], c[k] + ball.r);
            }
            s.balls[i] = ball;
            s.element[i] = static_cast<uint8_t>(a.number);
        }
    });
    // Starting inverted, like the slots, lets a slot that met no atom leave the merge unchanged.
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const auto& b : bounds)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], b[k]);
            hi[k] = std::max(hi[k], b[3 + k]);
        }
    // Spheres spanning -1 to 5 along an axis give a middle of 2; radii count, so a large atom at
    // the rim shifts it.
    const Vec mid = centre ? *centre : Vec{(lo[0] + hi[0]) / 2.0, (lo[1] + hi[1]) / 2.0, (lo[2] + hi[2]) / 2.0};
    in_chunks(n, threads, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t i = begin; i < end; ++i) {
            Ball& b = s.balls[i];
            b.x -= mid.x;
            b.y -= mid.y;
            b.z -= mid.z;
        }
    });
    // A radius of zero skips the image and bond order sticks too.
    if (settings.bond_radius > 0.0) {
        s.sticks.resize(m.bonds.size());
        in_chunks(m.bonds.size(), threads, [&](uint64_t begin, uint64_t end, int) {
            for (uint64_t i = begin; i < end; ++i) {
                const auto& bond = m.bonds[i];
                const Ball& a = s.balls[bond.a];
                const Ball& b = s.balls[bond.b];
                const Vec d{b.x - a.x, b.y - a.y, b.z - a.z};
                const double length = std::sqrt(dot(d, d));
                // Two atoms in one place: a stick of no length, never met.
                if (!(length > 0.0)) {
                    s.sticks[i] = {bond.a, bond.b, 0.0, 0.0, 0.0, -1.0};
                    continue;
                }
                // Atoms 3 apart along x give the axis (1, 0, 0) and half 1.5.
                s.sticks[i] = {bond.a, bond.b, d.x / length, d.y / length, d.z / length, length / 2.0};
            }
        });
        add_image_sticks(s, m, turn, threads);
        add_bond_order_sticks(s, m, settings, threads);
    }
    // The cell takes the same turn and shift as the balls, or it would drift from its atoms.
    add_cell_edges(s, m, turn, mid, settings);
    return s;
}

void move_eye_to_origin(Scene& s, View& view, int threads) {
    if (view.ortho) return;
    in_chunks(s.balls.size(), threads, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t i = begin; i < end; ++i) s.balls[i].z -= view.eye_z;
    });
    // Only starting points move: directions and lengths survive a translation, and sticks hold
    // just these and ball indices.
    for (Edge& e : s.edges) e.from.z -= view.eye_z;
    for (Tube& t : s.tubes) t.from.z -= view.eye_z;
    for (Cone& c : s.cones) c.from.z -= view.eye_z;
    for (Triangle& f : s.faces) f.a.z -= view.eye_z, f.b.z -= view.eye_z, f.c.z -= view.eye_z;
    move_fields(s, Vec{0.0, 0.0, -view.eye_z});
    // Cleared last, because every shift above reads it; a repeated call then moves nothing.
    view.eye_z = 0.0;
}

}  // namespace vexil::render
