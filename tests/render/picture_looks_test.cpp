// The looks through the whole command, on scenes whose answer is known
// without drawing them: where nothing can shadow or occlude, the plain
// picture; where fog is full, the background; a shadow of the fill light
// alone; antialiased rims and outlines that keep their width in pixels.
#include <gtest/gtest.h>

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

TEST_F(LooksTable, NothingToShadeOrOccludeIsThePlainPicture) {
    spit(path("one.xyz"), "1\none atom\nC 0 0 0\n");
    // Carbons 7 Å apart: 6.15 Å between their surfaces.
    spit(path("pair.xyz"), "2\ntwo atoms\nC 0 0 0\nC 7 0 0\n");
    // (Not soft shadows: near its terminator an atom hides part of a
    // spherical light from itself.)
    struct Case {
        const char* molecule;
        const char* look;
        bool plain;
    } cases[] = {
        {"one.xyz", "--shadows", true},
        {"one.xyz", "--ao 16", true},
        {"one.xyz", "--ao 16 --shadows", true},
        {"pair.xyz", "--ao 16 --ao-distance 5", true},
        {"pair.xyz", "--ao 16 --ao-distance 8", false},  // each reaches the other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.molecule) + " " + c.look);
        const std::vector<std::string> base{c.molecule, "--size", "60x30", "--aa", "2", "--rotate", "10,20,0"};
        const Image plain = draw(base, "plain.ppm"), look = draw(with(base, c.look), "look.ppm");
        EXPECT_EQ(same_pixels(plain, look), c.plain);
    }
}

TEST_F(LooksTable, FullFogMakesTheFarthestAtomTheBackground) {
    // A near carbon on the left, a far one on the right, 40 Å deeper: the
    // fog is full at the far centre and 1 - 0.425 / 40 at its front.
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
                ASSERT_TRUE(std::equal(p, p + 3, f)) << "the near atom changed at " << x << "," << y;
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

TEST_F(LooksTable, TheFillLightCastsItsOwnShadow) {
    // A big carbon and a hydrogen placed toward the fill light (lower right,
    // in front) from a point of the carbon that both lights reach: the
    // hydrogen's shadow of the fill falls on that point; its shadow of the
    // key light, and the carbon's, fall on nothing.
    const double key[3] = {-1.0, 1.2, 1.6}, fill[3] = {1.0, -0.4, 0.8};
    const double lk = std::sqrt(1.0 + 1.44 + 2.56), lf = std::sqrt(1.0 + 0.16 + 0.64);
    double n[3], len = 0.0;
    for (int k = 0; k < 3; ++k) {
        n[k] = key[k] / lk + fill[k] / lf;
        len += n[k] * n[k];
    }
    std::ostringstream xyz;
    xyz << "2\n\nC 0 0 0\nH";
    for (int k = 0; k < 3; ++k) xyz << ' ' << 1.7 * n[k] / std::sqrt(len) + 4.0 * fill[k] / lf;
    xyz << '\n';
    spit(path("pair.xyz"), xyz.str());
    const std::vector<std::string> base{"pair.xyz", "--atom-scale", "1", "--ortho", "--size", "90x90", "--aa", "1"};
    const Image plain = draw(base, "plain.ppm"), shadowed = draw(with(base, "--shadows"), "shadows.ppm");
    ASSERT_TRUE(plain.ok() && shadowed.ok());
    int darker = 0;
    for (size_t i = 0; i < plain.px.size(); i += 3) {
        const int before = plain.px[i] + plain.px[i + 1] + plain.px[i + 2];
        const int after = shadowed.px[i] + shadowed.px[i + 1] + shadowed.px[i + 2];
        ASSERT_LE(after, before) << "pixel " << i / 3 << " got lighter";
        darker += after < before - 15;
    }
    EXPECT_GT(darker, 20);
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
