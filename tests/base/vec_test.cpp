// The vector arithmetic both tracers and the shading are made of.
#include <gtest/gtest.h>

#include "base/vec.h"

using vexil::Point;

// Checks the vector helpers on small whole-number inputs whose results can be worked out by hand,
// mostly with exact comparison.
TEST(Vec, UnitAndDot) {
    const Point v = vexil::unit({3, 0, 4});
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_DOUBLE_EQ(v.z, 0.8);
    // The zero vector has no direction; it must come back as zeros, not as the NaN that 0 / 0
    // would give.
    const Point z = vexil::unit({0, 0, 0});
    EXPECT_EQ(z.x, 0.0);
    EXPECT_EQ(z.y, 0.0);
    EXPECT_EQ(z.z, 0.0);
    EXPECT_EQ(vexil::dot({1, 2, 3}, {4, 5, 6}), 32.0);
    EXPECT_EQ(vexil::length({2, 3, 6}), 7.0);
}

TEST(Vec, SumsDifferencesScalesAndCrossProducts) {
    // Their cross product is (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    const Point a{1, 2, 3}, b{4, 5, 6};
    const struct {
        Point got, want;
    } cases[] = {
        {a + b, {5, 7, 9}},
        {b - a, {3, 3, 3}},
        {2.0 * a, {2, 4, 6}},
        {vexil::cross(a, b), {-3, 6, -3}},
        {vexil::cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.x, c.want.x);
        EXPECT_EQ(c.got.y, c.want.y);
        EXPECT_EQ(c.got.z, c.want.z);
    }
}
