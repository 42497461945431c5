// The scaling constant, the three rotations and the move into screen space.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "classic/scene/scene.h"
#include "classic/test_util.h"

using vexil::scene;
using vexil_test::set_atoms;
using vexil::settings;

// The farthest centre from the input origin lands half the smaller picture
// side away from it; the molecule's own extent plays no part.
TEST(Placement, ScalingConstant) {
    struct Case {
        double width, height;
        std::vector<vexil::Point> atoms;
        double multk;
        const char* line;
    };
    const std::vector<Case> cases = {
        {400, 400, {{1, 0, 0}, {3, 4, 0}, {0, -2, 0}}, 40.0,
         "The image scaling constant is calculated to be 40.000000\n"},
        {640, 480, {{0, 0, -2}}, 120.0, "The image scaling constant is calculated to be 120.000000\n"},
        {480, 640, {{0, 0, 2}, {0, 1, 1}}, 120.0, "The image scaling constant is calculated to be 120.000000\n"},
        {400, 400, {{10, 0, 0}, {11, 0, 0}}, 200.0 / 11, "The image scaling constant is calculated to be 18.181818\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        vexil::reset_all();
        settings.width = c.width;
        settings.height = c.height;
        set_atoms(c.atoms);
        EXPECT_EQ(vexil_test::capture([] { EXPECT_TRUE(vexil::get_multk(vexil::console)); }), c.line);
        EXPECT_DOUBLE_EQ(scene.multk, c.multk);
    }
}

TEST(Placement, NoFiniteScalingConstantEndsRun) {
    vexil::reset_all();
    set_atoms({{0, 0, 0}, {0, 0, 0}});
    vexil_test::capture([] { EXPECT_FALSE(vexil::get_multk(vexil::console)); });
}

TEST(Placement, MatrixTimesVectorInPlace) {
    const double m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    double v[4] = {1, 2, 3, 1};
    vexil::do_ctm(v, m);
    EXPECT_EQ(v[0], 18);
    EXPECT_EQ(v[1], 46);
    EXPECT_EQ(v[2], 74);
    EXPECT_EQ(v[3], 102);
}

// x first, then y, then z; a positive angle turns counter-clockwise seen
// from the positive end of its axis.
TEST(Placement, RotatePoint) {
    struct Case {
        std::array<int16_t, 3> angles;
        vexil::Point in, out;
    };
    const double h = 0.5 * std::sqrt(3.0);
    const std::vector<Case> cases = {
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
        {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},
        {{90, 0, 90}, {0, 0, 1}, {1, 0, 0}},
        {{30, 0, 0}, {0, 2, 0}, {0, 2 * h, 1}},
        {{0, 0, -60}, {2, 0, 0}, {1, -2 * h, 0}},
        {{0, 0, 360}, {5, 6, 7}, {5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angles[0] << " " << c.angles[1] << " " << c.angles[2]);
        vexil::reset_all();
        settings.xyz_rotation = c.angles;
        vexil::Sphere s;
        s.atomic_number = 8;
        s.center = c.in;
        s.color = {0.1, 0.2, 0.3};
        vexil::Sphere r = vexil::rotate_point(s);
        EXPECT_NEAR(r.center.x, c.out.x, 1e-8);
        EXPECT_NEAR(r.center.y, c.out.y, 1e-8);
        EXPECT_NEAR(r.center.z, c.out.z, 1e-8);
        EXPECT_EQ(r.atomic_number, 8);
        EXPECT_EQ(r.color.g, 0.2);
    }
    // Angles 0 leave the centre exactly as it was.
    vexil::reset_all();
    vexil::Sphere s;
    s.center = {1.1, -2.3, 7.7};
    vexil::Sphere r = vexil::rotate_point(s);
    EXPECT_EQ(r.center.x, 1.1);
    EXPECT_EQ(r.center.y, -2.3);
    EXPECT_EQ(r.center.z, 7.7);
}

// Scale, then rotate about the input origin, then move the origin to the
// picture centre at the placement depth.
TEST(Placement, MoveSpheres) {
    vexil::reset_all();
    settings.width = 400;
    settings.height = 300;
    settings.xyz_rotation = {0, 0, 90};
    scene.inscreen = 500;
    set_atoms({{3, 4, 0}, {0, 0, 0}, {0, 0, 1}});
    scene.sph_radius[0] = 0.45;
    scene.sph_radius[2] = 0.34;
    scene.multk = 30;
    vexil::mov_spheres();
    const double want[3][3] = {{200 - 120, 150 + 90, -500}, {200, 150, -500}, {200, 150, -470}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(scene.spherray[i].center.x, want[i][0], 1e-6);
        EXPECT_NEAR(scene.spherray[i].center.y, want[i][1], 1e-6);
        EXPECT_NEAR(scene.spherray[i].center.z, want[i][2], 1e-6);
        EXPECT_EQ(scene.sph_cptr[i], &scene.spherray[i].center);
    }
    EXPECT_DOUBLE_EQ(scene.sph_radius[0], 13.5);
    EXPECT_DOUBLE_EQ(scene.sph_radius[1], 0.0);
    EXPECT_DOUBLE_EQ(scene.sph_radius[2], 10.2);
}

// With an odd width the centre lands on a half pixel.
TEST(Placement, OddWidthCentre) {
    vexil::reset_all();
    settings.width = 401;
    set_atoms({{0, 0, 0}});
    scene.multk = 2;
    vexil::mov_spheres();
    EXPECT_EQ(scene.spherray[0].center.x, 200.5);
    EXPECT_EQ(scene.spherray[0].center.y, 200.0);
    EXPECT_EQ(scene.spherray[0].center.z, -800.0);
}
