// The random streams, sample patterns and sample mappings of the secondary
// rays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "base/vec.h"
#include "render/shade/sampling.h"

using vexil::Point;
using vexil::shade::concentric_disc;
using vexil::shade::cosine_hemisphere;
using vexil::shade::disc_light_point;
using vexil::shade::orthonormal_basis;
using vexil::shade::Purpose;
using vexil::shade::Sample2;
using vexil::shade::SampleKey;
using vexil::shade::SampleStream;
using vexil::shade::sphere_light_point;
using vexil::shade::StratifiedPattern;

namespace {

using vexil::cross;
using vexil::dot;
using vexil::kPi;
using vexil::length;
using vexil::unit;

// Normals that exercise both signs of z, the axes, the pole opposite the
// basis' reference direction and its near neighbours.
std::vector<Point> test_normals() {
    // The square of 1e-9 is 1e-18, which is lost when added to 1 in double precision, so that
    // normal keeps z at exactly -1 while its x is not zero. An exact test for the pole must
    // therefore cope with a vector that only nearly is the pole.
    return {{0, 0, 1},  {0, 0, -1}, {1, 0, 0},  {0, -1, 0}, unit({1e-9, 0, -1}), unit({0, 1e-12, 1}),
            unit({1, 2, 3}), unit({-3, 0.5, -0.2}), unit({0.3, -0.9, 1e-7})};
}

}  // namespace

// Whole 64-bit words are compared, so a change in how a key or a dimension is turned into bits
// fails here even if the new numbers are just as random.
TEST(SampleStream, PinnedValuesAreTheSameOnEveryMachine) {
    struct Case {
        SampleKey key;
        uint32_t dimension;
        uint64_t bits;
        double unit;
    };
    // Neighbouring dimensions of one key, a pair with x and y exchanged, and the largest value of
    // each 32-bit field. The unit column follows from the bits: 0x44e5... begins with 0x44e5 =
    // 17637, and 17637 / 65536 = 0.2691.
    const Case cases[] = {
        {{0, 0, 0, Purpose::pixel_offset}, 0, 0x44e5b98100c67fb0ULL, 0.2691303195904541},
        {{0, 0, 0, Purpose::pixel_offset}, 1, 0x465391958fc61f13ULL, 0.27471265698820735},
        {{1999, 0, 3, Purpose::light}, 0, 0x48c0928ebb81717aULL, 0.28418842301062397},
        {{0, 1999, 3, Purpose::light}, 0, 0x76311682097ebd54ULL, 0.4616865222428669},
        {{123, 456, 7, Purpose::occlusion}, 31, 0xe3cc18053a301f46ULL, 0.8898329746972994},
        {{UINT32_MAX, UINT32_MAX, UINT32_MAX, Purpose::occlusion}, UINT32_MAX, 0xd47fc91fd3fcf390ULL,
         0.8300748541550893},
    };
    for (const Case& c : cases) {
        SampleStream s(c.key);
        EXPECT_EQ(s.bits(c.dimension), c.bits) << c.key.x << "," << c.key.y << " sample " << c.key.sample;
        // Exact equality is sound for these doubles: 53 bits scaled by a power of two fit a double
        // without rounding.
        EXPECT_EQ(s.unit(c.dimension), c.unit) << c.key.x << "," << c.key.y << " sample " << c.key.sample;
        // The stream `s` has already been read twice, the new one not at all. Equal bits show that
        // a number depends on the key and the dimension, not on earlier draws.
        EXPECT_EQ(SampleStream(c.key).bits(c.dimension), s.bits(c.dimension));
    }
}

TEST(SampleStream, EveryPartOfTheKeyChangesTheNumber) {
    const SampleKey base{10, 20, 3, Purpose::light};
    // Each entry differs from the first in one field or swaps two values, so a mixer that merely
    // added or xored the fields would give equal numbers for the swapped ones.
    std::vector<uint64_t> drawn = {
        SampleStream(base).bits(5),
        SampleStream({11, 20, 3, Purpose::light}).bits(5),
        SampleStream({10, 21, 3, Purpose::light}).bits(5),
        SampleStream({20, 10, 3, Purpose::light}).bits(5),  // x and y swapped
        SampleStream({10, 20, 4, Purpose::light}).bits(5),
        SampleStream({10, 20, 3, Purpose::occlusion}).bits(5),
        SampleStream(base).bits(6),
        SampleStream({10, 20, 5, Purpose::light}).bits(3),  // sample and dimension swapped
    };
    // A set drops duplicates, so the sizes agree only if all the numbers differ.
    EXPECT_EQ(std::set<uint64_t>(drawn.begin(), drawn.end()).size(), drawn.size());
}

