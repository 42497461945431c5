// Framing and turning: every sphere inside the margin, the tightest one on
// it, in both projections and for wide and tall pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "render/scene/camera.h"
#include "render/scene/eigen.h"

namespace vexil::render {
namespace {

std::vector<Ball> spread_balls() {
    // Deterministic scatter with unequal radii, off-centre on purpose in z.
    std::vector<Ball> balls;
    unsigned s = 12345;
    auto next = [&] {
        s = s * 1103515245u + 12345u;
        return ((s >> 8) & 0xffff) / 65535.0;
    };
    for (int i = 0; i < 200; ++i)
        balls.push_back({next() * 20 - 10, next() * 8 - 4, next() * 30 - 15, 0.2 + next()});
    return balls;
}

// The sphere's extreme image points, in pixels from the picture's left and
// top edges, worked out from where the tangent rays through the eye meet
// the picture: an independent route from the side-plane bound.
void image_extent(const View& v, const Ball& b, double& left, double& right, double& top, double& bottom) {
    if (v.ortho) {
        left = v.width / 2.0 + (b.x - b.r) / v.pixel;
        right = v.width / 2.0 + (b.x + b.r) / v.pixel;
        top = v.height / 2.0 - (b.y + b.r) / v.pixel;
        bottom = v.height / 2.0 - (b.y - b.r) / v.pixel;
        return;
    }
    const double d = v.eye_z - b.z;  // depth of the centre in front of the eye
    auto tangents = [&](double c, double& lo, double& hi) {
        // Angles of the two tangent lines in the plane of this axis and z.
        const double dist = std::sqrt(c * c + d * d), centre = std::atan2(c, d), half = std::asin(b.r / dist);
        lo = std::tan(centre - half) / v.pixel;
        hi = std::tan(centre + half) / v.pixel;
    };
    double lo, hi;
    tangents(b.x, lo, hi);
    left = v.width / 2.0 + lo;
    right = v.width / 2.0 + hi;
    tangents(b.y, lo, hi);
    top = v.height / 2.0 - hi;
    bottom = v.height / 2.0 - lo;
}

TEST(Framing, EverySphereInsideTheMarginAndTheTightestOnIt) {
    const auto balls = spread_balls();
    struct Case {
        int w, h;
        bool ortho;
        double fov;
    } cases[] = {{1200, 900, false, 20}, {900, 1200, false, 20}, {500, 500, false, 45},
                 {1200, 900, true, 20},  {300, 800, true, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.ortho ? " ortho" : " perspective"));
        const View v = frame_view(balls, c.w, c.h, c.fov, c.ortho, 1.0);
        const double m = kMargin * std::min(c.w, c.h);
        double closest = INFINITY;
        for (const Ball& b : balls) {
            double l, r, t, bo;
            image_extent(v, b, l, r, t, bo);
            const double gap = std::min({l - m, c.w - m - r, t - m, c.h - m - bo});
            EXPECT_GE(gap, -1e-6);
            closest = std::min(closest, gap);
        }
        EXPECT_NEAR(closest, 0.0, 1e-6);
    }
}

TEST(Framing, GatheredAwayFromTheCentreAsIfCentred) {
    // The same balls moved off the origin and added one at a time: the
    // framer finds their centre and the view of the centred balls.
    const auto balls = spread_balls();
    const Vec off{7.5, -3.25, 11.0};
    for (bool ortho : {false, true}) {
        SCOPED_TRACE(ortho ? "ortho" : "perspective");
        Framer framer(640, 480, 30, ortho, 1.0);
        for (const Ball& b : balls) framer.add({b.x + off.x, b.y + off.y, b.z + off.z, b.r});
        Framer centred(640, 480, 30, ortho, 1.0);
        for (const Ball& b : balls) centred.add(b);
        const Vec c = framer.centre(), c0 = centred.centre();
        EXPECT_NEAR(c.x - off.x, c0.x, 1e-12);
        EXPECT_NEAR(c.y - off.y, c0.y, 1e-12);
        EXPECT_NEAR(c.z - off.z, c0.z, 1e-12);
        const View v = framer.view(c), v0 = centred.view(c0);
        EXPECT_NEAR(v.eye_z, v0.eye_z, 1e-9);
        EXPECT_NEAR(v.pixel, v0.pixel, 1e-12);
        EXPECT_NEAR(v.near_z, v0.near_z, 1e-9);
    }
}

TEST(Framing, FramersOfPartsMergeIntoTheFramerOfAll) {
    // Balls gathered in parts on several threads: the parts merged, in any
    // order, frame exactly as all added to one framer.
    const auto balls = spread_balls();
    for (bool ortho : {false, true}) {
        SCOPED_TRACE(ortho ? "ortho" : "perspective");
        Framer all(640, 480, 30, ortho, 1.0), merged(640, 480, 30, ortho, 1.0);
        for (const Ball& b : balls) all.add(b);
        std::vector<Framer> parts(3, Framer(640, 480, 30, ortho, 1.0));
        for (std::size_t i = 0; i < balls.size(); ++i) parts[i * 7 % 3].add(balls[i]);
        merged.add(parts[2]);
        merged.add(Framer(640, 480, 30, ortho, 1.0));  // a part with no balls
        merged.add(parts[0]);
        merged.add(parts[1]);
        const Vec c = all.centre();
        EXPECT_EQ(merged.centre().x, c.x);
        EXPECT_EQ(merged.centre().y, c.y);
        EXPECT_EQ(merged.centre().z, c.z);
        const View v = all.view(c), w = merged.view(c);
        EXPECT_EQ(w.eye_z, v.eye_z);
        EXPECT_EQ(w.pixel, v.pixel);
        EXPECT_EQ(w.near_z, v.near_z);
    }
}

TEST(Framing, TheFrontFramesAsEveryBallDoesForAnyShape) {
    // Many balls of three radii (a trajectory's atoms), some repeated, so
    // that most are passed by others: the front keeps few and frames each
    // shape exactly as all of them do.
    std::vector<Ball> balls;
    unsigned seed = 99;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xffff) / 65535.0;
    };
    const double radii[] = {0.5, 0.7, 1.1};
    for (int i = 0; i < 5000; ++i) balls.push_back({next() * 40 - 20, next() * 16 - 8, next() * 30 - 15, radii[i % 3]});
    balls.push_back(balls[17]);
    balls.push_back({0.0, 0.0, 14.9, 0.0});  // an arrow's tip, a corner of the cell
    FramingFront front;
    for (const Ball& b : balls) front.add(b);
    ASSERT_FALSE(front.full());
    for (bool ortho : {false, true})
        for (const auto& [w, h] : {std::pair{640, 480}, {300, 900}, {37, 1}, {1, 37}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (ortho ? " ortho" : ""));
            Framer all(w, h, 40, ortho, 1.0), kept(w, h, 40, ortho, 1.0);
            for (const Ball& b : balls) all.add(b);
            front.into(kept);
            const Vec c = all.centre(), k = kept.centre();
            EXPECT_EQ(c.x, k.x);
            EXPECT_EQ(c.y, k.y);
            EXPECT_EQ(c.z, k.z);
            const View v = all.view(c), u = kept.view(k);
            EXPECT_EQ(v.eye_z, u.eye_z);
            EXPECT_EQ(v.pixel, u.pixel);
            EXPECT_EQ(v.near_z, u.near_z);
        }
    FramingFront small(10);
    for (const Ball& b : balls) small.add(b);
    EXPECT_TRUE(small.full());
}

