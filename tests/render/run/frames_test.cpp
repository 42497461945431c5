// Frame slices, shards and numbered output names of a trajectory run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "render/run/frames.h"

using vexil::render::FrameSlice;
using vexil::render::kFrameLimit;
using vexil::render::OutputPattern;
using vexil::render::output_pattern_for;
using vexil::render::parse_frame;
using vexil::render::parse_frames;
using vexil::render::parse_shard;
using vexil::render::Shard;
using vexil::render::ShardMode;

namespace {

// Checks which frames a run takes, how shards divide them and how output files are named. Slices
// are tried by walking a simulated stream, which yields both the selected frames and how many had
// to be read. Shards are then applied to such selections or to plain picture numbers, to show that
// together they cover everything once. Name patterns are compared with snprintf or with names
// written out. Refusals go through one helper that turns the thrown usage error into text, so a
// table row needs only a part of the message.
struct Read {
    std::vector<long> selected;
    long frames_read;
};

// Reads a stream of `length` frames as the renderer will: frame by frame,
// stopping as soon as the selection is over.
Read read_stream(const FrameSlice& slice, long length) {
    Read r{{}, 0};
    // over() is asked before the frame is counted, so the frame that ends the walk is not in
    // frames_read. With 2:10:3 the walk takes frames 0 to 8 and stops at 9, which makes 9 frames
    // read.
    for (long f = 0; f < length && !slice.over(f); ++f) {
        ++r.frames_read;
        if (slice.contains(f)) r.selected.push_back(f);
    }
    return r;
}

// The message of the usage error `parse` throws, or "" when it throws none.
template <class Parse>
std::string refusal(Parse parse) {
    // Only std::invalid_argument counts as a refusal. An exception of another type passes through
    // and fails the calling test.
    try {
        parse();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    // The empty result makes a missing refusal visible: the callers search it for a non-empty part
    // of a message and find nothing.
    return "";
}

}  // namespace

TEST(FrameSlice, SelectsAsPythonSlicingAndStopsReadingAfterTheLastFrame) {
    struct Case {
        const char* text;
        std::vector<long> selected;  // from a stream of 12 frames
        long frames_read;
    };
    const Case cases[] = {
        {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12},
        {":", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12},
        {"::", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12},
        {"3:6", {3, 4, 5}, 6},
        {"3:6:", {3, 4, 5}, 6},
        {"0:1", {0}, 1},
        {"9:", {9, 10, 11}, 12},
        {":4", {0, 1, 2, 3}, 4},
        {"::5", {0, 5, 10}, 12},
        {"2:10:3", {2, 5, 8}, 9},  // 9 is not selected: reading ends after frame 8
        {"2:9:3", {2, 5, 8}, 9},
        {"1::4", {1, 5, 9}, 12},
        {":7:2", {0, 2, 4, 6}, 7},
        {"5:100", {5, 6, 7, 8, 9, 10, 11}, 12},  // a stop past the end is the end
        {"20:", {}, 12},
        {"007:009", {7, 8}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The stream has 12 frames, 0 to 11, so an open slice reads all 12, and one that starts at
        // 20 also reads 12 but selects none.
        Read r = read_stream(parse_frames(c.text), 12);
        EXPECT_EQ(r.selected, c.selected);
        EXPECT_EQ(r.frames_read, c.frames_read);
    }
}

TEST(FrameSlice, KnowsWhenAtMostOneFrameCanBeSelected) {
    struct Case {
        const char* text;
        bool at_most_one;
    };
    const Case cases[] = {
        {"4:5", true}, {"0:2:2", true}, {"3:5:7", true}, {"0:3:2", false},
        {"4:6", false}, {"all", false}, {"7:", false}, {":1", true},
    };
    // The step counts as well as the bounds: 0:2:2 can take only frame 0, since 2 is already the
    // stop, while 0:3:2 takes 0 and 2. An open stop such as 7: may select many, as the length of
    // the input is not known here.
    for (const Case& c : cases) EXPECT_EQ(parse_frames(c.text).at_most_one(), c.at_most_one) << c.text;
}

TEST(FrameSlice, RefusesBadTextWithAMessage) {
    struct Case {
        const char* text;
        const char* message;  // a part of it
    };
    const Case cases[] = {
        {"", "expected 'all'"},
        {"ALL", "expected 'all'"},
        {"12", "--frame N"},
        {"1:2:3:4", "more than three"},
        {"-3:", "negative start"},
        {":-1", "negative stop"},
        {"::-1", "negative step"},
        {"1:9:0", "step is zero"},
        {"a:4", "start 'a' is not a number"},
        {"1: 4", "stop ' 4' is not a number"},
        {"+1:4", "'+1' is not a number"},
        {"1.5:4", "'1.5' is not a number"},
        {"0:4:x", "step 'x'"},
        {"5:5", "selects no frame"},
        {"7:3", "selects no frame"},
        {"99999999999999999999:", "too large"},
        {"0:9223372036854775807", "stop is too large (at most 10^18)"},
        {"1000000000000000001:", "start is too large"},
        {"::1000000000000000001", "step is too large"},
    };
    for (const Case& c : cases) {
        std::string message = refusal([&] { parse_frames(c.text); });
        EXPECT_NE(message.find(c.message), std::string::npos) << "'" << c.text << "' gave '" << message << "'";
        // Each message must also name the option, so that the user knows which word on the command
        // line to change.
        EXPECT_NE(message.find("--frames"), std::string::npos) << message;
    }
}

TEST(FrameSlice, EveryNumberUpToTheLimitIsSoundArithmetic) {
    // The largest slice: a frame number plus a step stays far from overflow.
    const FrameSlice far = parse_frames("999999999999999999:1000000000000000000:1000000000000000000");
    // Start is 10^18 - 1 and stop is 10^18, so this is the one frame selected. Adding the step
    // gives just under 2 * 10^18, well inside a 64-bit long, which ends near 9.2 * 10^18.
    EXPECT_TRUE(far.contains(kFrameLimit - 1));
    EXPECT_FALSE(far.contains(kFrameLimit));
    // The last selected frame must not count as over, or a reader that asks over() first would
    // stop before drawing it.
    EXPECT_FALSE(far.over(kFrameLimit - 1));
    EXPECT_TRUE(far.over(kFrameLimit));
    EXPECT_TRUE(far.at_most_one());
}

TEST(Frame, TheNOfFrameIsAWholeNumberUpToTheLimit) {
    EXPECT_EQ(parse_frame("0"), 0);
    // The limit is inclusive: 10^18 is accepted and 10^18 + 1, in the table below, is refused.
    EXPECT_EQ(parse_frame("1000000000000000000"), kFrameLimit);
    struct Case {
        const char* text;
        const char* message;
    };
    // 9223372036854775807 still fits a 64-bit long and the twenty nines do not, yet both must give
    // the same message about the limit.
    const Case cases[] = {
        {"", "not a whole number"},    {"-1", "negative"},         {"1.5", "not a whole number"},
        {"+2", "not a whole number"},  {" 2", "not a whole number"}, {"1000000000000000001", "at most 10^18"},
        {"9223372036854775807", "at most 10^18"}, {"99999999999999999999", "at most 10^18"},
    };
    for (const Case& c : cases) {
        std::string message = refusal([&] { parse_frame(c.text); });
        EXPECT_NE(message.find(c.message), std::string::npos) << "'" << c.text << "' gave '" << message << "'";
        EXPECT_NE(message.find("--frame"), std::string::npos) << message;
    }
}

TEST(Shard, ParsesIOfNAndRefusesTheRest) {
    Shard s = parse_shard("3/8");
    EXPECT_EQ(s.index, 3);
    EXPECT_EQ(s.count, 8);
    // The index counts from 0, so 3/8 is the fourth of eight shards and 4/4 below is out of range.
    s = parse_shard("0/1");
    EXPECT_EQ(s.index, 0);
    EXPECT_EQ(s.count, 1);

    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "expected I/N"},      {"3", "expected I/N"},          {"4/4", "below N"},
        {"9/4", "below N"},        {"0/0", "N is zero"},           {"-1/4", "whole numbers"},
        {"1/-4", "whole numbers"}, {"/4", "whole numbers"},        {"1/", "whole numbers"},
        {"1/4/2", "whole numbers"}, {" 1/4", "whole numbers"},     {"1/4 ", "whole numbers"},
        {"a/b", "whole numbers"},  {"1/99999999999999999999", "too large"},
    };
    for (const Case& c : cases) {
        std::string message = refusal([&] { parse_shard(c.text); });
        EXPECT_NE(message.find(c.message), std::string::npos) << "'" << c.text << "' gave '" << message << "'";
        EXPECT_NE(message.find("--shard"), std::string::npos) << message;
    }
}

