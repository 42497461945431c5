// The ray-sphere test of any ray in its half-b form; the nearer root is
// returned as computed, so a sphere behind the origin or around it gives
// t <= 0.
#include "shade/vector.h"
#include "trace/trace.h"

namespace vexil {

double check_sphere_intersection(const Point* center, double radius, Ray ray) {
    Point d = {ray.dx, ray.dy, ray.dz};
    double a = dot(&d.x, &d.x);
    Point oc = {ray.ox - center->x, ray.oy - center->y, ray.oz - center->z};
    double b = dot(&oc.x, &d.x);
    double c = dot(&oc.x, &oc.x) - radius * radius;
    return sphere_root(a, b, c);
}

}  // namespace vexil
