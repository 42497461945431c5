// Primary rays, the trace and the closest-hit search.
#include "cull/candidates.h"
#include "cull/quadrants.h"
#include "scene/scene.h"
#include "shade/illumination.h"
#include "shade/vector.h"
#include "trace/trace.h"

namespace vexil {

// Turns a picture position into a ray, finds the nearest atom or bond it meets and passes that hit
// to the shading. prepare_primary_rays stores the parts of the sphere and cylinder tests that
// depend only on the viewer and the scene. get_ray records each ray it makes in the shared trace
// scratch, and get_closest_intersection compares its ray with that record to choose between the
// stored values and the general tests. A change of viewer, atoms, bonds or radii calls for another
// prepare_primary_rays.
TraceScratch trace;

Ray get_ray(int16_t x, int16_t y, int16_t z) {
    const Point& v = scene.viewer;
    Ray ray;
    ray.ox = to_int16(v.x);
    ray.oy = to_int16(v.y);
    ray.oz = to_int16(v.z);
    // The direction starts from the exact viewer although the origin was truncated: with v.x =
    // 10.7 and x = 12, ox is 10 but d.x is 1.3 before normalizing.
    Point d = {x - v.x, y - v.y, z - v.z};
    normalize(&d.x);
    ray.dx = d.x;
    ray.dy = d.y;
    ray.dz = d.z;
    // Recorded after normalizing, so is_primary can compare directions bit for bit.
    trace.last_ray = ray;
    trace.last_x = x;
    trace.last_y = y;
    trace.last_z = z;
    return ray;
}

void prepare_primary_rays() {
    const Point& v = scene.viewer;
    const Point origin = {double(to_int16(v.x)), double(to_int16(v.y)), double(to_int16(v.z))};
    const Ray primary = {to_int16(v.x), to_int16(v.y), to_int16(v.z), 0.0, 0.0, 0.0};
    for (int i = 0; i < scene.num_spheres; ++i) {
        const Point& c = *scene.sph_cptr[i];
        PrimaryAtom& p = trace.atoms[i];
        p.oc = {origin.x - c.x, origin.y - c.y, origin.z - c.z};
        // The constant term of the sphere quadratic, negative when the origin lies inside the
        // sphere. An offset of (0, 0, 10) and a radius of 4 give 100 - 16 = 84.
        p.c = dot(&p.oc.x, &p.oc.x) - scene.sph_radius[i] * scene.sph_radius[i];
    }
    for (int j = 0; j < scene.num_bonds; ++j) {
        const Bond& b = scene.bondarray[j];
        BondFrame& f = trace.frames[j];
        for (int axis = 0; axis < 3; ++axis) {
            // The negated angles undo the bond's own turn. The origin below is rotated by the same
            // negated angles, so it and the directions of primary_cylinder end up in one frame.
            const double radians = (-b.angles[axis] * 3.141592654) / 180;
            f.cos[axis] = std::cos(radians);
            f.sin[axis] = std::sin(radians);
        }
        f.bound_oc = {origin.x - b.bound_center.x, origin.y - b.bound_center.y, origin.z - b.bound_center.z};
        f.bound_c = dot(&f.bound_oc.x, &f.bound_oc.x) - b.bound_radius * b.bound_radius;
        // The frame origin: translated, truncated, rotated and truncated again.
        Point o = translate_point(origin, &b.start);
        Ray moved = primary;
        moved.ox = to_int16(o.x);
        moved.oy = to_int16(o.y);
        moved.oz = to_int16(o.z);
        const double neg[3] = {-b.angles[0], -b.angles[1], -b.angles[2]};
        Ray framed = rotate_ray_neg(moved, neg);
        f.ox = framed.ox;
        f.oy = framed.oy;
        f.oz = framed.oz;
        // The bond runs along y in its frame, so only x and z count toward the distance from the
        // axis: ox = 3, oz = 4 and a cylinder radius of 2 give 25 - 4 = 21.
        f.c = f.ox * f.ox + f.oz * f.oz - scene.cyl_radius * scene.cyl_radius;
        for (int axis = 0; axis < 3; ++axis)
            rotation_matrix(axis, (b.angles[axis] * 3.141592654) / 180, f.to_screen[axis]);
    }
    trace.primary_ready = true;
}

namespace {

// Whether `ray` is the primary ray of the pixel whose quadrants are set.
bool is_primary(const Ray& ray) {
    const Ray& p = trace.last_ray;
    // Exact comparison works because get_ray returns a copy of what it records. The pixel must
    // match too, since quads.candidates is chosen per pixel and would be the wrong list for
    // another ray.
    return trace.last_z == 0 && trace.last_x == quads.pixel_x && trace.last_y == quads.pixel_y &&
           ray.ox == p.ox && ray.oy == p.oy && ray.oz == p.oz && ray.dx == p.dx && ray.dy == p.dy &&
           ray.dz == p.dz;
}

// The cylinder test of a primary ray: only the direction is carried into
// the bond frame, by the rotations of rotate_ray_neg (z, then y, then x)
// with the zero entries of their matrices left out.
double primary_cylinder(int j, const Ray& ray) {
    const BondFrame& f = trace.frames[j];
    double x = ray.dx, y = ray.dy, z = ray.dz;
    // For a bond with angles[2] = 90 the stored sine is -1 and the cosine about 0, so the
    // direction (1, 0, 0) becomes about (0, -1, 0), parallel to the bond axis.
    double x1 = f.cos[2] * x + -f.sin[2] * y;
    double y1 = f.sin[2] * x + f.cos[2] * y;
    double z1 = z;
    double x2 = f.cos[1] * x1 + f.sin[1] * z1;
    double y2 = y1;
    double z2 = -f.sin[1] * x1 + f.cos[1] * z1;
    double x3 = x2;
    double y3 = f.cos[0] * y2 + -f.sin[0] * z2;
    double z3 = f.sin[0] * y2 + f.cos[0] * z2;
    return cylinder_hit(scene.bondarray[j], f.ox, f.oy, f.oz, x3, y3, z3, f.c);
}

}  // namespace

Intersect get_closest_intersection(Ray ray) {
    const bool primary = trace.primary_ready && is_primary(ray);
    const ObjectSet& set = primary ? quads.candidates : gate_set(quads.pattern);
    const Point d = {ray.dx, ray.dy, ray.dz};
    const double a = dot(&d.x, &d.x);
    uint64_t spheres = 0, cylinders = 0;
    double best = 0.0;
    int16_t object = kNoObject;
    set.for_each([&](int o) {
        double t;
        ++spheres;
        if (o < kBondBase) {
            if (primary) {
                const PrimaryAtom& p = trace.atoms[o];
                t = sphere_root(a, dot(&p.oc.x, &d.x), p.c);
            } else {
                t = check_sphere_intersection(scene.sph_cptr[o], scene.sph_radius[o], ray);
            }
        } else {
            const int j = o - kBondBase;
            const Bond& b = scene.bondarray[j];
            double u;
            if (primary) {
                const BondFrame& f = trace.frames[j];
                u = sphere_root(a, dot(&f.bound_oc.x, &d.x), f.bound_c);
            } else {
                u = check_sphere_intersection(&b.bound_center, b.bound_radius, ray);
            }
            // Only an outright miss of the bounding sphere skips the cylinder.
            if (u == -1.0) {
                t = -1.0;
            } else {
                // A negative bounding root other than -1.0 still leads here: from inside the
                // bounding sphere the nearer root lies behind the origin while the cylinder may be
                // ahead.
                ++cylinders;
                t = primary ? primary_cylinder(j, ray) : check_cyl_int(ray, static_cast<int16_t>(j));
            }
        }
        // Misses are stored as well; entries of objects outside the set are left as they were.
        trace.t[o] = t;
        // Smallest positive t; of equal ones the highest object index.
        if (t > 0.0 && (object == kNoObject || t <= best)) {
            // Because t <= best lets a later equal hit replace an earlier one, the highest index
            // wins only while for_each visits in ascending order.
            best = t;
            object = static_cast<int16_t>(o);
        }
    });
    trace.sphere_tests += spheres;
    trace.cylinder_tests += cylinders;
    return get_intersect_info(ray, object);
}

Color ray_trace(Ray ray, int16_t /*depth*/) {
    Intersect hit = get_closest_intersection(ray);
    if (hit.object == kNoObject) {
        // Set on a miss too, so the object of an earlier ray does not linger.
        trace.inted = kNoObject;
        return scene.background;
    }
    trace.inted = hit.object;
    return get_local_cont(ray, hit);
}

}  // namespace vexil
