// Movies through `vexil render -o run.mp4|webm|gif`: what a decoder reads
// back, the same bytes on any number of threads, one palette for a GIF,
// and no movie - nor a temporary file - after a run that fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "render/process.h"

namespace vexil_render_test {
namespace {

// `frames` frames of an oxygen that stays at the origin and a carbon that
// travels along x.
std::string drifting(int frames, bool cut_last = false) {
    // Frame f puts the carbon at x = 3 + 0.5 f, so frame 4 has it at 5. With cut_last the last
    // frame still announces two atoms but holds only the oxygen, which makes a file that goes
    // wrong only at its end.
    std::ostringstream xyz;
    for (int f = 0; f < frames; ++f) {
        xyz << "2\nframe " << f << "\nO 0 0 0\n";
        if (!(cut_last && f == frames - 1)) xyz << "C " << 3 + 0.5 * f << " 0 0\n";
    }
    return xyz.str();
}

// The shell's status is 0 only when ffmpeg was found and ran, so a machine without it skips the
// decoding checks instead of failing them.
bool have_ffmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

std::vector<std::string> render(std::vector<std::string> a) {
    // The subcommand has to come first, and the shared settings go last. Both sides of 61x41 are
    // odd on purpose: the decoding test relies on that to tell the GIF's size from the evened one.
    a.insert(a.begin(), "render");
    for (const char* w : {"--size", "61x41", "--aa", "1", "-q"}) a.push_back(w);
    return a;
}

std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    // The iterator passes over only "." and "..", so temporary files whose names begin with a dot
    // are listed too. Subdirectories are named but not entered.
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
    return names;
}

// Eleven pictures at 2 a second (a keyframe every 4) in 4 block shards:
// shard 0 has none and writes nothing, shards 1-3 a group each.
const std::vector<std::string> kSegmentRun = {"d.xyz", "--frames", "all", "--fps", "2", "--shard-mode", "block"};

class Movie : public Folder {
  protected:
    // The frames of a movie as ffmpeg decodes them, one checksum a frame.
    std::string decoded(const std::string& name) {
        // The name goes into the shell command unquoted, so it must hold no blanks or shell
        // characters.
        const Result r = run("/bin/sh", {"-c", "ffmpeg -v error -i " + name + " -f framemd5 -"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    // An ASSERT that fails in here returns from this helper only; the calling test goes on. The
    // words in `more` come after the shared ones, for every one of the four shards.
    void write_segments(const std::string& name, std::vector<std::string> more = {}) {
        for (int i = 0; i < 4; ++i) {
            auto a = kSegmentRun;
            a.insert(a.end(), {"-o", name, "--shard", std::to_string(i) + "/4"});
            a.insert(a.end(), more.begin(), more.end());
            const Result r = vexil(render(a));
            ASSERT_EQ(r.status, 0) << r.err;
        }
    }
};

TEST_F(Movie, EachFormatDecodesToItsPicturesAndTheBytesDoNotDependOnThreads) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to decode with";
    spit(path("d.xyz"), drifting(7));
    for (const char* name : {"m.mp4", "m.webm", "m.gif"}) {
        SCOPED_TRACE(name);
        const Result one = vexil(render({"d.xyz", "--frames", "all", "-o", name, "--threads", "1"}));
        ASSERT_EQ(one.status, 0) << one.err;
        // Read before the second run, which writes to the same name.
        const std::string bytes = slurp(path(name));
        const Result many = vexil(render({"d.xyz", "--frames", "all", "-o", name, "--threads", "5"}));
        ASSERT_EQ(many.status, 0) << many.err;
        // Compared inside EXPECT_TRUE so that a failure does not print two whole binary files.
        EXPECT_TRUE(slurp(path(name)) == bytes) << "other bytes on other threads";
        // Odd sides made even for MP4 and WebM; seven pictures.
        const Result probe = run("/bin/sh", {"-c", std::string("ffmpeg -v error -i ") + name +
                                                       " -f rawvideo -pix_fmt rgb24 - | wc -c"});
        // Three bytes a pixel: the GIF keeps 61 x 41 and gives 52521 bytes for seven pictures, the
        // others 62 x 42 and 54684. The status of the pipe is that of wc, so a decoder that fails
        // shows up here as a wrong count.
        const long expected = std::string(name) == "m.gif" ? 61L * 41 * 3 * 7 : 62L * 42 * 3 * 7;
        EXPECT_EQ(std::atol(probe.out.c_str()), expected) << probe.err;
    }
}

TEST_F(Movie, AGifHasOnePaletteSoTheStillAtomKeepsItsColours) {
    if (!have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to decode with";
    spit(path("d.xyz"), drifting(6));
    // The comparison below needs the oxygen on the same pixels in every picture, hence one framing
    // for the whole run although the carbon moves away.
    ASSERT_EQ(vexil(render({"d.xyz", "--frames", "all", "-o", "m.gif", "--framing", "run"})).status, 0);
    ASSERT_EQ(run("/bin/sh", {"-c", "ffmpeg -v error -i m.gif -f rawvideo -pix_fmt rgb24 m.rgb"}).status, 0);
    const std::string rgb = slurp(path("m.rgb"));
    const std::size_t picture = 61 * 41 * 3;
    // Six pictures of 7503 bytes make 45018. This must stop the test on a mismatch, as the substr
    // calls below throw when they start past the end.
    ASSERT_EQ(rgb.size(), 6 * picture);
    // The oxygen's side of the picture (the left third) is the same in every picture.
    std::set<std::string> lefts, colours;
    for (std::size_t f = 0; f < 6; ++f) {
        std::string left;
        // Takes the first 15 of the 61 pixels of each row, 45 bytes, and strings the 41 rows
        // together into one block per picture.
        for (std::size_t y = 0; y < 41; ++y) left += rgb.substr(f * picture + y * 61 * 3, 15 * 3);
        lefts.insert(left);
        for (std::size_t i = f * picture; i < (f + 1) * picture; i += 3) colours.insert(rgb.substr(i, 3));
    }
    // A set keeps equal blocks once, so a single entry means that all six pictures agree there.
    // The colours are gathered over all the pictures together: a palette for each picture could
    // pass 256 in sum even though each one stays within it.
    EXPECT_EQ(lefts.size(), 1u) << "the still oxygen changed colour";
    EXPECT_LE(colours.size(), 256u);
}

TEST_F(Movie, AFailedRunLeavesNoMovieAndTheOldOneAsItWas) {
    spit(path("cut.xyz"), drifting(5, true));
    spit(path("old.mp4"), "an earlier movie");
    std::filesystem::create_directory(path("out"));
    // The movie goes to a directory of its own, so that anything at all found there afterwards was
    // left by the failed run.
    const Result r = vexil(render({"cut.xyz", "--frames", "all", "-o", "out/new.mp4"}));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(entries(path("out")).empty()) << "a partial movie or its temporary file was left";
    const Result again = vexil(render({"cut.xyz", "--frames", "all", "-o", "old.mp4"}));
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(slurp(path("old.mp4")), "an earlier movie");
    EXPECT_EQ(entries(dir).count("old.mp4"), 1u);
    // Looks for the temporary name anywhere in a file name, since this folder also holds the
    // inputs and the old movie and cannot be expected empty.
    for (const std::string& name : entries(dir)) EXPECT_EQ(name.find(".vexil"), std::string::npos) << name;
}

TEST_F(Movie, SegmentsOfBlockShardsJoinIntoTheMovieOfOneRun) {
    spit(path("d.xyz"), drifting(11));
    for (const char* ext : {".mp4", ".webm"}) {
        SCOPED_TRACE(ext);
        const std::string whole = std::string("m") + ext, segment = std::string("s") + ext;
        auto a = kSegmentRun;
        a.insert(a.end(), {"-o", whole});
        ASSERT_EQ(vexil(render(a)).status, 0);
        write_segments(segment);
        // Spelled out instead of going through render(), which adds -q: the notice on standard
        // error is what is checked here.
        auto empty = kSegmentRun;
        empty.insert(empty.begin(), "render");
        empty.insert(empty.end(), {"-o", segment, "--shard", "0/4", "--size", "61x41", "--aa", "1"});
        EXPECT_NE(vexil(empty).err.find("shard 0/4 has none of the movie's keyframe groups"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(path(std::string("s.part0000") + ext))) << "a shard of no pictures";
        std::vector<std::string> join{"concat"};
        for (const char* part : {"s.part0001", "s.part0002", "s.part0003"}) join.push_back(part + std::string(ext));
        join.insert(join.end(), {"-o", std::string("j") + ext});
        const Result r = vexil(join);
        ASSERT_EQ(r.status, 0) << r.err;
        // Parts 1, 2 and 3 hold 4, 4 and 3 pictures.
        EXPECT_NE(r.err.find("11 pictures from 3 segments"), std::string::npos) << r.err;
        // The same packets at the same times: the very file one run writes.
        EXPECT_TRUE(slurp(path(std::string("j") + ext)) == slurp(path(whole)));
        if (have_ffmpeg()) {
            const std::string frames = decoded(whole);
            EXPECT_EQ(decoded(std::string("j") + ext), frames);
            // The middle segment decodes on its own to the whole movie's pictures 4 to 7.
            std::istringstream lines(frames), part_lines(decoded("s.part0002" + std::string(ext)));
            std::vector<std::string> checksums, part;
            // A framemd5 line is a list of fields parted by commas with the checksum last, and
            // header lines begin with '#'. Only the checksum is kept, because the fields before it
            // include times, which need not agree between a segment and the whole movie.
            for (std::string line; std::getline(lines, line);)
                if (line[0] != '#') checksums.push_back(line.substr(line.rfind(',') + 1));
            for (std::string line; std::getline(part_lines, line);)
                if (line[0] != '#') part.push_back(line.substr(line.rfind(',') + 1));
            ASSERT_EQ(checksums.size(), 11u);
            // The end of the range is exclusive: begin() + 8 stops after picture 7.
            EXPECT_EQ(part, std::vector<std::string>(checksums.begin() + 4, checksums.begin() + 8));
        }
    }
}

TEST_F(Movie, ConcatRefusesWhatIsNotOneRunWholeAndInOrder) {
    spit(path("d.xyz"), drifting(11));
    write_segments("s.mp4");
    write_segments("q.mp4", {"--quality", "40"});
    auto whole = kSegmentRun;
    whole.insert(whole.end(), {"-o", "m.mp4"});
    ASSERT_EQ(vexil(render(whole)).status, 0);
    // MP4 contents under a .webm name, for the case that mixes the two kinds of file.
    std::filesystem::copy_file(path("s.part0001.mp4"), path("w.part0001.webm"));
    spit(path("notes.mp4"), "not a movie");
    const std::string cut = slurp(path("s.part0002.mp4"));
    spit(path("cut.part0002.mp4"), cut.substr(0, cut.size() / 2));
    // The three parts hold pictures 0 to 3, 4 to 7 and 8 to 10, and the first three cases each
    // leave out one of them: the middle, the first, the last. Inputs that do not join exit with 1,
    // while a command line without its --output exits with 2.
    const struct {
        std::vector<std::string> words;
        int status;
        const char* says;
    } cases[] = {
        {{"s.part0001.mp4", "s.part0003.mp4", "-o", "x.mp4"}, 1,
         "pictures 4 to 7 of the run missing: part 2 between s.part0001.mp4 and s.part0003.mp4"},
        {{"s.part0002.mp4", "s.part0003.mp4", "-o", "x.mp4"}, 1, "parts 0 to 1 before"},
        {{"s.part0001.mp4", "s.part0002.mp4", "-o", "x.mp4"}, 1, "pictures 8 to 10 of the run missing: part 3 after"},
        {{"s.part0002.mp4", "s.part0001.mp4", "s.part0003.mp4", "-o", "x.mp4"}, 1, "is given after s.part0002.mp4"},
        {{"s.part0001.mp4", "s.part0001.mp4", "-o", "x.mp4"}, 1, "are both part 1"},
        {{"s.part0001.mp4", "q.part0002.mp4", "s.part0003.mp4", "-o", "x.mp4"}, 1, "quality 40"},
        {{"m.mp4", "-o", "x.mp4"}, 1, "m.mp4: not a segment"},
        {{"notes.mp4", "-o", "x.mp4"}, 1, "cannot read notes.mp4"},
        {{"s.part0001.mp4", "cut.part0002.mp4", "s.part0003.mp4", "-o", "x.mp4"}, 1, "cut.part0002.mp4"},
        {{"w.part0001.webm", "-o", "x.mp4"}, 1, "are .mp4 files like it"},
        {{"s.part0001.mp4", "-o", "x.gif"}, 1, "GIFs are not made in segments"},
        {{"s.part0001.mp4", "s.part0002.mp4", "s.part0003.mp4", "-o", "s.part0003.mp4"}, 1, "one of the segments"},
        {{"s.part0001.mp4"}, 2, "--output is required"},
    };
    // Taken after all the inputs are written, so that each refused join can be held against the
    // same list. Only names are compared, not contents.
    const std::set<std::string> before = entries(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        auto a = c.words;
        a.insert(a.begin(), "concat");
        const Result r = vexil(a);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Under the sanitizers a leak on the way out exits 1 as well: only its report shows it.
        EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
        EXPECT_EQ(entries(dir), before) << "a refused join left a file";
    }
}

TEST_F(Movie, AnInterruptedShardLeavesNoSegment) {
    spit(path("d.xyz"), drifting(400));
    // Larger pictures than the other tests', so that the run lasts past the first.
    std::vector<std::string> words{"render", "d.xyz",   "--frames", "all",    "-o",     "s.mp4",   "--shard",
                                   "1/2",    "--shard-mode", "block", "--threads", "1", "--size", "320x240",
                                   "--aa",   "2",       "-q"};
    // These pointers lead into the strings of `words`, which must not change or go away before
    // execv. The list is built before the fork, so that the child has only system calls left to
    // make.
    std::vector<char*> argv{const_cast<char*>(VEXIL_BINARY)};
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit, unlike exit, neither flushes the stdio buffers copied from the parent nor runs
        // its exit handlers, so a child that cannot start the program does not repeat the test's
        // output.
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int null = open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) dup2(null, fd);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Interrupted once the segment is being written under its temporary name.
    const vexil_deadline::Deadline deadline;
    bool writing = false;
    // Ends when the temporary file is seen, when the deadline passes, or when waitpid reaps a run
    // that is already over. In the last two cases `writing` stays false and the assertion below
    // keeps the signal from being sent to a process that is gone.
    while (!writing && !deadline.passed() && waitpid(pid, nullptr, WNOHANG) == 0) {
        for (const std::string& name : entries(dir)) writing = writing || name.rfind(".vexil", 0) == 0;
        if (!writing) usleep(1000);
    }
    ASSERT_TRUE(writing) << "the run ended before its segment was begun";
    kill(pid, SIGINT);
    const int status = vexil_deadline::wait_before(deadline, pid);
    // The run has to die of the signal itself: an ordinary exit, whatever its code, does not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(entries(dir), std::set<std::string>{"d.xyz"}) << "an interrupted shard left a file";
}

TEST_F(Movie, UsageErrors) {
    spit(path("d.xyz"), drifting(3));
    const struct {
        std::vector<std::string> words;
        const char* says;
    } cases[] = {
        {{"-o", "m.mp4"}, "a movie needs several frames"},
        {{"--frames", "all", "-o", "m.mp4", "--shard", "0/2"}, "needs --shard-mode block"},
        {{"--frames", "all", "-o", "m.gif", "--shard", "0/2", "--shard-mode", "block"}, "--shard with a GIF"},
        {{"--frames", "all", "-o", "m.mp4", "--shard-mode", "blocks"}, "--shard-mode"},
        {{"--frames", "all", "-o", "m.mp4", "--skip-existing"}, "written whole"},
        {{"--frames", "all", "-o", "m.mp4", "--fps", "0"}, "--fps"},
        {{"--frames", "all", "-o", "m.webm", "--quality", "101"}, "--quality"},
    };
    // Each case becomes "render d.xyz", its own words, then the shared settings. Status 2 marks a
    // mistake in the command line, in contrast to the 1 of a run that fails on its input.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        auto a = c.words;
        a.insert(a.begin(), "d.xyz");
        const Result r = vexil(render(a));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Most of the cases name m.mp4, so one look after the loop shows that none of them got as far
    // as leaving a movie.
    EXPECT_FALSE(std::filesystem::exists(path("m.mp4")));
}

}  // namespace
}  // namespace vexil_render_test
