// The render attribute file and the atomic attribute file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classic/driver/commandline.h"
#include "classic/scene/scene.h"
#include "classic/test_util.h"

using vexil::scene;

namespace {

// Returns the console text; the values read land in the global scene, where the tests look for
// them. With reset false the scene keeps what an earlier file set, which is how two files are
// layered. The loader is given the whole argument, with the /c in front of the path.
std::string read_render(const std::string& content, bool reset = true) {
    if (reset) vexil::reset_all();
    std::string path = vexil_test::write_file("render.qzl", content);
    return vexil_test::capture([&] { vexil::load_attribute_data(vexil::console, ("/c" + path).c_str()); });
}

// Works like read_render, but for the element table and with the /f prefix; it resets each time,
// so elements the content does not reach show their built-in values.
std::string read_atomic(const std::string& content) {
    vexil::reset_all();
    std::string path = vexil_test::write_file("atoms.def", content);
    return vexil_test::capture([&] { vexil::read_atom_data(vexil::console, ("/f" + path).c_str()); });
}

// Exact comparison is fine here, because the decimal text in the file and the literal in the test
// become the same double.
void expect_color(const vexil::Color& c, double r, double g, double b) {
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
}

void expect_point(const vexil::Point& p, double x, double y, double z) {
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.z, z);
}

// The order of the records is what gives them meaning: viewer, ambient light, five lights (ff,
// position, intensity), ks, n, background, inscreen, cylinder radius with its colour, and the bond
// threshold. Most labels are the same letter on purpose, to show that they do not select a
// setting.
const char kFullRender[] =
    "eye 1 2 3\n"
    "ambient_light_intensity_per_channel 0.1 0.2 0.3\n"
    "l 0.5 10 20 30 0.9 0.8 0.7\n"
    "l 0.25 40 50 60 0.6 0.5 0.4\n"
    "l 0 70 80 90 0.3 0.2 0.1\n"
    "l 0.125 -1 -2 -3 1 0 1\n"
    "l 0 4 5 6 0 1 0\n"
    "l 0.5\n"
    "l 7\n"
    "l 0.0 0.5 0.75\n"
    "l 640\n"
    "l 0.3 0.1 0.2 0.3\n"
    "l 2.25\n";

}  // namespace

// Thirteen records by position; the words are read whole, whatever their
// length, and never looked at.
TEST(RenderFile, AllRecords) {
    std::string out = read_render(kFullRender);
    EXPECT_NE(out.find(" is opened for image rendering attributes !\n"), std::string::npos);
    expect_point(scene.viewer_record, 1, 2, 3);
    expect_color(scene.ambient_l, 0.1, 0.2, 0.3);
    const double ff[5] = {0.5, 0.25, 0, 0.125, 0};
    const double pos[5][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {-1, -2, -3}, {4, 5, 6}};
    const double in[5][3] = {{0.9, 0.8, 0.7}, {0.6, 0.5, 0.4}, {0.3, 0.2, 0.1}, {1, 0, 1}, {0, 1, 0}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scene.ff[i], ff[i]);
        expect_point(scene.light_s[i], pos[i][0], pos[i][1], pos[i][2]);
        expect_color(scene.light_i[i], in[i][0], in[i][1], in[i][2]);
    }
    EXPECT_EQ(scene.ks[0], 0.5);
    EXPECT_EQ(scene.n[0], 7.0);
    expect_color(scene.background, 0.0, 0.5, 0.75);
    EXPECT_EQ(scene.inscreen, 640);
    EXPECT_EQ(scene.cyl_radius, 0.3);
    expect_color(scene.cyl_colors, 0.1, 0.2, 0.3);
    EXPECT_EQ(scene.dist_threshold, 2.25);

    // Line breaks carry no meaning: the same file on one line.
    std::string flat = kFullRender;
    // The newline becomes a space and is not dropped, since the last number of a record would
    // otherwise run into the next label.
    for (char& c : flat)
        if (c == '\n') c = ' ';
    read_render(flat);
    // Three values from different places are enough here: a record read out of step would shift
    // the ones after it.
    EXPECT_EQ(scene.inscreen, 640);
    EXPECT_EQ(scene.dist_threshold, 2.25);
    EXPECT_EQ(scene.light_s[3].z, -3.0);
}

