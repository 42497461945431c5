// Turntables and normal modes: the turn of each picture, the words that
// ask for them, copies of one frame and a mode's displacement.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "molecule/read.h"
#include "molecule/sniff.h"
#include "render/run/animation.h"
#include "render/run/failure.h"

using namespace vexil;
using namespace vexil::render;

namespace {

// Water with its three modes, FR-COORD in bohr and [Atoms] a little off it,
// so that a reader taking the wrong geometry is seen.
const char* const kWaterMolden = R"([Molden Format]
[Atoms] Angs
O  1  8   0.000000   0.000000   0.200000
H  2  1   0.000000   0.757200  -0.469200
H  3  1   0.000000  -0.757200  -0.469200
[FREQ]
 1648.2
 3832.1
 3942.5
[FR-COORD]
O   0.000000   0.000000   0.221665
H   0.000000   1.430901  -0.886661
H   0.000000  -1.430901  -0.886661
[FR-NORM-COORD]
vibration 1
  0.000000   0.000000  -0.070000
  0.000000  -0.430000   0.560000
  0.000000   0.430000   0.560000
vibration 2
  0.000000   0.000000   0.050000
  0.000000   0.580000  -0.400000
  0.000000  -0.580000  -0.400000
vibration 3
  0.000000   0.070000   0.000000
  0.000000  -0.560000   0.430000
  0.000000  -0.560000  -0.430000
[INT]
 60.1
 5.2
 44.0
)";

// Reads one frame from a string under the format the caller names, so the content is never sniffed
// here; parse errors come out as exceptions, which the malformed-file test below relies on.
molecule::Molecule read_text(const std::string& text, molecule::Format format) {
    std::istringstream in(text);
    return molecule::read_frame(in, "in", format);
}

}  // namespace

// A spin is shared out evenly: picture p of n stands at spin * p / n, so 360 over 4 pictures ends
// at 270 and the first view is not repeated. A rock follows a sine over the run, rock * sin(2 pi p
// / n): 30 degrees gives 30, 0, -30 at pictures 1, 2, 3 of 4, and 15 at picture 1 of 12.
TEST(Turntable, EachPictureTurnsItsShareOfTheRun) {
    const struct {
        double spin, rock;
        int axis;  // 0 x, 1 y, 2 z
        long p, pictures;
        double degrees;
    } cases[] = {
        {360, 0, 1, 0, 4, 0},     {360, 0, 1, 1, 4, 90},    {360, 0, 1, 3, 4, 270},
        {90, 0, 2, 2, 3, 60},     {-360, 0, 0, 1, 8, -45},  {0, 30, 1, 1, 4, 30},
        {0, 30, 1, 2, 4, 0},      {0, 30, 1, 3, 4, -30},    {0, 30, 2, 1, 12, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.spin) + " " + std::to_string(c.rock) + " picture " + std::to_string(c.p));
        AnimationSettings a;
        a.spin = c.spin;
        a.rock = c.rock;
        Vec axis{0, 0, 0}, along{0, 0, 0}, across{0, 0, 0};
        (c.axis == 0 ? axis.x : c.axis == 1 ? axis.y : axis.z) = 1.0;
        // counter-clockwise seen from the axis' tip: `along` turns towards `across`
        const int k = (c.axis + 1) % 3, l = (c.axis + 2) % 3;
        (k == 0 ? along.x : k == 1 ? along.y : along.z) = 1.0;
        (l == 0 ? across.x : l == 1 ? across.y : across.z) = 1.0;
        const Rotation r = picture_turn(a, axis, c.p, c.pictures);
        const Vec turned = r.apply(along);
        const double t = c.degrees * kPi / 180.0;
        // The cosine alone would accept a turn the wrong way; together with the sine it fixes the
        // sign as well, which the -45 and -30 degree cases need.
        EXPECT_NEAR(dot(turned, along), std::cos(t), 1e-12);
        EXPECT_NEAR(dot(turned, across), std::sin(t), 1e-12);
        EXPECT_NEAR(dot(r.apply(axis), axis), 1.0, 1e-12);
    }
    // The first picture is not turned at all: its bytes are the still's.
    AnimationSettings a;
    a.spin = 360;
    // Compared exactly, without a tolerance, and about a slanted axis, where a rotation matrix
    // built with rounding would show.
    const Rotation first = picture_turn(a, unit(Vec{1, 2, 3}), 0, 10);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(first.m[i][j], i == j ? 1.0 : 0.0);
}

