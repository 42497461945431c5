// Labels read from the pixels: where they stand, what hides them, how they
// grow with the resolution; the colour bar beside the molecule; the usage
// errors of their options and a font that is not there.
#include <gtest/gtest.h>

#include <cmath>

#include "base/color.h"
#include "pictures.h"
#include "render/scene/colormap.h"

namespace vexil_render_test {
namespace {

// A carbon left, an oxygen right, too far apart to bond.
const std::string kPair = "2\nside by side\nC -3 0 0\nO 3 0 0\n";
// A carbon, and an oxygen 4 Å in front of it (towards the eye).
const std::string kStack = "2\none behind the other\nC 0 0 0\nO 0 0 4\n";

// The labels are pure green; no atom here is green.
bool green(const uint8_t* p) { return p[1] > 200 && p[0] < 60 && p[2] < 60; }

struct Ink {
    int count = 0;
    double x = 0, y = 0;  // the centroid
    int top = -1, bottom = -1;
};

Ink green_ink(const Image& im) {
    Ink ink;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if (green(im.at(x, y))) {
                ++ink.count;
                ink.x += x;
                ink.y += y;
                if (ink.top < 0) ink.top = y;
                ink.bottom = y;
            }
    if (ink.count > 0) ink.x /= ink.count, ink.y /= ink.count;
    return ink;
}

using Labels = Pictures;

TEST_F(Labels, ALabelStandsOnItsAtomTheSameOnAnyThreadCount) {
    spit(path("pair.xyz"), kPair);
    const std::vector<std::string> view{"pair.xyz", "--ortho", "--size", "300x150", "--outline", "1"};
    const Image plain = draw(view, "plain.ppm");
    // The carbon's disc: what is not background in the left half.
    double cx = 0, cy = 0;
    int n = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width / 2; ++x)
            if (plain.at(x, y)[0] != 255 || plain.at(x, y)[1] != 255) cx += x, cy += y, ++n;
    ASSERT_GT(n, 100);
    cx /= n, cy /= n;
    auto labelled = view;
    labelled.insert(labelled.end(), {"--label", "index 1=\"X\"", "--label-color", "#00ff00"});
    auto one = labelled, seven = labelled;
    one.insert(one.end(), {"--threads", "1"});
    seven.insert(seven.end(), {"--threads", "7"});
    const Image a = draw(one, "one.ppm"), b = draw(seven, "seven.ppm");
    EXPECT_TRUE(same_pixels(a, b));
    const Ink ink = green_ink(a);
    EXPECT_GT(ink.count, 20);
    EXPECT_NEAR(ink.x, cx, 2.0);
    EXPECT_NEAR(ink.y, cy, 3.0);
    // Only the labelled atom's pixels changed.
    for (int y = 0; y < a.height; ++y)
        for (int x = a.width / 2; x < a.width; ++x)
            ASSERT_EQ(std::vector<uint8_t>(a.at(x, y), a.at(x, y) + 3), std::vector<uint8_t>(plain.at(x, y), plain.at(x, y) + 3));
}

TEST_F(Labels, ALabelOverTheBackgroundIsOpaqueInATransparentPicture) {
    spit(path("pair.xyz"), kPair);
    const std::vector<std::string> view{"pair.xyz", "--ortho", "--size", "300x150", "--transparent"};
    const Image plain = draw(view, "plain.png");
    auto labelled = view;
    labelled.insert(labelled.end(), {"--label", "index 1=\"XXXXXXXXXXXX\"", "--label-color", "#00ff00"});
    const Image t = draw(labelled, "t.png");
    ASSERT_EQ(t.channels, 4);
    int over_nothing = 0;
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x)
            over_nothing += plain.at(x, y)[3] == 0 && green(t.at(x, y)) && t.at(x, y)[3] == 255;
    EXPECT_GT(over_nothing, 20);
}

