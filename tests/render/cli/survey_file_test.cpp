// --survey-out and --survey: shards that take the run's survey from a file
// draw byte for byte what one run draws; a survey made for another input,
// for this input before it changed, or with other settings is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "render/process.h"

namespace vexil_render_test {
namespace {

// Atoms that travel frame by frame, so that the run's camera takes in
// every frame.
std::string travelling(int frames) {
    std::ostringstream xyz;
    for (int f = 0; f < frames; ++f)
        xyz << "3\nframe " << f << "\nO 0 0 0\nC " << 4 + 2 * f << " 0.5 0\nN -1 " << -4 - f << " 0.3\n";
    return xyz.str();
}

using SurveyFile = Folder;

const std::vector<std::string> kRun = {"render", "t.xyz", "--frames", "1::2", "--orient", "--size", "40x30",
                                       "--aa", "1", "-q"};

std::vector<std::string> words(std::vector<std::string> more) {
    std::vector<std::string> a = kRun;
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

TEST_F(SurveyFile, ShardsWithTheSurveyDrawWhatOneRunDraws) {
    spit(path("t.xyz"), travelling(11));
    ASSERT_EQ(vexil(words({"-o", "one%d.ppm"})).status, 0);
    const Result made = vexil(words({"--survey-out", "run.survey", "--shard", "0/3", "-o", "s%d.ppm"}));
    ASSERT_EQ(made.status, 0) << made.err;
    for (const char* shard : {"1/3", "2/3"}) {
        const Result r = vexil(words({"--survey", "run.survey", "--shard", shard, "-o", "s%d.ppm"}));
        ASSERT_EQ(r.status, 0) << r.err;
    }
    for (int p = 0; p < 5; ++p) {
        SCOPED_TRACE(p);
        const std::string one = slurp(path("one" + std::to_string(p) + ".ppm"));
        ASSERT_FALSE(one.empty());
        EXPECT_EQ(slurp(path("s" + std::to_string(p) + ".ppm")), one);
    }
}

TEST_F(SurveyFile, ASurveyOfAnotherInputOrOtherSettingsIsRefused) {
    spit(path("t.xyz"), travelling(6));
    spit(path("u.xyz"), travelling(7));
    spit(path("not.survey"), "a picture list\n");
    ASSERT_EQ(vexil(words({"--survey-out", "run.survey", "-o", "s%d.ppm"})).status, 0);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"render", "u.xyz", "--frames", "1::2", "--orient", "--size", "40x30", "--survey", "run.survey", "-o",
          "f%d.ppm"},
         "was made for another input"},
        {words({"--survey", "run.survey", "--fov", "30", "-o", "f%d.ppm"}), "was made with other settings"},
        {words({"--survey", "run.survey", "--no-hydrogens", "-o", "f%d.ppm"}), "was made with other settings"},
        {words({"--survey", "run.survey", "--no-bond", "C-N", "-o", "f%d.ppm"}), "was made with other settings"},
        {words({"--survey", "not.survey", "-o", "f%d.ppm"}), "not a survey vexil can read"},
        {{"render", "t.xyz", "--frame", "2", "--survey", "run.survey", "-o", "f.ppm"}, "for a run of several frames"},
        {words({"--survey", "run.survey", "--survey-out", "again.survey", "-o", "f%d.ppm"}), "excludes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Result r = vexil(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The input changed since: its survey no longer holds.
    spit(path("t.xyz"), travelling(6) + "1\nmore\nO 9 9 9\n");
    const Result r = vexil(words({"--survey", "run.survey", "-o", "f%d.ppm"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("before it changed"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(path("f0.ppm")));
}

}  // namespace
}  // namespace vexil_render_test
