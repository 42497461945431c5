// The whole `vexil render` command: pictures in each format, threads,
// a large scene, bad input and usage errors, and the classic command left
// exactly as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "process.h"
#include "test_util.h"

namespace vexil_render_test {
namespace {

using Render = Folder;

TEST_F(Render, WritesThePngAndSaysWhatItDrew) {
    spit(path("ethyl.xyz"), kMolecule);
    // No -o: the input's base name with .png, in the current folder.
    const Result r = vexil({"render", "ethyl.xyz", "--size", "120x90", "--aa", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // rfind with position 0 tests the start of the line; what follows the bond count is not
    // checked.
    EXPECT_EQ(r.err.rfind("ethyl.png: 120 x 90, 8 atoms, 7 bonds, ", 0), 0u) << r.err;
    const std::string png = slurp(path("ethyl.png"));
    // substr throws when its start lies past the end, so the size is checked first. A PNG begins
    // with a non-ASCII byte and the letters come at offsets 1 to 3.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // --quiet drops the line; -o - puts the same PNG on standard output.
    const Result q = vexil({"render", "ethyl.xyz", "--size", "120x90", "--aa", "2", "-q", "-o", "-"});
    ASSERT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(q.err, "");
    EXPECT_EQ(q.out, png);
}

TEST_F(Render, PngTargaAndPpmHoldTheSamePixels) {
    const std::string python = python_with_pillow();
    if (python.empty()) GTEST_SKIP() << "no python3 with Pillow";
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
        // The TGA must match the PNG in both rounds, alpha included. PPM has no alpha channel, so
        // its pixels are compared in the opaque round and the RGBA mode lets the second value
        // pass. The last line asks for more than 20 distinct colours, so that three blank pictures
        // can't pass as equal.
        const std::string script =
            "import sys\nfrom PIL import Image\n"
            "a = Image.open('m.png'); b = Image.open('m.tga'); c = Image.open('m.ppm')\n"
            "print(a.mode, a.size, b.mode, c.mode)\n"
            "print(a.tobytes() == b.tobytes(), a.convert('RGB').tobytes() == c.tobytes() or a.mode == 'RGBA')\n"
            "print(len(set(a.getdata())) > 20)\n";
        spit(path("check.py"), script);
        const Result r = run(python, {"check.py"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string mode = transparent ? "RGBA" : "RGB";
        EXPECT_EQ(r.out, mode + " (64, 48) " + mode + " RGB\nTrue True\nTrue\n");
    }
}

TEST_F(Render, TransparentCornersAreClearAndEdgesPartial) {
    const std::string python = python_with_pillow();
    if (python.empty()) GTEST_SKIP() << "no python3 with Pillow";
    spit(path("m.xyz"), kMolecule);
    ASSERT_EQ(vexil({"render", "m.xyz", "--size", "80x60", "--transparent", "-q", "-o", "m.png"}).status, 0);
    // The alpha is the fourth value of each pixel, so a picture without alpha makes the script
    // fail and print nothing. The corner must be 0, the highest alpha 255, and some pixels must
    // lie between.
    spit(path("check.py"),
         "from PIL import Image\nim = Image.open('m.png')\na = [p[3] for p in im.getdata()]\n"
         "print(im.getpixel((0, 0))[3], max(a), any(0 < x < 255 for x in a))\n");
    const Result r = run(python, {"check.py"});
    EXPECT_EQ(r.out, "0 255 True\n") << r.err;
}

TEST_F(Render, SameBytesOnOneThreadAndOnMany) {
    spit(path("m.xyz"), kMolecule);
    // Tall enough for many bands; PNG deflates its bands on the threads.
    for (const std::string name : {"m.ppm", "m.png"}) {
        std::string first;
        // The first pass, on one thread, sets the reference, and the runs on 3 and 8 threads must
        // match it. The 397 rows don't divide evenly by either: 3 leaves 1 and 8 leaves 5.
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
    const int side = 41;  // 41^3 * 3 = 206 763 atoms
    xyz << side * side * side * 3 << "\nwater lattice\n";
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (int k = 0; k < side; ++k) {
                // Each hydrogen is about 0.96 from its oxygen, while the nearest hydrogens of
                // neighbouring molecules are about 1.49 apart. The stream prints six significant
                // digits, so 120.1173 comes out as 120.117, a shift far too small to affect bonds.
                const double x = 3.0 * i, y = 3.0 * j, z = 3.0 * k;
                xyz << "O " << x << ' ' << y << ' ' << z + 0.1173 << "\nH " << x << ' ' << y + 0.7572 << ' '
                    << z - 0.4692 << "\nH " << x << ' ' << y - 0.7572 << ' ' << z - 0.4692 << '\n';
            }
    spit(path("big.xyz"), xyz.str());
    const Result r = vexil({"render", "big.xyz", "--size", "300x300", "--aa", "1", "-o", "big.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Two bonds for each of 68 921 waters make 137 842; a bond between molecules or a lost one
    // changes the count.
    EXPECT_NE(r.err.find("206763 atoms, 137842 bonds"), std::string::npos) << r.err;
}

TEST_F(Render, BadInputAndUsageErrorsLeaveTheOldPictureAlone) {
    spit(path("good.xyz"), kMolecule);
    spit(path("alien.xyz"), "3\n\nC 0 0 0\nC 1.5 0 0\nQq 3 0 0\n");
    spit(path("short.xyz"), "5\n\nC 0 0 0\nC 1.5 0 0\n");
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
        // Both files are written anew for each case, so damage done by one case is reported under
        // that case and can't carry over. The .jpg is there for the case whose output format is
        // refused.
        spit(path("old.png"), "the old picture");
        spit(path("old.jpg"), "the old picture");
        const Result r = vexil(c.args);
        EXPECT_EQ(r.status, c.status);
        // The message has to open standard error, and each failure also has to mention --help,
        // whether the status is 1 for a file problem or 2 for a usage error.
        EXPECT_EQ(r.err.find(c.message), 0u) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        EXPECT_EQ(slurp(path("old.png")), "the old picture");
        EXPECT_EQ(slurp(path("old.jpg")), "the old picture");
    }
    // Nothing else was left in the folder: no temporary files, no pictures.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted to match the list below. In it
    // taken.png is the folder made above, not a picture.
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

TEST_F(Render, FramesAndLeftOutAtoms) {
    spit(path("two.xyz"), "1\n\nC 0 0 0\n3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n");
    // Frames count from 0 and frame 0 is the default, so the first case sees the lone carbon.
    // Without hydrogens the water keeps its oxygen alone, and both bonds go with the atoms they
    // joined.
    struct Case {
        std::vector<std::string> options;
        std::string said;
    } cases[] = {
        {{}, "1 atoms, 0 bonds"},
        {{"--frame", "1"}, "3 atoms, 2 bonds"},
        {{"--frame", "1", "--no-hydrogens"}, "1 atoms, 0 bonds"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"render", "two.xyz", "--size", "20x20", "-o", "t.ppm"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = vexil(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    const Result past = vexil({"render", "two.xyz", "--frame", "2", "-o", "t.ppm"});
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("no frame 2"), std::string::npos) << past.err;
}

TEST_F(Render, StandardInputWithItsFormat) {
    // Standard input has no file name to take the format from, so --format names it.
    const Result r = vexil({"render", "-", "--format", "xyz", "--size", "40x30", "-q", "-o", "in.tga"}, &kMolecule);
    ASSERT_EQ(r.status, 0) << r.err;
    // An uncompressed TGA is an 18-byte header and 3 bytes a pixel: 18 + 3600 = 3618 bytes. An
    // alpha channel or a footer would change the size.
    EXPECT_EQ(slurp(path("in.tga")).size(), 18u + 40 * 30 * 3);
}

// The dispatching main against the classic command run in-process: the
// same words on standard output, the same status, the same picture.
using Classic = Folder;

TEST_F(Classic, RunsExactlyAsBefore) {
    const std::string bucky = std::string(VEXIL_EXAMPLES) + "/bucky.coo";
    struct Case {
        std::vector<std::string> args;
        bool hint;  // the one line on stderr pointing to render
    } cases[] = {
        {{}, false},
        {{"foo"}, true},
        {{"mol.xyz"}, true},
        {{"/i" + bucky, "/t" + path("classic.tga"), "/w60", "/h50", "/x20", "/l"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        // The in-process run comes first and its picture is read and then deleted, because both
        // runs write to the same path. Without the removal, a command that drew nothing would be
        // compared with the other run's file and pass.
        const auto expected = vexil_test::run_program(c.args);
        const std::string classic_picture = slurp(path("classic.tga"));
        std::filesystem::remove(path("classic.tga"));
        const Result r = vexil(c.args);
        EXPECT_EQ(r.status, expected.status);
        EXPECT_EQ(r.out, expected.out);
        EXPECT_EQ(slurp(path("classic.tga")), classic_picture);
        // Comparing two booleans makes the test fail both when the hint is missing and when it
        // turns up where it shouldn't.
        EXPECT_EQ(r.err.find("vexil render") != std::string::npos, c.hint) << r.err;
    }
    const std::string foo = vexil({"foo"}).out;
    const std::string last = "\ninvalid parameter on command line";
    // The sizes are unsigned, so a shorter output would make the subtraction below wrap round to a
    // huge offset.
    ASSERT_GE(foo.size(), last.size());
    EXPECT_EQ(foo.substr(foo.size() - last.size()), last);
}

TEST_F(Classic, ImportIsTheImporter) {
    spit(path("w.xyz"), "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n");
    // The list covers help, a conversion and a file that was not created, so the two programs are
    // compared on more than the plain successful path.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"--center", "w.xyz"}, {"nothing.xyz"}}) {
        std::vector<std::string> with_word{"import"};
        with_word.insert(with_word.end(), args.begin(), args.end());
        const Result ours = vexil(with_word), theirs = run(VEXIL_IMPORT_BINARY, args);
        EXPECT_EQ(ours.status, theirs.status);
        EXPECT_EQ(ours.out, theirs.out);
        // For standard error, the two need only agree on whether anything was printed, so the
        // wording may differ.
        EXPECT_EQ(ours.err.empty(), theirs.err.empty());
    }
}

}  // namespace
}  // namespace vexil_render_test
