// The program as a process: exit statuses, messages, and that no run which
// ends early destroys an existing picture or leaves a temporary file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "classic/driver/process_fixture.h"

namespace {

using classic_process::ChildSetup;
using classic_process::kinds;
using classic_process::Outcome;
using classic_process::ProcessTest;

// A picture where atoms crowd together so that far more than 300 bonds form.
std::string crowded_molecule() {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "6 " + std::to_string(1.0 + i * 0.01) + " 0 0\n";
    return text;
}

struct EndCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;  // must appear in the output
};

TEST_F(ProcessTest, EveryWayTheRunEndsGivesItsStatusAndMessage) {
    write_file("crowded.coo", crowded_molecule());
    write_file("origin.coo", "6 0 0 0\n6 0 0 0.5\n");
    write_file("at_origin.coo", "6 0 0 0\n");
    write_file("nan.coo", "6 0 0 0\n6 nan 1 1\n");
    write_file("wide.coo", "6 1 0 0\n70000 0 0 0\n");
    write_file("deep.qzl", "v 0 0 0\na 0 0 0\nl 1 0 0 0 1 1 1\nl 0 0 0 0 1 1 1\nl 0 0 0 0 1 1 1\n"
                           "l 0 0 0 0 1 1 1\nl 0 0 0 0 1 1 1\nk 1\nn 1\nb 1 1 1\ni 40000\nr 1 1 1 1\nt 1\n");
    write_file("inf.def", "H inf 1 1 1\n");
    const std::vector<EndCase> cases = {
        {"usage", {}, 0, "Command-Line parameters:"},
        {"complete", {"/iwater.coo", "/tout.tga", "/w8", "/h6"}, 0, "The Targa image file out.tga has been created"},
        {"no slash", {"/w8", "water.coo"}, 1, "invalid parameter on command line"},
        {"unknown switch goes on", {"/q", "/iwater.coo", "/tout.tga", "/w4", "/h4"}, 0, "invalid switch. \n"},
        {"no directory", {"/iwater.coo", "/tnodir/out.tga"}, 1, "error opening file nodir/out.tga \n"},
        {"target is a directory", {"/iwater.coo", "/t."}, 1, "error opening file . \n"},
        {"write fails", {"/iwater.coo", "/t/dev/full", "/w4", "/h4"}, 1, "error writing file /dev/full \n"},
        {"missing coordinates", {"/inone.coo", "/tout.tga"}, 1, "cannot open none.coo !\n"},
        {"too many bonds", {"/icrowded.coo", "/tout.tga", "/w8", "/h8"}, 1, "Number of bonds limited to 300."},
        {"no scaling constant", {"/iat_origin.coo", "/tout.tga"}, 1, "cannot scale the molecule"},
        {"height too large", {"/h32768"}, 1, "height 32768 is out of range"},
        {"negative width", {"/w-1"}, 1, "width -1 is out of range"},
        {"rotation too large", {"/y-32769"}, 1, "y rotation -32769 is out of range"},
        {"coordinate not finite", {"/inan.coo", "/tout.tga"}, 1, "record 2 of nan.coo: a coordinate is not a finite number"},
        {"atomic number too wide", {"/iwide.coo", "/tout.tga"}, 1, "record 2 of wide.coo: the atomic number 70000"},
        {"depth too wide", {"/cdeep.qzl"}, 1, "record 11 of deep.qzl: the depth 40000"},
        {"radius not finite", {"/finf.def"}, 1, "record 1 of inf.def: a value is not a finite number"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.output.find(c.message), std::string::npos) << o.output;
        std::remove(path("out.tga").c_str());
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"water.coo", "crowded.coo", "origin.coo", "at_origin.coo", "nan.coo",
                                                "wide.coo", "deep.qzl", "inf.def"}));
}

// An existing picture survives every run that ends before the last pixel, and
// no temporary file is left beside it.
TEST_F(ProcessTest, EarlyEndLeavesExistingPictureUntouched) {
    write_file("crowded.coo", crowded_molecule());
    write_file("nan.coo", "6 0 0 0\n6 1 inf 1\n");
    const std::string old_picture = "an older picture, not to be lost";
    const std::vector<std::vector<std::string>> runs = {
        {"/tpic.tga", "/imistyped.coo"},
        {"/tpic.tga", "/icrowded.coo", "/w8", "/h8"},
        {"/tpic.tga", "/inan.coo"},
        {"/tpic.tga", "/iwater.coo", "/h-5"},
        {"/tpic.tga", "/iwater.coo", "stray"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args[1] + " " + args.back());
        write_file("pic.tga", old_picture);
        Outcome o = run(args);
        EXPECT_EQ(o.status, 1) << o.output;
        EXPECT_EQ(read_file("pic.tga"), old_picture);
        EXPECT_EQ(entries(), (std::set<std::string>{"water.coo", "crowded.coo", "nan.coo", "pic.tga"}));
    }
}

