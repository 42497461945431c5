// Depth cueing, the depth cue of a picture and the start of secondary rays.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/shade/effects.h"
#include "render/shade/sampling.h"

using vexil::Color;
using vexil::Point;
using vexil::shade::apply_fog;
using vexil::shade::depth_cue;
using vexil::shade::Fog;
using vexil::shade::fog_fraction;
using vexil::shade::kRayOffset;
using vexil::shade::scene_scale;
using vexil::shade::secondary_origin;

namespace {

const Color kGrey{0.2, 0.5, 0.9};
const Color kBackground{1.0, 0.1, 0.9};

void expect_color(const Color& got, const Color& want, const char* what) {
    EXPECT_EQ(got.r, want.r) << what;
    EXPECT_EQ(got.g, want.g) << what;
    EXPECT_EQ(got.b, want.b) << what;
}

}  // namespace

TEST(Fog, EndpointsAreExactAndTheMiddleIsProportional) {
    const Fog full{1.0, 10.0, 30.0}, part{0.25, 10.0, 30.0};
    expect_color(apply_fog(full, 10.0, kGrey, kBackground), kGrey, "at the nearest atom");
    expect_color(apply_fog(full, -5.0, kGrey, kBackground), kGrey, "before the nearest atom");
    expect_color(apply_fog(full, 30.0, kGrey, kBackground), kBackground, "at the farthest atom");
    expect_color(apply_fog(full, 1e9, kGrey, kBackground), kBackground, "beyond the farthest atom");
    // c + (bg - c) is not bg for these: the far end is still the background.
    const Color inexact{0.236, 0.031, 0.623}, inexact_background{0.024, 0.449, 0.075};
    expect_color(apply_fog(full, 30.0, inexact, inexact_background), inexact_background, "rounding at the far end");
    expect_color(apply_fog({0.0, 10.0, 30.0}, 30.0, kGrey, kBackground), kGrey, "no fog");
    expect_color(apply_fog({1.0, 10.0, 10.0}, 20.0, kGrey, kBackground), kGrey, "no depth range");
    EXPECT_EQ(fog_fraction(full, std::nan("")), 0.0);
    EXPECT_EQ(fog_fraction(part, 30.0), 0.25);
    EXPECT_DOUBLE_EQ(fog_fraction(full, 15.0), 0.25);
    Color half = apply_fog(full, 20.0, kGrey, kBackground);
    EXPECT_DOUBLE_EQ(half.r, 0.6);
    EXPECT_DOUBLE_EQ(half.g, 0.3);
    EXPECT_EQ(half.b, 0.9);  // a channel already at the background stays there
    Color far_part = apply_fog(part, 40.0, kGrey, kBackground);
    EXPECT_DOUBLE_EQ(far_part.r, 0.4);
    EXPECT_DOUBLE_EQ(far_part.g, 0.4);
}