// Without an axis the turn is about y. A letter x, y or z leaves `cell` false, while c or three
// numbers set it, so "90:z" and "120:c" carry the same vector and only the flag tells them apart.
TEST(Turntable, TheWordsOfATurn) {
    const struct {
        const char* text;
        double degrees;
        bool cell;
        std::array<double, 3> v;
    } good[] = {
        {"360", 360, false, {0, 1, 0}},  {"90:z", 90, false, {0, 0, 1}}, {"-45:x", -45, false, {1, 0, 0}},
        {"120:c", 120, true, {0, 0, 1}}, {"30:1,1,0", 30, true, {1, 1, 0}},
    };
    for (const auto& g : good) {
        SCOPED_TRACE(g.text);
        const TurnWords t = parse_turn(g.text, "--spin");
        EXPECT_EQ(t.degrees, g.degrees);
        EXPECT_EQ(t.axis.cell, g.cell);
        EXPECT_EQ(t.axis.v, g.v);
    }
    // Besides malformed words, these include well-formed ones that still must throw: an axis of
    // zero length, which has no direction, a turn as large as 1e9, and nan.
    for (const char* bad : {"", "abc", "90:q", "90:", "90:1,1", "90:1,1,0,2", "90:0,0,0", "90:x,y,z", "1e9", "nan"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_turn(bad, "--spin"), std::invalid_argument);
    }
}

TEST(Modes, AMoldenFileGivesItsGeometryInBohrAndEachModeAsAVector) {
    const molecule::Molecule m = read_text(kWaterMolden, molecule::Format::molden);
    ASSERT_EQ(m.atoms.size(), 3u);
    EXPECT_EQ(m.atoms[0].number, 8);
    // About 0.1173 after the change from bohr to ångström; [Atoms] would give 0.2.
    EXPECT_NEAR(m.atoms[0].z, 0.221665 * 0.529177210903, 1e-12);  // FR-COORD's, not [Atoms]'
    EXPECT_NEAR(m.atoms[1].y, 1.430901 * 0.529177210903, 1e-12);
    const auto* y2 = m.fields.find_number("mode2_y");
    ASSERT_NE(y2, nullptr);
    // Modes count from 1 and become one numeric field per component, indexed by atom. The value is
    // the file's own number, not scaled from bohr as the positions are.
    EXPECT_EQ((*y2)[2], -0.58);
    ASSERT_NE(m.fields.find_number("mode3_z"), nullptr);
    EXPECT_EQ(m.fields.find_number("mode4_x"), nullptr);
    ASSERT_EQ(m.data.size(), 3u);
    // The frequency is kept as the text of the file, so it compares as a string.
    EXPECT_EQ(m.data[1], (std::pair<std::string, std::string>{"mode2 frequency", "3832.1"}));
    // found by its content too
    EXPECT_EQ(molecule::sniff_format(kWaterMolden), molecule::Format::molden);
}

