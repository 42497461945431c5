// Quadrant culling, primary rays, the sphere and cylinder tests, the ray
// rotations and the hit record (the closest-hit choice: closest_hit_test).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "classic/cull/candidates.h"
#include "classic/cull/quadrants.h"
#include "classic/driver/rows.h"
#include "classic/scene/scene.h"
#include "classic/shade/illumination.h"
#include "classic/test_util.h"
#include "classic/trace/prepared.h"
#include "classic/trace/trace.h"
#include "image/targa.h"

using vexil::Quads;
using vexil::Ray;
using vexil::scene;

namespace {

// Checks the geometry steps from viewer to shaded hit on small scenes whose answers can be worked
// out by hand. The quadrant tests split the picture at the viewer's x and y and compare the four
// flags given to spheres, bond bounds and pixels. The ray tests build a primary ray, turn and
// shift rays between frames, intersect them with spheres and cylinders, and turn a hit into a
// point and normal. The scene is global state, so the tests that use it call reset_all first and
// fill its fields before running the code under test.
struct Circle {
    double x, y, r;
    Quads flags;
};

}  // namespace

TEST(Quadrants, AtomFlags) {
    // Split at (200, 200), the flags stand in turn for low x with high y, high x with high y, low
    // x with low y, and high x with low y. A circle that reaches a dividing line gets all four
    // flags, even if it meets just one line: (300, 200, 10) straddles y = 200, and (180, 180, 20)
    // ends exactly on 200. At 250 with radius 49.9 the edge stops at 200.1, so one flag is left.
    const std::vector<Circle> cases = {
        {300, 300, 50, {-1, 1, -1, -1}}, {300, 300, 100, {1, 1, 1, 1}}, {300, 200, 10, {1, 1, 1, 1}},
        {100, 50, 20, {-1, -1, 1, -1}},  {100, 300, 20, {1, -1, -1, -1}}, {300, 100, 20, {-1, -1, -1, 1}},
        {199.5, 300, 0, {1, -1, -1, -1}}, {180, 180, 20, {1, 1, 1, 1}},  {250, 250, 49.9, {-1, 1, -1, -1}},
    };
    vexil::reset_all();
    scene.viewer = {200, 200, 1000};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        scene.spherray[i].center = {cases[i].x, cases[i].y, -800};
        scene.sph_radius[i] = cases[i].r;
    }
    scene.num_spheres = static_cast<int16_t>(cases.size());
    vexil::fill_sphere_quads();
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(scene.spherray[i].quads, cases[i].flags) << cases[i].x << " " << cases[i].y << " " << cases[i].r;
}

TEST(Quadrants, BondBoundsAndFlags) {
    vexil::reset_all();
    scene.viewer = {200, 200, 1000};
    scene.spherray[0].center = {100, 100, -800};
    scene.spherray[1].center = {140, 100, -800};
    scene.spherray[2].center = {150, 220, -790};
    scene.bondarray[0] = {};
    scene.bondarray[0].atom1 = 0;
    scene.bondarray[0].atom2 = 1;
    scene.bondarray[0].length = 40;
    scene.bondarray[1].atom1 = 1;
    scene.bondarray[1].atom2 = 2;
    scene.bondarray[1].length = 130;
    scene.num_bonds = 2;
    // The bounds must exist before the flags, which depend on them. Bond 0 gets half its length,
    // 20, as radius and (100 + 140) / 2 = 120 as centre x. Its right edge at 140 stays below the
    // viewer's 200, so a single flag is set.
    vexil::get_bounds();
    vexil::fill_bound_quads();
    const vexil::Bond& b = scene.bondarray[0];
    EXPECT_EQ(b.bound_radius, 20.0);
    EXPECT_EQ(b.bound_center.x, 120.0);
    EXPECT_EQ(b.bound_center.y, 100.0);
    EXPECT_EQ(b.bound_center.z, -800.0);
    EXPECT_EQ(b.quads, (Quads{-1, -1, 1, -1}));
    // Halfway between z -800 and -790 is -795. The centre x is 145 and half the length is 65, so
    // this bound reaches x = 210, past the viewer's 200, and gets all four flags.
    EXPECT_EQ(scene.bondarray[1].bound_center.z, -795.0);
    EXPECT_EQ(scene.bondarray[1].quads, (Quads{1, 1, 1, 1}));
}