TEST_F(Labels, ANearerOpaqueAtomHidesALabelUnlessLabelsAreOnTop) {
    spit(path("stack.xyz"), kStack);
    for (const char* projection : {"--ortho", "--fov=20"}) {
        SCOPED_TRACE(projection);
        const std::vector<std::string> view{"stack.xyz", projection, "--atom-scale", "1", "--size", "200x200",
                                            "--label-color", "#00ff00"};
        struct Case {
            std::vector<std::string> more;
            bool seen;
        } cases[] = {
            {{"--label", "index 1=\"X\""}, false},                     // the carbon, behind the oxygen
            {{"--label", "index 1=\"X\"", "--labels-on-top"}, true},
            {{"--label", "index 2=\"X\""}, true},                      // the oxygen in front
            // The oxygen set back: seen through, it hides nothing; faded, it does.
            {{"--label", "index 1=\"X\"", "--highlight", "index 1", "--opacity", "0.3"}, true},
            {{"--label", "index 1=\"X\"", "--highlight", "index 1", "--fade", "0.5"}, false},
        };
        for (const Case& c : cases) {
            auto args = view;
            args.insert(args.end(), c.more.begin(), c.more.end());
            const Ink ink = green_ink(draw(args, "s.ppm"));
            if (c.seen) {
                EXPECT_GT(ink.count, 20) << c.more[1];
            } else {
                EXPECT_EQ(ink.count, 0) << c.more[1];
            }
        }
    }
}

// The rows the label's ink spans, and the runs of ink across the row a
// quarter of the way down: an H shows its two stems there.
struct Glyph {
    int height = 0;
    std::vector<int> runs;
};

Glyph measure_h(const Image& im) {
    const Ink ink = green_ink(im);
    Glyph g;
    if (ink.count == 0) return g;
    g.height = ink.bottom - ink.top + 1;
    const int y = ink.top + g.height / 4;
    int run = 0;
    for (int x = 0; x <= im.width; ++x) {
        if (x < im.width && green(im.at(x, y))) {
            ++run;
        } else if (run > 0) {
            g.runs.push_back(run);
            run = 0;
        }
    }
    return g;
}

TEST_F(Labels, AtPrintResolutionTheLetterGrowsWithTheDpiAndStaysSharp) {
    spit(path("c.xyz"), "1\none carbon\nC 0 0 0\n");
    const std::vector<std::string> view{"c.xyz", "--ortho", "--aa", "1", "--label", "all=\"H\"", "--label-color",
                                        "#00ff00"};
    auto print = view, screen = view;
    // 8000 pixels across at 600 dpi; the same width counted at 96 dpi.
    print.insert(print.end(), {"--dpi", "600", "--width-in", "13.3334", "--size", "100x600"});
    screen.insert(screen.end(), {"--size", "8000x600"});
    const Image p = draw(print, "print.png"), s = draw(screen, "screen.png");
    ASSERT_EQ(p.width, 8000);
    const Glyph big = measure_h(p), small = measure_h(s);
    // A capital is about 0.73 em: 12 points are 100 pixels at 600 dpi, 16 at 96.
    EXPECT_NEAR(big.height, 0.73 * 100, 3);
    EXPECT_NEAR(small.height, 0.73 * 16, 2);
    EXPECT_NEAR(static_cast<double>(big.height) / small.height, 600.0 / 96.0, 0.7);
    // Two solid stems, each several pixels wide.
    ASSERT_EQ(big.runs.size(), 2u);
    for (const int run : big.runs) EXPECT_GE(run, 6);
}

// Eleven atoms in a zigzag along x, coloured by their index.
std::string zigzag() {
    std::string xyz = "11\nzigzag\n";
    for (int i = 0; i < 11; ++i) xyz += "C " + std::to_string(1.3 * i) + " " + (i % 2 ? "0.8" : "0") + " 0\n";
    return xyz;
}

struct Extent {
    int left = 1 << 30, right = -1;
};

// The columns where the picture is not its white background.
Extent drawn(const Image& im, int from, int to) {
    Extent e;
    for (int y = 0; y < im.height; ++y)
        for (int x = from; x < to; ++x)
            if (im.at(x, y)[0] != 255 || im.at(x, y)[1] != 255 || im.at(x, y)[2] != 255)
                e.left = std::min(e.left, x), e.right = std::max(e.right, x);
    return e;
}

