// `vexil render` and the files a user has: formats told from the content on
// standard input, compressed input that goes bad, libraries of different
// molecules framed one by one, and the small things a newcomer meets.
#include <filesystem>
#include <string>
#include <vector>

#include "gzip_util.h"
#include "render/process.h"

namespace vexil_render_test {
namespace {

using Formats = Folder;
using vexil_test::gzip;

// An MD package's PDB: names from column 13, no element columns.
const std::string kMdPdb =
    "ATOM      1 N    ALA     1      -0.850   1.170   0.920  1.00  0.00\n"
    "ATOM      2 CA   ALA     1      -0.160  -0.080   0.520  1.00  0.00\n"
    "ATOM      3 C    ALA     1       1.140   0.260  -0.220  1.00  0.00\n"
    "ATOM      4 CB   ALA     1      -1.090  -0.900  -0.360  1.00  0.00\n"
    "ATOM      5 CA   CA      2       5.000   5.000   5.000  1.00  0.00\n";

TEST_F(Formats, StandardInputTellsItsFormatByItsContent) {
    // a PDB file, then gzip data of an XYZ file: no --format, no -o
    const std::string packed = gzip(kMolecule);
    const struct {
        const std::string* input;
        const char* said;
    } cases[] = {{&kMdPdb, "stdin.png: 40 x 30, 5 atoms, 3 bonds"}, {&packed, "stdin.png: 40 x 30, 8 atoms, 7 bonds"}};
    for (const auto& c : cases) {
        std::filesystem::remove(path("stdin.png"));
        const Result r = vexil({"render", "-", "--size", "40x30"}, c.input);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(slurp(path("stdin.png")).substr(1, 3), "PNG");
    }
    // the same bytes as from a file with the format in its name; the
    // picture's name without the .gz
    spit(path("m.xyz.gz"), packed);
    ASSERT_EQ(vexil({"render", "m.xyz.gz", "--size", "40x30", "-q"}).status, 0);
    EXPECT_EQ(slurp(path("m.png")), slurp(path("stdin.png")));
    // content that is no molecule: the formats vexil reads are named
    const std::string prose = "Dear colleague,\nthe structure is attached.\n";
    const Result r = vexil({"render", "-", "--size", "40x30"}, &prose);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot tell the format of '-' from its content; give --format: vexil reads xyz, pdb"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("mol2, gro"), std::string::npos) << r.err;
}

TEST_F(Formats, BadCompressedInputIsAClearErrorAndLeavesThePictureAlone) {
    const std::string packed = gzip(kMolecule);
    spit(path("cut.xyz.gz"), packed.substr(0, packed.size() / 2));
    spit(path("plain.xyz.gz"), kMolecule);
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"cut.xyz.gz", "vexil: cut.xyz.gz: the gzip data ends early: the file is cut short (truncated)"},
        {"plain.xyz.gz", "vexil: plain.xyz.gz: not gzip data: the name ends in .gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        spit(path("old.png"), "the old picture");
        const Result r = vexil({"render", c.file, "--size", "40x30", "-o", "old.png"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.find(c.message), 0u) << r.err;
        EXPECT_EQ(slurp(path("old.png")), "the old picture");
    }
}

TEST_F(Formats, ALibraryIsFramedMoleculeByMoleculeATrajectoryAsOneRun) {
    // Two different molecules (a library), and one molecule moving (a trajectory).
    const std::string water = "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n";
    spit(path("library.xyz"), kMolecule + water);
    std::string moved = kMolecule.substr(0, kMolecule.find("C   -0.0052"));
    moved += "C    9.9948   1.0150   0.0000\n" + kMolecule.substr(kMolecule.find("C    0.0000"));
    spit(path("trajectory.xyz"), kMolecule + moved);
    auto draw = [&](const std::string& input, std::vector<std::string> options, const std::string& output) {
        std::vector<std::string> args{"render", input, "--size", "60x40", "--aa", "1", "-q", "-o", output};
        args.insert(args.end(), options.begin(), options.end());
        const Result r = vexil(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    };
    // With one camera for the run, the frame whose box lies inside the
    // other's (the water; the molecule before its atom moved away) is
    // drawn smaller than on its own.
    const struct {
        const char* input;
        std::vector<std::string> framing;
        bool each;  // each picture as --frame N draws it
        int inside;
    } cases[] = {
        {"library.xyz", {}, true, 1},
        {"library.xyz", {"--framing", "run"}, false, 1},
        {"trajectory.xyz", {}, false, 0},
        {"trajectory.xyz", {"--framing", "each"}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + (c.framing.empty() ? "" : " " + c.framing[1]));
        std::vector<std::string> all{"--frames", "all"};
        all.insert(all.end(), c.framing.begin(), c.framing.end());
        draw(c.input, all, "all%d.ppm");
        for (int f = 0; f < 2; ++f) {
            draw(c.input, {"--frame", std::to_string(f)}, "one.ppm");
            const bool same = slurp(path("all" + std::to_string(f) + ".ppm")) == slurp(path("one.ppm"));
            EXPECT_EQ(same, c.each || f != c.inside) << f;
        }
    }
}

TEST_F(Formats, NewcomersMistakesAreAnswered) {
    spit(path("good.xyz"), kMolecule);
    Result r = vexil({"render", "good.xyz", "--sise", "40x30"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find("vexil: unknown option --sise: did you mean --size?"), 0u) << r.err;
    r = vexil({"render", "good.xyz", "--no-hydrogen", "-o", "x.ppm"});
    EXPECT_NE(r.err.find("did you mean --no-hydrogens?"), std::string::npos) << r.err;

    // --no-water that leaves nothing says that only water was there
    spit(path("wet.pdb"), "HETATM    1  O   HOH A   1       0.000   0.000   0.000  1.00  0.00           O\n"
                          "HETATM    2  O   HOH A   2       3.000   0.000   0.000  1.00  0.00           O\n");
    spit(path("old.png"), "the old picture");
    r = vexil({"render", "wet.pdb", "--no-water", "-o", "old.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("vexil: wet.pdb: no atoms to draw: only water was there (--no-water left out its 2 atoms)"), 0u)
        << r.err;
    EXPECT_EQ(slurp(path("old.png")), "the old picture");

    // elements guessed from the names: one note, which -q keeps quiet
    spit(path("md.pdb"), kMdPdb);
    r = vexil({"render", "md.pdb", "--size", "40x30", "-o", "md.ppm"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("vexil: note: md.pdb: 5 atom records have no element in columns 77-78"), 0u) << r.err;
    r = vexil({"render", "md.pdb", "--size", "40x30", "-q", "-o", "md.ppm"});
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace vexil_render_test