TEST(Quadrants, PixelFlagsAndCheck) {
    struct Case {
        double vx;
        int16_t x, y;
        Quads flags;
    };
    // A pixel exactly on the viewer's column or row belongs to all four quadrants. The viewer's
    // fraction counts here: at vx 200.5, pixel 200 is on the low side and pixel 201 on the high
    // side, so neither lies on the line.
    const std::vector<Case> cases = {
        {200, 250, 150, {-1, -1, -1, 1}}, {200, 200, 150, {1, 1, 1, 1}},  {200, 250, 200, {1, 1, 1, 1}},
        {200, 10, 390, {1, -1, -1, -1}},  {200, 10, 10, {-1, -1, 1, -1}}, {200, 390, 390, {-1, 1, -1, -1}},
        {200.5, 200, 300, {1, -1, -1, -1}}, {200.5, 201, 300, {-1, 1, -1, -1}},
    };
    for (const Case& c : cases) {
        vexil::reset_all();
        scene.viewer = {c.vx, 200, 1000};
        EXPECT_EQ(vexil::kPatternQuads[vexil::pixel_pattern(scene.viewer, c.x, c.y)], c.flags)
            << c.vx << " " << c.x << " " << c.y;
    }

    struct Check {
        Quads ray, object;
        int16_t result;
    };
    // Two flag sets share a quadrant when the same position holds 1 in both. Matching -1 entries
    // do not count: the fourth pair agrees on -1 in two positions and still fails. A ray without a
    // set flag shares nothing, even with an object that has all four.
    const std::vector<Check> checks = {
        {{-1, -1, -1, 1}, {1, 1, 1, -1}, -1},
        {{-1, -1, -1, 1}, {-1, -1, -1, 1}, 1},
        {{1, 1, 1, 1}, {-1, 1, -1, -1}, 1},
        {{1, -1, -1, -1}, {-1, -1, 1, -1}, -1},
        {{-1, -1, -1, -1}, {1, 1, 1, 1}, -1},
    };
    for (const Check& c : checks) {
        EXPECT_EQ(vexil::shares_quadrant(c.ray, c.object) ? 1 : -1, c.result);
    }
}

TEST(Rays, PrimaryRay) {
    vexil::reset_all();
    scene.viewer = {200, 200, 1000};
    Ray r = vexil::get_ray(scene.viewer, 200, 200, 0);
    EXPECT_EQ(r.ox, 200);
    EXPECT_EQ(r.oy, 200);
    EXPECT_EQ(r.oz, 1000);
    EXPECT_EQ(r.dx, 0.0);
    EXPECT_EQ(r.dy, 0.0);
    EXPECT_EQ(r.dz, -1.0);

    // Starts at the truncated viewer, aims from the exact one.
    scene.viewer = {200.5, 200, 1000};
    r = vexil::get_ray(scene.viewer, 200, 200, 0);
    EXPECT_EQ(r.ox, 200);
    EXPECT_EQ(r.oz, 1000);
    // The aim runs from (200.5, 200, 1000) to (200, 200, 0), so the components before division by
    // the length are -0.5, 0 and -1000.
    const double len = std::sqrt(0.25 + 1000.0 * 1000.0);
    EXPECT_DOUBLE_EQ(r.dx, -0.5 / len);
    EXPECT_EQ(r.dy, 0.0);
    EXPECT_DOUBLE_EQ(r.dz, -1000.0 / len);

    r = vexil::get_ray(scene.viewer, 0, 400, 0);
    const double l2 = std::sqrt(200.5 * 200.5 + 200.0 * 200.0 + 1e6);
    EXPECT_DOUBLE_EQ(r.dx, -200.5 / l2);
    EXPECT_DOUBLE_EQ(r.dy, 200.0 / l2);
    EXPECT_DOUBLE_EQ(r.dz, -1000.0 / l2);
}

