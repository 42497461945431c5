/*
 * Computes the quadrant flags of atoms and bonds, in place on the global scene. A bond is flagged
 * through its bounding sphere, so get_bounds must run before fill_bound_quads, and the viewer must
 * be set before either fill.
 */
#include "classic/cull/quadrants.h"

#include "classic/scene/scene.h"

namespace vexil {

void get_bounds() {
    for (int k = 0; k < scene.num_bonds; ++k) {
        Bond& b = scene.bondarray[k];
        const Point& p1 = scene.spherray[b.atom1].center;
        const Point& p2 = scene.spherray[b.atom2].center;
        b.bound_radius = b.length / 2.0;
        b.bound_center = {(p1.x + p2.x) / 2.0, (p1.y + p2.y) / 2.0, (p1.z + p2.z) / 2.0};
    }
}

Quads quads_of(const Point& viewer, double cx, double cy, double r) {
    const double vx = viewer.x, vy = viewer.y;
    // The tests are strict: with the viewer at (100, 100), a circle at (120, 150) of radius 10
    // gets flag 1 alone, while radius 20 touches the vertical line and gets all four.
    bool right = cx - r > vx, left = cx + r < vx;
    bool above = cy - r > vy, below = cy + r < vy;
    if (right && above) return {-1, 1, -1, -1};
    if (right && below) return {-1, -1, -1, 1};
    if (left && above) return {1, -1, -1, -1};
    if (left && below) return {-1, -1, 1, -1};
    return {1, 1, 1, 1};
}

void fill_sphere_quads() {
    for (int i = 0; i < scene.num_spheres; ++i) {
        Sphere& s = scene.spherray[i];
        s.quads = quads_of(scene.viewer, s.center.x, s.center.y, scene.sph_radius[i]);
    }
}

void fill_bound_quads() {
    for (int k = 0; k < scene.num_bonds; ++k) {
        Bond& b = scene.bondarray[k];
        b.quads = quads_of(scene.viewer, b.bound_center.x, b.bound_center.y, b.bound_radius);
    }
}

}  // namespace vexil
