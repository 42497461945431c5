// The switch parser, the usage text and the banner.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "classic/driver/commandline.h"
#include "classic/scene/scene.h"
#include "classic/test_util.h"

using vexil::settings;
using vexil_test::capture;
using vexil_test::run_program;

namespace {

const char kUsage[] =
    "                       Quillion \n"
    "                             Corvane      \n"
    "                       ************************* \n"
    "\nCommand-Line parameters:\n\n"
    "     /i<input_file_name> - coordinate input file.\n"
    "     /t<output_targa_file_name> - Targa image output file name.\n"
    "     /h<image_height> - integer. Height in pixels\n"
    "     /w<image_width> - integer. Width in pixels\n"
    "     /x<#> - x_rotation. \n"
    "     /y<#> - y_rotation. \n"
    "     /z<#> - z_rotation. \n"
    "     /f<Atomic attribute file> - see atomic.def \n"
    "         format:  Atomic_Symbol radius(angstroms) red green blue \n"
    "     /c<Image render attribute filename> - see valid.qzl \n"
    "     /l - lockout keyboard interruption. \n"
    "Example::\n\n"
    "vexil /ibucky.coo /tbucky.tga /h400 /w400 /x20 /fatomic.def /cvalid.qzl\n";

const char kBanner[] =
    "\n\n\n"
    "                       Quillion \n"
    "                             Corvane      \n"
    "                       ************************* \n"
    "\n\n           ************* VERSION   2.00 *************\n"
    "\t\t\t   Limited to first 200 atoms and 300 bonds.\n";

// Hands the arguments to the parser one by one; returns what it printed.
std::string parse(const std::vector<std::string>& args) {
    vexil::reset_all();
    return capture([&] {
        for (const std::string& a : args) vexil::process_commandline(a.c_str());
    });
}

}  // namespace