// A file that ends after record 9 leaves the later settings alone; a record
// without its last numbers keeps those and the next record is read right.
TEST(RenderFile, ShortFileAndShortRecord) {
    std::string nine;
    // The newline is appended before it is counted, so the copy ends just after the ninth one and
    // the last record is whole. The test for the terminating zero keeps the loop inside the
    // string.
    for (int i = 0, line = 0; kFullRender[i] && line < 9; ++i) {
        nine += kFullRender[i];
        line += kFullRender[i] == '\n';
    }
    read_render(nine);
    EXPECT_EQ(scene.n[0], 7.0);
    EXPECT_EQ(scene.ff[3], 0.125);
    // From here on the expected values are the defaults set by reset_all, since records 10 to 13
    // are absent.
    expect_color(scene.background, 1.0, 1.0, 1.0);
    EXPECT_EQ(scene.inscreen, 800);
    EXPECT_EQ(scene.cyl_radius, 0.24);
    expect_color(scene.cyl_colors, 0.882, 0.416, 0.569);
    EXPECT_EQ(scene.dist_threshold, 1.6);

    // Each short record is ended by the label of the next one, which is no number and stays
    // unread. The second light therefore stores 0.2, x = 4 and y = 5, and keeps the default z of
    // 1100 and intensity of 1. In the same way ambient blue stays 0.277, and the background takes
    // 0.25 for red alone.
    read_render(
        "v 0 0 0\n"
        "a 0.5 0.5\n"  // blue missing
        "l 0.3 1 2 3 0.5 0.5 0.5\n"
        "l 0.2 4 5\n"  // intensity missing
        "l 0 0 0 0 0 0 0\nl 0 0 0 0 0 0 0\nl 0 0 0 0 0 0 0\n"
        "ks 0.4\nn 9\nbg 0.25\ndepth 500\ncyl 0.1 0.2 0.3 0.4\nthreshold 1.9\n");
    expect_color(scene.ambient_l, 0.5, 0.5, 0.277);
    EXPECT_EQ(scene.ff[1], 0.2);
    expect_point(scene.light_s[1], 4, 5, 1100);
    expect_color(scene.light_i[1], 1, 1, 1);
    EXPECT_EQ(scene.ks[0], 0.4);
    expect_color(scene.background, 0.25, 1.0, 1.0);
    EXPECT_EQ(scene.inscreen, 500);
    EXPECT_EQ(scene.cyl_radius, 0.1);
    EXPECT_EQ(scene.dist_threshold, 1.9);
}

TEST(RenderFile, MissingFileAndSecondFile) {
    vexil::reset_all();
    // The file name follows /c directly, so this asks for no-such.qzl. A missing file is reported,
    // and the defaults stay in force.
    std::string out = vexil_test::capture([] { vexil::load_attribute_data(vexil::console, "/cno-such.qzl"); });
    EXPECT_EQ(out,
              "cannot open no-such.qzl !\n"
              "\nTHE ATTRIBUTE DATA FILE IS NOT IN THE PRESENT DIRECTORY.....\n"
              "....Using the default attribute values \n");
    EXPECT_EQ(scene.inscreen, 800);
    EXPECT_EQ(scene.ks[0], 0.9);

    // A second file overwrites what the first set.
    read_render(kFullRender);
    // The second file has two records, so it changes the ambient light but never reaches inscreen,
    // which keeps the 640 of the first file.
    read_render("v 0 0 0\na 0.9 0.9 0.9\n", false);
    expect_color(scene.ambient_l, 0.9, 0.9, 0.9);
    EXPECT_EQ(scene.inscreen, 640);
}

// The file gives one ks and one n, stored at index 0, and load_n_ks copies them to the other
// entries. Index 199 belongs to the last possible atom, 200 to the first bond and 499 to the last
// of 300 bonds, so both sides of that border are checked.
TEST(RenderFile, SurfaceConstantsSpread) {
    read_render(kFullRender);
    vexil::load_n_ks();
    for (int k : {0, 1, 199, 200, 499}) {
        EXPECT_EQ(scene.ks[k], 0.5) << k;
        EXPECT_EQ(scene.n[k], 7.0) << k;
    }
}

TEST(AtomicFile, SixRecordsByPosition) {
    // Lower-case and odd symbols, a symbol against its radius, blank lines
    // between records.
    std::string out = read_atomic(
        "h 0.1 0.11 0.12 0.13\n"
        "C0.7 0.21 0.22 0.23\n"
        "\n"
        "  O 0.3 0.31 0.32 0.33\n"  // the third record is nitrogen's
        "N 0.4 0.41 0.42 0.43\n"
        "# 0.5 0.51 0.52 0.53\n"
        "s 0.6 0.61 0.62 0.63\n");
    EXPECT_NE(out.find(" is opened for radius and color attributes !\n"), std::string::npos);
    const double want[6][4] = {{0.1, 0.11, 0.12, 0.13}, {0.7, 0.21, 0.22, 0.23}, {0.3, 0.31, 0.32, 0.33},
                               {0.4, 0.41, 0.42, 0.43}, {0.5, 0.51, 0.52, 0.53}, {0.6, 0.61, 0.62, 0.63}};
    // The atomic numbers belong to the table positions and do not come from the file: the third
    // line is labelled O, yet its values go to number 7.
    const int numbers[6] = {1, 6, 7, 8, 15, 16};
    for (int e = 0; e < 6; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(scene.elements[e].atomic_number, numbers[e]);
        EXPECT_EQ(scene.elements[e].radius, want[e][0]);
        expect_color(scene.elements[e].color, want[e][1], want[e][2], want[e][3]);
    }
}

