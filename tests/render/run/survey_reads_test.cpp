// The survey reads a trajectory once for everything the run shares (its
// camera box, colour range, cells, counts), twice only where --orient turns
// every frame by all of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "render/cli/options.h"
#include "render/run/frame_plan.h"

namespace vr = vexil::render;
namespace vm = vexil::molecule;

namespace {

vr::Settings options(std::vector<std::string> words) {
    words.insert(words.begin(), {"render", "run.pdb"});
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    std::FILE* null = std::fopen("/dev/null", "w");
    vr::Parsed p = vr::parse_options(static_cast<int>(argv.size()), argv.data(), null, null);
    std::fclose(null);
    EXPECT_TRUE(p.settings) << p.message;
    return p.settings ? *p.settings : vr::Settings{};
}

// A water-like molecule of three atoms drifting through a 6 Å box frame by
// frame, so that it is cut by the box's faces in some frames (--whole joins
// it), with B-factors that grow over the run.
std::vector<vm::Molecule> trajectory(int frames) {
    std::vector<vm::Molecule> run;
    for (int f = 0; f < frames; ++f) {
        vm::Molecule m;
        const double s = 0.37 * f;
        m.atoms = {{8, 5.5 + s, 3.0, 2.0 + 0.1 * f}, {1, 5.5 + s + 0.96, 3.0, 2.0}, {1, 5.5 + s - 0.24, 3.93, 2.0}};
        for (auto& a : m.atoms) a.x -= a.x >= 6.0 ? 6.0 : 0.0;
        m.fields.numeric.push_back({"bfactor", {10.0 + f, 20.0 + 2 * f, 30.0 + f * f}});
        vm::Cell cell;
        cell.vectors = {{{6.0, 0.0, 0.0}, {0.0, 6.0, 0.0}, {0.0, 0.0, 6.0}}};
        m.cell = cell;
        run.push_back(std::move(m));
    }
    return run;
}

struct Reads {
    int passes = 0;
    long frames = 0;
};

vr::Survey surveyed(const vr::Settings& o, const std::vector<vm::Molecule>& run, Reads& reads) {
    vr::Survey s;
    vr::survey_frames(
        o, false,
        [&](const vr::FrameVisitor& use) {
            ++reads.passes;
            for (std::size_t f = 0; f < run.size(); ++f) {
                ++reads.frames;
                vm::Molecule copy = run[f];
                use(static_cast<long>(f), copy);
            }
        },
        [](long, const vm::Molecule&) {}, s);
    return s;
}

TEST(SurveyReads, OnceForTheRunsFactsTwiceToOrientOnAllFrames) {
    const std::vector<vm::Molecule> run = trajectory(30);
    const std::vector<std::string> facts = {"--colorbar", "--color-by", "bfactor", "--cell", "on", "--whole"};
    struct Case {
        std::vector<std::string> more;
        int passes;
    } cases[] = {
        {{}, 1},
        {{"--dpi", "300", "--width-cm", "10"}, 1},
        {{"--view-along", "c"}, 1},
        {{"--orient"}, 2},
        {{"--orient", "--dpi", "300", "--width-cm", "10", "--ortho"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = facts;
        words.insert(words.end(), c.more.begin(), c.more.end());
        std::string shown;
        for (const auto& w : words) shown += w + " ";
        SCOPED_TRACE(shown);
        Reads reads;
        const vr::Survey s = surveyed(options(words), run, reads);
        EXPECT_EQ(reads.passes, c.passes);
        EXPECT_EQ(reads.frames, c.passes * static_cast<long>(run.size()));
        EXPECT_EQ(s.selected, static_cast<long>(run.size()));
        EXPECT_TRUE(s.bar);
        EXPECT_EQ(s.color_range.lo, 10.0);
        EXPECT_EQ(s.color_range.hi, 30.0 + 29.0 * 29.0);
    }
}

}  // namespace
