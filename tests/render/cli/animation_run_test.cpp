// Turntables and modes through `vexil render`: one camera for every turn,
// the copies drawn, the same bytes on any threads, and the words refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "render/process.h"

namespace vexil_render_test {
namespace {

using Animation = Folder;

// An oxygen at the middle of the atoms' box, carbons around it, none of
// them ever in front of it whichever axis x, y or z the molecule turns
// about: as it turns about the box's centre, the oxygen stays on its
// pixels and the carbons go round.  Away from the origin, which is not
// what it turns about.
const char* const kPinwheel = "5\n\nO 10 5 -3\nC 12 7 -3\nC 8 3 -1.5\nC 12 3 -4.5\nC 8 7 -2.5\n";

// A binary PPM's pixels, with its width.
struct Pixels {
    int width = 0;
    std::string rgb;
};
Pixels read_ppm(const std::string& ppm) {
    std::istringstream in(ppm);
    std::string magic;
    int h = 0, max = 0;
    Pixels p;
    in >> magic >> p.width >> h >> max;
    in.get();
    p.rgb = ppm.substr(static_cast<size_t>(in.tellg()));
    return p;
}

// The pixels of the oxygen (the only red thing) in a binary PPM.
std::vector<int> red_pixels(const std::string& ppm) {
    const std::string rgb = read_ppm(ppm).rgb;
    std::vector<int> red;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const auto r = static_cast<unsigned char>(rgb[i]), g = static_cast<unsigned char>(rgb[i + 1]);
        if (r > 120 && r > 2 * g) red.push_back(static_cast<int>(i / 3));
    }
    return red;
}

TEST_F(Animation, ATurntableTurnsAboutTheMoleculesCentreUnderOneCamera) {
    spit(path("p.xyz"), kPinwheel);
    for (const char* turn : {"--spin=360", "--spin=180:x", "--rock=40:z"}) {
        SCOPED_TRACE(turn);
        std::filesystem::remove_all(path("out"));
        std::filesystem::create_directory(path("out"));
        const Result r = vexil({"render", "p.xyz", "--copies", "6", turn, "--size", "90x90", "--aa", "1",
                                "--atom-scale", "0.5", "-q", "-o", "out/%d.ppm"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::set<std::vector<int>> reds;
        std::set<std::string> pictures;
        for (int k = 0; k < 6; ++k) {
            const std::string p = slurp(path("out/" + std::to_string(k) + ".ppm"));
            reds.insert(red_pixels(p));
            pictures.insert(p);
        }
        EXPECT_FALSE(std::filesystem::exists(path("out/6.ppm")));
        EXPECT_EQ(reds.size(), 1u) << "the oxygen moved: the camera or the turn's centre is not the run's";
        EXPECT_GE(pictures.size(), 3u) << "the carbons did not turn";  // a rock comes back
    }
    // A rod seen end on, then turned across the picture: framed as turned,
    // it stays clear of the picture's sides.
    spit(path("rod.xyz"), "3\n\nO 0 0 0\nC 0 0 3\nC 0 0 -3\n");
    ASSERT_EQ(vexil({"render", "rod.xyz", "--copies", "4", "--spin", "360", "--size", "90x90", "--aa", "1", "-q", "-o",
                     "rod%d.ppm"})
                  .status,
              0);
    for (const char* name : {"rod1.ppm", "rod3.ppm"}) {
        const Pixels p = read_ppm(slurp(path(name)));
        int left = 0, right = 0;  // grey pixels of the carbons in each half
        for (size_t row = 0; row * 3 * p.width < p.rgb.size(); ++row) {
            for (size_t at : {row * p.width, row * p.width + p.width - 1})
                ASSERT_EQ(p.rgb.substr(3 * at, 3), "\xff\xff\xff") << name << " is cut at row " << row;
            for (size_t x = 0; x < static_cast<size_t>(p.width); ++x) {
                const std::string c = p.rgb.substr(3 * (row * p.width + x), 3);
                if (c[0] == c[1] && c[1] == c[2] && c != "\xff\xff\xff")
                    ++(2 * x < static_cast<size_t>(p.width) ? left : right);
            }
        }
        EXPECT_GT(left, 20) << name;
        EXPECT_GT(right, 20) << name;
    }
}

TEST_F(Animation, TurnsAndModesAreTheSameBytesOnAnyThreads) {
    // in a cell, turned about its body diagonal
    spit(path("p.xyz"), std::string(kPinwheel).insert(2, "Lattice=\"7 0 0 0 6 0 1 0 5\""));
    spit(path("w.xyz"), "3\nProperties=species:S:1:pos:R:3:bend:R:3\nO 0 0 0.12 0 0 -0.07\n"
                        "H 0 0.76 -0.47 0 -0.43 0.56\nH 0 -0.76 -0.47 0 0.43 0.56\n");
    const std::vector<std::vector<std::string>> runs = {
        {"p.xyz", "--copies", "5", "--spin", "300:1,1,1"},
        {"w.xyz", "--mode", "bend", "--copies", "4", "--amplitude", "0.4", "--rock", "20"},
    };
    for (const auto& words : runs) {
        SCOPED_TRACE(words[0]);
        std::set<std::string> movies;
        for (const char* threads : {"1", "7"}) {
            std::vector<std::string> a = {"render"};
            a.insert(a.end(), words.begin(), words.end());
            a.insert(a.end(), {"--size", "64x48", "--aa", "2", "-q", "--threads", threads, "-o", "m.gif"});
            const Result r = vexil(a);
            ASSERT_EQ(r.status, 0) << r.err;
            movies.insert(slurp(path("m.gif")));
        }
        EXPECT_EQ(movies.size(), 1u);
    }
}

TEST_F(Animation, ATrajectoryTurnsAsItsCopiesWouldAndShardsByTheSurveyAgree) {
    // A trajectory of one still frame turns as copies of that frame do:
    // counted, not told.
    std::string still;
    for (int f = 0; f < 4; ++f) still += kPinwheel;
    spit(path("still.xyz"), still);
    spit(path("p.xyz"), kPinwheel);
    const std::vector<std::string> small = {"--size", "40x40", "--aa", "1", "-q", "--spin", "360:z"};
    auto run = [&](std::vector<std::string> words) {
        words.insert(words.begin(), "render");
        words.insert(words.end(), small.begin(), small.end());
        const Result r = vexil(words);
        ASSERT_EQ(r.status, 0) << r.err;
    };
    run({"still.xyz", "--frames", "all", "-o", "t%d.ppm"});
    run({"p.xyz", "--copies", "4", "-o", "c%d.ppm"});
    auto picture = [&](const char* name, int k) { return slurp(path(name + std::to_string(k) + ".ppm")); };
    for (int k = 0; k < 4; ++k) EXPECT_EQ(picture("t", k), picture("c", k)) << k;
    // Shards that read only their own frames turn them as the whole run does.
    run({"still.xyz", "--frames", "all", "--survey-out", "run.survey", "-o", "w%d.ppm"});
    for (const char* shard : {"0/2", "1/2"})
        run({"still.xyz", "--frames", "all", "--survey", "run.survey", "--shard", shard, "-o", "s%d.ppm"});
    for (int k = 0; k < 4; ++k) EXPECT_EQ(picture("s", k), picture("t", k)) << k;
}

TEST_F(Animation, AModeIsPlayedOverItsCopies) {
    spit(path("w.xyz"), "3\nProperties=species:S:1:pos:R:3:bend:R:3\nO 0 0 0.12 0 0 -0.07\n"
                        "H 0 0.76 -0.47 0 -0.43 0.56\nH 0 -0.76 -0.47 0 0.43 0.56\n");
    std::filesystem::create_directory(path("m"));
    Result r = vexil({"render", "w.xyz", "--mode", "bend", "--size", "40x40", "--aa", "1", "-q", "-o", "m/%d.ppm"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("m")), {}), 24) << "a mode's copies by default";
    // Copy 0 is the still molecule, the others are not.
    r = vexil({"render", "w.xyz", "--size", "40x40", "--aa", "1", "-q", "-o", "still.ppm", "--framing", "run"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::filesystem::create_directory(path("c"));
    r = vexil({"render", "w.xyz", "--mode", "bend", "--copies", "4", "--amplitude", "0", "--size", "40x40", "--aa", "1",
               "-q", "-o", "c/%d.ppm"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(path("c/1.ppm")), slurp(path("still.ppm"))) << "no amplitude, no move";
    EXPECT_NE(slurp(path("m/6.ppm")), slurp(path("m/0.ppm")));
}

TEST_F(Animation, WordsThatCannotBeUsed) {
    spit(path("p.xyz"), kPinwheel);
    const struct {
        std::vector<std::string> words;
        int status;
        const char* says;
    } cases[] = {
        {{"--spin", "90:q"}, 2, "--spin wants DEG or DEG:AXIS"},
        {{"--rock", "many"}, 2, "--rock wants DEG"},
        {{"--spin", "90", "--rock", "10"}, 2, "--spin and --rock are two turns"},
        {{"--amplitude", "1"}, 2, "--amplitude needs --mode"},
        {{"--copies", "0"}, 2, "--copies"},
        {{"--copies", "3", "--spin", "90:a"}, 2, "gives no cell"},
        {{"--mode", "2"}, 1, "mode 2: the file gives no such normal mode (it gives none)"},
        {{"--mode", "push"}, 1, "no per-atom vector of that name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words[1]);
        std::vector<std::string> a = {"render", "p.xyz", "--size", "20x20", "--aa", "1", "-o", "x%d.ppm"};
        a.insert(a.end(), c.words.begin(), c.words.end());
        const Result r = vexil(a);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace vexil_render_test