TEST(Rays, SphereIntersection) {
    struct Case {
        Ray ray;
        vexil::Point centre;
        double radius, t;
    };
    // The result is the smaller root, in units of the direction's length, or -1 for a miss. With
    // the centre at z = 20 the roots are -12 and -8, and -12 is returned. A negative value can
    // thus also mean a surface behind the origin, or an origin inside the sphere, as with -5.
    const std::vector<Case> cases = {
        {{0, 0, 10, 0, 0, -1}, {0, 0, 0}, 2, 8},       // near surface, not the far one
        {{0, 0, 10, 0, 0, -1}, {0, 0, 20}, 2, -12},    // behind the origin: the smaller root
        {{0, 0, 0, 0, 0, -1}, {0, 0, 0}, 5, -5},       // origin inside
        {{3, 0, 10, 0, 0, -1}, {0, 0, 0}, 3, 10},      // grazing
        {{4, 0, 10, 0, 0, -1}, {0, 0, 0}, 3, -1},      // miss
        {{0, 1, 10, 0, 0, -1}, {0, 0, 0}, 0, -1},      // radius 0 off the centre
        {{0, 0, 10, 0, 0, -2}, {0, 0, 0}, 2, 4},       // direction of length 2 halves t
        {{5, 0, 0, -1, 0, 0}, {0.5, 0, 0}, 1.5, 3},    // centre off the whole numbers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ray.ox << " " << c.ray.oy << " " << c.ray.oz << " r" << c.radius);
        EXPECT_DOUBLE_EQ(vexil::check_sphere_intersection(&c.centre, c.radius, c.ray), c.t);
    }
}

TEST(Rays, RotateAndTranslate) {
    const double h = std::sqrt(0.5);
    struct Case {
        std::array<double, 3> angles;
        Ray in, out;
    };
    // Angles are in degrees about x, y and z. The origins are whole numbers cut toward zero, so at
    // 135 degrees -7.071 becomes -7, not -8. In the last row the x turn takes (0, 0, 10) to (0,
    // -10, 0) and the z turn takes that to (10, 0, 0).
    const std::vector<Case> cases = {
        {{0, 0, 45}, {10, 0, 0, 1, 0, 0}, {7, 7, 0, h, h, 0}},
        {{0, 0, 90}, {10, 0, 0, 1, 0, 0}, {0, 10, 0, 0, 1, 0}},
        {{0, 0, 135}, {10, 0, 0, 1, 0, 0}, {-7, 7, 0, -h, h, 0}},
        {{90, 0, 90}, {0, 0, 10, 0, 0, 1}, {10, 0, 0, 1, 0, 0}},  // x first, then z
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angles[0] << " " << c.angles[1] << " " << c.angles[2]);
        Ray r = vexil::rotate_ray(c.in, c.angles.data());
        EXPECT_EQ(r.ox, c.out.ox);
        EXPECT_EQ(r.oy, c.out.oy);
        EXPECT_EQ(r.oz, c.out.oz);
        EXPECT_NEAR(r.dx, c.out.dx, 1e-9);
        EXPECT_NEAR(r.dy, c.out.dy, 1e-9);
        EXPECT_NEAR(r.dz, c.out.dz, 1e-9);
    }
    // (0, 0, 45): the origin is truncated, 7.071 to 7, the direction is not.
    const double a45[3] = {0, 0, 45};
    Ray r = vexil::rotate_ray({10, 0, 0, 1, 0, 0}, a45);
    EXPECT_EQ(r.ox, 7);
    EXPECT_EQ(r.oy, 7);

    // In reverse order z comes first.
    const double a90[3] = {90, 0, 90};
    // The z turn leaves a vector along z unchanged, and the x turn then takes it to -y. The
    // forward order gave +x for the same angles, so this tells the two orders apart.
    r = vexil::rotate_ray_neg({0, 0, 10, 0, 0, 1}, a90);
    EXPECT_NEAR(r.dy, -1.0, 1e-9);
    EXPECT_NEAR(r.dx, 0.0, 1e-9);

    // The reverse order with negated angles undoes the forward rotation.
    const double fwd[3] = {17, -63, 141}, back[3] = {-17, 63, -141};
    Ray in = {100, -250, 37, 0.36, 0.48, 0.8};
    Ray there = vexil::rotate_ray(in, fwd);
    // Without this check, a pair of functions that leave the ray unchanged would pass the round
    // trip below.
    EXPECT_GT(std::abs(there.dx - in.dx) + std::abs(there.dy - in.dy) + std::abs(there.dz - in.dz), 0.1);
    Ray again = vexil::rotate_ray_neg(there, back);
    EXPECT_NEAR(again.dx, 0.36, 1e-12);
    EXPECT_NEAR(again.dy, 0.48, 1e-12);
    EXPECT_NEAR(again.dz, 0.8, 1e-12);
    // The directions come back to 1e-12, but the origins lose their fractions on the way. If each
    // call cuts once, the first loss is below sqrt(3), about 1.73, in length and the second below
    // 1 per axis, which stays under 3.
    EXPECT_NEAR(again.ox, 100, 3);
    EXPECT_NEAR(again.oy, -250, 3);
    EXPECT_NEAR(again.oz, 37, 3);

    const vexil::Point q = {1.5, 1, -2};
    // The second point is subtracted from the first: 5 - 1.5, -2.5 - 1 and 1 - (-2).
    vexil::Point d = vexil::translate_point({5, -2.5, 1}, &q);
    EXPECT_EQ(d.x, 3.5);
    EXPECT_EQ(d.y, -3.5);
    EXPECT_EQ(d.z, 3.0);
}

