// What a picture shows, read from its pixels: which atom is at the top,
// where along a bond its colour changes, which side the light comes from,
// and straight alpha that puts the opaque picture back together.
#include <gtest/gtest.h>

#include <cmath>

#include "pictures.h"

namespace vexil_render_test {
namespace {

// O-C-C-Cl standing straight up the y axis: oxygen on top, chlorine at the
// bottom, three bonds.  Radii 0.25 x van der Waals: O 0.38, C 0.425, Cl 0.4375.
const std::string kChain =
    "4\nO above Cl across a C-C bond\n"
    "O   0  2.93  0\n"
    "C   0  1.50  0\n"
    "C   0 -0.04  0\n"
    "Cl  0 -1.81  0\n";
constexpr double kTop = 2.93 + 0.38, kBottom = -1.81 - 0.4375;

enum class Hue { background, red, grey, green, other };

Hue hue(const uint8_t* p, const uint8_t* background) {
    const int r = p[0], g = p[1], b = p[2];
    if (r == background[0] && g == background[1] && b == background[2]) return Hue::background;
    if (r > 2 * g && r > 2 * b && r > 40) return Hue::red;
    if (g > 2 * r && g > 2 * b && g > 40) return Hue::green;
    if (std::abs(r - g) < 20 && std::abs(g - b) < 20) return Hue::grey;
    return Hue::other;
}

int brightness(const uint8_t* p) { return p[0] + p[1] + p[2]; }

using Semantics = Pictures;

TEST_F(Semantics, OxygenOnTopAndEachHalfBondInItsAtomsColour) {
    spit(path("chain.xyz"), kChain);
    for (const char* view : {"--ortho", "--fov=20"}) {
        SCOPED_TRACE(view);
        const Image im = draw({"chain.xyz", view, "--size", "120x240", "--aa", "1", "--background", "navy"}, "c.ppm");
        ASSERT_TRUE(im.ok());
        const uint8_t* bg = im.at(0, 0);
        const int x = im.width / 2;  // the chain's axis
        int top = -1, bottom = -1;
        for (int y = 0; y < im.height; ++y)
            if (hue(im.at(x, y), bg) != Hue::background) {
                if (top < 0) top = y;
                bottom = y;
            }
        ASSERT_GE(top, 0);
        // The row where height y (ångströms) lies, from the chain's ends.
        const auto row_of = [&](double y) { return top + (kTop - y) / (kTop - kBottom) * (bottom + 1 - top); };
        // The top rows are the oxygen, the bottom ones the chlorine.
        for (int y = top; y < top + 8; ++y) EXPECT_EQ(hue(im.at(x, y), bg), Hue::red) << "row " << y;
        for (int y = bottom - 7; y <= bottom; ++y) EXPECT_EQ(hue(im.at(x, y), bg), Hue::green) << "row " << y;
        // Down each bond with atoms of two colours, from one atom's centre to
        // the other's: one change of colour, at the bond's middle.
        struct Bond {
            double from, to;
            Hue upper, lower;
        };
        for (const Bond& b : {Bond{2.93, 1.50, Hue::red, Hue::grey}, Bond{-0.04, -1.81, Hue::grey, Hue::green}}) {
            SCOPED_TRACE(b.from);
            const int first = static_cast<int>(row_of(b.from)), last = static_cast<int>(row_of(b.to));
            int changes = 0, change_at = -1;
            for (int y = first; y <= last; ++y) {
                const Hue h = hue(im.at(x, y), bg);
                ASSERT_TRUE(h == b.upper || h == b.lower) << "row " << y;
                if (y > first && h != hue(im.at(x, y - 1), bg)) ++changes, change_at = y;
            }
            EXPECT_EQ(hue(im.at(x, first), bg), b.upper);
            EXPECT_EQ(changes, 1);
            EXPECT_NEAR(change_at + 0.5, row_of((b.from + b.to) / 2.0), 1.5);
        }
        // Lit from the upper left: left of the axis is brighter than right,
        // on the C-C stick at its middle and on a carbon across its centre,
        // each at about half its radius.
        for (const auto& [y, off] : {std::pair{(1.50 - 0.04) / 2.0, 3}, std::pair{1.50, 8}}) {
            const int row = static_cast<int>(row_of(y));
            EXPECT_GT(brightness(im.at(x - off, row)), brightness(im.at(x + off, row)) + 30) << "at height " << y;
        }
    }
}

TEST_F(Semantics, StraightAlphaTimesColourIsThePictureOnBlack) {
    spit(path("m.xyz"), kMolecule);
    for (const char* aa : {"2", "3"}) {
        SCOPED_TRACE(aa);
        const std::vector<std::string> common{"m.xyz", "--size", "80x60", "--rotate", "20,30,10", "--aa", aa};
        auto transparent = common, on_black = common;
        transparent.insert(transparent.end(), {"--transparent", "--background", "white"});
        on_black.insert(on_black.end(), {"--background", "black"});
        const Image t = draw(transparent, "t.png"), b = draw(on_black, "b.ppm");
        ASSERT_EQ(t.channels, 4);
        ASSERT_EQ(b.channels, 3);
        ASSERT_EQ(t.width * t.height, b.width * b.height);
        int partial = 0;
        for (int i = 0; i < t.width * t.height; ++i) {
            const uint8_t* p = &t.px[4 * i];
            const int a = p[3];
            partial += a > 0 && a < 255;
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(p[c] * a / 255.0, b.px[3 * i + c], 1.0) << "pixel " << i << " channel " << c << " alpha " << a;
        }
        EXPECT_GT(partial, 30);  // the rims, where straight and premultiplied differ
    }
}

}  // namespace
}  // namespace vexil_render_test
