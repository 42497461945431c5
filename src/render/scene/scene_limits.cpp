/*
 * Refuses scenes too large to draw by two separate checks: one walks a molecule's atoms and throws
 * at the first coordinate out of range, the other looks at the settings alone and returns a
 * message, or nothing when they fit. Both are phrased so that a NaN fails.
 */
#include "render/scene/scene_limits.h"

#include <algorithm>
#include <cstdio>

#include "molecule/element_data.h"
#include "molecule/elements.h"
#include "molecule/read.h"

namespace vexil::render {

namespace {

// %g keeps six significant digits and turns to an exponent for large values, so 1e30 prints as
// 1e+30 and 32 characters are enough.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

double largest_vdw_radius() {
    double r = 0.0;
    for (int z = 1; z <= elements::kCount; ++z) r = std::max(r, elements::properties(z).vdw_radius);
    return r;
}

}  // namespace

void check_reach(const molecule::Molecule& m, const std::string& file, long frame) {
    for (size_t i = 0; i < m.atoms.size(); ++i) {
        const molecule::Atom& a = m.atoms[i];
        const double c[3] = {a.x, a.y, a.z};
        for (int k = 0; k < 3; ++k) {
            // Asks what passes, not what fails: a NaN makes both comparisons false and so reaches
            // the throw, while exactly ±1e30 passes.
            if (c[k] >= -kMostReach && c[k] <= kMostReach) continue;
            const std::string where = "atom " + std::to_string(i + 1) + (frame > 0 ? " of frame " + std::to_string(frame) : "");
            throw molecule::InputError(file, 0,
                                       where + ": " + "xyz"[k] + " coordinate " + number(c[k]) + " is beyond ±" +
                                           number(kMostReach) + " Å, farther out than vexil render draws");
        }
    }
}

std::optional<std::string> beyond_reach(const SceneSettings& s) {
    const std::string most = number(kMostReach) + " Å";
    if (!(s.bond_radius <= kMostReach))
        return "--bond-radius " + number(s.bond_radius) + ": vexil render draws sticks of radius up to " + most;
    if (s.atom_radius && !(*s.atom_radius <= kMostReach))
        return "atom radius " + number(*s.atom_radius) + ": vexil render draws spheres of radius up to " + most;
    // No molecule is at hand, so the widest element stands for all: a scale can be refused
    // although that element is absent.
    const double widest = s.atom_scale * largest_vdw_radius();
    if (!(widest <= kMostReach))
        return "--atom-scale " + number(s.atom_scale) + " makes spheres of radius up to " + number(widest) +
               " Å: vexil render draws them up to " + most;
    return std::nullopt;
}

}  // namespace vexil::render
