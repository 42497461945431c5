// The ray-sphere test of any ray in its half-b form; the nearer root is
// returned as computed, so a sphere behind the origin or around it gives
// t <= 0.
#include "classic/trace/trace.h"

namespace vexil {

double check_sphere_intersection(const Point* center, double radius, Ray ray) {
    Point d = {ray.dx, ray.dy, ray.dz};
    double a = dot(d, d);
    Point oc = {ray.ox - center->x, ray.oy - center->y, ray.oz - center->z};
    double b = dot(oc, d);
    double c = dot(oc, oc) - radius * radius;
    return sphere_root(a, b, c);
}

}  // namespace vexil
