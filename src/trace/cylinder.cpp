// The ray-cylinder test, made in the bond's own frame where the open
// cylinder stands on the origin along +y, and the ray rotations between
// screen space and a bond frame.
#include <cmath>

#include "scene/scene.h"
#include "trace/trace.h"

namespace vexil {

namespace {

// Applies the rotations about the axes named in `order` to the origin
// (truncated back to whole numbers) and to the direction of the ray.
Ray rotate(Ray ray, const double* angles, const int (&order)[3]) {
    double m[3][16];
    for (int axis = 0; axis < 3; ++axis)
        rotation_matrix(axis, (angles[axis] * 3.141592654) / 180, m[axis]);
    double o[4] = {double(ray.ox), double(ray.oy), double(ray.oz), 1.0};
    double d[4] = {ray.dx, ray.dy, ray.dz, 1.0};
    for (int axis : order) do_ctm(o, m[axis]);
    for (int axis : order) do_ctm(d, m[axis]);
    return {to_int16(o[0]), to_int16(o[1]), to_int16(o[2]), d[0], d[1], d[2]};
}

}  // namespace

Ray rotate_ray(Ray ray, const double* angles) { return rotate(ray, angles, {0, 1, 2}); }

Ray rotate_ray_neg(Ray ray, const double* angles) { return rotate(ray, angles, {2, 1, 0}); }

Point translate_point(Point p, const Point* q) { return {p.x - q->x, p.y - q->y, p.z - q->z}; }

double cylinder_hit(Bond& bond, double ox, double oy, double oz, double dx, double dy, double dz,
                    double c) {
    double a = dx * dx + dz * dz;
    double b = 2 * (ox * dx + oz * dz);
    if (a == 0.0) return -1.0;
    double disc = b * b - 4 * a * c;
    double t;
    if (disc < 0.0) return -1.0;
    if (disc == 0.0) {
        t = -b / (2 * a);
    } else {
        t = (-b - std::sqrt(disc)) / (2 * a);
        if (!(t > 0.0)) return -1.0;
    }
    double y = oy + t * dy;
    if (y < 0.0 || y > bond.length) return -1.0;
    bond.hit_x = ox + t * dx;
    bond.hit_z = oz + t * dz;
    return t;
}

double check_cyl_int(Ray ray, int16_t k) {
    Bond& bond = scene.bondarray[k];
    Point o = translate_point({double(ray.ox), double(ray.oy), double(ray.oz)}, &bond.start);
    ray.ox = to_int16(o.x);
    ray.oy = to_int16(o.y);
    ray.oz = to_int16(o.z);
    const double neg[3] = {-bond.angles[0], -bond.angles[1], -bond.angles[2]};
    Ray r = rotate_ray_neg(ray, neg);
    const double ox = r.ox, oy = r.oy, oz = r.oz;
    const double c = ox * ox + oz * oz - scene.cyl_radius * scene.cyl_radius;
    return cylinder_hit(bond, ox, oy, oz, r.dx, r.dy, r.dz, c);
}

}  // namespace vexil