TEST(Shard, GoesByTheFramesOwnIndexNotItsPlaceInTheSelection) {
    FrameSlice slice = parse_frames("5:");
    std::vector<long> first;
    // The slice leaves frames 5 to 13. Shard 0 of 2 takes the even numbers among them; counting
    // places in the selection would give 5, 7, 9, 11 and 13 instead.
    for (long f : read_stream(slice, 14).selected)
        if (parse_shard("0/2").contains(f, 14)) first.push_back(f);
    EXPECT_EQ(first, (std::vector<long>{6, 8, 10, 12}));
}

TEST(Shard, ShardsAreDisjointAndTogetherRenderEveryFrame) {
    const long length = 40;
    for (const char* text : {"all", "0:40", "3:", ":17", "1:40:3", "::4", "39:"}) {
        std::vector<long> whole = read_stream(parse_frames(text), length).selected;
        // The last count exceeds the 40 frames of the stream, so at least one shard has to come
        // out empty without disturbing the union.
        for (long n : {1, 2, 3, 4, 7, 40, 41}) {
            SCOPED_TRACE(std::string(text) + " in " + std::to_string(n) + " shards");
            std::multiset<long> union_of_shards;
            for (long i = 0; i < n; ++i) {
                Shard shard = parse_shard(std::to_string(i) + "/" + std::to_string(n));
                for (long f : whole)
                    if (shard.contains(f, length)) union_of_shards.insert(f);
            }
            // A multiset: a frame in two shards would appear twice.
            EXPECT_EQ(union_of_shards, std::multiset<long>(whole.begin(), whole.end()));
        }
    }
}

