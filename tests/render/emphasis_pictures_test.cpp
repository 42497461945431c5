// Highlights in pictures: --fade 1 leaves the faded atoms as the
// background, --opacity shows the atom behind a translucent one and gives
// the same bytes on any number of threads, --only and --hide change what
// the summary counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/pictures.h"

namespace vexil_render_test {
namespace {

using Emphasis = Pictures;

// An oxygen on the left, a carbon on the right, far apart.
const std::string kPair = "2\n\nO -3 0 0\nC 3 0 0\n";
// A carbon in front of an oxygen on the line of sight.
const std::string kBehind = "2\n\nC 0 0 2\nO 0 0 0\n";

TEST_F(Emphasis, FadeOneTurnsTheOthersIntoTheBackground) {
    spit(path("pair.xyz"), kPair);
    const Image im = draw({"pair.xyz", "--size", "80x40", "--bond-radius", "0", "--background", "#204060",
                           "--highlight", "element O", "--fade", "1"},
                          "pair.png");
    ASSERT_TRUE(im.ok());
    int left_atom = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            const uint8_t* p = im.at(x, y);
            const bool background = p[0] == 0x20 && p[1] == 0x40 && p[2] == 0x60;
            if (x >= im.width / 2) EXPECT_TRUE(background) << x << "," << y;
            else left_atom += !background;
        }
    EXPECT_GT(left_atom, 40);  // the oxygen is drawn
}

TEST_F(Emphasis, OpacityShowsTheAtomBehindOnAnyThreads) {
    spit(path("behind.xyz"), kBehind);
    const std::vector<std::string> base{"behind.xyz", "--size", "60x60", "--ortho", "--highlight", "element O"};
    auto centre = [](const Image& im) { return im.at(im.width / 2, im.height / 2); };
    // Opaque: the grey carbon in front hides the red oxygen.
    auto args = base;
    args.insert(args.end(), {"--opacity", "1"});
    const Image solid = draw(args, "solid.png");
    EXPECT_LE(std::abs(centre(solid)[0] - centre(solid)[1]), 1);
    // Translucent: the oxygen's red shows through.
    args = base;
    args.insert(args.end(), {"--opacity", "0.5", "--shadows", "--ao", "4"});
    auto one = args, seven = args;
    one.insert(one.end(), {"--threads", "1"});
    seven.insert(seven.end(), {"--threads", "7"});
    const Image seen = draw(one, "one.png");
    EXPECT_GT(centre(seen)[0] - centre(seen)[1], 30);
    const Image again = draw(seven, "seven.png");
    EXPECT_TRUE(same_pixels(seen, again));
    EXPECT_EQ(slurp(path("one.png")), slurp(path("seven.png")));
}

TEST_F(Emphasis, OnlyAndHideChangeWhatIsDrawn) {
    spit(path("m.xyz"), kMolecule);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    } cases[] = {
        {{"--only", "not hydrogen"}, 0, "3 atoms, 2 bonds"},
        {{"--hide", "element Cl"}, 0, "7 atoms, 6 bonds"},
        {{"--only", "hydrogen", "--hide", "index 4-6"}, 0, "2 atoms, 0 bonds"},
        {{"--only", "element Fe"}, 1, "--only and --hide leave no atom to draw"},
        {{"--color-by", "bfactor"}, 2, "--color-by bfactor: no such property; the file has: element, index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> all{"render", "m.xyz", "--size", "40x30", "-o", "m.png"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        const Result r = vexil(all);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace vexil_render_test