TEST(Framing, ZoomMagnifiesAboutTheCentre) {
    const auto balls = spread_balls();
    for (bool ortho : {false, true}) {
        const View one = frame_view(balls, 800, 600, 20, ortho, 1.0);
        const View two = frame_view(balls, 800, 600, 20, ortho, 2.0);
        double l1, r1, t1, b1, l2, r2, t2, b2;
        image_extent(one, balls[0], l1, r1, t1, b1);
        image_extent(two, balls[0], l2, r2, t2, b2);
        EXPECT_NEAR((l2 + r2) / 2 - 400, 2 * ((l1 + r1) / 2 - 400), 1e-6);
        EXPECT_NEAR(r2 - l2, 2 * (r1 - l1), 1e-6);
    }
}

TEST(Rotation, CounterClockwiseSeenFromThePositiveEndOfEachAxis) {
    struct Case {
        double x, y, z;
        Vec in, out;
    } cases[] = {
        {90, 0, 0, {0, 1, 0}, {0, 0, 1}},
        {0, 90, 0, {0, 0, 1}, {1, 0, 0}},
        {0, 0, 90, {1, 0, 0}, {0, 1, 0}},
        // x first, then y: (0,1,0) -> (0,0,1) -> (1,0,0).
        {90, 90, 0, {0, 1, 0}, {1, 0, 0}},
        {0, 0, 22.5, {2, 0, 0}, {2 * std::cos(M_PI / 8), 2 * std::sin(M_PI / 8), 0}},
    };
    for (const Case& c : cases) {
        const Vec p = rotation_xyz(c.x, c.y, c.z).apply(c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-12);
        EXPECT_NEAR(p.y, c.out.y, 1e-12);
        EXPECT_NEAR(p.z, c.out.z, 1e-12);
    }
}