TEST(CommandLine, NoArgumentPrintsUsageOnly) {
    vexil_test::RunResult r = run_program({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kUsage);
}

TEST(CommandLine, BannerOpensEveryRun) {
    // "/q" is refused, then the run fails on the missing image name; the
    // banner still comes first.
    vexil_test::RunResult r = run_program({"/q"});
    EXPECT_EQ(r.out.rfind(kBanner, 0), 0u) << r.out;
    EXPECT_EQ(r.out.substr(sizeof kBanner - 1, 17), "invalid switch. \n");
}

// Every letter in both cases: the setting it changes and its echo line.
TEST(CommandLine, SwitchTable) {
    struct Case {
        std::string arg, echo;
        std::function<bool()> stored;
    };
    const std::vector<Case> cases = {
        {"/iwater.coo", "the input file name is water.coo\n", [] { return settings.filename1 == "water.coo"; }},
        {"/Iwater.coo", "the input file name is water.coo\n", [] { return settings.filename1 == "water.coo"; }},
        {"/tpic.tga", "the targa output file name is pic.tga\n", [] { return settings.filename3 == "pic.tga"; }},
        {"/Tpic.tga", "the targa output file name is pic.tga\n", [] { return settings.filename3 == "pic.tga"; }},
        {"/h240", "the height is 240\n", [] { return settings.height == 240.0 && settings.width == 400.0; }},
        {"/H4x", "the height is 4x\n", [] { return settings.height == 4.0; }},
        {"/w640", "the width is 640\n", [] { return settings.width == 640.0 && settings.height == 400.0; }},
        {"/W 12", "the width is  12\n", [] { return settings.width == 12.0; }},
        {"/x20", "the x rotaion is 20\n", [] { return settings.xyz_rotation == std::array<int16_t, 3>{20, 0, 0}; }},
        {"/X20", "the x rotaion is 20\n", [] { return settings.xyz_rotation == std::array<int16_t, 3>{20, 0, 0}; }},
        {"/x-5", "the x rotaion is -5\n", [] { return settings.xyz_rotation == std::array<int16_t, 3>{-5, 0, 0}; }},
        {"/y33", "the y rotaion is 33\n", [] { return settings.xyz_rotation == std::array<int16_t, 3>{0, 33, 0}; }},
        {"/Y33", "the y rotaion is 33\n", [] { return settings.xyz_rotation == std::array<int16_t, 3>{0, 33, 0}; }},
        {"/z90", "the z rotaion is 90\n", [] { return settings.xyz_rotation == std::array<int16_t, 3>{0, 0, 90}; }},
        {"/Z90", "the z rotaion is 90\n", [] { return settings.xyz_rotation == std::array<int16_t, 3>{0, 0, 90}; }},
        {"/x", "the x rotaion is \n", [] { return settings.xyz_rotation == std::array<int16_t, 3>{0, 0, 0}; }},
        {"/l", "", [] { return settings.lockout == 1; }},
        {"/L", "", [] { return settings.lockout == 1; }},
        {"/lock-it", "", [] { return settings.lockout == 1; }},
        {"/q", "invalid switch. \n", [] { return settings.lockout == 0 && settings.filename1.empty(); }},
        {"/", "invalid switch. \n", [] { return settings.lockout == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        EXPECT_EQ(parse({c.arg}), c.echo);
        EXPECT_TRUE(c.stored());
    }
}

// A later switch replaces an earlier one; a value without a number keeps
// the number set before it; each occurrence echoes its own text.
TEST(CommandLine, RepeatedAndEmptyValues) {
    EXPECT_EQ(parse({"/w300", "/w200"}), "the width is 300\nthe width is 200\n");
    EXPECT_EQ(settings.width, 200.0);

    EXPECT_EQ(parse({"/w300", "/wabc", "/h"}), "the width is 300\nthe width is abc\nthe height is \n");
    EXPECT_EQ(settings.width, 300.0);
    EXPECT_EQ(settings.height, 400.0);

    parse({"/x5", "/xab", "/y7", "/y"});
    EXPECT_EQ(settings.xyz_rotation[0], 5);
    EXPECT_EQ(settings.xyz_rotation[1], 7);
}

// Refused switches do not stop the parse: what follows still takes effect,
// and the image named later is written.
TEST(CommandLine, InvalidSwitchThenLaterSwitchesApply) {
    std::string coo = vexil_test::write_file("one.coo", "6 1.0 0.0 0.0\n");
    std::string tga = vexil_test::scratch("out.tga");
    vexil_test::RunResult r = run_program({"/q", "/", "/i" + coo, "/t" + tga, "/w3", "/h2", "/x"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("invalid switch. \ninvalid switch. \nthe input file name is " + coo + "\n"),
              std::string::npos);
    EXPECT_EQ(vexil_test::read_bytes(tga).size(), 18u + 3 * 3 * 2);
    std::remove(tga.c_str());
}

// An argument without a slash ends the run at once: nothing after it is
// looked at, the message has no line end, and no image appears.
TEST(CommandLine, ArgumentWithoutSlashEndsRun) {
    std::string coo = vexil_test::write_file("one.coo", "6 1.0 0.0 0.0\n");
    std::string tga = vexil_test::scratch("out.tga");
    std::remove(tga.c_str());
    vexil_test::RunResult r = run_program({"/i" + coo, "/t" + tga, "/x20", "-y20", "/z5"});
    EXPECT_EQ(r.status, 1);
    const std::string tail = "the x rotaion is 20\ninvalid parameter on command line";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(settings.xyz_rotation[2], 0);
    EXPECT_FALSE(vexil_test::exists(tga));
}

// The attribute files are read at the place of their switches, so their
// messages stand between the echo lines in argument order.
TEST(CommandLine, AttributeFilesReadInPlace) {
    std::string def = std::string(VEXIL_EXAMPLES) + "/atomic.def";
    std::string qzl = std::string(VEXIL_EXAMPLES) + "/valid.qzl";
    std::string out = parse({"/ibucky.coo", "/tbucky.tga", "/h400", "/w400", "/x20", "/f" + def, "/c" + qzl});
    EXPECT_EQ(out,
              "the input file name is bucky.coo\n"
              "the targa output file name is bucky.tga\n"
              "the height is 400\n"
              "the width is 400\n"
              "the x rotaion is 20\n" +
                  def + " is opened for radius and color attributes !\n" + qzl +
                  " is opened for image rendering attributes !\n");
    EXPECT_EQ(settings.filename1, "bucky.coo");
    EXPECT_EQ(settings.filename3, "bucky.tga");
    EXPECT_EQ(settings.width, 400.0);
    EXPECT_EQ(settings.height, 400.0);
    EXPECT_EQ(settings.xyz_rotation[0], 20);
}

// Without /t the image cannot be created: the message names the empty name
// and the run fails before the coordinate file is read.
TEST(CommandLine, ImageFileNotCreatable) {
    vexil_test::RunResult r = run_program({"/inone.coo"});
    EXPECT_EQ(r.status, 1);
    const std::string tail = "the input file name is none.coo\nerror opening file  \n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}
