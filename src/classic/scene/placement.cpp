// Atom placement: one scaling constant for the whole molecule, the three
// rotations of the command line, and the move to the depth behind the
// picture plane.
#include <cmath>
#include <cstdio>

#include "base/rotation.h"
#include "classic/scene/scene.h"

namespace vexil {

// Multiplies a row-major 4 by 4 matrix by v in place; the result is gathered in r first because
// each row needs all the old values of v.
void do_ctm(double* v, const double* m) {
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2] + m[4 * i + 3] * v[3];
    for (int i = 0; i < 4; ++i) v[i] = r[i];
}

// Scales the molecule so that the atom farthest from the origin lands half the shorter picture
// side away. In a 400 by 300 picture with that atom at (3, 4, 0), half is 150 and the scale is 150
// / 5 = 30.
bool get_multk(std::FILE* out) {
    double best = 0.0;
    int far = 0;
    for (int i = 0; i < scene.num_spheres; ++i) {
        const Point& c = scene.spherray[i].center;
        double d = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        if (d > best) {
            best = d;
            far = i;
        }
    }
    double half = (settings.width < settings.height ? settings.width : settings.height) / 2.0;
    const Point& f = scene.spherray[far].center;
    double squared = f.x * f.x + f.y * f.y + f.z * f.z;
    double multk = squared > 0.0 ? std::sqrt(half * half / squared) : 0.0;
    // Having no atoms, or all of them at the origin, leaves squared at 0, for which no scale
    // exists.
    if (!(squared > 0.0) || !std::isfinite(multk)) {
        std::fprintf(out, "cannot scale the molecule: no atom lies away from the coordinate origin\n");
        return false;
    }
    scene.multk = multk;
    std::fprintf(out, "The image scaling constant is calculated to be %f\n", scene.multk);
    return true;
}

// Works on a copy. Each turn acts on the result of the one before, so the order of the axes
// matters.
Sphere rotate_point(Sphere s) {
    double v[4] = {s.center.x, s.center.y, s.center.z, 1.0};
    double m[16];
    for (int axis = 0; axis < 3; ++axis) {
        rotation_matrix(axis, (settings.xyz_rotation[axis] * kClassicPi) / 180, m);
        do_ctm(v, m);
    }
    s.center = {v[0], v[1], v[2]};
    return s;
}

// Scales and turns about the origin before shifting to the picture's centre; shifted first, the
// molecule would swing around the picture's corner.
void mov_spheres() {
    for (int i = 0; i < scene.num_spheres; ++i) {
        Point& c = scene.spherray[i].center;
        c.x *= scene.multk;
        c.y *= scene.multk;
        c.z *= scene.multk;
        scene.spherray[i] = rotate_point(scene.spherray[i]);
        c.x += settings.width / 2.0;
        c.y += settings.height / 2.0;
        c.z -= scene.inscreen;
        scene.sph_cptr[i] = &c;
        scene.sph_radius[i] *= scene.multk;
    }
}

}  // namespace vexil
