// The ray-cylinder test of any ray, made in the bond's own frame, and the
// ray turns between screen space and a bond frame.
#include <cmath>

#include "classic/trace/trace.h"

namespace vexil {

namespace {

// The origin turned and truncated back to whole numbers; the direction turned.
template <class Turn>
Ray turned(const Ray& ray, const AxisTurns& t, Turn turn) {
    const Point o = turn(t, {double(ray.ox), double(ray.oy), double(ray.oz)});
    const Point d = turn(t, {ray.dx, ray.dy, ray.dz});
    return {to_int16(o.x), to_int16(o.y), to_int16(o.z), d.x, d.y, d.z};
}

}  // namespace

Ray rotate_ray(Ray ray, const double* angles) {
    return turned(ray, axis_turns(angles), [](const AxisTurns& t, Point v) { return turn_xyz(t, v); });
}

Ray rotate_ray_neg(Ray ray, const double* angles) {
    return turned(ray, axis_turns(angles), [](const AxisTurns& t, Point v) { return turn_zyx(t, v); });
}

Point translate_point(Point p, const Point* q) { return {p.x - q->x, p.y - q->y, p.z - q->z}; }

Closest check_cyl_int(const SceneTables& scene, Ray ray, int16_t k) {
    const Bond& bond = scene.bondarray[k];
    Point o = translate_point({double(ray.ox), double(ray.oy), double(ray.oz)}, &bond.start);
    ray.ox = to_int16(o.x);
    ray.oy = to_int16(o.y);
    ray.oz = to_int16(o.z);
    const double neg[3] = {-bond.angles[0], -bond.angles[1], -bond.angles[2]};
    Ray r = rotate_ray_neg(ray, neg);
    const double ox = r.ox, oy = r.oy, oz = r.oz;
    const double c = ox * ox + oz * oz - scene.cyl_radius * scene.cyl_radius;
    const CylinderHit h = cylinder_hit(bond.length, ox, oy, oz, r.dx, r.dy, r.dz, c);
    return {static_cast<int16_t>(kBondBase + k), h.t, h.x, h.z};
}

}  // namespace vexil