TEST(Shard, BlocksAreConsecutiveEvenAndTogetherEveryPicture) {
    // N shards over P pictures dealt in groups of G (a movie's keyframe groups).
    struct Case {
        // A group is never split between shards; the last one may be short, as with 10 pictures in
        // groups of 4, which are 4, 4 and 2.
        long pictures, group;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {7, 1}, {40, 1}, {41, 1}, {10, 4}, {48, 48}, {49, 48}, {100, 7}};
    for (const Case& c : cases) {
        for (long n : {1L, 2L, 3L, 4L, 7L, 40L, 41L}) {
            SCOPED_TRACE(std::to_string(c.pictures) + " pictures in groups of " + std::to_string(c.group) + ", " +
                         std::to_string(n) + " shards");
            // Rounds up so that a short last group counts: 10 pictures in groups of 4 give (10 +
            // 3) / 4 = 3.
            const long groups = (c.pictures + c.group - 1) / c.group;
            // fewest starts at the largest share possible and most at the smallest, so the first
            // shard replaces them with real values.
            long next = 0, fewest = groups, most = 0;
            for (long i = 0; i < n; ++i) {
                Shard shard = parse_shard(std::to_string(i) + "/" + std::to_string(n));
                // The text carries only I/N, so the way of dealing is set on the parsed shard. It
                // must be set before block() and contains() are asked.
                shard.mode = ShardMode::block;
                const Shard::Range r = shard.block(c.pictures, c.group);
                // Together with the check after the loop this proves that the ranges leave no gap
                // and do not overlap: each starts at the previous end, the first at 0 and the last
                // ends at the picture count.
                EXPECT_EQ(r.first, next) << "shard " << i << " does not start where the one before ended";
                // Equal ends are allowed: with more shards than groups some ranges are empty.
                EXPECT_LE(r.first, r.end);
                // This holds for empty ranges too. With 10 pictures in groups of 4, an empty shard
                // may start at 0, 4 or 8 but not at 10, so no empty shard may follow the short
                // last group.
                EXPECT_EQ(r.first % c.group, 0) << "shard " << i << " starts within a group";
                // Counts groups, not pictures, again rounding up: the range 8 to 10 in groups of 4
                // is one group.
                const long mine = (r.end - r.first + c.group - 1) / c.group;
                fewest = std::min(fewest, mine);
                most = std::max(most, mine);
                // contains() must give the same answer as the range from block(), picture by
                // picture, since a caller may use either.
                for (long p = 0; p < c.pictures; ++p)
                    EXPECT_EQ(shard.contains(p, c.pictures, c.group), p >= r.first && p < r.end) << p;
                next = r.end;
            }
            EXPECT_EQ(next, c.pictures) << "the shards leave pictures out";
            // Fairness is measured in whole groups. In pictures the shares may differ by more: 49
            // in groups of 48 between two shards are 48 and 1.
            EXPECT_LE(most - fewest, 1) << "uneven shares of groups";
        }
    }
    // Shares as written in the manual; the earlier shards have the fewer.
    Shard third = parse_shard("0/3");
    third.mode = ShardMode::block;
    std::vector<std::pair<long, long>> ranges;
    for (long i = 0; i < 3; ++i) {
        third.index = i;
        // No group is given, so the cuts may fall between any two pictures. They lie at 10 * i / 3
        // rounded down: 0, 3, 6 and 10.
        ranges.emplace_back(third.block(10).first, third.block(10).end);
    }
    EXPECT_EQ(ranges, (std::vector<std::pair<long, long>>{{0, 3}, {3, 6}, {6, 10}}));
    // Counts near the limit do not overflow.
    Shard last = parse_shard("999999999999999999/1000000000000000000");
    last.mode = ShardMode::block;
    // With as many shards as pictures each shard gets one, and the last gets picture 10^18 - 1.
    // Multiplying index by count directly would need about 10^36, far beyond 64 bits.
    EXPECT_EQ(last.block(kFrameLimit).first, kFrameLimit - 1);
    EXPECT_EQ(last.block(kFrameLimit).end, kFrameLimit);
}

