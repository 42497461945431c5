// Trajectories through `vexil render`: which frames are drawn, one camera
// for all of them, shards, resuming, and a frame cut short at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "render/process.h"

namespace vexil_render_test {
namespace {

// `frames` frames of a still oxygen at the origin and two carbons that
// travel out along x and y, far from it and from each other (no bonds):
// framing each frame on its own would move the oxygen in the picture.
std::string travelling(int frames, int cut_last_after = -1) {
    std::ostringstream xyz;
    // Each frame is five lines: the count, a title and three atoms. In frame 1 the carbons stand
    // at x = 6 and at y = -5, while the oxygen line is the same in each frame.
    for (int f = 0; f < frames; ++f) {
        xyz << "3\nframe " << f << "\nO 0 0 0\n";
        // The count line above still says 3 when the last frame is cut, so the text claims more
        // atoms than it holds. The default of -1 matches neither test and leaves the last frame
        // complete.
        if (f == frames - 1 && cut_last_after == 1) break;
        xyz << "C " << 4 + 2 * f << " 0.5 0\n";
        if (f == frames - 1 && cut_last_after == 2) break;
        xyz << "C -1 " << -4 - f << " 0.3\n";
    }
    return xyz.str();
}

// The same frames as PDB models and as the molecules of an SD file.
std::string travelling_as(const std::string& format, int frames) {
    std::string text;
    // Room for the longest line built here: the HETATM record is 78 characters, then a newline and
    // the terminating NUL.
    char line[96];
    for (int f = 0; f < frames; ++f) {
        // These coordinates must stay equal to the ones travelling() writes. They have at most one
        // decimal, so the three decimals of PDB and the four of the SD file lose nothing and the
        // pictures can be compared byte for byte.
        const struct {
            const char* element;
            double x, y, z;
        } atoms[] = {{"O", 0, 0, 0}, {"C", 4.0 + 2 * f, 0.5, 0}, {"C", -1, -4.0 - f, 0.3}};
        if (format == "pdb") {
            std::snprintf(line, sizeof line, "MODEL     %4d\n", f + 1);
            text += line;
            for (int i = 0; i < 3; ++i) {
                // PDB is read by column: the widths put the name from column 13, x, y and z in
                // columns 31 to 54 and the element in 77-78. Changing one width shifts every field
                // after it.
                std::snprintf(line, sizeof line, "HETATM%5d %-4s MOL A   1    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                              i + 1, atoms[i].element, atoms[i].x, atoms[i].y, atoms[i].z, atoms[i].element);
                text += line;
            }
            text += "ENDMDL\n";
        } else {
            // Three header lines, the third empty, come before the counts line, which gives 3
            // atoms and 0 bonds. That is why no bond lines follow the atoms.
            text += "frame\n  test\n\n  3  0  0  0  0  0  0  0  0  0999 V2000\n";
            for (const auto& a : atoms) {
                std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n", a.x, a.y,
                              a.z, a.element);
                text += line;
            }
            text += "M  END\n$$$$\n";
        }
    }
    return text;
}

// The pixels of a binary PPM, with its width.
struct Pixels {
    int width = 0, height = 0;
    std::string rgb;
};
Pixels read_ppm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int max = 0;
    Pixels p;
    in >> magic >> p.width >> p.height >> max;
    // Exactly one whitespace byte separates the maximum from the pixels. Skipping whitespace with
    // >> instead could swallow pixel bytes that happen to look like blanks. If the header is
    // incomplete, tellg gives -1 and substr throws, which fails the test.
    in.get();
    p.rgb = bytes.substr(static_cast<size_t>(in.tellg()));
    return p;
}

using Trajectory = Folder;

// Names without their folder, in a set, because a directory is listed in no fixed order.
// Subfolders count as entries too, and a folder that does not exist throws.
std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
    return names;
}

// Small pictures keep the many runs quick. A test that reads the summary on standard error must
// not use these options, because of -q.
const std::vector<std::string> kSmall = {"--size", "24x18", "--aa", "1", "-q"};

// The subcommand has to come first. Callers may still append options to the result, as most tests
// do with -o.
std::vector<std::string> args(std::vector<std::string> a) {
    a.insert(a.begin(), "render");
    a.insert(a.end(), kSmall.begin(), kSmall.end());
    return a;
}

