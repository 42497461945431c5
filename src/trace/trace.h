// Ray tracing: primary rays, the closest-hit search over atoms and bonds,
// the sphere and cylinder tests and the hit record.
#pragma once

#include "scene/types.h"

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

struct TraceScratch {
    std::array<double, kMaxObjects> t{};  // ray parameter per object, -1.0 for no hit
    int16_t inted = kNoObject;            // object being shaded
};

extern TraceScratch trace;

Ray get_ray(int16_t x, int16_t y, int16_t z);
Color ray_trace(Ray ray, int16_t depth);
Intersect get_closest_intersection(Ray ray);
Intersect get_intersect_info(Ray ray, int16_t object);

double check_sphere_intersection(const Point* center, double radius, Ray ray);
double check_cyl_int(Ray ray, int16_t k);
Ray rotate_ray(Ray ray, const double* angles);
Ray rotate_ray_neg(Ray ray, const double* angles);
Point translate_point(Point p, const Point* q);

}  // namespace vexil
