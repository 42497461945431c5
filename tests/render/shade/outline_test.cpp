// Outlines found band by band.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "render/shade/outline.h"

using vexil::shade::kBackgroundObject;
using vexil::shade::kDefaultDepthJump;
using vexil::shade::BandOutline;

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<double> depth;
    std::vector<int32_t> object;
    size_t at(int x, int y) const { return static_cast<size_t>(y) * width + x; }
};

// A sphere seen from afar: a disc of `radius` pixels about (cx, cy) whose
// depth rises from `front` at its centre by the sphere's own curvature, a
// pixel being `pixel` depth units wide.
struct Ball {
    double cx, cy, radius, front, pixel;
    int32_t id;
};

Picture draw(int width, int height, const std::vector<Ball>& balls) {
    Picture p;
    p.width = width;
    p.height = height;
    p.depth.assign(static_cast<size_t>(width) * height, 0.0);
    p.object.assign(static_cast<size_t>(width) * height, kBackgroundObject);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (const Ball& b : balls) {
                double rho2 = (x - b.cx) * (x - b.cx) + (y - b.cy) * (y - b.cy);
                if (rho2 >= b.radius * b.radius) continue;
                double r = b.radius * b.pixel;
                double d = b.front + r - std::sqrt(r * r - rho2 * b.pixel * b.pixel);
                size_t i = p.at(x, y);
                if (p.object[i] == kBackgroundObject || d < p.depth[i]) {
                    p.depth[i] = d;
                    p.object[i] = b.id;
                }
            }
    return p;
}

// The outline found band by band, `band` rows each; the rows in reach of a
// band are added bottom to top, as any order will do.
std::vector<uint8_t> by_bands(const Picture& p, int radius, double jump = kDefaultDepthJump, int band = 5) {
    std::vector<uint8_t> mask;
    auto depth = [&](int y) { return std::span<const double>(p.depth).subspan(p.at(0, y), p.width); };
    auto object = [&](int y) { return std::span<const int32_t>(p.object).subspan(p.at(0, y), p.width); };
    for (int first = 0; first < p.height; first += band) {
        const int last = std::min(p.height, first + band);
        BandOutline outline(p.width, radius, first, last - first, jump);
        for (int y = first; y < last; ++y) outline.own(y, depth(y), object(y));
        for (int y = std::min(p.height, last + radius) - 1; y >= std::max(0, first - radius); --y)
            outline.add(y, depth(y), object(y));
        for (int y = first; y < last; ++y) {
            const std::span<const uint8_t> on = outline.outline(y);
            EXPECT_EQ(on.size(), static_cast<size_t>(p.width));
            mask.insert(mask.end(), on.begin(), on.end());
        }
    }
    return mask;
}

// The outline rule applied to the whole picture at once.
std::vector<uint8_t> whole_picture(const Picture& p, int radius, double jump = kDefaultDepthJump) {
    std::vector<uint8_t> mask(p.depth.size(), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            size_t i = p.at(x, y);
            if (p.object[i] == kBackgroundObject) continue;
            for (int qy = 0; qy < p.height; ++qy)
                for (int qx = 0; qx < p.width; ++qx) {
                    if ((qx - x) * (qx - x) + (qy - y) * (qy - y) > radius * radius) continue;
                    size_t q = p.at(qx, qy);
                    if (p.object[q] == kBackgroundObject || p.depth[q] > p.depth[i] * (1 + jump)) mask[i] = 1;
                }
        }
    return mask;
}

// The pixels of object `id` whose centre lies within `radius` of a pixel
// centre of something else (another object or the background).
std::vector<uint8_t> ring(const Picture& p, int32_t id, int radius) {
    std::vector<uint8_t> mask(p.depth.size(), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (p.object[p.at(x, y)] != id) continue;
            for (int qy = 0; qy < p.height; ++qy)
                for (int qx = 0; qx < p.width; ++qx)
                    if (p.object[p.at(qx, qy)] != id &&
                        std::hypot(qx - x, qy - y) <= radius)
                        mask[p.at(x, y)] = 1;
        }
    return mask;
}

}  // namespace