TEST(OutputPattern, NamesFramesAsPrintfWould) {
    const char* patterns[] = {
        "frame%d.png", "frames/%05d.png", "%-4d|",    "%+d.png",  "% d",        "%.3d",
        "%8.3d",       "%-08d",           "%0-8d",    "%.0d",     "%.d",        "%i",
        "100%%-%03i",  "%%d-%d",          "%+ 5d",    "a%05.2db", "%10d%%",     "%99d",
    };
    for (const char* text : patterns) {
        OutputPattern pattern(text);
        EXPECT_TRUE(pattern.numbered()) << text;
        // Zero matters because %.0d and %.d print it as no characters at all. The largest value
        // still fits the int that snprintf is given for %d.
        for (long frame : {0L, 7L, 42L, 12345L, 123456789L}) {
            char expected[256];
            // The tests' own fixed patterns, as the reference.
            std::snprintf(expected, sizeof expected, text, static_cast<int>(frame));
            // Picture number and frame index are the same here, so this test checks only the
            // layout: flags, width, precision and doubled percent signs.
            EXPECT_EQ(pattern.name(frame, frame), expected) << text << " with " << frame;
        }
    }
}

// %d numbers the pictures of the run, %f is the frame's index in the file:
// frames 4, 7, 10 of --frames 4::3 are pictures 0, 1, 2.
TEST(OutputPattern, PictureNumbersAndFrameIndices) {
    const FrameSlice slice = parse_frames("4::3");
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"p%d.png", {"p0.png", "p1.png", "p2.png"}},
        {"f%03f.png", {"f004.png", "f007.png", "f010.png"}},
        {"%f-%-3d|", {"4-0  |", "7-1  |", "10-2  |"}},
    };
    for (const auto& c : cases) {
        OutputPattern pattern(c.text);
        std::vector<std::string> names;
        // name() takes the picture number first and the frame index second. For frame 7 the
        // picture is (7 - 4) / 3 = 1, so the last pattern, which uses both, gives 7-1 padded to
        // three columns.
        for (long frame : {4L, 7L, 10L}) names.push_back(pattern.name(slice.picture(frame), frame));
        EXPECT_EQ(names, c.names) << c.text;
    }
}

