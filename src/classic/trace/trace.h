// Ray tracing: rays, the sphere and cylinder tests and the records of a hit.
// The classic command's own (render/accel/ has the modern one's): its
// pictures come from rays with whole-number origins and truncated hits.
// The primary rays' tables and search are in classic/trace/prepared.h.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/roots.h"
#include "classic/scene/scene.h"
#include "classic/scene/types.h"
#include "classic/trace/bond_frame.h"

namespace vexil {

struct Ray {
    int16_t ox = 0, oy = 0, oz = 0;  // origin, always a whole-number point
    double dx = 0.0, dy = 0.0, dz = 0.0;
};

struct Intersect {
    int16_t px = 0, py = 0, pz = 0;  // hit point, truncated toward zero
    double nx = 0.0, ny = 0.0, nz = 0.0;  // outward normal, not of unit length
    int16_t object = kNoObject;
};

// The object a ray meets first: its ray parameter and, for a bond, where the
// ray meets the cylinder in the bond frame (x and z; y runs along the bond).
struct Closest {
    int16_t object = kNoObject;
    double t = 0.0;
    double frame_x = 0.0, frame_z = 0.0;
};

// The ray from the truncated viewer toward (x, y, z), aimed from the exact one.
Ray get_ray(const Point& viewer, int16_t x, int16_t y, int16_t z);

// The ray tests for any ray.
double check_sphere_intersection(const Point* center, double radius, Ray ray);
Closest check_cyl_int(const SceneTables& scene, Ray ray, int16_t k);
Ray rotate_ray(Ray ray, const double* angles);
Ray rotate_ray_neg(Ray ray, const double* angles);
Point translate_point(Point p, const Point* q);

// Where a ray meets a cylinder in its bond frame: t (-1.0 for a miss) and
// the frame x and z of the hit.
struct CylinderHit {
    double t = -1.0;
    double x = 0.0, z = 0.0;
};

// The cylinder test in the bond frame, from the frame origin (whole numbers),
// the frame direction, c = ox^2 + oz^2 - R^2 and the cylinder's length.
// Not stick_root: the classic pictures come from this full-b form on
// whole-number frame origins.
inline CylinderHit cylinder_hit(double length, double ox, double oy, double oz, double dx, double dy, double dz,
                                double c) {
    double a = dx * dx + dz * dz;
    double b = 2 * (ox * dx + oz * dz);
    if (a == 0.0) return {};
    double disc = b * b - 4 * a * c;
    double t;
    if (disc < 0.0) return {};
    if (disc == 0.0) {
        t = -b / (2 * a);
    } else {
        t = (-b - std::sqrt(disc)) / (2 * a);
        if (!(t > 0.0)) return {};
    }
    double y = oy + t * dy;
    if (y < 0.0 || y > length) return {};
    return {t, ox + t * dx, oz + t * dz};
}

}  // namespace vexil
