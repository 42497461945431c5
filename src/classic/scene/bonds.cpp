// Bonds: every pair of atoms no farther apart than the threshold, found on
// the centres as read; then each bond's cylinder frame in screen space.
// Not molecule/bonds.cpp: the classic pictures are made with this one rule.
#include <cmath>

#include "classic/scene/scene.h"

namespace vexil {

// Compares each pair once by taking j above i, on unscaled centres. A distance equal to the
// threshold still makes a bond. The table is cleared first, so entries past the new count hold
// atom index -1.
bool get_bonds(std::FILE* out) {
    for (Bond& b : scene.bondarray) {
        b.atom1 = -1;
        b.atom2 = -1;
        b.length = 0.0;
        b.angles = {0.0, 0.0, 0.0};
    }
    int count = 0;
    for (int i = 0; i < scene.num_spheres; ++i) {
        const Point& a = scene.spherray[i].center;
        for (int j = i + 1; j < scene.num_spheres; ++j) {
            const Point& b = scene.spherray[j].center;
            double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
            double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d > scene.dist_threshold) continue;
            // Tested before storing, so 300 bonds fit and the 301st ends the run without writing
            // past the array.
            if (count == kMaxBonds) {
                std::fprintf(out, "\n\nERROR: Too Many bonds computed!!!. Lower bond_length threshold.\n");
                std::fprintf(out, "NOTE: Number of bonds limited to 300.");
                std::fprintf(out, "\nContact Pelloran if application requires more bonds.\n");
                return false;
            }
            Bond& bond = scene.bondarray[count++];
            bond.atom1 = static_cast<int16_t>(i);
            bond.atom2 = static_cast<int16_t>(j);
            bond.length = d;
        }
    }
    scene.num_bonds = static_cast<int16_t>(count);
    std::fprintf(out, "\n%d bonds are calculated to exist in this molecule.\n", count);
    return true;
}

// All bonds share one colour, so every pointer goes to the same record; bond k is object 200 + k.
void load_cyl_pointers() {
    for (int k = 0; k < scene.num_bonds; ++k) scene.kd_ptr[kBondBase + k] = &scene.cyl_colors;
}

// Scales the radius and lengths in place, so a second call without a reset would scale them twice.
void adjust_lengths() {
    scene.cyl_radius *= scene.multk;
    for (int k = 0; k < scene.num_bonds; ++k) scene.bondarray[k].length *= scene.multk;
}

// Finds the angles between the +y axis and the direction from atom1 to atom2. The cases split on
// which differences are exactly zero; a, b and c are in radians and are negated and turned into
// degrees at the end.
void rotate_bonds() {
    constexpr double pi = kClassicPi;
    constexpr double half_pi = 1.570796327;
    for (int k = 0; k < scene.num_bonds; ++k) {
        Bond& bond = scene.bondarray[k];
        const Point& p1 = scene.spherray[bond.atom1].center;
        const Point& p2 = scene.spherray[bond.atom2].center;
        double dx = p2.x - p1.x, dy = p2.y - p1.y, dz = p2.z - p1.z;
        bool x0 = dx == 0.0, y0 = dy == 0.0, z0 = dz == 0.0;
        double a = 0.0, b = 0.0, c = 0.0;
        // Two atoms at the same place give no direction, so a fixed angle is used and the division
        // by s below is never reached with s at 0.
        if (x0 && y0 && z0) {
            a = half_pi;
        } else if (x0 && !y0 && z0) {
            a = dy < 0.0 ? pi : 0.0;
        } else if (x0 && y0) {
            a = dz > 0.0 ? -half_pi : half_pi;
        } else if (x0) {
            a = -std::atan2(dz, dy);
        } else if (y0 && z0) {
            c = dx > 0.0 ? half_pi : -half_pi;
        } else if (y0) {
            // For dx = dz = 1, a is 90 degrees and b is 180 - 45 = 135, stored as -90 and -135.
            a = half_pi;
            b = pi - std::atan2(dx, dz);
        } else if (z0) {
            c = std::atan2(dx, dy);
        } else {
            double s = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The lean out of the x-y plane goes into a and the turn within it into c. For dx = dy
            // = 1 and dz = 1.414, s is 2, a is -45 and c is 45 degrees, stored as 45 and -45.
            a = -std::asin(dz / s);
            c = std::atan2(dx, dy);
        }
        bond.angles = {-1.0 * a * 57.29577950560105, -1.0 * b * 57.29577950560105,
                       -1.0 * c * 57.29577950560105};
    }
}

void translate_bonds() {
    for (int k = 0; k < scene.num_bonds; ++k)
        scene.bondarray[k].start = scene.spherray[scene.bondarray[k].atom1].center;
}

}  // namespace vexil