TEST_F(Trajectory, TheSliceSaysWhichPicturesAppear) {
    spit(path("t.xyz"), travelling(6));
    // A slice is start:stop:step with the stop left out, and a stop past the end is cut to the
    // file: 2:100:3 of six frames gives 2 and 5. Shards deal out positions in the selection, not
    // frame indices: 1::2 selects 1, 3 and 5, and shard 0/3 takes position 0, which is frame 1,
    // although 1 % 3 is 1.
    struct Case {
        std::vector<std::string> choice;
        std::set<std::string> files;
    } cases[] = {
        {{"--frames", "all"}, {"f0.ppm", "f1.ppm", "f2.ppm", "f3.ppm", "f4.ppm", "f5.ppm"}},
        {{"--frames", "1:4"}, {"f1.ppm", "f2.ppm", "f3.ppm"}},
        {{"--frames", "::2"}, {"f0.ppm", "f2.ppm", "f4.ppm"}},
        {{"--frames", "4:"}, {"f4.ppm", "f5.ppm"}},
        {{"--frames", "2:100:3"}, {"f2.ppm", "f5.ppm"}},
        {{"--frames", "3:4"}, {"f3.ppm"}},
        {{"--frame", "5"}, {"f5.ppm"}},
        {{"--frames", "1::2", "--shard", "0/3"}, {"f1.ppm"}},
        {{"--frames", "::3", "--shard", "1/3"}, {"f3.ppm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice[1] + (c.choice.size() > 2 ? " " + c.choice[3] : ""));
        // A fresh folder for each case, or pictures of the case before would be counted in this
        // one.
        std::filesystem::remove_all(path("out"));
        std::filesystem::create_directory(path("out"));
        auto a = args({"t.xyz", "-o", "out/f%f.ppm"});
        a.insert(a.end(), c.choice.begin(), c.choice.end());
        const Result r = vexil(a);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(files_in(path("out")), c.files);
    }
    // %d numbers the pictures of the run, whatever the frames' indices.
    std::filesystem::remove_all(path("out"));
    std::filesystem::create_directory(path("out"));
    // Frames 1, 3 and 5 are selected and become pictures 0, 1 and 2; the %f of the cases above
    // would have named them by their own indices.
    ASSERT_EQ(vexil(args({"t.xyz", "--frames", "1::2", "-o", "out/p%d.ppm"})).status, 0);
    EXPECT_EQ(files_in(path("out")), (std::set<std::string>{"p0.ppm", "p1.ppm", "p2.ppm"}));
}

TEST_F(Trajectory, PdbModelsAndSdMoleculesAreFramesToo) {
    spit(path("t.xyz"), travelling(4));
    spit(path("t.pdb"), travelling_as("pdb", 4));
    spit(path("t.sdf"), travelling_as("sdf", 4));
    for (const char* format : {"xyz", "pdb", "sdf"}) {
        const std::string input = std::string("t.") + format;
        ASSERT_EQ(vexil(args({input, "--frames", "all", "-o", std::string(format) + "%d.ppm"})).status, 0);
    }
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        const std::string xyz = slurp(path("xyz" + std::to_string(f) + ".ppm"));
        // Without this, three empty pictures would pass as equal.
        ASSERT_FALSE(xyz.empty());
        EXPECT_TRUE(slurp(path("pdb" + std::to_string(f) + ".ppm")) == xyz);
        EXPECT_TRUE(slurp(path("sdf" + std::to_string(f) + ".ppm")) == xyz);
    }
    // The three inputs and four pictures for each of the three formats, so a stray file left in
    // the folder fails the test as well.
    EXPECT_EQ(files_in(dir).size(), 3u + 12u);
}

TEST_F(Trajectory, UsageAndSelectionErrors) {
    spit(path("t.xyz"), travelling(3));
    // Status 2 is for a command that is wrong in itself, such as several frames with one output
    // name, or shard 3 of 3 when shards count from 0. Status 1 is for a sound command that the
    // file cannot satisfy: 5:9 is a valid slice, but the file has only frames 0 to 2.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"t.xyz", "--frames", "all", "-o", "one.ppm"}, 2, "-o 'one.ppm'"},
        {{"t.xyz", "--frames", "0:2", "-o", "-"}, 2, "-o '-'"},
        {{"t.xyz", "--frames", "all", "--frame", "1", "-o", "f%d.ppm"}, 2, "excludes"},
        {{"t.xyz", "--frames", "-1:", "-o", "f%d.ppm"}, 2, "--frames '-1:'"},
        {{"t.xyz", "--frames", "all", "--shard", "3/3", "-o", "f%d.ppm"}, 2, "--shard '3/3'"},
        {{"t.xyz", "--frames", "all", "--bonds", "some", "-o", "f%d.ppm"}, 2, "--bonds"},
        {{"t.xyz", "--frames", "5:9", "-o", "f%d.ppm"}, 1, "the selected frames are not in the file: it has 3 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Result r = vexil(args(c.args));
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Only the input is there: none of the refused commands wrote a picture.
    EXPECT_EQ(files_in(dir), std::set<std::string>{"t.xyz"});
}

TEST_F(Trajectory, AStillAtomStaysOnItsPixels) {
    spit(path("t.xyz"), travelling(5));
    for (const char* view : {"--fov=20", "--ortho"}) {
        SCOPED_TRACE(view);
        ASSERT_EQ(vexil({"render", "t.xyz", "--frames", "all", view, "--rotate", "0,0,15", "--size", "120x90",
                         "--atom-scale", "1", "--aa", "1", "-o", "f%d.ppm"})
                      .status,
                  0);
        // The oxygen is the only red thing: its pixels, frame by frame.
        std::set<std::vector<int>> reds, pictures;
        // Equal entries collapse in a set, so one entry in reds means the oxygen covered the same
        // pixels in all five frames, and five entries in pictures mean that no two frames look
        // alike.
        for (int f = 0; f < 5; ++f) {
            const Pixels p = read_ppm(slurp(path("f" + std::to_string(f) + ".ppm")));
            std::vector<int> red;
            for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
                // char may be signed: a red of 200 would then read as -56 and never pass the
                // threshold, hence the casts.
                const auto r = static_cast<unsigned char>(p.rgb[i]), g = static_cast<unsigned char>(p.rgb[i + 1]);
                // Red must be bright and more than twice the green. A pixel with red 150 and green
                // 60 passes; a grey of 150 and 150 does not, as 150 is not above 300. What is kept
                // is the pixel's index, three bytes to a pixel.
                if (r > 120 && r > 2 * g) red.push_back(static_cast<int>(i / 3));
            }
            // Five frames with no red at all would also make a single entry in reds.
            EXPECT_FALSE(red.empty());
            reds.insert(red);
            // The hash is cut to an int to fit the vector. Two pictures that collided would make
            // the set too small, so a collision can fail the test but cannot hide a repeated
            // picture.
            pictures.insert({static_cast<int>(std::hash<std::string>{}(p.rgb))});
        }
        EXPECT_EQ(reds.size(), 1u) << "the oxygen moved";
        EXPECT_EQ(pictures.size(), 5u) << "the carbons did not";
    }
}

TEST_F(Trajectory, ShardsTogetherMakeTheWholeRunByteForByte) {
    spit(path("t.xyz"), travelling(7));
    // Frames 1 to 6 of seven, so pictures 0 to 5. A shard draws only two of them, yet must match
    // the whole run byte for byte, so its camera and orientation have to be those of the full
    // selection.
    const std::vector<std::string> common = {"t.xyz", "--frames", "1:", "--orient", "--bonds", "first"};
    std::filesystem::create_directory(path("whole"));
    auto a = args(common);
    a.insert(a.end(), {"-o", "whole/%03d.png"});
    ASSERT_EQ(vexil(a).status, 0);
    const std::set<std::string> whole = files_in(path("whole"));
    ASSERT_EQ(whole.size(), 6u);
    std::set<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        const std::string d = "s" + std::to_string(i);
        std::filesystem::create_directory(path(d));
        auto s = args(common);
        s.insert(s.end(), {"--shard", std::to_string(i) + "/3", "-o", d + "/%03d.png"});
        ASSERT_EQ(vexil(s).status, 0);
        for (const std::string& name : files_in(path(d))) {
            // Pictures keep their number from the whole run, and shard i has every third one. stoi
            // stops at the dot and reads decimal despite the zeros: 004.png is 4, and 4 % 3 is 1,
            // so it belongs to shard 1.
            EXPECT_EQ(std::stoi(name) % 3, i) << name;
            EXPECT_TRUE(seen.insert(name).second) << name << " drawn twice";
            EXPECT_TRUE(slurp(path(d + "/" + name)) == slurp(path("whole/" + name))) << name;
        }
    }
    // With the check for repeats above, this shows that the shards cover the run with neither gaps
    // nor overlap.
    EXPECT_EQ(seen, whole);
}

