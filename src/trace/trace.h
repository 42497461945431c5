// Ray tracing: primary rays, the sphere and cylinder tests, the closest-hit
// search of the primary rays and the hit record.
#pragma once

#include <cmath>
#include <cstdint>

#include "cull/candidates.h"
#include "scene/scene.h"
#include "scene/types.h"
#include "trace/bond_frame.h"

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

// What the primary rays of the picture share, worked out once: they all
// start at the truncated viewer, so each sphere's offset from that origin
// and each bond's frame origin are the same for every pixel.
struct PrimaryAtom {
    Point oc;  // origin minus centre
    double c;  // oc . oc - radius^2
};

struct BondFrame {
    AxisTurns into_frame;   // screen space into the bond frame
    AxisTurns to_screen;    // and back
    Point bound_oc;         // origin minus bounding-sphere centre
    double bound_c;
    double ox, oy, oz;      // the primary origin in the bond frame, whole numbers
    double c;               // ox^2 + oz^2 - cyl_radius^2
};

struct PrimaryTables {
    std::array<PrimaryAtom, kMaxAtoms> atoms{};
    std::array<BondFrame, kMaxBonds> frames{};
};

// The scene frozen for the pixel loop: the prepared scene tables, the
// culling tables and the primary-ray tables, built once per picture and
// only read while the rows are rendered.
struct PreparedScene {
    const SceneTables& scene;
    double width, height;
    CullTables cull;
    PrimaryTables primary;
};

PrimaryTables build_primary_tables(const SceneTables& scene);
// The scene must stay unchanged while the result is in use.
PreparedScene freeze_scene(const SceneTables& scene, double width, double height);

// Per-ray scratch of one worker: the ray parameter of every object tested
// by the latest search (-1.0 for a miss) and the test counts.
struct RayScratch {
    std::array<double, kMaxObjects> t{};
    uint64_t sphere_tests = 0;    // atoms and bounding spheres
    uint64_t cylinder_tests = 0;
};

// The ray from the truncated viewer toward (x, y, z), aimed from the exact one.
Ray get_ray(const Point& viewer, int16_t x, int16_t y, int16_t z);

// The closest-hit search of a primary ray over the candidates of its pixel:
// the smallest positive t; of equal ones the highest object index.
Closest closest_primary_hit(const PreparedScene& p, const ObjectSet& candidates, const Ray& ray,
                            RayScratch& scratch);

// The hit point and outward normal of what the search chose.
Intersect get_intersect_info(const PreparedScene& p, const Ray& ray, const Closest& closest);

// The ray tests for any ray.
double check_sphere_intersection(const Point* center, double radius, Ray ray);
Closest check_cyl_int(const SceneTables& scene, Ray ray, int16_t k);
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

// Where a ray meets a cylinder in its bond frame: t (-1.0 for a miss) and
// the frame x and z of the hit.
struct CylinderHit {
    double t = -1.0;
    double x = 0.0, z = 0.0;
};

// The cylinder test in the bond frame, from the frame origin (whole numbers),
// the frame direction, c = ox^2 + oz^2 - R^2 and the cylinder's length.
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
