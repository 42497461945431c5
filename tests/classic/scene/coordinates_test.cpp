// The coordinate reader and the element attributes given to each atom.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "classic/scene/scene.h"
#include "classic/test_util.h"

using vexil::scene;

namespace {

// One expected record: the atomic number and the centre as it stands in the file, before scaling
// or rotation.
struct Atom {
    int number;
    double x, y, z;
};

// Reads `content` as the coordinate file and gives the atoms their elements.
std::string load(const std::string& content) {
    // The reset has to come before the file name is set, because it empties filename1 along with
    // the rest of the global state.
    vexil::reset_all();
    vexil::settings.filename1 = vexil_test::write_file("atoms.coo", content);
    return vexil_test::capture([] {
        vexil::get_sphere_vals(vexil::console);
        vexil::load_pointers();
    });
}

// Record i has its centre at (i + 0.5, -i, 0.25), so a centre tells which record it came from.
std::string records(int count, int first_number = 6) {
    std::ostringstream s;
    for (int i = 0; i < count; ++i) s << first_number << " " << i << ".5 " << -i << " 0.25\n";
    return s.str();
}

}  // namespace

TEST(Coordinates, RecordLayouts) {
    struct Case {
        const char* what;
        std::string content;
        std::vector<Atom> atoms;
    };
    // A record counts as soon as its atomic number is read, and coordinates that are missing stay
    // 0: "7 1.0 2.0" gives z = 0. Text that is no number ends the list, so a title line leaves no
    // atoms at all, and the numbers after "oops" are not read as another atom. An atomic number of
    // 0 also ends it, which leaves out the atom at x = 5.
    const std::vector<Case> cases = {
        {"line breaks carry no meaning", "6 0.0 1.5\n-0.7 8 1 1 1\n", {{6, 0.0, 1.5, -0.7}, {8, 1, 1, 1}}},
        {"record spread over four lines", "  1\n2.5\n\n-3\n4e1\n", {{1, 2.5, -3, 40}}},
        {"cut-short last record counts", "6 1 1 1\n7 1.0 2.0", {{6, 1, 1, 1}, {7, 1.0, 2.0, 0.0}}},
        {"last record holds a number only", "6 1 1 1 15", {{6, 1, 1, 1}, {15, 0, 0, 0}}},
        {"list ends at atomic number 0",
         "6 1 0 0\n6 2 0 0\n6 3 0 0\n6 4 0 0\n0 0 0 0\n6 5 0 0\n",
         {{6, 1, 0, 0}, {6, 2, 0, 0}, {6, 3, 0, 0}, {6, 4, 0, 0}}},
        {"list ends at end of file", "8 0 0 1\n1 0 0 2\n1 0 0 3\n", {{8, 0, 0, 1}, {1, 0, 0, 2}, {1, 0, 0, 3}}},
        {"title line", "water molecule\n8 0 0 0\n1 0 0 1\n", {}},
        {"empty file", "", {}},
        {"word inside a record keeps what came before",
         "6 1 2 3\n8 4 5 oops 1 1 1 1\n",
         {{6, 1, 2, 3}, {8, 4, 5, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reading prints nothing when the file can be opened, even if the list is empty or cut
        // short.
        EXPECT_EQ(load(c.content), "");
        ASSERT_EQ(scene.num_spheres, static_cast<int>(c.atoms.size()));
        for (std::size_t i = 0; i < c.atoms.size(); ++i) {
            const vexil::Sphere& s = scene.spherray[i];
            EXPECT_EQ(s.atomic_number, c.atoms[i].number) << i;
            EXPECT_EQ(s.center.x, c.atoms[i].x) << i;
            EXPECT_EQ(s.center.y, c.atoms[i].y) << i;
            EXPECT_EQ(s.center.z, c.atoms[i].z) << i;
        }
    }
}

TEST(Coordinates, AtMostTwoHundredRecords) {
    for (int count : {199, 200, 201, 250}) {
        SCOPED_TRACE(count);
        load(records(count));
        // Records past the 200th are dropped without failing. For 201 and 250 the last atom is
        // record 199, at x = 199.5 and y = -199, so it is the first 200 that are kept.
        int expect = count < 200 ? count : 200;
        ASSERT_EQ(scene.num_spheres, expect);
        const vexil::Sphere& last = scene.spherray[expect - 1];
        EXPECT_EQ(last.center.x, (expect - 1) + 0.5);
        EXPECT_EQ(last.center.y, -(expect - 1));
    }
}

// Each known element gets its radius and colour; any other number is
// counted with radius 0 and stays black, its colour pointer still its own.
TEST(Coordinates, ElementAttributes) {
    struct Case {
        int number;
        double radius;
        vexil::Color color;
    };
    // The last three numbers are not in the element table. Of these, -3 shows that a negative
    // number does not end the list as 0 does: the atom with number 2 after it is still counted.
    const std::vector<Case> cases = {
        {1, 0.34, {0.925, 0.847, 0.533}}, {6, 0.45, {0.435, 0.447, 0.902}},
        {7, 0.42, {0.306, 0.886, 0.553}}, {8, 0.39, {0.886, 0.306, 0.741}},
        {15, 0.5, {0.0, 1.0, 1.0}},       {16, 0.49, {0.941, 0.325, 0.325}},
        {17, 0.0, {0.0, 0.0, 0.0}},       {-3, 0.0, {0.0, 0.0, 0.0}},
        {2, 0.0, {0.0, 0.0, 0.0}},
    };
    std::string content;
    for (const Case& c : cases) content += std::to_string(c.number) + " 1 2 3\n";
    load(content);
    ASSERT_EQ(scene.num_spheres, static_cast<int>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].number);
        const vexil::Sphere& s = scene.spherray[i];
        EXPECT_EQ(scene.sph_radius[i], cases[i].radius);
        EXPECT_EQ(s.color.r, cases[i].color.r);
        EXPECT_EQ(s.color.g, cases[i].color.g);
        EXPECT_EQ(s.color.b, cases[i].color.b);
        // The pointer must lead to the colour inside the scene's own sphere, also for an unknown
        // element, and not to the entry in the element table.
        EXPECT_EQ(scene.kd_ptr[i], &s.color);
    }
}

TEST(Coordinates, MissingFileMessages) {
    vexil::reset_all();
    vexil::settings.filename1 = "no-such-dir/none.coo";
    EXPECT_EQ(vexil_test::capture([] { vexil::get_sphere_vals(vexil::console); }),
              "cannot open no-such-dir/none.coo !\n"
              "\nMAKE SURE THE FILE SPECIFIED IS IN THE PRESENT DIRECTORY.....\n");
    EXPECT_EQ(scene.filehere, 0);

    // After a reset the file name is empty, so the message has two spaces before the exclamation
    // mark.
    vexil::reset_all();
    EXPECT_EQ(vexil_test::capture([] { vexil::get_sphere_vals(vexil::console); }),
              "cannot open  !\n\nMAKE SURE THE FILE SPECIFIED IS IN THE PRESENT DIRECTORY.....\n");
}

// A whole run without its coordinate file stops after the messages and
// leaves no picture behind.
TEST(Coordinates, MissingFileEndsRun) {
    std::string tga = vexil_test::scratch("out.tga");
    // A picture left by an earlier test would make the final check fail, so it is removed first.
    std::remove(tga.c_str());
    // The name follows /i directly, so the run looks for none.coo.
    vexil_test::RunResult r = vexil_test::run_program({"/inone.coo", "/t" + tga});
    EXPECT_EQ(r.status, 1);
    const std::string tail = "cannot open none.coo !\n\nMAKE SURE THE FILE SPECIFIED IS IN THE PRESENT DIRECTORY.....\n";
    // Without this check a shorter output would make the unsigned subtraction below wrap round,
    // and substr would throw instead of showing a plain failure.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_FALSE(vexil_test::exists(tga));
}
