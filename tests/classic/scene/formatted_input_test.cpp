// The formatted reads of the input files: what each conversion takes, and
// that text which is no number is left for the next record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/formatted_input.h"
#include "classic/scene/scene.h"
#include "classic/test_util.h"

using vexil::FormattedInput;

TEST(FormattedInput, NumbersStopWhereTheTextStopsBeingANumber) {
    const struct {
        const char* text;
        int stored;      // numbers read by "ff"
        double first;    // the first number, when read
        char next;       // the character the next record starts with
    } cases[] = {
        {"1.5 2", 2, 1.5, 0},
        {"  -0.25\n\n+3", 2, -0.25, 0},
        {".5 x", 1, 0.5, 'x'},
        {"7. 1", 2, 7.0, 0},
        {"2e3 1", 2, 2000.0, 0},
        {"1.5e x", 1, 1.5, 'e'},     // no exponent digits: the letter stays
        {"1.5e+y", 1, 1.5, 'e'},
        {"-x 1", 0, 0.0, '-'},       // a lone sign is no number and stays
        {". 1", 0, 0.0, '.'},
        {"n 20", 0, 0.0, 'n'},       // a label that starts like "nan" stays whole
        {"in 5", 0, 0.0, 'i'},
        {"0x10 1", 1, 0.0, 'x'},     // decimal numbers only
        {"12abc", 1, 12.0, 'a'},
        {"", -1, 0.0, 0},
        {"   \n", -1, 0.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FormattedInput in{std::string(c.text)};
        double a = 0.0, b = 0.0;
        EXPECT_EQ(in.scan("ff", {&a, &b}), c.stored);
        if (c.stored >= 1) {
            EXPECT_EQ(a, c.first);
        }
        char next = 0;
        if (c.next != 0) {
            EXPECT_EQ(in.scan(" c", {&next}), 1);
            EXPECT_EQ(next, c.next);
        }
    }
}

TEST(FormattedInput, InfinityAndNotANumberAreReadAsNumbers) {
    for (const char* text : {"inf", "-Infinity", "nan", "NAN"}) {
        SCOPED_TRACE(text);
        double v = 0.0;
        FormattedInput in{std::string(text)};
        EXPECT_EQ(in.scan("f", {&v}), 1);
        EXPECT_FALSE(std::isfinite(v));
    }
}

TEST(FormattedInput, WholeNumbersWordsAndCharacters) {
    FormattedInput in{std::string("  -42x label_of_any_length_whatsoever 3.5\n\n\tQ7")};
    long n = 0;
    double v = 0.0;
    char c = 0, d = 0;
    EXPECT_EQ(in.scan("d", {&n}), 1);
    EXPECT_EQ(n, -42);
    EXPECT_EQ(in.scan("c", {&c}), 1);  // one character, nothing skipped
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(in.scan("sf ", {&v}), 1);
    EXPECT_EQ(v, 3.5);
    EXPECT_EQ(in.scan("cc", {&c, &d}), 2);
    EXPECT_EQ(c, 'Q');
    EXPECT_EQ(d, '7');
    EXPECT_EQ(in.scan("d", {&n}), -1);
}

// A short record leaves the next record's label unread, whatever letters it
// starts with, so that record is read correctly.
TEST(FormattedInput, ShortRenderRecordBeforeALabelLikeANumber) {
    vexil::reset_all();
    std::string file = vexil_test::write_file(
        "short.qzl",
        "v 0 0 0\na 0.1 0.2 0.3\nl 0.44 0 0 1000 1 1 1\nl 0 0 0 0 1 1 1\nl 0 0 0 0 1 1 1\nl 0 0 0 0 1 1 1\n"
        "l 0 0 0 0 1 1 1\nks\nn 7\nbackground 0.5 0.25 0\ninscreen 600\nbond 0.3 1 0 0\nt 1.2\n");
    std::string arg = "/c" + file;
    vexil_test::capture([&] { vexil::load_attribute_data(vexil::console, arg.c_str()); });
    EXPECT_EQ(vexil::scene.ks[0], 0.9);
    EXPECT_EQ(vexil::scene.n[0], 7.0);
    EXPECT_EQ(vexil::scene.background.g, 0.25);
    EXPECT_EQ(vexil::scene.inscreen, 600);
    EXPECT_EQ(vexil::scene.dist_threshold, 1.2);
}

// A word inside an atom record ends the list there, even when it starts
// like a number.
TEST(FormattedInput, WordInsideACoordinateRecordEndsTheList) {
    for (const char* word : {"nx", "-x", "inch", "."}) {
        SCOPED_TRACE(word);
        vexil::reset_all();
        vexil::settings.filename1 = vexil_test::write_file("w.coo", std::string("6 1.5 ") + word + " 2 3\n7 0 0 1\n");
        vexil_test::capture([] {
            vexil::get_sphere_vals(vexil::console);
            vexil::load_pointers();
        });
        EXPECT_EQ(vexil::scene.num_spheres, 1);
        EXPECT_EQ(vexil::scene.spherray[0].center.x, 1.5);
        EXPECT_EQ(vexil::scene.spherray[0].center.y, 0.0);
    }
}
