// Movies through `vexil render -o run.mp4|webm|gif`: what a decoder reads
// back, the same bytes on any number of threads, one palette for a GIF,
// and no movie - nor a temporary file - after a run that fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "render/process.h"

namespace vexil_render_test {
namespace {

using Movie = Folder;

// `frames` frames of an oxygen that stays at the origin and a carbon that
// travels along x.
std::string drifting(int frames, bool cut_last = false) {
    std::ostringstream xyz;
    for (int f = 0; f < frames; ++f) {
        xyz << "2\nframe " << f << "\nO 0 0 0\n";
        if (!(cut_last && f == frames - 1)) xyz << "C " << 3 + 0.5 * f << " 0 0\n";
    }
    return xyz.str();
}

bool have_ffmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

std::vector<std::string> render(std::vector<std::string> a) {
    a.insert(a.begin(), "render");
    for (const char* w : {"--size", "61x41", "--aa", "1", "-q"}) a.push_back(w);
    return a;
}

std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
    return names;
}

TEST_F(Movie, EachFormatDecodesToItsPicturesAndTheBytesDoNotDependOnThreads) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to decode with";
    spit(path("d.xyz"), drifting(7));
    for (const char* name : {"m.mp4", "m.webm", "m.gif"}) {
        SCOPED_TRACE(name);
        const Result one = vexil(render({"d.xyz", "--frames", "all", "-o", name, "--threads", "1"}));
        ASSERT_EQ(one.status, 0) << one.err;
        const std::string bytes = slurp(path(name));
        const Result many = vexil(render({"d.xyz", "--frames", "all", "-o", name, "--threads", "5"}));
        ASSERT_EQ(many.status, 0) << many.err;
        EXPECT_TRUE(slurp(path(name)) == bytes) << "other bytes on other threads";
        // Odd sides made even for MP4 and WebM; seven pictures.
        const Result probe = run("/bin/sh", {"-c", std::string("ffmpeg -v error -i ") + name +
                                                       " -f rawvideo -pix_fmt rgb24 - | wc -c"});
        const long expected = std::string(name) == "m.gif" ? 61L * 41 * 3 * 7 : 62L * 42 * 3 * 7;
        EXPECT_EQ(std::atol(probe.out.c_str()), expected) << probe.err;
    }
}

TEST_F(Movie, AGifHasOnePaletteSoTheStillAtomKeepsItsColours) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to decode with";
    spit(path("d.xyz"), drifting(6));
    ASSERT_EQ(vexil(render({"d.xyz", "--frames", "all", "-o", "m.gif", "--framing", "run"})).status, 0);
    ASSERT_EQ(run("/bin/sh", {"-c", "ffmpeg -v error -i m.gif -f rawvideo -pix_fmt rgb24 m.rgb"}).status, 0);
    const std::string rgb = slurp(path("m.rgb"));
    const std::size_t picture = 61 * 41 * 3;
    ASSERT_EQ(rgb.size(), 6 * picture);
    // The oxygen's side of the picture (the left third) is the same in every picture.
    std::set<std::string> lefts, colours;
    for (std::size_t f = 0; f < 6; ++f) {
        std::string left;
        for (std::size_t y = 0; y < 41; ++y) left += rgb.substr(f * picture + y * 61 * 3, 15 * 3);
        lefts.insert(left);
        for (std::size_t i = f * picture; i < (f + 1) * picture; i += 3) colours.insert(rgb.substr(i, 3));
    }
    EXPECT_EQ(lefts.size(), 1u) << "the still oxygen changed colour";
    EXPECT_LE(colours.size(), 256u);
}

TEST_F(Movie, AFailedRunLeavesNoMovieAndTheOldOneAsItWas) {
    spit(path("cut.xyz"), drifting(5, true));
    spit(path("old.mp4"), "an earlier movie");
    std::filesystem::create_directory(path("out"));
    const Result r = vexil(render({"cut.xyz", "--frames", "all", "-o", "out/new.mp4"}));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(entries(path("out")).empty()) << "a partial movie or its temporary file was left";
    const Result again = vexil(render({"cut.xyz", "--frames", "all", "-o", "old.mp4"}));
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(slurp(path("old.mp4")), "an earlier movie");
    EXPECT_EQ(entries(dir).count("old.mp4"), 1u);
    for (const std::string& name : entries(dir)) EXPECT_EQ(name.find(".vexil"), std::string::npos) << name;
}

TEST_F(Movie, UsageErrors) {
    spit(path("d.xyz"), drifting(3));
    const struct {
        std::vector<std::string> words;
        const char* says;
    } cases[] = {
        {{"-o", "m.mp4"}, "a movie needs several frames"},
        {{"--frames", "all", "-o", "m.mp4", "--shard", "0/2"}, "--shard"},
        {{"--frames", "all", "-o", "m.mp4", "--skip-existing"}, "written whole"},
        {{"--frames", "all", "-o", "m.mp4", "--fps", "0"}, "--fps"},
        {{"--frames", "all", "-o", "m.webm", "--quality", "101"}, "--quality"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        auto a = c.words;
        a.insert(a.begin(), "d.xyz");
        const Result r = vexil(render(a));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(path("m.mp4")));
}

}  // namespace
}  // namespace vexil_render_test
