// The looks through the whole command, on scenes whose answer is known
// without drawing them: where nothing can shadow or occlude, the picture in
// the looks' light; where fog is full, the background; no shadow of the
// fill light; occlusion noise set by a pixel's rays; antialiased rims, and
// outlines that keep their width in pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <sstream>

#include "pictures.h"

namespace vexil_render_test {
namespace {

using LooksTable = Pictures;

std::vector<std::string> with(std::vector<std::string> a, const std::string& options) {
    std::istringstream in(options);
    for (std::string w; in >> w;) a.push_back(w);
    return a;
}

// The light shadows and occlusion draw in (more sky, less key) with nothing
// in reach of an occlusion ray: what a look adds where nothing can shadow
// or occlude.
const char* const kFigureLight = "--ao 1 --ao-distance 1e-9";

// The mean of the three channels over the pixels not of the background
// (the top left pixel's colour).
double mean_brightness(const Image& im) {
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            if (std::equal(im.at(x, y), im.at(x, y) + 3, im.at(0, 0))) continue;
            sum += (im.at(x, y)[0] + im.at(x, y)[1] + im.at(x, y)[2]) / 3.0;
            ++n;
        }
    return n > 0 ? sum / n : 0.0;
}

TEST_F(LooksTable, NothingToShadeOrOccludeIsTheLitPicture) {
    // Shadows and occlusion light a picture with more sky and less key
    // light than the plain one; a lone atom is as bright on average.
    spit(path("one.xyz"), "1\none atom\nC 0 0 0\n");
    // Carbons 7 Å apart: 6.15 Å between their surfaces.
    spit(path("pair.xyz"), "2\ntwo atoms\nC 0 0 0\nC 7 0 0\n");
    // (Not soft shadows: near its terminator an atom hides part of a
    // spherical light from itself.)
    struct Case {
        const char* molecule;
        const char* look;
        bool lit;
    } cases[] = {
        {"one.xyz", "--shadows", true},
        {"one.xyz", "--ao 16", true},
        {"one.xyz", "--ao 16 --shadows", true},
        {"pair.xyz", "--ao 64 --ao-distance 5", true},
        {"pair.xyz", "--ao 64 --ao-distance 8", false},  // each reaches the other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.molecule) + " " + c.look);
        const std::vector<std::string> base{c.molecule, "--size", "60x30", "--aa", "2", "--rotate", "10,20,0"};
        const Image lit = draw(with(base, kFigureLight), "lit.ppm"), look = draw(with(base, c.look), "look.ppm");
        EXPECT_EQ(same_pixels(lit, look), c.lit);
    }
    const std::vector<std::string> one{"one.xyz", "--size", "120x90", "--aa", "2"};
    const Image plain = draw(one, "plain.ppm"), lit = draw(with(one, kFigureLight), "lit.ppm");
    ASSERT_TRUE(plain.ok() && lit.ok());
    EXPECT_FALSE(same_pixels(plain, lit));
    EXPECT_NEAR(mean_brightness(lit) / mean_brightness(plain), 1.0, 0.01);
}

TEST_F(LooksTable, FullFogMakesTheFarthestAtomTheBackground) {
    // A near carbon on the left, a far one on the right, 40 Å deeper: the
    // fog runs from the near front to the far front, full there; the near
    // atom's rim, up to its radius behind its front, takes 0.425 / 40 of it.
    spit(path("deep.xyz"), "2\n\nC -2 0 20\nC 2 0 -20\n");
    const std::vector<std::string> base{"deep.xyz", "--ortho", "--size", "120x40", "--aa", "2", "--background", "0.2,0.4,0.6"};
    const Image plain = draw(base, "plain.ppm"), fog = draw(with(base, "--fog 1"), "fog.ppm");
    ASSERT_TRUE(plain.ok() && fog.ok());
    const uint8_t bg[3] = {51, 102, 153};
    int far_pixels = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) {
            const uint8_t *p = plain.at(x, y), *f = fog.at(x, y);
            if (x < plain.width / 2) {
                for (int k = 0; k < 3; ++k) ASSERT_LE(std::abs(p[k] - f[k]), 2) << "the near atom at " << x << "," << y;
                continue;
            }
            int plain_off = 0, fog_off = 0;
            for (int k = 0; k < 3; ++k) {
                plain_off = std::max(plain_off, std::abs(p[k] - bg[k]));
                fog_off = std::max(fog_off, std::abs(f[k] - bg[k]));
            }
            far_pixels += plain_off > 40;
            ASSERT_LE(fog_off, 3) << "the far atom shows through at " << x << "," << y;
        }
    EXPECT_GT(far_pixels, 100);
}

using Direction = std::array<double, 3>;

Direction unit(const Direction& d) {
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return {d[0] / l, d[1] / l, d[2] / l};
}