TEST(Rays, CylinderIntersection) {
    struct Case {
        const char* what;
        std::array<double, 3> angles;
        vexil::Point start;
        double radius;
        Ray ray;
        double t, hit_x, hit_z;
    };
    // With zero angles the axis runs along +y from the start, here from y = 0 to 60 with both ends
    // included. A ray from x = -100 meets radius 9.6 at x = -9.6, after 90.4. In the last row the
    // z distance from start to ray origin is 1800.9, but it counts as 1800, and 1800 - 9.6 gives
    // 1790.4.
    const std::vector<Case> cases = {
        {"across the middle", {0, 0, 0}, {0, 0, 0}, 9.6, {-100, 30, 0, 1, 0, 0}, 90.4, -9.6, 0},
        {"past the far end", {0, 0, 0}, {0, 0, 0}, 9.6, {-100, 70, 0, 1, 0, 0}, -1, 0, 0},
        {"before the base", {0, 0, 0}, {0, 0, 0}, 9.6, {-100, -1, 0, 1, 0, 0}, -1, 0, 0},
        {"at the far end", {0, 0, 0}, {0, 0, 0}, 9.6, {-100, 60, 0, 1, 0, 0}, 90.4, -9.6, 0},
        {"at the base", {0, 0, 0}, {0, 0, 0}, 9.6, {-100, 0, 0, 1, 0, 0}, 90.4, -9.6, 0},
        {"from inside", {0, 0, 0}, {0, 0, 0}, 9.6, {0, 30, 0, 1, 0, 0}, -1, 0, 0},
        {"cylinder behind", {0, 0, 0}, {0, 0, 0}, 9.6, {100, 30, 0, 1, 0, 0}, -1, 0, 0},
        {"along the axis", {0, 0, 0}, {0, 0, 0}, 9.6, {0, -100, 0, 0, 1, 0}, -1, 0, 0},
        {"tangent", {0, 0, 0}, {0, 0, 0}, 10, {-100, 30, 10, 1, 0, 0}, 100, 0, 10},
        {"tangent behind", {0, 0, 0}, {0, 0, 0}, 10, {100, 30, 10, 1, 0, 0}, -100, 0, 10},
        {"bond along +x", {0, 0, -90}, {100.7, 50.2, -800.9}, 9.6, {130, 50, 1000, 0, 0, -1}, 1790.4, 0, 9.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vexil::reset_all();
        vexil::Bond& b = scene.bondarray[0];
        b.angles = c.angles;
        b.start = c.start;
        b.length = 60;
        scene.cyl_radius = c.radius;
        scene.num_bonds = 1;
        const vexil::Closest hit = vexil::check_cyl_int(scene, c.ray, 0);
        // Bond 0 has object number 200, because bond numbers follow the range below 200 used for
        // spheres. The number is filled in on a miss too, so t is what tells a hit from a miss.
        EXPECT_EQ(hit.object, 200);
        EXPECT_NEAR(hit.t, c.t, 1e-9);
        // A t of -1 marks a miss, and its frame coordinates are not compared. The tangent behind
        // the origin returns -100, so its coordinates are still checked.
        if (c.t != -1) {
            EXPECT_NEAR(hit.frame_x, c.hit_x, 1e-9);
            EXPECT_NEAR(hit.frame_z, c.hit_z, 1e-9);
        }
    }
}

TEST(Rays, HitPointAndNormal) {
    vexil::reset_all();
    scene.num_spheres = 2;
    scene.spherray[0].center = {200, 200, -800};
    scene.spherray[1].center = {100.5, 200.0, -790.0};
    scene.sph_cptr[0] = &scene.spherray[0].center;
    scene.sph_cptr[1] = &scene.spherray[1].center;
    scene.num_bonds = 2;
    scene.bondarray[0].angles = {0, 0, 0};
    scene.bondarray[1].angles = {0, 0, -90};
    // The centres, their pointers and the bond angles are set before this call, because the hit
    // record is worked out from the prepared scene and not from the global one.
    const vexil::PreparedScene p = vexil::freeze_scene(scene, 400, 400);
    auto info = [&](Ray ray, int16_t object, double t, double frame_x = 0, double frame_z = 0) {
        return vexil::get_intersect_info(p, ray, {object, t, frame_x, frame_z});
    };

    vexil::Intersect hit = info({200, 200, 1000, 0, 0, -1}, 0, 1790.4);
    EXPECT_EQ(hit.object, 0);
    EXPECT_EQ(hit.px, 200);
    EXPECT_EQ(hit.py, 200);
    // The exact height is 1000 - 1790.4 = -790.4, cut to -790. The normal is then -790 + 800 = 10,
    // not the exact 9.6, and it is not scaled to length 1.
    EXPECT_EQ(hit.pz, -790);
    EXPECT_EQ(hit.nz, 10.0);

    // Toward zero on both sides.
    hit = info({0, 0, 0, 1, -1, 0}, 0, 12.9);
    EXPECT_EQ(hit.px, 12);
    EXPECT_EQ(hit.py, -12);

    // The normal runs from the centre to the truncated hit point.
    hit = info({110, 200, 1000, 0, 0, -1}, 1, 1782.3);
    EXPECT_EQ(hit.pz, -782);
    EXPECT_EQ(hit.nx, 9.5);
    EXPECT_EQ(hit.ny, 0.0);
    EXPECT_EQ(hit.nz, 8.0);

    // Bond normals are turned from the bond frame into screen space.
    hit = info({0, 0, 0, 1, 0, 0}, 200, 5, 9.6, 0.0);
    EXPECT_EQ(hit.object, 200);
    EXPECT_NEAR(hit.nx, 9.6, 1e-12);
    EXPECT_NEAR(hit.ny, 0.0, 1e-12);
    EXPECT_NEAR(hit.nz, 0.0, 1e-12);
    // Bond 1 is turned by -90 degrees about z, which takes the frame's +x to -y. The next case
    // lies along z, the axis of that turn, and so keeps its direction.
    hit = info({0, 0, 0, 1, 0, 0}, 201, 5, 9.6, 0.0);
    EXPECT_NEAR(hit.nx, 0.0, 1e-8);
    EXPECT_NEAR(hit.ny, -9.6, 1e-12);
    EXPECT_NEAR(hit.nz, 0.0, 1e-12);
    hit = info({0, 0, 0, 1, 0, 0}, 201, 5, 0.0, 9.6);
    EXPECT_NEAR(hit.nx, 0.0, 1e-12);
    EXPECT_NEAR(hit.ny, 0.0, 1e-12);
    EXPECT_NEAR(hit.nz, 9.6, 1e-12);

    // Object -1 means nothing was hit, and it must pass through unchanged so that the caller can
    // still see the miss.
    EXPECT_EQ(info({0, 0, 0, 1, 0, 0}, -1, 0).object, -1);
}
