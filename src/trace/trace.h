// Ray tracing: primary rays, the closest-hit search over atoms and bonds,
// the sphere and cylinder tests and the hit record.
#pragma once

#include <cmath>
#include <cstdint>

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

// What the primary rays of the picture share, worked out once: they all
// start at the truncated viewer, so each sphere's offset from that origin
// and each bond's frame origin are the same for every pixel.
struct PrimaryAtom {
    Point oc;  // origin minus centre
    double c;  // oc . oc - radius^2
};

struct BondFrame {
    double cos[3], sin[3];  // of the negated bond angles, about x, y, z
    Point bound_oc;         // origin minus bounding-sphere centre
    double bound_c;
    double ox, oy, oz;      // the primary origin in the bond frame, whole numbers
    double c;               // ox^2 + oz^2 - cyl_radius^2
    double to_screen[3][16];  // rotate_ray's matrices for the bond's own angles
};

struct TraceScratch {
    std::array<double, kMaxObjects> t{};  // ray parameter per object, -1.0 for no hit
    int16_t inted = kNoObject;            // object being shaded

    // The latest primary ray built, and the pixel it was built for.
    Ray last_ray;
    int16_t last_x = 0, last_y = 0, last_z = 1;
    bool primary_ready = false;
    std::array<PrimaryAtom, kMaxAtoms> atoms{};
    std::array<BondFrame, kMaxBonds> frames{};

    uint64_t sphere_tests = 0;    // atoms and bounding spheres
    uint64_t cylinder_tests = 0;
};

extern TraceScratch trace;

// Works out the shared parts of the primary rays; part of scene preparation.
void prepare_primary_rays();

Ray get_ray(int16_t x, int16_t y, int16_t z);
Color ray_trace(Ray ray, int16_t depth);
Intersect get_closest_intersection(Ray ray);
Intersect get_intersect_info(Ray ray, int16_t object);

double check_sphere_intersection(const Point* center, double radius, Ray ray);
double check_cyl_int(Ray ray, int16_t k);
Ray rotate_ray(Ray ray, const double* angles);
Ray rotate_ray_neg(Ray ray, const double* angles);
Point translate_point(Point p, const Point* q);

// The nearer root of the ray-sphere quadratic in half-b form, or -1.0; the
// root is returned as computed, also when it is 0 or negative.
inline double sphere_root(double a, double b, double c) {
    double disc = b * b - a * c;
    if (disc < 0.0) return -1.0;
    if (disc == 0.0) return -b / a;
    return (-b - std::sqrt(disc)) / a;
}

// The cylinder test in the bond frame, from the frame origin (whole numbers),
// the frame direction and c = ox^2 + oz^2 - R^2; records the hit in the bond.
double cylinder_hit(Bond& bond, double ox, double oy, double oz, double dx, double dy, double dz,
                    double c);

}  // namespace vexil
