// Arrows: from the atom's surface, as long as the vector times the scale,
// a shaft and a cone; the automatic scale makes the longest 1.5 Å.
#include <gtest/gtest.h>

#include <cmath>

#include "base/roots.h"
#include "render/scene/arrows.h"

namespace vexil::render {
namespace {

TEST(Arrows, LengthsFromTheSurfaceOutward) {
    Scene s;
    s.balls = {{0, 0, 0, 0.4}, {3, 0, 0, 0.3}, {6, 0, 0, 0.3}, {9, 0, 0, 0.2}};
    // a long arrow, a short one (a cone alone), none, one along -y
    const std::vector<Vec> v{{0, 0, 2.0}, {0.1, 0, 0}, {0, 0, 0}, {0, -1.0, 0}};
    const double scale = automatic_arrow_scale(v);
    EXPECT_DOUBLE_EQ(scale, kLongestArrow / 2.0);
    add_arrows(s, v, scale);
    ASSERT_EQ(s.cones.size(), 3u);
    ASSERT_EQ(s.tubes.size(), 2u);  // the short arrow has no shaft
    const struct {
        uint32_t atom;
        Vec base, tip;
    } want[] = {{0, {0, 0, 0.4}, {0, 0, 0.4 + 1.5}}, {1, {3.3, 0, 0}, {3.3 + 0.075, 0, 0}}, {3, {9, -0.2, 0}, {9, -0.95, 0}}};
    for (std::size_t k = 0; k < 3; ++k) {
        const Cone& c = s.cones[k];
        EXPECT_EQ(c.atom, want[k].atom);
        const Vec tip = c.from + c.length * c.u;
        EXPECT_NEAR(length(tip - want[k].tip), 0.0, 1e-12) << k;
        EXPECT_LE(c.length, kHeadLength + 1e-12);
    }
    // The shafts start on the ball and end at the cone's base.
    EXPECT_NEAR(length(s.tubes[0].from - want[0].base), 0.0, 1e-12);
    EXPECT_NEAR(length(s.tubes[0].from + s.tubes[0].length * s.tubes[0].u - s.cones[0].from), 0.0, 1e-12);
    EXPECT_NEAR(length(s.tubes[1].from - want[2].base), 0.0, 1e-12);
    // Every vector of zero length: scale 1, no arrow.
    EXPECT_DOUBLE_EQ(automatic_arrow_scale({{0, 0, 0}}), 1.0);
}

TEST(Roots, ConeAndCapsuleAreExact) {
    // A cone from the disk of radius 1 at the origin to its apex at z = 2.
    const Vec base{0, 0, 0}, up{0, 0, 1};
    struct Row {
        Vec o, d;
        double t;  // -1: missed
    } rows[] = {
        {{0, 0, 5}, {0, 0, -1}, 3.0},            // down the axis onto the apex
        {{0, 0, -5}, {0, 0, 1}, 5.0},            // up the axis onto the disk
        {{-5, 0, 1}, {1, 0, 0}, 4.5},            // across at half height: radius 0.5
        {{-5, 0, 2.5}, {1, 0, 0}, -1.0},         // above the apex
        {{-5, 1.1, 0.0}, {1, 0, 0}, -1.0},       // beside the disk's rim
        {{0.5, 0, -1}, {0, 0, 1}, 1.0},          // onto the disk off the axis
    };
    for (const Row& r : rows) {
        const double t = cone_root(r.o, r.d, base, up, 2.0, 1.0);
        if (r.t < 0) EXPECT_EQ(t, -1.0);
        else EXPECT_NEAR(t, r.t, 1e-12);
    }
    // The ray at y = 0.9, z = 0.2 meets the slope (radius 0.9 there) at x = 0.
    EXPECT_NEAR(cone_root({-5, 0.8, 0.2}, {1, 0, 0}, base, up, 2.0, 1.0), 5.0 - std::sqrt(0.9 * 0.9 - 0.64), 1e-12);
    // A capsule along x from 0 to 2, radius 0.5: the end caps are spheres.
    EXPECT_NEAR(capsule_root({-3, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, 2.0, 0.5, 1), 2.5, 1e-12);
    EXPECT_EQ(capsule_root({-3, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, 2.0, 0.5, 2), -1.0);  // open there: along the axis
    EXPECT_NEAR(capsule_root({5, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, 2.0, 0.5, 2), 2.5, 1e-12);
    EXPECT_NEAR(capsule_root({1, 0, 3}, {0, 0, -1}, {0, 0, 0}, {1, 0, 0}, 2.0, 0.5, 3), 2.5, 1e-12);
    // Just beyond the end, only the cap is met: lower than the tube's top.
    EXPECT_NEAR(capsule_root({2.3, 0, 3}, {0, 0, -1}, {0, 0, 0}, {1, 0, 0}, 2.0, 0.5, 2), 3.0 - 0.4, 1e-12);
    EXPECT_EQ(capsule_root({2.3, 0, 3}, {0, 0, -1}, {0, 0, 0}, {1, 0, 0}, 2.0, 0.5, 1), -1.0);
}

}  // namespace
}  // namespace vexil::render
