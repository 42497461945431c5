// The whole `vexil render` command: pictures in each format, threads,
// a large scene, bad input and usage errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "render/pictures.h"
#include "classic/test_util.h"

namespace vexil_render_test {
namespace {

using Render = Folder;

// The summary goes to standard error and standard output stays empty, which is what lets -o - send
// a picture there unmixed with text.
TEST_F(Render, WritesThePngAndSaysWhatItDrew) {
    spit(path("ethyl.xyz"), kMolecule);
    // No -o: the input's base name with .png, in the current folder.
    const Result r = vexil({"render", "ethyl.xyz", "--size", "120x90", "--aa", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // rfind with position 0 looks only at the start, so this is a test of the prefix; what follows
    // the bond count is left open.
    EXPECT_EQ(r.err.rfind("ethyl.png: 120 x 90, 8 atoms, 7 bonds, ", 0), 0u) << r.err;
    const std::string png = slurp(path("ethyl.png"));
    // A PNG opens with an eight-byte signature whose second to fourth bytes are the letters PNG.
    // The size is asserted first because substr throws when it starts past the end.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // --quiet drops the line; -o - puts the same PNG on standard output.
    const Result q = vexil({"render", "ethyl.xyz", "--size", "120x90", "--aa", "2", "-q", "-o", "-"});
    ASSERT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(q.err, "");
    EXPECT_EQ(q.out, png);
}

// Decodes the three formats and compares pixels, not files. The background has three different
// channel values, so swapped colour channels would show.
TEST_F(Render, PngTargaAndPpmHoldTheSamePixels) {
    spit(path("m.xyz"), kMolecule);
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        std::vector<std::string> common{"render", "m.xyz", "--size", "64x48", "--rotate", "10,20,30",
                                        "--background", "#203040", "-q"};
        if (transparent) common.push_back("--transparent");
        for (const char* name : {"m.png", "m.tga", "m.ppm"}) {
            auto args = common;
            args.insert(args.end(), {"-o", name});
            ASSERT_EQ(vexil(args).status, 0);
        }
        const Image png = read_png(slurp(path("m.png"))), tga = read_targa(slurp(path("m.tga"))),
                    ppm = read_ppm(slurp(path("m.ppm")));
        ASSERT_TRUE(png.ok() && tga.ok() && ppm.ok()) << png.error << tga.error << ppm.error;
        EXPECT_EQ(png.channels, transparent ? 4 : 3);
        EXPECT_EQ(png.width, 64);
        EXPECT_EQ(png.height, 48);
        EXPECT_TRUE(same_pixels(png, tga));
        EXPECT_EQ(ppm.channels, 3);
        // PPM has no alpha channel, so its pixels can be held against the PNG's only in the opaque
        // round.
        EXPECT_TRUE(transparent || same_pixels(png, ppm));
        // Blank pictures would also agree with one another; more than twenty different pixels show
        // that something was drawn.
        std::set<std::vector<uint8_t>> colours;
        for (size_t i = 0; i < png.px.size(); i += png.channels)
            colours.insert({png.px.begin() + i, png.px.begin() + i + png.channels});
        EXPECT_GT(colours.size(), 20u);
    }
}

TEST_F(Render, TransparentCornersAreClearAndEdgesPartial) {
    spit(path("m.xyz"), kMolecule);
    ASSERT_EQ(vexil({"render", "m.xyz", "--size", "80x60", "--transparent", "-q", "-o", "m.png"}).status, 0);
    const Image im = read_png(slurp(path("m.png")));
    ASSERT_TRUE(im.ok()) << im.error;
    EXPECT_EQ(im.at(0, 0)[3], 0);
    int most = 0;
    bool partial = false;
    // Alpha is every fourth byte, starting at index 3. Some pixel must be fully covered, and some
    // edge pixel only partly.
    for (size_t i = 3; i < im.px.size(); i += 4) {
        most = std::max<int>(most, im.px[i]);
        partial = partial || (im.px[i] > 0 && im.px[i] < 255);
    }
    EXPECT_EQ(most, 255);
    EXPECT_TRUE(partial);
}

TEST_F(Render, SameBytesOnOneThreadAndOnMany) {
    spit(path("m.xyz"), kMolecule);
    // Tall enough for many bands; PNG deflates its bands on the threads.
    for (const std::string name : {"m.ppm", "m.png"}) {
        // Starts empty for each format, so the one-thread run, first in the list, becomes the
        // reference for the other two.
        std::string first;
        for (const char* threads : {"1", "3", "8"}) {
            ASSERT_EQ(vexil({"render", "m.xyz", "--size", "150x397", "--aa", "2", "--orient", "--threads", threads,
                             "-q", "-o", name})
                          .status,
                      0);
            const std::string bytes = slurp(path(name));
            if (first.empty())
                first = bytes;
            else
                EXPECT_TRUE(bytes == first) << name << ", " << threads << " threads";
        }
    }
}

TEST_F(Render, ALargeSceneRenders) {
    // 200 000 atoms: water molecules on a lattice, 3 Å apart.
    std::ostringstream xyz;
    // Each of the 41^3 = 68 921 molecules has three atoms and two bonds, which gives the 206 763
    // and 137 842 expected below.
    const int side = 41;  // 41^3 * 3 = 206 763 atoms
    xyz << side * side * side * 3 << "\nwater lattice\n";
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (int k = 0; k < side; ++k) {
                // O-H is about 0.96 Å, while hydrogens of neighbouring molecules come no nearer
                // than 3 - 2 * 0.7572 = 1.49 Å, so no bond joins two molecules. The stream writes
                // six significant digits, which moves the far atoms by less than 0.001 Å.
                const double x = 3.0 * i, y = 3.0 * j, z = 3.0 * k;
                xyz << "O " << x << ' ' << y << ' ' << z + 0.1173 << "\nH " << x << ' ' << y + 0.7572 << ' '
                    << z - 0.4692 << "\nH " << x << ' ' << y - 0.7572 << ' ' << z - 0.4692 << '\n';
            }
    spit(path("big.xyz"), xyz.str());
    const Result r = vexil({"render", "big.xyz", "--size", "300x300", "--aa", "1", "-o", "big.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("206763 atoms, 137842 bonds"), std::string::npos) << r.err;
}

// Status 1 is for files that cannot be read or written, status 2 for a command line that cannot be
// used. Either way the files already in the folder must be left as they were.
TEST_F(Render, BadInputAndUsageErrorsLeaveTheOldPictureAlone) {
    spit(path("good.xyz"), kMolecule);
    // The unknown element Qq is on the fifth line, counting the atom count and the empty comment
    // line; the message must name that line.
    spit(path("alien.xyz"), "3\n\nC 0 0 0\nC 1.5 0 0\nQq 3 0 0\n");
    // Promises five atoms and gives two.
    spit(path("short.xyz"), "5\n\nC 0 0 0\nC 1.5 0 0\n");
    // A folder under the picture's own name makes the write fail although the place around it can
    // be written to.
    std::filesystem::create_directory(path("taken.png"));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;  // part of the first line
    } cases[] = {
        {{"render", "missing.xyz", "-o", "old.png"}, 1, "vexil: cannot read missing.xyz"},
        {{"render", "alien.xyz", "-o", "old.png"}, 1, "vexil: alien.xyz:5:"},
        {{"render", "short.xyz", "-o", "old.png"}, 1, "vexil: short.xyz"},
        {{"render", "good.xyz", "--size", "12x", "-o", "old.png"}, 2, "vexil: --size"},
        {{"render", "good.xyz", "--size", "40000x10", "-o", "old.png"}, 2, "vexil: --size"},
        {{"render", "good.xyz", "--shiny", "-o", "old.png"}, 2, "vexil: "},
        {{"render", "good.xyz", "--background", "plaid", "-o", "old.png"}, 2, "vexil: --background"},
        {{"render", "good.xyz", "-o", "old.jpg"}, 2, "vexil: cannot tell the picture format"},
        {{"render", "good.xyz", "-o", "taken.png"}, 1, "vexil: cannot write taken.png"},
        {{"render", "good.xyz", "-o", "no/such/folder/x.png"}, 1, "vexil: cannot write no/such/folder/x.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[c.args.size() - 1]);
        // Written afresh for each case, so that damage done by one case is not blamed on the next.
        spit(path("old.png"), "the old picture");
        spit(path("old.jpg"), "the old picture");
        const Result r = vexil(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.find(c.message), 0u) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        EXPECT_EQ(slurp(path("old.png")), "the old picture");
        EXPECT_EQ(slurp(path("old.jpg")), "the old picture");
    }
    // Nothing else was left in the folder: no temporary files, no pictures.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    // A directory iterator gives names in no set order. In the list below, x.png or a left-over
    // temporary file would stand out as an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"alien.xyz", "good.xyz", "old.jpg", "old.png", "short.xyz", "taken.png"}));
}

TEST_F(Render, HelpListsTheOptions) {
    const Result r = vexil({"render", "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--size", "--aa", "--rotate", "--orient", "--fov", "--ortho", "--zoom", "--background",
                               "--transparent", "--atom-scale", "--bond-radius", "--bond-color", "--bond-tolerance",
                               "--no-hydrogens", "--no-water", "--frame", "--format", "--threads", "--quiet",
                               "--framing"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    EXPECT_EQ(vexil({"--help"}).status, 0);
    EXPECT_EQ(vexil({"--version"}).out.rfind("vexil ", 0), 0u);
}

// Frame 0 is a lone carbon and frame 1 a water, so the counts in the summary tell which frame was
// drawn. Without --frame it is frame 0.
TEST_F(Render, FramesAndLeftOutAtoms) {
    spit(path("two.xyz"), "1\n\nC 0 0 0\n3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n");
    struct Case {
        std::vector<std::string> options;
        std::string said;
    } cases[] = {
        {{}, "1 atom, 0 bonds"},
        {{"--frame", "1"}, "3 atoms, 2 bonds"},
        {{"--frame", "1", "--no-hydrogens"}, "1 atom, 0 bonds"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"render", "two.xyz", "--size", "20x20", "-o", "t.ppm"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = vexil(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    // Frames count from 0, so 2 is the first number past the end of this file.
    const Result past = vexil({"render", "two.xyz", "--frame", "2", "-o", "t.ppm"});
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("no frame 2"), std::string::npos) << past.err;
}

TEST_F(Render, CrowdedAtomsKeepTheirNearestBondsWithANote) {
    // 512 caesium atoms 0.6 Å apart: hundreds within bonding distance of each.
    std::string frame = "512\ncrowded\n";
    // k runs over an 8 x 8 x 8 grid: k % 8 is the x step, k / 8 % 8 the y step and k / 64 the z
    // step. The last atom, k = 511, is at step 7 on each axis, 4.2 Å out.
    for (int k = 0; k < 512; ++k)
        frame += "Cs " + std::to_string(0.6 * (k % 8)) + " " + std::to_string(0.6 * (k / 8 % 8)) + " " +
                 std::to_string(0.6 * (k / 64)) + "\n";
    spit(path("cs.xyz"), frame + frame);
    // Matched from after the number of pairs, which the test does not fix.
    const std::string note =
        " pairs of atoms within bonding distance left unbonded: an atom is bonded to at most its 16 nearest\n";
    const Result one = vexil({"render", "cs.xyz", "--size", "20x20", "-q", "-o", "cs.ppm"});
    ASSERT_EQ(one.status, 0) << one.err;
    // The note comes first even under -q, which drops the summary line but not notes. For a single
    // picture it names only the file; with --frames all it names the frame too.
    EXPECT_EQ(one.err.rfind("vexil: note: cs.xyz: ", 0), 0u) << one.err;
    EXPECT_NE(one.err.find(note), std::string::npos) << one.err;
    const Result all = vexil({"render", "cs.xyz", "--frames", "all", "--size", "20x20", "-o", "cs%d.ppm"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_NE(all.err.find("vexil: note: cs.xyz frame 1: "), std::string::npos) << all.err;
    // at most 16 bonds an atom, said in the summary line
    const std::size_t at = all.err.find("cs0.ppm: 20 x 20, 512 atoms, ");
    ASSERT_NE(at, std::string::npos) << all.err;
    // The text searched for is 29 characters long, so the number read here is the bond count, and
    // stol stops at the space after it. A bond uses up a place at both its atoms, hence the half:
    // at most 4096.
    EXPECT_LE(std::stol(all.err.substr(at + 29)), 512 * 16 / 2);
}

// Standard input has no file name to tell the format from, so --format gives it.
TEST_F(Render, StandardInputWithItsFormat) {
    const Result r = vexil({"render", "-", "--format", "xyz", "--size", "40x30", "-q", "-o", "in.tga"}, &kMolecule);
    ASSERT_EQ(r.status, 0) << r.err;
    // An 18-byte Targa header and three bytes for each of the 40 x 30 pixels, 3618 in all:
    // uncompressed, without alpha and with nothing after the pixels.
    EXPECT_EQ(slurp(path("in.tga")).size(), 18u + 40 * 30 * 3);
}

}  // namespace
}  // namespace vexil_render_test