TEST_F(Labels, TheColourBarStandsBesideTheMoleculeWithTheMapsEnds) {
    spit(path("z.xyz"), zigzag());
    const std::vector<std::string> view{"z.xyz", "--ortho", "--size", "400x300", "--color-by", "index"};
    auto with_bar = view;
    with_bar.push_back("--colorbar");
    const Image plain = draw(view, "plain.ppm"), bar = draw(with_bar, "bar.ppm");
    const Extent before = drawn(plain, 0, plain.width);
    // The molecule shrinks into the picture less the strip at the right:
    // its pixels end where the bar's strip begins, well left of the bar.
    const auto end_byte = [](double t) {
        const vexil::Color c = vexil::render::colormap_at(vexil::render::Colormap::viridis, t);
        return std::vector<uint8_t>{vexil::to_byte(c.r), vexil::to_byte(c.g), vexil::to_byte(c.b)};
    };
    const std::vector<uint8_t> low = end_byte(0.0), high = end_byte(1.0);
    // The bar: the column right of the molecule holding the most of both ends.
    int bar_x = -1, high_row = -1, low_row = -1;
    for (int x = bar.width - 1; x > bar.width / 2 && bar_x < 0; --x) {
        int highs = 0, lows = 0, top = -1, bottom = -1;
        for (int y = 0; y < bar.height; ++y) {
            const std::vector<uint8_t> p(bar.at(x, y), bar.at(x, y) + 3);
            if (p == high) {
                ++highs;
                if (top < 0) top = y;
            }
            if (p == low) {
                ++lows;
                bottom = y;
            }
        }
        if (highs > 0 && lows > 0) bar_x = x, high_row = top, low_row = bottom;
    }
    ASSERT_GT(bar_x, 0) << "no column with both ends of the map";
    EXPECT_LT(high_row, low_row);  // high values at the top
    EXPECT_GT(low_row - high_row, bar.height / 2);
    const Extent after = drawn(bar, 0, bar_x - 20);
    EXPECT_LT(after.right, bar_x - 30);
    EXPECT_LT(after.right - after.left, before.right - before.left);
    EXPECT_LT(after.left, before.left + 2);  // the margin at the left stays
}

TEST_F(Labels, BadValuesAreUsageErrorsAndAMissingFontNamesItsPackage) {
    spit(path("m.xyz"), kMolecule);
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--label", "element"}, 2, "vexil: --label wants SEL="},
        {{"--label", "=element"}, 2, "vexil: --label: no selection"},
        {{"--label", "frobnicate 3=element"}, 2, "vexil: --label: "},
        {{"--label", "index 3-=element"}, 2, "vexil: --label: "},
        {{"--label", "all="}, 2, "vexil: --label wants SEL="},
        {{"--label", "all=\"\""}, 2, "vexil: --label: an empty text"},
        {{"--label", "all=two words"}, 2, "vexil: --label wants SEL="},
        {{"--label", "all=element", "--label-size", "0"}, 2, "vexil: --label-size"},
        {{"--label", "all=element", "--label-size", "big"}, 2, "vexil: --label-size"},
        {{"--label", "all=element", "--label-size", "1001"}, 2, "vexil: --label-size"},
        {{"--label", "all=element", "--label-size", "nan"}, 2, "vexil: --label-size"},
        {{"--label", "all=element", "--label-size", "1000", "--dpi", "600"}, 2, "vexil: --label-size 1000 at 600 dpi"},
        {{"--label", "all=element", "--label-color", "plaid"}, 2, "vexil: --label-color: not a colour"},
        {{"--labels-on-top"}, 2, "vexil: --labels-on-top needs --label"},
        {{"--label-size", "10"}, 2, "vexil: --label-size needs --label or --colorbar"},
        {{"--label-color", "red"}, 2, "vexil: --label-color needs --label or --colorbar"},
        {{"--font", "x.ttf"}, 2, "vexil: --font needs --label or --colorbar"},
        {{"--colorbar"}, 2, "vexil: --colorbar needs --color-by on a number"},
        {{"--colorbar", "--color-by", "chain"}, 2, "vexil: --colorbar needs --color-by on a number"},
        {{"--colorbar", "--color-by", "index", "--size", "60x300"}, 2, "vexil: the colour bar needs"},
        {{"--colorbar", "--color-by", "index", "--size", "400x20"}, 2, "vexil: the picture's 20 rows are too few"},
        {{"--label", "all=element", "--font", "nope.ttf"}, 1, "vexil: cannot read the font nope.ttf"},
        {{"--label", "all=element", "--font", "m.xyz"}, 1, "vexil: m.xyz is no font"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"render", "m.xyz", "-o", "m.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = vexil(args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << ": " << r.err;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        if (c.status == 1) {
            EXPECT_NE(r.err.find("fonts-dejavu-core"), std::string::npos) << r.err;
        }
        EXPECT_FALSE(std::filesystem::exists(path("m.png")));
    }
}

}  // namespace
}  // namespace vexil_render_test