TEST(OutputPattern, ANameWithoutAConversionIsTakenAsWritten) {
    OutputPattern plain("out/picture.png");
    EXPECT_FALSE(plain.numbered());
    // Both numbers are ignored, so every frame would get this same name. That is why several
    // frames need a conversion.
    EXPECT_EQ(plain.name(3, 9), "out/picture.png");
    OutputPattern percent("100%%.png");
    // A doubled percent sign is not a conversion, but it is still written as a single one in the
    // name.
    EXPECT_FALSE(percent.numbered());
    EXPECT_EQ(percent.name(3, 9), "100%.png");
}

TEST(OutputPattern, RefusesAnythingButOneIntegerConversion) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "empty"},
        {"%s.png", "'%s' is not a conversion vexil knows"},
        {"%n", "'%n' is not"},
        {"%x.png", "'%x' is not"},
        {"%ld.png", "'%l' is not"},
        {"%5", "at the end"},
        {"frame%", "at the end"},
        {"%d%d", "more than one %d"},
        {"%f-%05f", "more than one %f"},
        {"%05d/%d.png", "more than one %d"},
        {"%d-%s", "'%s' is not"},
        {"%100d", "above 99"},
        {"%.100d", "above 99"},
        {"%*d", "'%*' is not"},
    };
    for (const Case& c : cases) {
        // The constructor does the checking, so building the pattern is enough. A valid conversion
        // does not end the check: %d-%s is refused for its second part.
        std::string message = refusal([&] { OutputPattern p(c.text); });
        EXPECT_NE(message.find(c.message), std::string::npos) << "'" << c.text << "' gave '" << message << "'";
        EXPECT_NE(message.find("-o"), std::string::npos) << message;
    }
}

TEST(OutputPattern, SeveralFramesNeedAConversion) {
    struct Case {
        const char* pattern;
        const char* frames;
        bool refused;
    };
    const Case cases[] = {
        {"out.png", "all", true},    {"out.png", "3:", true},      {"out.png", "0:3:2", true},
        {"100%%d.png", "all", true}, {"out.png", "3:4", false},    {"out.png", "0:2:2", false},
        {"f%d.png", "all", false},   {"f%04d.png", "3:4", false},
    };
    for (const Case& c : cases) {
        std::string message = refusal([&] { output_pattern_for(c.pattern, parse_frames(c.frames)); });
        // Any refusal leaves text and any acceptance leaves none. The row 100%%d.png is refused
        // because its percent sign is literal and the d after it is plain text.
        EXPECT_EQ(!message.empty(), c.refused) << c.pattern << " over " << c.frames << ": " << message;
        if (c.refused) {
            EXPECT_NE(message.find("%d"), std::string::npos) << message;
        }
    }
}
