// Periodic cells in the picture: the edges drawn in their colour and
// inside the frame, or not at all (--cell off, a cell that does not repeat,
// a protein's crystal cell unless asked), molecules made whole, the view
// down a lattice direction, one camera over every frame's cell, and the
// errors of options that need a cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "pictures.h"

namespace vexil_render_test {
namespace {

// Rock salt's conventional cell, as ASE writes it.
const std::string kSalt =
    "8\nLattice=\"5.64 0.0 0.0 0.0 5.64 0.0 0.0 0.0 5.64\" Properties=species:S:1:pos:R:3 pbc=\"T T T\"\n"
    "Na 0 0 0\nCl 2.82 0 0\nNa 0 2.82 2.82\nCl 2.82 2.82 2.82\nNa 2.82 0 2.82\nCl 0 0 2.82\nNa 2.82 2.82 0\nCl 0 2.82 0\n";

// A water split by the face at x = 6 of its cell: the oxygen near x = 6,
// one hydrogen put back inside at the near face.
std::string water(const char* pbc) {
    return std::string("3\nLattice=\"6 0 0 0 6 0 0 0 6\" pbc=\"") + pbc +
           "\"\nO 5.8 3 3\nH 0.76 3 3\nH 5.56 3.93 3\n";
}

// The cell's colour in the pictures below: a red no atom of them has.
const std::vector<std::string> kRedCell = {"--cell-color", "1,0,0", "--cell-radius", "0.08", "--aa", "1",
                                           "--ortho", "--size", "200x160"};

bool reddish(const uint8_t* p) { return p[0] > 60 && p[1] < p[0] / 3 && p[2] < p[0] / 3; }
bool background(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

int count(const Image& im, bool (*is)(const uint8_t*)) {
    int n = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) n += is(im.at(x, y));
    return n;
}

// The box of the pixels that are not background: x0, y0, x1, y1.
std::array<int, 4> drawn_box(const Image& im) {
    std::array<int, 4> b{im.width, im.height, -1, -1};
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if (!background(im.at(x, y))) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    return b;
}

// Whether the columns that show anything have a gap between them.
bool columns_apart(const Image& im) {
    std::vector<bool> used(im.width, false);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if (!background(im.at(x, y))) used[x] = true;
    const auto first = std::find(used.begin(), used.end(), true);
    const auto last = std::find(used.rbegin(), used.rend(), true).base();
    return std::find(first, last, false) != last;
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using CellPictures = Pictures;

TEST_F(CellPictures, EdgesInTheirColourInsideTheFrame) {
    spit(path("salt.xyz"), kSalt);
    const Image im = draw(with({"salt.xyz", "--rotate", "20,30,0"}, kRedCell), "s.ppm");
    ASSERT_TRUE(im.ok());
    EXPECT_GT(count(im, reddish), 200);
    // Everything inside the margin (4 % of the smaller side, 6 pixels), and
    // the tightest side at it.
    const auto b = drawn_box(im);
    const int margin = 6;
    EXPECT_GE(b[0], margin - 1);
    EXPECT_GE(b[1], margin - 1);
    EXPECT_LE(b[2], im.width - margin);
    EXPECT_LE(b[3], im.height - margin);
    EXPECT_TRUE(b[1] <= margin + 1 || b[3] >= im.height - margin - 2) << b[1] << " " << b[3];
    // The same without the cell: no edge drawn, the atoms framed alone.
    for (const std::vector<std::string>& off : {std::vector<std::string>{"--cell=off", "--cell-color=red"},
                                               std::vector<std::string>{"--cell-radius=0", "--cell-color=red"}}) {
        SCOPED_TRACE(off[0]);
        const Image plain = draw(with(with({"salt.xyz", "--rotate", "20,30,0", "--aa", "1", "--ortho", "--size",
                                            "200x160"}, off), {}), "p.ppm");
        EXPECT_EQ(count(plain, reddish), 0);
        EXPECT_GT(count(plain, [](const uint8_t* p) { return !background(p); }), 1000);
    }
}

// A cell that does not repeat, and a protein's crystal cell, are drawn only
// when asked, and the pictures are otherwise those of the file without a cell.
TEST_F(CellPictures, CellsUsedOnlyWhenTheyRepeatOrAsked) {
    spit(path("box.xyz"), water("F F F"));
    spit(path("none.xyz"), "3\nplain\nO 5.8 3 3\nH 0.76 3 3\nH 5.56 3.93 3\n");
    const std::string cryst1 = "CRYST1    6.000    6.000    6.000  90.00  90.00  90.00 P 1           1\n";
    const std::string atoms =
        "HETATM    1  O   HOH A   1       5.800   3.000   3.000  1.00  0.00           O\n"
        "HETATM    2  H1  HOH A   1       0.760   3.000   3.000  1.00  0.00           H\n"
        "HETATM    3  H2  HOH A   1       5.560   3.930   3.000  1.00  0.00           H\nEND\n";
    spit(path("cryst.pdb"), cryst1 + atoms);
    spit(path("plain.pdb"), atoms);
    const Image none = draw(with({"none.xyz"}, kRedCell), "n.ppm");
    EXPECT_TRUE(same_pixels(draw(with({"box.xyz"}, kRedCell), "b.ppm"), none));
    EXPECT_TRUE(same_pixels(draw(with({"cryst.pdb"}, kRedCell), "c.ppm"), draw(with({"plain.pdb"}, kRedCell), "q.ppm")));
    for (const char* file : {"box.xyz", "cryst.pdb"}) {
        SCOPED_TRACE(file);
        EXPECT_GT(count(draw(with({file, "--cell", "on"}, kRedCell), "on.ppm"), reddish), 100);
    }
    // the crystal cell asked for repeats: the O-H across the face is a bond
    const Result r = vexil({"render", "cryst.pdb", "--cell", "on", "-o", "x.png"});
    EXPECT_NE(r.err.find("3 atoms, 2 bonds"), std::string::npos) << r.err;
}

// `within` reaches across the cell in use, and only then: the hydrogen put
// back at the near face is 0.96 A from the oxygen across it.
TEST_F(CellPictures, WithinReachesAcrossTheCellInUse) {
    spit(path("w.xyz"), water("T T T"));
    spit(path("cryst.pdb"), "CRYST1    6.000    6.000    6.000  90.00  90.00  90.00 P 1           1\n"
                            "HETATM    1  O   HOH A   1       5.800   3.000   3.000  1.00  0.00           O\n"
                            "HETATM    2  H1  HOH A   1       0.760   3.000   3.000  1.00  0.00           H\n"
                            "HETATM    3  H2  HOH A   1       5.560   3.930   3.000  1.00  0.00           H\nEND\n");
    struct Case {
        std::vector<std::string> args;
        const char* drawn;
    } cases[] = {
        {{"w.xyz"}, "3 atoms"},
        {{"w.xyz", "--cell", "off"}, "2 atoms"},
        {{"cryst.pdb"}, "2 atoms"},  // a crystal cell is not used unless asked
        {{"cryst.pdb", "--cell", "on"}, "3 atoms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Result r = vexil(with(with({"render"}, c.args), {"--only", "within 1.2 of element O", "-o", "x.png"}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(std::string("x.png: 1200 x 900, ") + c.drawn), std::string::npos) << r.err;
    }
}

TEST_F(CellPictures, WholeJoinsASplitMolecule) {
    spit(path("w.xyz"), water("T T T"));
    const std::vector<std::string> look{"--cell-radius", "0", "--ortho", "--aa", "1", "--size", "240x120"};
    EXPECT_TRUE(columns_apart(draw(with({"w.xyz"}, look), "split.ppm")));
    EXPECT_FALSE(columns_apart(draw(with({"w.xyz", "--whole"}, look), "whole.ppm")));
    for (const char* whole : {"--wrap", "--whole"}) {
        const Result r = vexil({"render", "w.xyz", whole, "-o", "x.png"});
        EXPECT_NE(r.err.find("3 atoms, 2 bonds"), std::string::npos) << whole << ": " << r.err;
    }
}

// One oxygen near the far face along a: looking down c (a to the right) it
// lies right of the middle, looking down a (b to the right) in the middle.
TEST_F(CellPictures, ViewAlongALatticeDirection) {
    spit(path("o.xyz"), "1\nLattice=\"6 0 0 0 6 0 0 0 6\"\nO 5.4 3 3\n");
    auto oxygen_x = [&](const char* along) {
        const Image im = draw({"o.xyz", "--view-along", along, "--ortho", "--aa", "1", "--size", "200x200"}, "v.ppm");
        long sum = 0, n = 0;
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x)
                if (const uint8_t* p = im.at(x, y); p[0] > 150 && p[1] < 90) sum += x, ++n;  // the red oxygen
        EXPECT_GT(n, 20) << along;
        return n ? double(sum) / n / im.width : -1.0;
    };
    EXPECT_GT(oxygen_x("c"), 0.75);
    EXPECT_GT(oxygen_x("0,0,-1"), 0.75);
    EXPECT_NEAR(oxygen_x("a"), 0.5, 0.05);
    EXPECT_NEAR(oxygen_x("1,0,0"), 0.5, 0.05);
}

// A trajectory whose cell grows: both pictures framed by one camera that
// holds the larger cell.
TEST_F(CellPictures, OneCameraOverEveryFramesCell) {
    spit(path("t.xyz"), "1\nLattice=\"4 0 0 0 4 0 0 0 4\"\nC 1 1 1\n1\nLattice=\"8 0 0 0 8 0 0 0 8\"\nC 1 1 1\n");
    render(with({"t.xyz", "--frames", "all", "--fit", "cell"}, kRedCell), "f%d.ppm");
    const Image small = read_picture(slurp(path("f0.ppm"))), large = read_picture(slurp(path("f1.ppm")));
    ASSERT_TRUE(small.ok() && large.ok());
    const auto bs = drawn_box(small), bl = drawn_box(large);
    EXPECT_LE(bl[1], 8);  // the larger cell fills the frame
    EXPECT_GE(bl[3], large.height - 8);
    EXPECT_NEAR(double(bs[3] - bs[1]) / (bl[3] - bl[1]), 0.5, 0.05);  // the smaller one half as tall
}

// A slab with vacuum above it fills the picture, framed on its atoms; the
// cell is framed when asked, and by default for a cell about the atoms' size.
TEST_F(CellPictures, SlabsFramedOnTheirAtoms) {
    // two layers 2 A apart in a 5 x 5 x 20 A cell, seen from the side
    spit(path("slab.xyz"), "2\nLattice=\"5 0 0 0 5 0 0 0 20\" pbc=\"T T F\"\nCu 1 1 1\nCu 3.5 3.5 3\n");
    const std::vector<std::string> side{"slab.xyz", "--rotate", "-90,0,0", "--bond-radius", "0"};
    auto height = [&](const std::vector<std::string>& args) {
        const Image im = draw(with(with(side, args), kRedCell), "f.ppm");
        EXPECT_TRUE(im.ok());
        int top = im.height, bottom = -1;  // the copper atoms' rows, not the red edges'
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x)
                if (!background(im.at(x, y)) && !reddish(im.at(x, y))) top = std::min(top, y), bottom = std::max(bottom, y);
        return bottom - top;
    };
    const int atoms = height({}), cell = height({"--fit", "cell"});
    EXPECT_EQ(atoms, height({"--fit", "atoms"}));
    EXPECT_GE(atoms, 140);  // the picture is 160 high
    EXPECT_LT(cell, atoms / 2);
    // Rock salt's cell is about as large as its atoms: framed on the cell.
    spit(path("salt.xyz"), kSalt);
    const Image fit = draw(with({"salt.xyz"}, kRedCell), "s.ppm");
    const Image on_cell = draw(with({"salt.xyz", "--fit", "cell"}, kRedCell), "c.ppm");
    EXPECT_TRUE(same_pixels(fit, on_cell));
    EXPECT_FALSE(same_pixels(fit, draw(with({"salt.xyz", "--fit", "atoms"}, kRedCell), "a.ppm")));
}

TEST_F(CellPictures, OptionsThatNeedACell) {
    spit(path("m.xyz"), "2\nplain\nC 0 0 0\nO 1.2 0 0\n");
    spit(path("slab.xyz"), "2\nLattice=\"5 0 0 0 5 0 0 0 20\" pbc=\"T T F\"\nC 0 0 0\nO 1.2 0 0\n");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"m.xyz", "--wrap"}, 1, "m.xyz: frame 0: --wrap needs a cell"},
        {{"m.xyz", "--view-along", "c"}, 1, "--view-along needs a cell"},
        {{"slab.xyz", "--supercell", "2,2,2"}, 1, "--supercell repeats the cell along c, which does not repeat"},
        {{"slab.xyz", "--supercell", "2,0,1"}, 2, "--supercell wants A,B,C"},
        {{"slab.xyz", "--view-along", "0,0,0"}, 2, "--view-along wants a, b, c or U,V,W"},
        {{"slab.xyz", "--view-along", "c", "--orient"}, 2, "--view-along and --orient"},
        {{"slab.xyz", "--cell", "off", "--whole"}, 2, "not with --cell off"},
        {{"slab.xyz", "--cell", "sometimes"}, 2, "--cell"},
        {{"slab.xyz", "--cell-color", "nocolour"}, 2, "--cell-color: not a colour"},
    };
    for (const auto& c : cases) {
        const Result r = vexil(with(with({"render"}, c.args), {"-o", "x.png"}));
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[1] << ": " << r.err;
    }
    const Result ok = vexil({"render", "slab.xyz", "--supercell", "3,2,1", "-o", "x.png"});
    EXPECT_NE(ok.err.find("12 atoms"), std::string::npos) << ok.err;
}

}  // namespace
}  // namespace vexil_render_test