TEST(SampleStream, UnitsAreTheTopBitsAndUniformOverPixelsAndDimensions) {
    constexpr int kBins = 64;
    std::vector<int> counts(kBins, 0);
    int total = 0;
    for (uint32_t y = 0; y < 100; ++y)
        for (uint32_t x = 0; x < 100; ++x) {
            SampleStream s({x, y, 0, Purpose::occlusion});
            // 100 x 100 pixels with 10 dimensions each make 100 000 draws, or 1562.5 expected in
            // each of the 64 bins. The keys are fixed, so the statistic is the same on each run
            // and the test cannot fail by chance.
            for (uint32_t d = 0; d < 10; ++d) {
                double u = s.unit(d);
                ASSERT_GE(u, 0.0);
                ASSERT_LT(u, 1.0);
                ASSERT_EQ(static_cast<uint64_t>(std::ldexp(u, 53)), s.bits(d) >> 11);
                // Multiplying by 64 is exact and u is below 1, so the index stays at 63 or less.
                ++counts[static_cast<int>(u * kBins)];
                ++total;
            }
        }
    double expected = static_cast<double>(total) / kBins, chi2 = 0.0;
    for (int c : counts) chi2 += (c - expected) * (c - expected) / expected;
    EXPECT_LT(chi2, 110.0);  // 63 degrees of freedom: the 99.99 % point is about 110
}

TEST(StratifiedPattern, EveryStratumGetsOneSampleForAnyCount) {
    const uint32_t counts[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 16, 17, 32, 64, 100, 1000, 4097};
    const SampleKey keys[] = {{0, 0, 0, Purpose::light}, {517, 33, 2, Purpose::occlusion}};
    for (uint32_t n : counts) {
        StratifiedPattern pattern(n);
        // Rounding the root and squaring it again detects perfect squares: 16 gives 4 and 4 * 4 =
        // 16, a grid, while 17 also gives 4 and is no square, so grid_side() must be 0.
        uint32_t side = static_cast<uint32_t>(std::lround(std::sqrt(static_cast<double>(n))));
        EXPECT_EQ(pattern.grid_side(), side * side == n ? side : 0u) << n;
        for (const SampleKey& key : keys) {
            SampleStream stream(key);
            // An empty `cells` marks a count that is not a square, and the later branches rely on
            // that. Squares are checked cell by cell, other counts by columns and rows.
            std::vector<int> cells(side * side == n ? n : 0, 0), columns(n, 0), rows(n, 0);
            for (uint32_t i = 0; i < n; ++i) {
                Sample2 p = pattern.point(i, stream);
                ASSERT_GE(p.u, 0.0);
                ASSERT_LT(p.u, 1.0);
                ASSERT_GE(p.v, 0.0);
                ASSERT_LT(p.v, 1.0);
                if (!cells.empty()) {
                    // Row-major cell index: with side 4, the point u = 0.6, v = 0.3 falls in
                    // column 2 of row 1, which is cell 6.
                    ++cells[static_cast<size_t>(p.v * side) * side + static_cast<size_t>(p.u * side)];
                } else {
                    // Without a grid the n points must fall in n different columns and n different
                    // rows, so each projection is stratified even though the square is not cut
                    // into cells.
                    ++columns[static_cast<size_t>(p.u * n)];
                    ++rows[static_cast<size_t>(p.v * n)];
                }
            }
            for (int c : cells) EXPECT_EQ(c, 1) << n << " samples, a grid cell";
            if (cells.empty())
                for (uint32_t k = 0; k < n; ++k) {
                    EXPECT_EQ(columns[k], 1) << n << " samples, column " << k;
                    EXPECT_EQ(rows[k], 1) << n << " samples, row " << k;
                }
        }
    }
}

