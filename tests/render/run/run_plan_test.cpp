// The run plan of vexil render: the output's name and format, the frames a
// process draws (slice, shard, --skip-existing), the turn and the framing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/run/frames.h"
#include "render/cli/options.h"
#include "render/run/run_plan.h"
#include "render/scene/camera.h"

using namespace vexil;
using namespace vexil::render;

namespace {

// The usage error plan_output throws, or "" when it throws none.
std::string refusal(const Settings& o) {
    // The plan itself is dropped; only whether plan_output throws matters here.
    try {
        plan_output(o);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(RunPlan, WhichFramesAreDrawnAndWhereTheyGo) {
    struct Case {
        const char* name;
        const char* frames;  // --frames; nullptr: --frame 3
        const char* shard;   // --shard, nullptr: none
        bool skip_existing;
        std::set<std::string> existing;  // the files already there
        // Counted before sharding and skipping. It closes an open slice: ::2 with 2 selected means
        // frames 0 and 2 and no more.
        long selected;                   // the frames the first pass read
        const char* output;
        bool one;
        std::vector<long> drawn;
        std::vector<std::string> names;  // of the frames drawn
        // Shows the order of the checks: a picture of another shard must not be looked up, so the
        // row for shard 1/2 with a single frame expects no question at all.
        std::set<std::string> asked;     // the names `exists` is asked about
    };
    // Shards deal out picture numbers, not frame indices. Slice 1::3 with 4 selected has frames 1,
    // 4, 7 and 10 as pictures 0 to 3, and shard 0/3 takes pictures 0 and 3, so frames 1 and 10.
    // Dealt by index, all four would fall to one shard, as each leaves 1 when divided by 3.
    const Case cases[] = {
        {"single frame", nullptr, nullptr, false, {}, 1, "pic.png", true, {3}, {"pic.png"}, {}},
        {"single frame skipped", nullptr, nullptr, true, {"pic.png"}, 1, "pic.png", true, {}, {}, {"pic.png"}},
        {"single frame not yet there", nullptr, nullptr, true, {"other.png"}, 1, "pic.png", true, {3}, {"pic.png"},
         {"pic.png"}},
        // A run's one picture is its picture 0, whatever the frame.
        {"single frame in another shard", nullptr, "1/2", true, {}, 1, "pic.png", true, {}, {}, {}},
        {"single frame in its shard", nullptr, "0/2", false, {}, 1, "pic.png", true, {3}, {"pic.png"}, {}},
        {"range with a step", "2:10:3", nullptr, false, {}, 3, "f%03d.png", false, {2, 5, 8},
         {"f000.png", "f001.png", "f002.png"}, {}},
        {"range with a step, named by frame index", "2:10:3", nullptr, false, {}, 3, "f%03f.png", false, {2, 5, 8},
         {"f002.png", "f005.png", "f008.png"}, {}},
        {"range cut short by the input", "::2", nullptr, false, {}, 2, "f%d.tga", false, {0, 2}, {"f0.tga", "f1.tga"},
         {}},
        {"shard of a range", "0:6", "1/2", false, {}, 6, "f%d.png", false, {1, 3, 5}, {"f1.png", "f3.png", "f5.png"},
         {}},
        {"shard of a step that shares a factor with N", "1::3", "0/3", false, {}, 4, "f%d.png", false, {1, 10},
         {"f0.png", "f3.png"}, {}},
        {"shard named by frame index", "1::3", "1/3", false, {}, 3, "f%f.png", false, {4}, {"f4.png"}, {}},
        {"skip existing of many", "all", nullptr, true, {"f1.png", "f3.png"}, 5, "f%d.png", false, {0, 2, 4},
         {"f0.png", "f2.png", "f4.png"}, {"f0.png", "f1.png", "f2.png", "f3.png", "f4.png"}},
        {"skip existing asks only in the shard", "all", "0/2", true, {"f2.png"}, 5, "f%d.png", false, {0, 4},
         {"f0.png", "f4.png"}, {"f0.png", "f2.png", "f4.png"}},
        {"nothing selected", "all", nullptr, false, {}, 0, "f%d.png", false, {}, {}, {}},
        {"block shard", "all", "1/3 block", false, {}, 10, "f%d.png", false, {3, 4, 5},
         {"f3.png", "f4.png", "f5.png"}, {}},
        {"last block shard of a step", "1::3", "2/3 block", false, {}, 7, "f%d.png", false, {13, 16, 19},
         {"f4.png", "f5.png", "f6.png"}, {}},
        {"block shard skips existing in its own block", "all", "0/2 block", true, {"f1.png", "f3.png"}, 5, "f%d.png",
         false, {0}, {"f0.png"}, {"f0.png", "f1.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings o;
        o.input.path = "mol.xyz";
        o.output.path = c.output;
        // The braces hold start, stop and step, so this is the slice 3:4, frame 3 alone.
        o.frames.slice = c.frames ? parse_frames(c.frames) : FrameSlice{3, 4, 1};
        if (c.shard) {
            const std::string text = c.shard;
            // The word block after a space is this table's own notation, and parse_shard refuses
            // trailing text, so only the part before the space is passed on. Without a space, find
            // gives npos and substr keeps the whole text.
            o.frames.shard = parse_shard(text.substr(0, text.find(' ')));
            if (text.find(" block") != std::string::npos) o.frames.shard.mode = ShardMode::block;
        }
        o.frames.skip_existing = c.skip_existing;
        std::set<std::string> asked;
        const RunPlan plan = plan_run(o, plan_output(o), c.selected, [&](const std::string& path) {
            // Each question is recorded before it is answered, so the set also holds names that
            // turn out not to exist.
            asked.insert(path);
            return c.existing.count(path) > 0;
        });
        EXPECT_EQ(plan.one, c.one);
        EXPECT_EQ(plan.drawn, c.drawn);
        std::vector<std::string> names;
        // name() takes the frame index and finds the picture number itself: with 2:10:3, frame 8
        // is picture 2 and becomes f002.png.
        for (long f : plan.drawn) names.push_back(plan.name(f));
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(asked, c.asked);
        for (long f = 0; f < 12; ++f) {
            const bool listed = std::find(c.drawn.begin(), c.drawn.end(), f) != c.drawn.end();
            // draws() must agree with the list also for frames that fit the slice but are not
            // drawn: those already on disk, those of other shards, and those past the end of the
            // input, such as frame 4 of ::2 with 2 selected.
            EXPECT_EQ(plan.draws(f), listed) << "frame " << f;
        }
    }
}

TEST(RunPlan, AShardedMovieIsASegmentOfWholeKeyframeGroups) {
    // Two pictures a second: a keyframe every 4 pictures; 11 pictures are
    // 3 groups for 4 shards, so the first shard has none.
    struct Case {
        const char* shard;
        std::string name;
        // Picture numbers within the whole movie, with end not included. Equal values mean an
        // empty segment.
        long first, end;
    };
    const Case cases[] = {
        {"0/4", "out/m.part0000.mp4", 0, 0},
        {"1/4", "out/m.part0001.mp4", 0, 4},
        {"3/4", "out/m.part0003.mp4", 8, 11},
        {"2/12000", "out/m.part00002.mp4", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shard);
        Settings o;
        o.input.path = "run.xyz";
        o.output.path = "out/m.mp4";
        o.output.fps = 2;
        // The slice starts at frame 10, so picture numbers and frame indices differ by 10 and a
        // mix-up of the two would show.
        o.frames.slice = parse_frames("10:");
        o.frames.shard = parse_shard(c.shard);
        o.frames.shard.mode = ShardMode::block;
        const RunPlan plan = plan_run(o, plan_output(o), 11, [](const std::string&) { return false; });
        // The part number has at least four digits and grows with the shard count: among 12000
        // shards the highest index is 11999, so all of them get five.
        EXPECT_EQ(plan.output.name, c.name);
        // Must stop the test when there is no segment, because the next lines dereference it.
        ASSERT_TRUE(plan.segment);
        EXPECT_EQ(plan.segment->first, c.first);
        // The cuts between shards lie at 3 * i / 4 groups rounded down. Shard 3 gets group 2
        // alone, pictures 8 to 10, and its end is held to 11 rather than 12 because the last group
        // is short.
        EXPECT_EQ(plan.segment->end, c.end);
        // The total is that of the whole movie, the same for every shard, even for one that has no
        // pictures.
        EXPECT_EQ(plan.segment->total, 11);
        std::vector<long> drawn;
        // For an empty segment the loop adds nothing, so the plan must then draw no frame.
        for (long p = c.first; p < c.end; ++p) drawn.push_back(10 + p);
        EXPECT_EQ(plan.drawn, drawn);
    }
    Settings whole;
    whole.input.path = "run.xyz";
    whole.output.path = "m.webm";
    whole.frames.slice = parse_frames("all");
    // No shard is set here, so the movie is written whole and the plan carries no segment.
    EXPECT_FALSE(plan_run(whole, plan_output(whole), 11, [](const std::string&) { return false; }).segment);
}

TEST(RunPlan, OutputNameAndFormat) {
    struct Case {
        const char* input;
        const char* output;         // -o
        const char* output_format;  // --output-format
        const char* frames;         // --frames; nullptr: one frame
        std::string name;
        image::Format format;
        std::string error;  // the usage error; "" when there is none
    };
    const Case cases[] = {
        {"mol.xyz", "", "", nullptr, "mol.png", image::Format::png, ""},
        {"dir/ala.pdb.gz", "", "", nullptr, "ala.png", image::Format::png, ""},
        {"dir/.hidden", "", "", nullptr, ".hidden.png", image::Format::png, ""},
        {"-", "", "", nullptr, "stdin.png", image::Format::png, ""},
        {"mol.xyz", "", "tga", nullptr, "mol.tga", image::Format::targa, ""},
        {"mol.xyz", "out.ppm", "", nullptr, "out.ppm", image::Format::ppm, ""},
        {"mol.xyz", "out", "png", nullptr, "out", image::Format::png, ""},
        {"t.xyz", "t%04d.tga", "", "all", "t%04d.tga", image::Format::targa, ""},
        {"t.xyz", "", "", "all", "", image::Format::png, "several frames need a %d in the file name"},
        {"mol.xyz", "out.bmp", "", nullptr, "", image::Format::png,
         "cannot tell the picture format of 'out.bmp': use .png, .tga or .ppm (a picture a frame), .mp4, .webm or .gif "
         "(a movie), or --output-format"},
        {"-", "f%d.png", "", "all", "", image::Format::png,
         "standard input is read once: several frames need an input file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " -o '" + c.output + "'");
        Settings o;
        o.input.path = c.input;
        o.output.path = c.output;
        o.output.format = c.output_format;
        // Without --frames the slice is 0:1, a single frame, so a name without a number is
        // accepted.
        o.frames.slice = c.frames ? parse_frames(c.frames) : FrameSlice{0, 1, 1};
        const std::string error = refusal(o);
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // Name and format in a row with an error are fillers and are not compared.
            continue;
        }
        // Stops the test on an unexpected refusal, which would otherwise be thrown again by the
        // next call, this time uncaught.
        ASSERT_EQ(error, "");
        const OutputPlan out = plan_output(o);
        // A name made from the input loses its directory and its endings, .gz included, so
        // dir/ala.pdb.gz gives ala.png. A leading dot is not an ending, so .hidden stays whole. A
        // name given with -o is kept as written, even without an ending.
        EXPECT_EQ(out.name, c.name);
        EXPECT_EQ(out.format, c.format);
    }
}

TEST(RunPlan, TheMoleculesAxesComeBeforeRotate) {
    Settings o;
    // The other two angles keep their defaults; the expected turn below takes them as 0.
    o.camera.rotate[0] = 90.0;  // x
    const Rotation axes = rotation_xyz(0.0, 0.0, 90.0);
    const Rotation rotate = rotation_xyz(90.0, 0.0, 0.0);
    const Vec p{1.0, 2.0, 3.0};
    const Vec orient_first = rotate.apply(axes.apply(p));
    const Vec rotate_first = axes.apply(rotate.apply(p));
    // Guards the test itself: if both orders moved the point to the same place, the table could
    // not tell which one plan_turn uses.
    ASSERT_GT(std::abs(orient_first.x - rotate_first.x) + std::abs(orient_first.y - rotate_first.y) +
                  std::abs(orient_first.z - rotate_first.z),
              1.0);  // the two orders differ for these turns
    struct Case {
        const char* name;
        std::optional<Rotation> axes;
        Vec expected;
    };
    const Case cases[] = {
        {"rotate alone", std::nullopt, rotate.apply(p)},
        {"orient, then rotate", axes, orient_first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec q = plan_turn(o, c.axes).apply(p);
        // The tolerance is for rounding: one combined turn need not give the same last digits as
        // two turns applied one after the other.
        EXPECT_NEAR(q.x, c.expected.x, 1e-12);
        EXPECT_NEAR(q.y, c.expected.y, 1e-12);
        EXPECT_NEAR(q.z, c.expected.z, 1e-12);
    }
}

TEST(RunPlan, EachPictureFramedOnItsOwn) {
    struct Case {
        Framing framing;
        bool same_elements;
        bool each;
    };
    const Case cases[] = {
        {Framing::automatic, true, false},  // a trajectory: one camera
        {Framing::automatic, false, true},  // a library of molecules
        {Framing::run, false, false},
        {Framing::run, true, false},
        {Framing::each, true, true},
        {Framing::each, false, true},
    };
    for (const Case& c : cases) {
        // Gives every row its own number in the trace, as the bool adds 0 or 1 to an even value.
        SCOPED_TRACE(static_cast<int>(c.framing) * 2 + c.same_elements);
        Settings o;
        o.frames.framing = c.framing;
        // Whether the elements agree decides only under automatic framing; the other two settings
        // give the same answer for both values.
        EXPECT_EQ(frames_each(o, c.same_elements), c.each);
    }
}