TEST(Modes, CopiesSwingAlongTheModeTheMostMovedAtomByTheAmplitude) {
    const molecule::Molecule still = read_text(kWaterMolden, molecule::Format::molden);
    AnimationSettings a;
    a.mode = "2";
    a.amplitude = 0.3;
    // The longest displacement of any atom in mode 2, about 0.7046; dividing by it makes the
    // amplitude the distance that the most moved atom travels.
    const double most = std::sqrt(0.58 * 0.58 + 0.4 * 0.4);  // the hydrogens'
    const double v[3][3] = {{0, 0, 0.05}, {0, 0.58, -0.4}, {0, -0.58, -0.4}};
    for (long k : {0L, 1L, 3L, 5L}) {
        SCOPED_TRACE(k);
        // Each copy starts from the still geometry, because move_along_mode changes the atoms in
        // place and displacements would otherwise add up.
        molecule::Molecule m = still;
        move_along_mode(a, k, 8, m);
        // Copy k of 8 stands at sin(2 pi k / 8) of the full swing: 0 at k = 0, about 0.707 at 1
        // and 3, and -0.707 at 5. At k = 1 a hydrogen has therefore moved about 0.212 of the 0.3.
        const double swing = 0.3 * std::sin(2 * kPi * k / 8.0) / most;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(m.atoms[i].x - still.atoms[i].x, swing * v[i][0], 1e-12);
            EXPECT_NEAR(m.atoms[i].y - still.atoms[i].y, swing * v[i][1], 1e-12);
            EXPECT_NEAR(m.atoms[i].z - still.atoms[i].z, swing * v[i][2], 1e-12);
        }
    }
    // a vector column of an extended XYZ file, by its name
    molecule::Molecule x = read_text("2\nProperties=species:S:1:pos:R:3:push:R:3\nO 0 0 0 0 0 2\nH 1 0 0 1 0 0\n",
                                     molecule::Format::xyz);
    a.mode = "push";
    move_along_mode(a, 2, 8, x);  // a quarter of the way: the full swing
    // The longest push is the oxygen's, of length 2, so it moves the whole 0.3; the hydrogen's, of
    // length 1, moves half of that, from 1 to 1.15.
    EXPECT_NEAR(x.atoms[0].z, 0.3, 1e-12);
    EXPECT_NEAR(x.atoms[1].x, 1.15, 1e-12);
    // a mode the file does not give names those it does
    molecule::Molecule m = still;
    a.mode = "7";
    try {
        move_along_mode(a, 1, 8, m);
        ADD_FAILURE() << "mode 7 played";
    } catch (const RunError& e) {
        EXPECT_NE(std::string(e.what()).find("its modes: 1, 2, 3"), std::string::npos) << e.what();
    }
}

TEST(Modes, BadMoldenFilesNameTheirLine) {
    // Two atoms, so a complete vibration needs two vector lines; the cases built on this head
    // break one rule each after a valid geometry.
    const std::string head = "[Molden Format]\n[FR-COORD]\nO 0 0 0\nH 0 1.4 -0.9\n";
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {head + "[FR-NORM-COORD]\nvibration 1\n0 0 1\n", "has 1 atoms' vectors, but the file has 2"},
        {head + "[FR-NORM-COORD]\nvibration one\n0 0 1\n0 0 1\n", "expected 'vibration N'"},
        {head + "[FR-NORM-COORD]\n0 0 1\n", "before the vectors"},
        {head + "[FR-NORM-COORD]\nvibration 1\n0 0\n0 0 1\n", "wants x, y, z"},
        {head + "[FR-NORM-COORD]\nvibration 1\n0 0 1\n0 0 1\nvibration 1\n", "given twice"},
        {head + "[FREQ]\nlots\n", "a frequency wants one number"},
        {"[Molden Format]\n[FR-COORD]\nO 0 zero 0\n", "y"},
        {"[Molden Format]\n[GTO]\n1 0\n", "no atoms"},
        {"[Molden Format\n", "without its ']'"},
    };
    // Each text must throw InputError with the given words somewhere in its reason; a text that is
    // read without an error fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            read_text(c.text, molecule::Format::molden);
            ADD_FAILURE() << "read";
        } catch (const molecule::InputError& e) {
            EXPECT_NE(e.reason().find(c.says), std::string::npos) << e.reason();
        }
    }
}

TEST(Copies, TheFirstFrameAgainAndAgainEachShapedByItsNumber) {
    // The second frame sits at 9, 9, 9 so that a reader moving on through the file would be
    // noticed.
    std::istringstream in("1\n\nC 0 0 0\n1\n\nC 9 9 9\n");
    auto copies = molecule::copy_frames(std::make_unique<molecule::FrameReader>(in, "two.xyz", molecule::Format::xyz), 3,
                                        [](long k, molecule::Molecule& m) { m.atoms[0].x += static_cast<double>(k); });
    molecule::Molecule m;
    ASSERT_TRUE(copies->next(m));
    EXPECT_EQ(m.atoms[0].x, 0.0);
    // Skipping uses up copy 1, so the next one read is number 2. Its x is 2 and not 3, since every
    // copy is shaped from the untouched frame and not from the copy before.
    EXPECT_TRUE(copies->skip());
    ASSERT_TRUE(copies->next(m));
    EXPECT_EQ(m.atoms[0].x, 2.0);  // copy 2, of the first frame: not the file's second
    EXPECT_EQ(m.atoms[0].y, 0.0);
    // After the three copies asked for, both next and skip report the end, although the file holds
    // another frame.
    EXPECT_FALSE(copies->next(m));
    EXPECT_FALSE(copies->skip());
}