TEST_F(Trajectory, SkipExistingLeavesDrawnFramesAlone) {
    spit(path("t.xyz"), travelling(4));
    // Not a picture on purpose: the option goes by the file being there, not by what it holds, and
    // the text shows whether it was overwritten.
    spit(path("f2.ppm"), "drawn before");
    const auto a = args({"t.xyz", "--frames", "all", "-o", "f%d.ppm"});
    auto skip = a;
    skip.push_back("--skip-existing");
    const Result r = vexil(skip);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(path("f2.ppm")), "drawn before");
    for (const char* name : {"f0.ppm", "f1.ppm", "f3.ppm"}) EXPECT_EQ(slurp(path(name)).substr(0, 2), "P6") << name;
    // The same command without the option replaces the file, so it was the option that protected
    // it.
    ASSERT_EQ(vexil(a).status, 0);
    EXPECT_EQ(slurp(path("f2.ppm")).substr(0, 2), "P6");
}

TEST_F(Trajectory, ATruncatedLastFrameFailsAfterTheOthersAreDrawn) {
    for (int cut : {1, 2}) {
        SCOPED_TRACE(cut);
        std::filesystem::remove_all(path("out"));
        std::filesystem::create_directory(path("out"));
        spit(path("t.xyz"), travelling(4, cut));
        const Result r = vexil(args({"t.xyz", "--frames", "all", "-o", "out/%d.ppm"}));
        EXPECT_EQ(r.status, 1);
        // Frame 3 starts on line 16; the file ends after line 17 + cut, and
        // the message names the line that is missing.
        EXPECT_NE(r.err.find("t.xyz:" + std::to_string(18 + cut) + ": frame 3 claims 3 atoms; the file ends after " +
                             std::to_string(cut)),
                  std::string::npos)
            << r.err;
        // The complete frames stay on disk although the run fails, and the cut one leaves no file.
        EXPECT_EQ(files_in(path("out")), (std::set<std::string>{"0.ppm", "1.ppm", "2.ppm"}));
    }
}