TEST_F(LooksTable, TheFillLightCastsNoShadow) {
    // A big caesium, and a hydrogen far out toward the fill light (lower
    // right, in front) from the point P of the caesium halfway between the
    // two lights: a fill light casting shadows would darken the caesium
    // round P, where the key light falls too.  The hydrogen's shadow of the
    // key light, and the caesium's, fall on nothing; and the fill casts
    // none, so a shadow keeps the fill's light: --shadows draws nothing here.
    const Direction key = unit({-1.0, 1.2, 1.6}), fill = unit({1.0, -0.4, 0.8});
    const Direction p = unit({key[0] + fill[0], key[1] + fill[1], key[2] + fill[2]});
    std::ostringstream xyz;
    xyz << "2\n\nCs 0 0 0\nH";
    for (int k = 0; k < 3; ++k) xyz << ' ' << 3.48 * p[k] + 8.0 * fill[k];  // Cs: 3.48 Å at --atom-scale 1
    spit(path("pair.xyz"), xyz.str() + "\n");
    const std::vector<std::string> base{"pair.xyz", "--atom-scale", "1", "--ortho", "--size", "160x100", "--aa", "1"};
    const Image lit = draw(with(base, kFigureLight), "lit.ppm"), shadowed = draw(with(base, "--shadows"), "shadows.ppm");
    ASSERT_TRUE(lit.ok() && shadowed.ok());
    EXPECT_TRUE(same_pixels(lit, shadowed));
}

TEST_F(LooksTable, OcclusionNoiseFallsWithThePixelsRays) {
    // Sixteen carbons packed close, no bonds: occlusion of two rays a pixel
    // is noisy everywhere.  The rays are the pixel's, shared by its samples,
    // so its noise, the change of (occluded - lit) from one pixel to the
    // next, stays about as it is with 4 x 4 samples, and falls to about a
    // quarter with sixteen times the rays.
    std::ostringstream xyz;
    xyz << "16\n\n";
    for (int i = 0; i < 16; ++i) xyz << "C " << i / 4 << ' ' << i % 4 << ' ' << 0.5 * ((i / 4 + i % 4) % 2) << '\n';
    spit(path("grid.xyz"), xyz.str());
    struct Run {
        int aa, rays;
    };
    double noise[3];
    const Run runs[3] = {{1, 2}, {4, 2}, {4, 32}};
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::string> base{"grid.xyz", "--bond-radius", "0", "--size", "100x100", "--aa",
                                            std::to_string(runs[i].aa)};
        const Image plain = draw(with(base, kFigureLight), "plain.ppm"),
                    ao = draw(with(base, "--ao " + std::to_string(runs[i].rays)), "ao.ppm");
        ASSERT_TRUE(plain.ok() && ao.ok());
        const auto off = [&](int x, int y) {  // what occlusion takes away
            int d = 0;
            for (int k = 0; k < 3; ++k) d += plain.at(x, y)[k] - ao.at(x, y)[k];
            return d;
        };
        const auto inside = [&](int x, int y) {  // away from every edge
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 2; ++dx)
                    if (std::equal(plain.at(x + dx, y + dy), plain.at(x + dx, y + dy) + 3, plain.at(0, 0))) return false;
            return true;
        };
        double sum = 0.0;
        int count = 0;
        for (int y = 1; y < plain.height - 1; ++y)
            for (int x = 1; x < plain.width - 2; ++x)
                if (inside(x, y)) sum += std::abs(off(x, y) - off(x + 1, y)), ++count;
        ASSERT_GT(count, 2000);
        noise[i] = sum / count;
    }
    EXPECT_GT(noise[0], 10.0);
    EXPECT_GT(noise[1], 0.6 * noise[0]);
    EXPECT_LT(noise[2], 0.6 * noise[1]);
}

TEST_F(LooksTable, AntialiasedRimsHaveMoreThanOneLevelPerSampleRow) {
    // Samples on an aa x aa grid meet a round rim in any number from 0 to
    // aa^2; samples all on one row could give only aa + 1 levels.
    spit(path("one.xyz"), "1\n\nC 0 0 0\n");
    for (const int aa : {2, 3, 4}) {
        SCOPED_TRACE(aa);
        const Image im =
            draw({"one.xyz", "--size", "48x48", "--transparent", "--aa", std::to_string(aa)}, "rim.png");
        std::set<int> levels;
        for (size_t i = 3; i < im.px.size(); i += 4) levels.insert(im.px[i]);
        EXPECT_GT(static_cast<int>(levels.size()), aa + 1);
        EXPECT_LE(static_cast<int>(levels.size()), aa * aa + 1);
    }
}

TEST_F(LooksTable, AnOutlineIsAsWideAtAnyAntialiasing) {
    // Magenta ink on an oxygen (its green equals its blue) on white: a
    // pixel's blue less its green is the share of ink in it.  Seen from afar
    // (a 2 degree field) the sphere's depth hardly changes: only its rim is
    // outlined.
    spit(path("o.xyz"), "1\n\nO 0 0 0\n");
    for (const int width : {1, 3}) {
        SCOPED_TRACE(width);
        double ink[2];
        for (const int aa : {1, 3}) {
            const Image im = draw({"o.xyz", "--size", "80x80", "--fov", "2", "--outline", std::to_string(width), "--outline-color",
                                   "1,0,1", "--aa", std::to_string(aa)},
                                  "o.ppm");
            double sum = 0.0;  // across the middle row: both sides of the rim
            for (int x = 0; x < im.width; ++x) sum += (im.at(x, 40)[2] - im.at(x, 40)[1]) / 255.0;
            ink[aa == 3] = sum;
        }
        EXPECT_NEAR(ink[0], 2.0 * width, 0.5);
        EXPECT_NEAR(ink[1], ink[0], 1.0);
    }
}

}  // namespace
}  // namespace vexil_render_test
