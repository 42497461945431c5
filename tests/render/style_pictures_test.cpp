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

// --disorder split: a Cu 0.5 / Au 0.5 site's ball is copper on one side of
// the view's axis and gold on the other; by default all copper (the first listed).
TEST_F(StylePictures, SharedSitesInSectors) {
    spit(path("cuau.cif"),
         "data_x\n_cell_length_a 6\n_cell_length_b 6\n_cell_length_c 6\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
         "_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
         "_atom_site_fract_z\n_atom_site_occupancy\nCu1 Cu .5 .5 .5 0.5\nAu1 Au .5 .5 .5 0.5\n");
    const std::vector<std::string> look{"cuau.cif", "--cell", "off", "--aa", "1", "--size", "80x80"};
    auto count = [](const Image& im, bool gold) {  // Au FFD123 against Cu C88033: green over red
        int n = 0;
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                const uint8_t* p = im.at(x, y);
                if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
                const bool yellow = p[1] > 0.75 * p[0] && p[2] < 0.5 * p[1];  // not a white highlight
                n += yellow == gold;
            }
        return n;
    };
    const Image one = draw(look, "one.ppm"), split = draw(with(look, {"--disorder", "split"}), "split.ppm");
    EXPECT_LT(count(one, true), 20);
    EXPECT_GT(count(split, true), 300);
    EXPECT_GT(count(split, false), 300);
}

}  // namespace
}  // namespace vexil_render_test