TEST_F(Trajectory, BondsOfEachFrameOrOfTheFirst) {
    // A water whose hydrogen leaves in frame 1.
    spit(path("w.xyz"), "3\n\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n3\n\nO 0 0 0\nH 0.96 0 0\nH -2.4 9.3 0\n");
    // In frame 1 the second hydrogen is about 9.6 from the oxygen. Bonds found anew in each frame
    // lose it and leave one; bonds taken from frame 0 keep both, however long one has become.
    for (const auto& [mode, bonds] : {std::pair<std::string, std::string>{"each", "1 bond"}, {"first", "2 bonds"}}) {
        // Written out in full rather than through args(), since -q would silence the summary
        // checked below.
        const Result r = vexil({"render", "w.xyz", "--frames", "all", "--bonds", mode, "--size", "8x8", "--aa", "1",
                                "-o", "w%d.ppm"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("w1.ppm: 8 x 8, 3 atoms, " + bonds), std::string::npos) << mode << ": " << r.err;
    }
    // Bonds of the first frame are carried over atom by atom, so a later frame with another number
    // of atoms is an error.
    spit(path("grow.xyz"), "1\n\nO 0 0 0\n2\n\nO 0 0 0\nH 0.96 0 0\n");
    const Result r = vexil(args({"grow.xyz", "--frames", "all", "--bonds", "first", "-o", "g%d.ppm"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("frame 1 has 2 atoms, the first has 1"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vexil_render_test

namespace vexil_render_test {
namespace {

// The travelling atoms' topology: an oxygen and two carbons, no bonds.
const char kTravellingPsf[] =
    "PSF\n\n       1 !NTITLE\n REMARKS three atoms\n\n       3 !NATOM\n"
    "       1 A    1    MOL  O    OT   0.0  15.999  0\n"
    "       2 A    1    MOL  C1   CT   0.0  12.011  0\n"
    "       3 A    1    MOL  C2   CT   0.0  12.011  0\n\n       0 !NBOND: bonds\n";

TEST_F(Trajectory, ATopologyMovedByTrajectoriesInTurnDrawsAsTheWholeFile) {
    spit(path("t.xyz"), travelling(6));
    const std::string all = travelling(6);
    // The search finds the count line of frame 3, so the cut falls between two frames: a.xyz holds
    // frames 0 to 2 and b.xyz frames 3 to 5.
    const std::size_t half = all.find("3\nframe 3");
    spit(path("a.xyz"), all.substr(0, half));
    spit(path("b.xyz"), all.substr(half));
    // The topology has no coordinates. Its atoms must stand in the order travelling() writes them:
    // O, C, C.
    spit(path("top.psf"), kTravellingPsf);
    std::filesystem::create_directory(path("one"));
    std::filesystem::create_directory(path("two"));
    ASSERT_EQ(vexil(args({"t.xyz", "--frames", "all", "-o", "one/f%d.ppm"})).status, 0);
    // Numbering runs on from one trajectory to the next, so the first frame of b.xyz becomes f3.
    const Result r = vexil(args({"top.psf", "a.xyz", "b.xyz", "--frames", "all", "-o", "two/f%d.ppm"}));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(files_in(path("two")).size(), 6u);
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(slurp(path("two/f" + std::to_string(f) + ".ppm")), slurp(path("one/f" + std::to_string(f) + ".ppm")))
            << f;
}

TEST_F(Trajectory, InterpolatedFramesArePicturesOfTheirOwn) {
    spit(path("t.xyz"), travelling(3));
    std::filesystem::create_directory(path("out"));
    const Result r = vexil(args({"t.xyz", "--frames", "all", "--interpolate", "2", "-o", "out/%d.ppm"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // Two pictures go into each of the two gaps between three frames: 3 + 2 * 2 = 7.
    ASSERT_EQ(files_in(path("out")).size(), 7u);
    // The frames of the file are pictures 0, 3 and 6, as without --interpolate.
    std::filesystem::create_directory(path("plain"));
    ASSERT_EQ(vexil(args({"t.xyz", "--frames", "all", "-o", "plain/%d.ppm"})).status, 0);
    EXPECT_EQ(slurp(path("out/3.ppm")), slurp(path("plain/1.ppm")));
    // The picture after a frame of the file must differ from it, so a run that merely repeated
    // frames would fail.
    EXPECT_NE(slurp(path("out/4.ppm")), slurp(path("plain/1.ppm")));
}

TEST_F(Trajectory, TopologiesAndTrajectoriesThatDoNotGoTogether) {
    spit(path("top.psf"), kTravellingPsf);
    spit(path("four.xyz"), "4\n\nO 0 0 0\nC 4 0 0\nC 0 4 0\nC 0 0 4\n");
    // The length is given because the literal starts with a NUL byte; built from the bare pointer,
    // the string would be empty.
    spit(path("bare.xtc"), std::string("\0\0\x07\xcb", 4) + std::string(100, '\0'));
    // Files that cannot be combined by their kind, and bad --type-map values, give 2. What shows
    // only on opening the files, a different atom count or a missing file, gives 1.
    const struct {
        std::vector<std::string> words;
        int status;
        const char* says;
    } cases[] = {
        {{"top.psf"}, 2, "give a trajectory after it"},
        {{"bare.xtc"}, 2, "give a topology before it"},
        {{"top.psf", "four.xyz"}, 1, "has 4 atoms, but the topology top.psf has 3"},
        {{"top.psf", "missing.dcd"}, 1, "missing.dcd"},
        {{"four.xyz", "four.xyz", "--type-map", "1=Qq"}, 2, "not an element"},
        {{"four.xyz", "four.xyz", "--type-map", "0=C"}, 2, "--type-map wants"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : ""));
        auto a = args(c.words);
        a.insert(a.end(), {"-o", "x.ppm"});
        const Result r = vexil(a);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace vexil_render_test