// The permissions are those a plain truncating write would leave: an old
// picture keeps its own, a new one gets 0666 less the umask.
TEST_F(ProcessTest, CompletedPictureHasPlainPermissions) {
    for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        ChildSetup setup;
        setup.umask_value = mask;
        for (mode_t old_mode : {mode_t{0600}, mode_t{0664}}) {
            write_file("pic.tga", "old", old_mode);
            ASSERT_EQ(run({"/iwater.coo", "/tpic.tga", "/w5", "/h3"}, setup).status, 0);
            EXPECT_EQ(read_file("pic.tga").size(), 18u + 3 * 5 * 3);
            struct stat st;
            ASSERT_EQ(stat(path("pic.tga").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, old_mode);
            std::remove(path("pic.tga").c_str());
        }
        // A new file gets what a plainly created file would get.
        ASSERT_EQ(run({"/iwater.coo", "/tpic.tga", "/w5", "/h3"}, setup).status, 0);
        struct stat st;
        ASSERT_EQ(stat(path("pic.tga").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
        std::remove(path("pic.tga").c_str());
        EXPECT_EQ(entries(), std::set<std::string>{"water.coo"});
    }
}

TEST_F(ProcessTest, ZeroSizeGivesHeaderOnlyPicture) {
    for (const char* zero : {"/w0", "/h0"}) {
        SCOPED_TRACE(zero);
        Outcome o = run({"/iwater.coo", "/tpic.tga", zero});
        EXPECT_EQ(o.status, 0) << o.output;
        std::string pic = read_file("pic.tga");
        ASSERT_EQ(pic.size(), 18u);
        EXPECT_EQ(pic[2], 2);
        EXPECT_EQ(pic[16], 24);
        EXPECT_EQ(static_cast<unsigned char>(pic[12]) | static_cast<unsigned char>(pic[13]) << 8,
                  std::string(zero) == "/w0" ? 0 : 400);
    }
}

// A protected picture is refused, not replaced; likewise a directory where no
// file may be made.  Root may write anything, so the program then runs as an
// unprivileged user.
TEST_F(ProcessTest, UnwritableTargetIsRefused) {
    ChildSetup setup;
    if (geteuid() == 0) setup.uid = 65534;
    chmod(dir_.c_str(), 0777);
    write_file("pic.tga", "protected", 0444);
    Outcome o = run({"/iwater.coo", "/tpic.tga", "/w4", "/h4"}, setup);
    if (o.status == 125) GTEST_SKIP() << "cannot drop to an unprivileged user";
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.output.find("error opening file pic.tga \n"), std::string::npos) << o.output;
    EXPECT_EQ(read_file("pic.tga"), "protected");

    mkdir(path("locked").c_str(), 0555);
    o = run({"/iwater.coo", "/tlocked/pic.tga", "/w4", "/h4"}, setup);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.output.find("error opening file locked/pic.tga \n"), std::string::npos) << o.output;
    EXPECT_EQ(entries(), (std::set<std::string>{"water.coo", "pic.tga", "locked"}));
}

// A replaced picture keeps its owner, group and setgid bit where the
// program may set them (root may); where the rename is refused (a sticky
// directory, another user's picture) the old picture stays and the cause is
// named.
TEST_F(ProcessTest, ReplacedPictureKeepsOwnerAndModeOrStaysWithTheCause) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    write_file("pic.tga", "old", 02664);
    ASSERT_EQ(chown(path("pic.tga").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path("pic.tga").c_str(), 02664), 0);
    ASSERT_EQ(run({"/iwater.coo", "/tpic.tga", "/w4", "/h3"}).status, 0);
    struct stat st;
    ASSERT_EQ(stat(path("pic.tga").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 02664u);
    EXPECT_EQ(read_file("pic.tga").size(), 18u + 3 * 4 * 3);

    ASSERT_EQ(mkdir(path("sticky").c_str(), 01777), 0);
    ASSERT_EQ(chmod(path("sticky").c_str(), 01777), 0);
    write_file("sticky/pic.tga", "root's", 0666);
    ChildSetup setup;
    setup.uid = 65534;
    Outcome o = run({"/iwater.coo", "/tsticky/pic.tga", "/w4", "/h3"}, setup);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.output.find("error writing file sticky/pic.tga \n"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("Operation not permitted"), std::string::npos) << o.output;
    EXPECT_EQ(read_file("sticky/pic.tga"), "root's");
    EXPECT_EQ(kinds(path("sticky")), std::set<std::string>{"pic.tga"});
}

// Input that is not a terminal never aborts the run, whatever it holds.

}  // namespace
