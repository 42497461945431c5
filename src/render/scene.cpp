/*
 * Turns a molecule into balls, in atom order, and sticks. One pass rotates the atoms and gathers
 * the box around their spheres, a second moves the middle of that box to the origin, and the
 * sticks are then derived from the finished balls.
 */
#include "render/scene.h"

#include <algorithm>
#include <cmath>

#include "molecule/element_data.h"

namespace vexil::render {

Rgb element_color(int number) {
    const auto& p = elements::properties(number);
    return {p.r / 255.0, p.g / 255.0, p.b / 255.0};
}

Scene build_scene(const molecule::Molecule& m, const Rotation& turn, const SceneSettings& settings) {
    Scene s;
    s.bond_radius = settings.bond_radius;
    s.bond_color = settings.bond_color;
    s.balls.reserve(m.atoms.size());
    s.element.reserve(m.atoms.size());
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (const auto& a : m.atoms) {
        const Vec p = turn.apply(Vec{a.x, a.y, a.z});
        const double r = settings.atom_scale * elements::properties(a.number).vdw_radius;
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            // The first atom sets the limits outright; measured against the initial zeros, a
            // molecule far from the origin would get too large a box. Without atoms the zeros
            // stay.
            if (s.balls.empty() || c[k] - r < lo[k]) lo[k] = c[k] - r;
            if (s.balls.empty() || c[k] + r > hi[k]) hi[k] = c[k] + r;
        }
        s.balls.push_back({p.x, p.y, p.z, r});
        s.element.push_back(static_cast<uint8_t>(a.number));
    }
    const Vec mid{(lo[0] + hi[0]) / 2.0, (lo[1] + hi[1]) / 2.0, (lo[2] + hi[2]) / 2.0};
    for (Ball& b : s.balls) {
        b.x -= mid.x;
        b.y -= mid.y;
        b.z -= mid.z;
    }
    if (settings.bond_radius > 0.0) {
        s.sticks.reserve(m.bonds.size());
        for (const auto& bond : m.bonds) {
            const Ball& a = s.balls[bond.a];
            const Ball& b = s.balls[bond.b];
            const Vec d{b.x - a.x, b.y - a.y, b.z - a.z};
            const double length = std::sqrt(dot(d, d));
            // Atoms in one place give no direction to divide out. Skipping them means a stick's
            // index need not equal its bond's index.
            if (!(length > 0.0)) continue;
            s.sticks.push_back({bond.a, bond.b, d.x / length, d.y / length, d.z / length, length / 2.0});
        }
    }
    return s;
}

}  // namespace vexil::render