TEST(StratifiedPattern, LatticesSpreadAndEachPixelGetsItsOwnPlacement) {
    // The best 2-D lattices come near the hexagonal spacing sqrt(2 / (sqrt 3 N));
    // a poor generator (g = 1, the diagonal) gives sqrt 2 / N.
    for (uint32_t n : {5u, 7u, 12u, 32u, 50u, 200u, 1000u, 4097u}) {
        StratifiedPattern pattern(n);
        // None of these counts is a perfect square, so each pattern must be a lattice, which a
        // generator other than 0 indicates.
        ASSERT_NE(pattern.generator(), 0u) << n;
        SampleStream stream({3, 4, 0, Purpose::occlusion});
        std::vector<Sample2> p;
        for (uint32_t i = 0; i < n; ++i) p.push_back(pattern.point(i, stream));
        // Larger than any distance measured below: after wrapping, du and dv are at most 0.5, so
        // no pair is further apart than about 0.71.
        double nearest = 2.0;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = i + 1; j < n; ++j) {
                double du = std::fabs(p[i].u - p[j].u), dv = std::fabs(p[i].v - p[j].v);
                // Distances wrap round the unit square, so 0.9 apart counts as 0.1. A shift modulo
                // 1 then leaves the spacing unchanged, and points crowding across opposite edges
                // are noticed.
                du = std::fmin(du, 1.0 - du);
                dv = std::fmin(dv, 1.0 - dv);
                nearest = std::fmin(nearest, std::sqrt(du * du + dv * dv));
            }
        // For n = 5 the hexagonal spacing is 0.481 and the bound 0.360. The diagonal lattice
        // reaches only 0.283 and fails, while generator 2 reaches 0.447.
        EXPECT_GT(nearest, 0.75 * std::sqrt(2.0 / (std::sqrt(3.0) * n))) << n;
    }
    // One grid and one lattice. The same sample index in two pixels that differ only in x must
    // move in both u and v.
    for (uint32_t n : {16u, 12u}) {
        StratifiedPattern pattern(n);
        Sample2 a = pattern.point(1, SampleStream({3, 4, 0, Purpose::light}));
        Sample2 b = pattern.point(1, SampleStream({4, 4, 0, Purpose::light}));
        EXPECT_TRUE(a.u != b.u && a.v != b.v) << n;
    }
}

TEST(Sampling, OrthonormalBasisIsRightHandedForEveryNormal) {
    for (const Point& n : test_normals()) {
        Point t, b;
        orthonormal_basis(n, t, b);
        EXPECT_NEAR(length(t), 1.0, 1e-15);
        EXPECT_NEAR(length(b), 1.0, 1e-15);
        EXPECT_NEAR(dot(t, n), 0.0, 1e-15);
        EXPECT_NEAR(dot(b, n), 0.0, 1e-15);
        EXPECT_NEAR(dot(t, b), 0.0, 1e-15);
        // Unit length and right angles alone would also accept a mirrored basis; its cross product
        // would be -n, which this comparison rejects.
        Point c = cross(t, b);
        EXPECT_NEAR(c.x, n.x, 1e-15);
        EXPECT_NEAR(c.y, n.y, 1e-15);
        EXPECT_NEAR(c.z, n.z, 1e-15);
    }
}

TEST(Sampling, ConcentricDiscKeepsRadiusAngleAndArea) {
    // Each square ring of the unit square maps to a circle (radius = how far
    // out the ring is), each square's edge to a quarter of it, angles linear
    // along the edge: checked against the library's trigonometry.
    constexpr int kSide = 200;
    int inner_quarter = 0, upper_half = 0, first_octant = 0;
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            // Cell centres: a and b are odd multiples of 1/200, so neither is ever 0 and the
            // centre of the disc has to be tested separately below.
            Sample2 s{(i + 0.5) / kSide, (j + 0.5) / kSide};
            Point p = concentric_disc(s);
            double a = 2 * s.u - 1, b = 2 * s.v - 1;
            double r = std::fmax(std::fabs(a), std::fabs(b));
            ASSERT_NEAR(std::hypot(p.x, p.y), r, 1e-15);
            // For a = -0.5, b = 0.25 the first branch gives -pi/8 + pi = 7 pi/8, in the second
            // quadrant as the signs demand. The branch taken divides by the larger of the two, so
            // the quotient stays within -1 to 1.
            double phi = std::fabs(a) > std::fabs(b) ? kPi / 4 * (b / a) + (a < 0 ? kPi : 0.0)
                                                     : kPi / 2 - kPi / 4 * (a / b) + (b < 0 ? kPi : 0.0);
            // phi runs from -pi/4 to 7 pi/4 but atan2 returns -pi to pi, so the two may differ by
            // a full turn: straight down is 3 pi/2 in one and -pi/2 in the other. The remainder
            // removes that turn.
            double diff = std::remainder(std::atan2(p.y, p.x) - phi, 2 * kPi);
            ASSERT_NEAR(diff, 0.0, 1e-14) << s.u << " " << s.v;
            inner_quarter += p.x * p.x + p.y * p.y < 0.25;
            upper_half += p.y > 0;
            double angle = std::atan2(p.y, p.x);
            first_octant += angle >= 0 && angle < kPi / 4;
        }
    const double n = kSide * kSide;
    EXPECT_NEAR(inner_quarter / n, 0.25, 0.002);  // radius 1/2 holds a quarter of the area
    EXPECT_NEAR(upper_half / n, 0.5, 0.002);
    EXPECT_NEAR(first_octant / n, 0.125, 0.002);
    // Here a and b are both 0, and a plain quotient of them would be NaN.
    Point centre = concentric_disc({0.5, 0.5});
    EXPECT_EQ(centre.x, 0.0);
    EXPECT_EQ(centre.y, 0.0);
}