TEST(Outline, OneSphereIsOutlinedOnItsSilhouetteRingAndNowhereElse) {
    // The sphere is 0.6 deep at depth 200, so its own curvature is no jump.
    const Ball ball{20.4, 17.7, 12.3, 200.0, 0.05, 7};
    const Picture p = draw(48, 40, {ball});
    for (int w : {0, 1, 2, 3, 5}) {
        std::vector<uint8_t> mask = by_bands(p, w);
        EXPECT_EQ(mask, ring(p, 7, w)) << "width " << w;
        int on = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                double rho = std::hypot(x - ball.cx, y - ball.cy);
                bool outline = mask[p.at(x, y)] != 0;
                on += outline;
                // Background centres lie beyond the rim, so an outlined pixel
                // is within w of it; one w - 1.71 inside always has one in reach.
                if (outline) {
                    EXPECT_TRUE(rho < ball.radius && rho >= ball.radius - w) << x << "," << y;
                }
                if (rho < ball.radius && rho >= ball.radius - w + 1.71) {
                    EXPECT_TRUE(outline) << x << "," << y;
                }
            }
        EXPECT_EQ(on > 0, w > 0);
    }
}

TEST(Outline, ADepthJumpOutlinesTheNearerObjectOnly) {
    // A ball in front of a flat backdrop that fills the picture (no
    // background anywhere): the only edges are where the depth jumps.
    struct Case {
        double backdrop_depth;
        double jump;
        bool outlined;
    };
    const Case cases[] = {
        {100.9, 0.01, false},  // another object, but no jump: no line
        {101.2, 0.01, true},
        {101.2, 0.05, false},
        {150.0, 0.05, true},
    };
    for (const Case& c : cases) {
        Picture p = draw(40, 36, {{19.5, 17.2, 9.4, 100.0, 0.001, 2}});
        for (size_t i = 0; i < p.object.size(); ++i)
            if (p.object[i] == kBackgroundObject) {
                p.object[i] = 1;
                p.depth[i] = c.backdrop_depth;
            }
        for (int w : {1, 3}) {
            std::vector<uint8_t> mask = by_bands(p, w, c.jump);
            std::vector<uint8_t> want = c.outlined ? ring(p, 2, w) : std::vector<uint8_t>(mask.size(), 0);
            EXPECT_EQ(mask, want) << "backdrop at " << c.backdrop_depth << ", jump " << c.jump << ", width " << w;
        }
    }
}

TEST(Outline, BandsGiveTheWholePictureAnswerForAnyHeight) {
    // Balls overlapping each other and the frame's edges, pictures shorter
    // than the reach, as tall as it, and taller, in bands of one row, of a
    // few and of the whole picture.
    uint64_t state = 12345;
    auto next = [&state](double lo, double hi) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + (hi - lo) * static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    for (int w : {1, 2, 4})
        for (int height : {1, 2, w, 2 * w, 2 * w + 1, 2 * w + 2, 23})
            for (int width : {1, 3, 31}) {
                std::vector<Ball> balls;
                for (int k = 0; k < 6; ++k)
                    balls.push_back({next(-3, width + 3), next(-3, height + 3), next(1, 9), next(50, 60), 0.3, k});
                Picture p = draw(width, height, balls);
                for (int band : {1, 3, height})
                    EXPECT_EQ(by_bands(p, w, kDefaultDepthJump, band), whole_picture(p, w))
                        << w << " wide, " << width << " x " << height << ", bands of " << band;
            }
}

TEST(Outline, RefusesBadSizes) {
    EXPECT_THROW(BandOutline(0, 2, 0, 1), std::invalid_argument);
    EXPECT_THROW(BandOutline(10, -1, 0, 1), std::invalid_argument);
    EXPECT_THROW(BandOutline(10, 1, 0, -1), std::invalid_argument);
    BandOutline band(4, 1, 2, 3);
    std::vector<double> depth(3, 1.0), four(4, 1.0);
    std::vector<int32_t> object(4, 0);
    EXPECT_THROW(band.own(2, depth, object), std::invalid_argument);
    EXPECT_THROW(band.add(2, depth, object), std::invalid_argument);
    EXPECT_THROW(band.own(5, four, object), std::invalid_argument);
    EXPECT_THROW(band.own(1, four, object), std::invalid_argument);
}
