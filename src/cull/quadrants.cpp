/*
 * Flags atoms, bonds and pixels with screen quadrants relative to the viewer. get_bounds must run
 * before fill_bound_quads, which reads the bounding spheres it sets. For each pixel, get_ray_quads
 * fills the shared `quads` record, and check_quad_trace then compares its ray flags with the
 * object flags in `quad`, which must be set beforehand.
 */
#include "cull/quadrants.h"

#include "scene/scene.h"

namespace vexil {

QuadScratch quads;

void get_bounds() {
    for (int k = 0; k < scene.num_bonds; ++k) {
        Bond& b = scene.bondarray[k];
        const Point& p1 = scene.spherray[b.atom1].center;
        const Point& p2 = scene.spherray[b.atom2].center;
        b.bound_radius = b.length / 2.0;
        b.bound_center = {(p1.x + p2.x) / 2.0, (p1.y + p2.y) / 2.0, (p1.z + p2.z) / 2.0};
    }
}

// A circle that touches or crosses either line gets all four flags: with the viewer at (100, 100),
// centre (150, 102) and radius 5 lies right but neither above nor below.
Quads quads_of(double cx, double cy, double r) {
    const double vx = scene.viewer.x, vy = scene.viewer.y;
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
        s.quads = quads_of(s.center.x, s.center.y, scene.sph_radius[i]);
    }
}

void fill_bound_quads() {
    for (int k = 0; k < scene.num_bonds; ++k) {
        Bond& b = scene.bondarray[k];
        b.quads = quads_of(b.bound_center.x, b.bound_center.y, b.bound_radius);
    }
}

void get_ray_quads(int16_t x, int16_t y) {
    quads.pattern = pixel_pattern(x, y);
    quads.ray_quads = kPatternQuads[quads.pattern];
    quads.pixel_x = x;
    quads.pixel_y = y;
    quads.candidates = primary_candidates(x, y, quads.pattern, &quads.run_end);
}

int16_t check_quad_trace() {
    return shares_quadrant(quads.ray_quads, quads.quad) ? 1 : -1;
}

}  // namespace vexil