TEST(Orient, LongestAxisAlongTheWidthSecondAlongTheHeight) {
    // A flat, long cloud along (1,1,1)/sqrt3 and (1,-1,0)/sqrt2, turned any
    // way it starts: the result must be the same.
    std::vector<molecule::Atom> atoms;
    const Vec a = unit(Vec{1, 1, 1}), b = unit(Vec{1, -1, 0});
    for (int i = -10; i <= 12; ++i)
        for (int j = -3; j <= 3; ++j) {
            const Vec p = (0.9 * i + 0.03 * i * i) * a + (0.5 * j) * b;
            atoms.push_back({6, p.x + 3, p.y - 1, p.z + 2});
        }
    const Rotation r = principal_axes(atoms);
    const Vec ax = r.apply(a), bx = r.apply(b);
    EXPECT_NEAR(std::fabs(ax.x), 1.0, 1e-9);
    EXPECT_NEAR(std::fabs(bx.y), 1.0, 1e-9);
    // Deterministic signs: the atoms reach farther on the + side (the i^2 term).
    EXPECT_GT(ax.x, 0.0);
    // Right-handed.
    const Vec z = cross(Vec{r.m[0][0], r.m[0][1], r.m[0][2]}, Vec{r.m[1][0], r.m[1][1], r.m[1][2]});
    EXPECT_NEAR(dot(z, Vec{r.m[2][0], r.m[2][1], r.m[2][2]}), 1.0, 1e-12);
    // Mirrored input (i -> -i) flips the chosen first axis with it.
    for (auto& at : atoms) {
        at.x = 6 - at.x;
        at.y = -2 - at.y;
        at.z = 4 - at.z;
    }
    EXPECT_LT(principal_axes(atoms).apply(a).x, 0.0);
}

TEST(Eigen, SolvesSymmetricMatrices) {
    const double cases[][3][3] = {
        {{4, 1, 2}, {1, 3, 0}, {2, 0, 5}},
        {{2, 0, 0}, {0, 2, 0}, {0, 0, 1}},
        {{1, 1e-9, 0}, {1e-9, 1, 0}, {0, 0, 7}},
    };
    for (const auto& a : cases) {
        const Eigen3 e = symmetric_eigen(a);
        EXPECT_GE(e.values[0], e.values[1]);
        EXPECT_GE(e.values[1], e.values[2]);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) {
                const double av = a[k][0] * e.vectors[i][0] + a[k][1] * e.vectors[i][1] + a[k][2] * e.vectors[i][2];
                EXPECT_NEAR(av, e.values[i] * e.vectors[i][k], 1e-9);
            }
    }
}

}  // namespace
}  // namespace vexil::render