TEST(Sampling, CosineHemisphereIsUnitOnTheNormalsSideWithMeanCosineTwoThirds) {
    // Cosine-weighted: E[cos] = 2/3, P(cos > 1/2) = 3/4, and the mean
    // direction is (2/3) n, so there is no sideways bias.  Checked on the
    // stratified pattern of one sample and on independent draws (one point
    // for each of 10 000 sample indices), whose spread is about 0.0024.
    StratifiedPattern grid(10000), lattice(10001), single(1);
    // 10 000 is 100 squared and gives a grid; 10 001 is no square and gives a lattice.
    for (const Point& n : test_normals()) {
        struct Source {
            const StratifiedPattern* pattern;
            bool per_sample;
            double tolerance;
        };
        for (Source src : {Source{&grid, false, 1e-3}, Source{&lattice, false, 1e-3}, Source{&single, true, 0.01}}) {
            double mean_cos = 0.0, above_half = 0.0;
            Point mean{};
            // The lattice has one point more than is drawn. Leaving it out shifts the means by
            // about 1e-4, well inside the tolerance of 1e-3.
            const uint32_t count = 10000;
            SampleStream fixed({7, 9, 0, Purpose::occlusion});
            for (uint32_t i = 0; i < count; ++i) {
                // With a pattern of one sample the index stays 0 and the key's sample number
                // varies instead, so the draws are independent rather than stratified.
                Sample2 s = src.per_sample ? src.pattern->point(0, SampleStream({7, 9, i, Purpose::occlusion}))
                                           : src.pattern->point(i, fixed);
                Point d = cosine_hemisphere(n, s);
                ASSERT_NEAR(length(d), 1.0, 1e-14);
                double c = dot(d, n);
                // No tolerance here: a direction at the rim must not dip below the surface even by
                // rounding.
                ASSERT_GE(c, 0.0);
                mean_cos += c;
                above_half += c > 0.5;
                mean = {mean.x + d.x, mean.y + d.y, mean.z + d.z};
            }
            mean_cos /= count;
            EXPECT_NEAR(mean_cos, 2.0 / 3.0, src.tolerance) << n.x << " " << n.y << " " << n.z;
            // For the independent draws this allows 0.021, nearly five times the standard
            // deviation of such a fraction, sqrt(0.75 * 0.25 / 10000) = 0.0043.
            EXPECT_NEAR(above_half / count, 0.75, 2 * src.tolerance + 1e-3);
            EXPECT_NEAR(mean.x / count, 2.0 / 3.0 * n.x, 2 * src.tolerance);
            EXPECT_NEAR(mean.y / count, 2.0 / 3.0 * n.y, 2 * src.tolerance);
            EXPECT_NEAR(mean.z / count, 2.0 / 3.0 * n.z, 2 * src.tolerance);
        }
    }
}

