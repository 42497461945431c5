// What a run decides before it draws: whether a single frame's picture is
// left alone, in which order --orient and --rotate turn the molecule, and
// which atomic numbers are elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "pictures.h"

namespace vexil_render_test {
namespace {

using Choices = Pictures;

TEST_F(Choices, SkipExistingLeavesASingleFramesPictureAlone) {
    spit(path("two.xyz"), "1\n\nC 0 0 0\n1\n\nO 0 0 0\n");
    struct Case {
        std::vector<std::string> options;
        bool existing;  // a file already there
        bool kept;      // and left as it was
    } cases[] = {
        {{"--skip-existing"}, true, true},
        {{"--skip-existing", "--frame", "1"}, true, true},
        {{"--skip-existing", "--frames", "1:2"}, true, true},
        {{}, true, false},
        {{"--skip-existing"}, false, false},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& o : c.options) what += o + " ";
        SCOPED_TRACE(what + (c.existing ? "over a file" : "no file"));
        std::filesystem::remove(path("p.ppm"));
        if (c.existing) spit(path("p.ppm"), "drawn before");
        std::vector<std::string> args{"two.xyz", "--size", "8x8", "--aa", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        render(args, "p.ppm");
        EXPECT_EQ(slurp(path("p.ppm")) == "drawn before", c.kept);
        if (!c.kept) {
            EXPECT_TRUE(read_ppm(slurp(path("p.ppm"))).ok());
        }
    }
}

// The width and height of what is not background.
std::pair<int, int> extent(const Image& im) {
    int x0 = im.width, x1 = -1, y0 = im.height, y1 = -1;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if (!std::equal(im.at(x, y), im.at(x, y) + 3, im.at(0, 0))) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    return {x1 - x0 + 1, y1 - y0 + 1};
}

TEST_F(Choices, OrientFirstThenRotate) {
    // A zigzag chain along (1, 1, 1): --orient lays it along the width, and
    // --rotate then turns the oriented picture.  Twice, for a run of frames.
    std::ostringstream xyz;
    for (int frame = 0; frame < 2; ++frame) {
        xyz << "6\nchain\n";
        for (int i = 0; i < 6; ++i) {
            const double s = 1.3 * i, side = i % 2 ? 0.4 : -0.4;
            xyz << "C " << s + side << ' ' << s - side << ' ' << s << '\n';
        }
    }
    spit(path("chain.xyz"), xyz.str());
    struct Case {
        std::vector<std::string> options;
        bool wide;  // at least three times as wide as high, else as high as wide
    } cases[] = {
        {{"--orient"}, true},
        {{"--orient", "--rotate", "0,0,90"}, false},
        {{"--orient", "--rotate", "0,0,180"}, true},
        {{"--orient", "--rotate", "90,0,0"}, true},  // about the chain itself
        {{"--rotate", "0,0,-90", "--orient"}, false},  // whatever the order of the words
        {{"--orient", "--rotate", "0,0,90", "--frames", "all"}, false},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& o : c.options) what += o + " ";
        SCOPED_TRACE(what);
        std::vector<std::string> args{"chain.xyz", "--size", "100x100", "--aa", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const bool frames = c.options.back() == "all";
        render(args, frames ? "c%d.ppm" : "c.ppm");
        const auto [w, h] = extent(read_ppm(slurp(path(frames ? "c1.ppm" : "c.ppm"))));
        EXPECT_GE(c.wide ? w : h, 3 * (c.wide ? h : w)) << w << " x " << h;
    }
}

TEST_F(Choices, ElementsByNumberOneTo118) {
    struct Case {
        const char* element;
        int status;
    } cases[] = {{"1", 0}, {"118", 0}, {"Og", 0}, {"119", 1}, {"0", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        spit(path("e.xyz"), std::string("1\n\n") + c.element + " 0 0 0\n");
        const Result r = vexil({"render", "e.xyz", "--size", "8x8", "-q", "-o", "e.ppm"});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_NE(r.err.find("e.xyz:3: unknown element '" + std::string(c.element) + "'"), std::string::npos)
                << r.err;
        }
    }
}

}  // namespace
}  // namespace vexil_render_test