TEST(DepthCue, FromTheNearestSurfaceToTheFarthestScaledByDepthAgainstWidth) {
    struct Case {
        double amount, front, back, width;
        double depth, fraction;
    };
    const Case cases[] = {
        // Deeper than wide: from nothing at the front to all of it at the back.
        {1.0, 2.0, 10.0, 5.0, 2.0, 0.0},
        {1.0, 2.0, 10.0, 5.0, 10.0, 1.0},
        {1.0, 2.0, 10.0, 5.0, 6.0, 0.5},
        {0.6, 2.0, 10.0, 8.0, 10.0, 0.6},
        {1.0, 2.0, 10.0, 5.0, 1.0, 0.0},  // in front of the front
        // A flat molecule, 1 deep and 8 wide: its back gets an eighth.
        {1.0, 0.0, 1.0, 8.0, 1.0, 0.125},
        {0.5, 0.0, 1.0, 8.0, 1.0, 0.0625},
        {1.0, 0.0, 1.0, 8.0, 0.0, 0.0},
        {1.0, 0.0, 1.0, 8.0, 8.0, 1.0},  // the background only a width behind
        {1.0, 3.0, 3.0, 0.0, 5.0, 0.0},  // no depth and no width: no fog
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(fog_fraction(depth_cue(c.amount, c.front, c.back, c.width), c.depth), c.fraction)
            << c.amount << " from " << c.front << " to " << c.back << " across " << c.width << " at " << c.depth;
    // The back of a deep molecule under full fog is the background itself.
    expect_color(apply_fog(depth_cue(1.0, 2.0, 10.0, 5.0), 10.0, kGrey, kBackground), kBackground, "the back");
}

TEST(Fog, NeverMovesAwayFromTheBackgroundAsDepthGrows) {
    // Channels below, above and at the background; colours whose difference
    // from the background does not round exactly.
    const Color colors[] = {{0.1, 0.7, 0.3}, {0.3, 0.0999999, 1.0}, {0.123456789, 0.987654321, 0.5},
                            {0.236, 0.031, 0.623}, {0.024, 0.449, 0.075}};
    const Color background{0.3, 0.1 + 1e-17, 1.0 / 3.0};
    for (double amount : {0.3, 0.999, 1.0})
        for (const Color& c : colors) {
            const Fog fog{amount, 1.0, 7.0};
            Color before = apply_fog(fog, 0.0, c, background);
            // From before near to close to far, the doubles on either side of
            // far, then beyond.
            std::vector<double> depths;
            for (int i = 0; i <= 4000; ++i) depths.push_back(0.5 + 6.4 * i / 4000.0);
            double d = 7.0;
            for (int i = 0; i < 64; ++i) d = std::nextafter(d, 0.0);
            for (int i = 0; i < 70; ++i, d = std::nextafter(d, 8.0)) depths.push_back(d);
            depths.push_back(8.0);
            for (double depth : depths) {
                Color now = apply_fog(fog, depth, c, background);
                const double b[] = {background.r, background.g, background.b};
                const double was[] = {before.r, before.g, before.b}, is[] = {now.r, now.g, now.b};
                for (int k = 0; k < 3; ++k) {
                    ASSERT_LE(std::fabs(is[k] - b[k]), std::fabs(was[k] - b[k])) << "depth " << depth;
                    ASSERT_GE((is[k] - b[k]) * (was[k] - b[k]), 0.0) << "crossed the background";
                }
                before = now;
            }
        }
}

TEST(SecondaryRay, StartsOnTheSideTheRayCameFromAtTheStatedOffset) {
    const Point hit{1, 2, 3}, normal{0, 0, 1};
    const double scale = scene_scale({-40, -3, 5}, {12, 50, 8});
    EXPECT_EQ(scale, 50.0);
    Point outside = secondary_origin(hit, normal, {0.3, 0, -0.9}, scale);
    Point inside = secondary_origin(hit, normal, {0.3, 0, 0.9}, scale);  // the inside of an open cylinder
    EXPECT_NEAR(outside.z - hit.z, kRayOffset * 50.0, 1e-15);
    EXPECT_NEAR(inside.z - hit.z, -kRayOffset * 50.0, 1e-15);
    EXPECT_EQ(outside.x, hit.x);
    EXPECT_EQ(outside.y, hit.y);
}

TEST(SecondaryRay, ShadowRaysFromTheOffsetOriginDoNotHitTheirOwnSphere) {
    // Atoms far from the origin, hit at every angle including grazing ones;
    // each shadow ray aims at a light on the lit side.  Without the offset
    // some rays find their own sphere again (the check below proves the test
    // can see acne); with it none does.
    struct Atom {
        Point center;
        double radius;
    };
    const Atom atoms[] = {{{0.5, -0.2, 1000.0}, 1.7}, {{3000.0, -1200.0, 900.0}, 0.3}, {{-12.0, 7.0, 40.0}, 2.0}};
    const Point eye{0, 0, 0};
    const double scale = 3000.0 + 2.0;
    // The smallest t > 0 where origin + t d meets the sphere, or -1.
    auto first_hit = [](const Point& o, const Point& d, const Atom& a) {
        Point oc{o.x - a.center.x, o.y - a.center.y, o.z - a.center.z};
        double b = oc.x * d.x + oc.y * d.y + oc.z * d.z;
        double c = oc.x * oc.x + oc.y * oc.y + oc.z * oc.z - a.radius * a.radius;
        double disc = b * b - c;
        if (disc < 0) return -1.0;
        double s = std::sqrt(disc);
        if (-b - s > 0) return -b - s;
        if (-b + s > 0) return -b + s;
        return -1.0;
    };
    int acne_without = 0, acne_with = 0, rays = 0;
    for (const Atom& a : atoms) {
        Point to{a.center.x - eye.x, a.center.y - eye.y, a.center.z - eye.z};
        double dist = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        Point w{to.x / dist, to.y / dist, to.z / dist}, t, b;
        vexil::shade::orthonormal_basis(w, t, b);
        for (int i = 0; i < 4000; ++i) {
            // Aim across the apparent disc, out to its very rim.
            double r = a.radius * std::sqrt((i + 0.5) / 4000.0) * 0.9999999;
            double phi = 2.399963 * i;
            Point aim{a.center.x + r * (std::cos(phi) * t.x + std::sin(phi) * b.x),
                      a.center.y + r * (std::cos(phi) * t.y + std::sin(phi) * b.y),
                      a.center.z + r * (std::cos(phi) * t.z + std::sin(phi) * b.z)};
            Point d{aim.x - eye.x, aim.y - eye.y, aim.z - eye.z};
            double dl = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            d = {d.x / dl, d.y / dl, d.z / dl};
            double th = first_hit(eye, d, a);
            if (th < 0) continue;
            Point hit{eye.x + th * d.x, eye.y + th * d.y, eye.z + th * d.z};
            Point n{(hit.x - a.center.x) / a.radius, (hit.y - a.center.y) / a.radius, (hit.z - a.center.z) / a.radius};
            // A light direction on the lit side, close to the tangent plane.
            Point l{n.x + 0.02 * t.x + 0.05 * std::cos(phi) * b.x, n.y + 0.02 * t.y + 0.05 * std::cos(phi) * b.y,
                    n.z + 0.02 * t.z + 0.05 * std::cos(phi) * b.z};
            double ll = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
            l = {l.x / ll, l.y / ll, l.z / ll};
            if (l.x * n.x + l.y * n.y + l.z * n.z <= 0.01) continue;
            ++rays;
            acne_without += first_hit(hit, l, a) > 0;
            acne_with += first_hit(secondary_origin(hit, n, d, scale), l, a) > 0;
        }
    }
    EXPECT_GT(rays, 10000);
    EXPECT_GT(acne_without, 100);
    EXPECT_EQ(acne_with, 0);
}
