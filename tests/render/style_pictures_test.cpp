// Styles by selection: --style "SEL=WORD" draws the atoms SEL picks in that
// style over the run's, a later rule winning, and --style WORD still styles
// every atom.
#include <gtest/gtest.h>

#include <string>

#include "pictures.h"

namespace vexil_render_test {
namespace {

// A small platinum slab with a CO on top.
const std::string kSlab =
    "6\nplain\nPt 0 0 0\nPt 2.77 0 0\nPt 1.385 2.4 0\nPt 4.155 2.4 0\nC 1.385 0.8 1.9\nO 1.385 0.8 3.05\n";

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> kLook = {"slab.xyz", "--rotate", "-60,0,0", "--aa", "1", "--size", "160x120",
                                        "--zoom", "0.8"};

int drawn(const Image& im) {
    int n = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            const uint8_t* p = im.at(x, y);
            n += !(p[0] == 255 && p[1] == 255 && p[2] == 255);
        }
    return n;
}

using StylePictures = Pictures;

TEST_F(StylePictures, BySelection) {
    spit(path("slab.xyz"), kSlab);
    const Image plain = draw(kLook, "plain.ppm");
    const Image all = draw(with(kLook, {"--style", "spacefill"}), "all.ppm");
    // every atom by a rule is the style itself; a rule of the run's own style changes nothing
    EXPECT_TRUE(same_pixels(draw(with(kLook, {"--style", "all=spacefill"}), "rule.ppm"), all));
    EXPECT_TRUE(same_pixels(draw(with(kLook, {"--style", "element Pt=ball-and-stick"}), "same.ppm"), plain));
    // the slab spacefilled under the ball-and-stick CO: unlike either
    const Image slab = draw(with(kLook, {"--style", "element Pt=spacefill"}), "slab.ppm");
    EXPECT_GT(drawn(slab), drawn(plain));
    EXPECT_FALSE(same_pixels(slab, all));
    // a later rule wins for its atoms
    EXPECT_TRUE(same_pixels(draw(with(kLook, {"--style", "all=spacefill", "--style", "not element Pt=ball-and-stick"}),
                                 "later.ppm"),
                            slab));
    for (const auto& [word, says] : std::vector<std::pair<std::string, std::string>>{
             {"element Pt=cartoon", "the style is ball-and-stick, spacefill"}, {"element=spacefill", "--style"},
             {"cartoon", "--style"}}) {
        const Result r = vexil(with({"render", "slab.xyz", "-o", "x.png", "--style"}, {word}));
        EXPECT_EQ(r.status, 2) << word;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace vexil_render_test