TEST(Sampling, SphereLightPointsAreOnTheVisibleCapUniformInSolidAngle) {
    struct Case {
        Point center;
        double radius;
        Point from;
        double tolerance;  // on the sphere, relative to the distance
    };
    const Case cases[] = {
        {{3, 4, 5}, 1.5, {0, 0, 0}, 1e-12},
        {{0, 0, -2}, 1.9, {0, 0, 0}, 1e-12},           // close: a wide cone
        {{1e4, 0, 0}, 1e-3, {0, 0, 0}, 1e-12},         // small and far
        {{-50, 20, 1000}, 3.0, {-49, 21, 1030}, 1e-12},
    };
    StratifiedPattern pattern(4096);
    for (const Case& c : cases) {
        Point axis = unit(c.center - c.from);
        double distance = length(c.center - c.from);
        // Angles as 1 - cos, from the sine, so that a light a few 1e-7
        // radians wide is still measured to many digits.
        double sin_max2 = (c.radius / distance) * (c.radius / distance);
        // This equals 1 - cos of the cone's half angle. For the small far light the sine is 1e-7
        // and the result 5e-15; subtracting the cosine from 1 would leave steps of 1.1e-16, hardly
        // two digits.
        double edge = sin_max2 / (1.0 + std::sqrt(1.0 - sin_max2));
        int in_quarter = 0, in_half = 0;
        double widest = 0.0;
        SampleStream stream({1, 2, 0, Purpose::light});
        for (uint32_t i = 0; i < pattern.count(); ++i) {
            Point p = sphere_light_point(c.center, c.radius, c.from, pattern.point(i, stream));
            // Both vectors start at the centre of the sphere. A surface point faces `from` when
            // their dot product is at least the squared radius, with equality on the circle where
            // the tangent cone touches.
            Point to_p = (p - c.center), seen = (c.from - c.center);
            ASSERT_NEAR(length(to_p), c.radius, c.tolerance * distance);
            // On the cap seen from `from`: inside the tangent cone's circle.
            ASSERT_GE(dot(to_p, seen), c.radius * c.radius * (1 - 1e-9) - c.tolerance * distance * distance);
            Point dir = unit(p - c.from);
            // The squared sine comes from the cross product for the same reason as `edge`: near
            // the axis the dot product rounds to 1 and would lose the angle.
            double sin2 = dot(cross(dir, axis), cross(dir, axis));
            double one_minus_cos = sin2 / (1.0 + dot(dir, axis));
            // Cones about the axis holding a quarter and a half of the solid angle.
            in_quarter += one_minus_cos < edge / 4;
            // The solid angle of a cone is 2 pi (1 - cos), so equal steps of 1 - cos hold equal
            // solid angle, and half of `edge` bounds half of the light.
            in_half += one_minus_cos < edge / 2;
            widest = std::fmax(widest, one_minus_cos);
        }
        EXPECT_NEAR(in_quarter / 4096.0, 0.25, 0.01) << c.radius;
        EXPECT_NEAR(in_half / 4096.0, 0.5, 0.01) << c.radius;
        // The samples reach the edge of the light, however small it looks.
        EXPECT_LT(widest, edge * 1.0001);
        // Together with the upper bound this catches a cone that is too narrow, which the
        // fractions above would show only weakly.
        EXPECT_GT(widest, edge * 0.95);
    }
    // The shading point is 0.5 from the centre of a sphere of radius 2, so it lies inside and no
    // tangent cone exists. The function then returns the centre itself, whatever the sample.
    Point inside = sphere_light_point({1, 1, 1}, 2.0, {1.5, 1, 1}, {0.3, 0.7});
    EXPECT_EQ(inside.x, 1.0);
    EXPECT_EQ(inside.y, 1.0);
    EXPECT_EQ(inside.z, 1.0);
}

TEST(Sampling, DiscLightPointsFaceTheShadingPointUniformByArea) {
    const Point center{2, -1, 7}, from{-4, 3, 0};
    const double radius = 0.8;
    // The disc has no normal of its own: it is turned to face the shading point, so offsets from
    // its centre must be perpendicular to this direction.
    Point facing = unit(from - center);
    StratifiedPattern pattern(1024);
    SampleStream stream({5, 6, 1, Purpose::light});
    int inner = 0;
    for (uint32_t i = 0; i < pattern.count(); ++i) {
        Point p = disc_light_point(center, radius, from, pattern.point(i, stream));
        Point off = (p - center);
        ASSERT_NEAR(dot(off, facing), 0.0, 1e-14);
        ASSERT_LE(length(off), radius * (1 + 1e-15));
        // Half the radius encloses a quarter of the area, so about 256 of the 1024 points belong
        // here; points uniform in radius rather than in area would give about 512.
        inner += length(off) < radius / 2;
    }
    EXPECT_NEAR(inner / 1024.0, 0.25, 0.01);
}
