// The cell's axes drawn as a triad in the bottom-left corner: each axis in
// its colour, pointing the way the view turns it; nothing else of the
// picture changes; the same bytes on any thread count; a file without a
// cell draws the plain picture with a note.
#include <gtest/gtest.h>

#include <string>

#include "pictures.h"

namespace vexil_render_test {
namespace {

// One sodium atom in a cell whose vectors are `lattice` (nine numbers).
std::string cell(const std::string& lattice) {
    return "1\nLattice=\"" + lattice + "\"\nNa 0.5 0.5 0.5\n";
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Where the pixels that --axes changed lie, by the axis's colour.
struct Strokes {
    int count[3] = {0, 0, 0};
    double x[3] = {0, 0, 0}, y[3] = {0, 0, 0};  // their mean place
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;  // the box of every change
};

Strokes strokes(const Image& plain, const Image& axes) {
    Strokes s;
    for (int y = 0; y < axes.height; ++y)
        for (int x = 0; x < axes.width; ++x) {
            const uint8_t* p = axes.at(x, y);
            const uint8_t* q = plain.at(x, y);
            if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) continue;
            s.left = std::min(s.left, x);
            s.right = std::max(s.right, x);
            s.top = std::min(s.top, y);
            s.bottom = std::max(s.bottom, y);
            for (int k = 0; k < 3; ++k) {
                const int a = p[k], b = p[(k + 1) % 3], c = p[(k + 2) % 3];
                if (a > b + 50 && a > c + 50) {
                    ++s.count[k];
                    s.x[k] += x;
                    s.y[k] += y;
                }
            }
        }
    for (int k = 0; k < 3; ++k)
        if (s.count[k]) s.x[k] /= s.count[k], s.y[k] /= s.count[k];
    return s;
}

using AxesPictures = Pictures;

TEST_F(AxesPictures, TriadInTheCornerAlongTheCell) {
    struct Case {
        const char* name;
        std::string lattice;
        int b_right;  // which way b points across the picture: 1 right, -1 left, 0 straight up
    };
    for (const Case& c : std::vector<Case>{
             {"cubic", "4 0 0 0 4 0 0 0 4", 0},
             {"hexagonal", "3 0 0 -1.5 2.598076 0 0 0 5", -1},
             {"oblique", "4 0 0 1.6 3.7 0 0 0 4.5", 1},
         }) {
        SCOPED_TRACE(c.name);
        spit(path("cell.xyz"), cell(c.lattice));
        const std::vector<std::string> look = {"cell.xyz", "--cell", "on", "--rotate", "0,0,0", "--size", "360x140"};
        const Image plain = draw(look, "plain.ppm");
        const Image axes = draw(with(look, {"--axes"}), "axes.ppm");
        ASSERT_TRUE(plain.ok() && axes.ok());
        const Strokes s = strokes(plain, axes);
        // Only the bottom-left corner changes.
        EXPECT_GE(s.left, 0);
        EXPECT_LT(s.right, axes.width / 4);
        EXPECT_GT(s.top, axes.height / 2);
        EXPECT_LT(s.bottom, axes.height);
        // a (red) to the right; b (green) up, to its side; c, toward the eye,
        // its letter at the triad's origin.
        EXPECT_GT(s.count[0], 20);
        EXPECT_GT(s.count[1], 20);
        EXPECT_GT(s.count[2], 5);
        const double cx = s.x[2], cy = s.y[2];
        EXPECT_GT(s.x[0], cx + 3);
        EXPECT_LT(s.y[1], cy - 3);
        if (c.b_right > 0) {
            EXPECT_GT(s.x[1], cx + 1);
        } else if (c.b_right < 0) {
            EXPECT_LT(s.x[1], cx - 1);
        } else {
            EXPECT_NEAR(s.x[1], cx, 3.0);
        }
    }
}

TEST_F(AxesPictures, SameBytesOnAnyThreadCountAndNoteWithoutCell) {
    spit(path("cell.xyz"), cell("3 0 0 -1.5 2.598076 0 0 0 5"));
    const std::vector<std::string> look = {"cell.xyz", "--axes", "--rotate", "20,30,0", "--aa", "2", "--size", "200x150"};
    render(with(look, {"--threads", "1"}), "one.png");
    render(with(look, {"--threads", "7"}), "seven.png");
    EXPECT_EQ(slurp(path("one.png")), slurp(path("seven.png")));
    render(with(look, {"--transparent", "--threads", "1"}), "one-alpha.png");
    render(with(look, {"--transparent", "--threads", "7"}), "seven-alpha.png");
    EXPECT_EQ(slurp(path("one-alpha.png")), slurp(path("seven-alpha.png")));

    spit(path("water.xyz"), "3\n\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n");
    const Image plain = draw({"water.xyz", "--size", "120x90"}, "plain.ppm");
    const Result r = vexil({"render", "water.xyz", "--size", "120x90", "--axes", "-o", "axes.ppm"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("no axes drawn: the file gives no cell"), std::string::npos) << r.err;
    EXPECT_TRUE(same_pixels(plain, read_picture(slurp(path("axes.ppm")))));
}

}  // namespace
}  // namespace vexil_render_test