TEST(AtomicFile, ShortAndShiftedFiles) {
    // Radius, red, green and blue of each element before a file is read, in table order: atomic
    // numbers 1, 6, 7, 8, 15, 16.
    const double builtin[6][4] = {{0.34, 0.925, 0.847, 0.533}, {0.45, 0.435, 0.447, 0.902},
                                  {0.42, 0.306, 0.886, 0.553}, {0.39, 0.886, 0.306, 0.741},
                                  {0.5, 0.0, 1.0, 1.0},        {0.49, 0.941, 0.325, 0.325}};
    const std::string lines[6] = {"H 1.1 0.1 0.1 0.1\n", "C 1.2 0.2 0.2 0.2\n", "N 1.3 0.3 0.3 0.3\n",
                                  "O 1.4 0.4 0.4 0.4\n", "P 1.5 0.5 0.5 0.5\n", "S 1.6 0.6 0.6 0.6\n"};
    auto given = [&](int line) { return std::vector<double>{1.1 + 0.1 * line, 0.1 * (line + 1)}; };
    struct Case {
        const char* what;
        std::string content;
        int source[6];  // line that sets each element, -1 for built-in
    };
    // The very first character of the file is taken as the symbol of the first record, even if it
    // is a newline or a space. The H after it is then no number, so hydrogen keeps its built-in
    // values and H becomes the symbol of the second record. Each line thus lands one element too
    // late, and the sixth line is not used at all.
    const std::vector<Case> cases = {
        {"three records", lines[0] + lines[1] + lines[2], {0, 1, 2, -1, -1, -1}},
        {"blank first line", "\n" + lines[0] + lines[1] + lines[2] + lines[3] + lines[4] + lines[5],
         {-1, 0, 1, 2, 3, 4}},
        {"blank first character", " " + lines[0] + lines[1] + lines[2] + lines[3] + lines[4] + lines[5],
         {-1, 0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        read_atomic(c.content);
        for (int e = 0; e < 6; ++e) {
            SCOPED_TRACE(e);
            const vexil::Element& el = scene.elements[e];
            if (c.source[e] < 0) {
                EXPECT_EQ(el.radius, builtin[e][0]);
                expect_color(el.color, builtin[e][1], builtin[e][2], builtin[e][3]);
            } else {
                std::vector<double> v = given(c.source[e]);
                EXPECT_DOUBLE_EQ(el.radius, v[0]);
                // One channel is enough, because each line uses the same value for red, green and
                // blue.
                EXPECT_DOUBLE_EQ(el.color.g, v[1]);
            }
        }
    }
}

TEST(AtomicFile, MissingFile) {
    vexil::reset_all();
    std::string out = vexil_test::capture([] { vexil::read_atom_data(vexil::console, "/fno-such.def"); });
    EXPECT_EQ(out,
              "cannot open no-such.def !\n"
              "\nTHE ATOMIC DATA FILE IS NOT IN THE PRESENT DIRECTORY.....\n"
              "....Using the default radius and color values \n");
    // Entry 1 is carbon, which keeps its built-in radius of 0.45.
    EXPECT_EQ(scene.elements[1].radius, 0.45);
}

// The element table feeds the atoms read later, wherever /f stands.
TEST(AtomicFile, AtomsTakeFileValues) {
    // The carbon values differ from the built-in ones, so a radius of 0.7 on an atom can have come
    // from this file alone.
    std::string def = vexil_test::write_file("a.def", "H 1 0 0 0\nC 0.7 0.1 0.2 0.3\n");
    std::string coo = vexil_test::write_file("c.coo", "6 1 0 0\n6 0 1 0\n");
    vexil::reset_all();
    vexil_test::capture([&] {
        // The steps build on each other: the element table is filled, the atom records are read,
        // and then the atoms take their radius and colour from the table. The file name is set
        // directly, as no /i argument is processed here.
        vexil::process_commandline(("/f" + def).c_str());
        vexil::settings.filename1 = coo;
        vexil::get_sphere_vals(vexil::console);
        vexil::load_pointers();
    });
    EXPECT_EQ(scene.sph_radius[0], 0.7);
    EXPECT_EQ(scene.sph_radius[1], 0.7);
    expect_color(scene.spherray[1].color, 0.1, 0.2, 0.3);
}
