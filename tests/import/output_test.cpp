// The coordinate file the importer writes, and its centring.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "import/import.h"

using vexil::import::Atom;

TEST(CoordinateText, ShortestFormThatReadsBackExactly) {
    std::vector<Atom> atoms = {{6, -3.2488, 0.1 + 0.2, 1e-7}, {1, -0.0, 12345.5, -1e5}};
    std::string text = vexil::import::coordinate_text(atoms);
    EXPECT_EQ(text,
              "6 -3.2488 0.30000000000000004 0.0000001\n"
              "1 0 12345.5 -100000\n");
    std::istringstream back(text);
    for (const Atom& a : atoms) {
        int z;
        double x, y, zz;
        back >> z >> x >> y >> zz;
        EXPECT_EQ(z, a.number);
        EXPECT_EQ(x, a.x);
        EXPECT_EQ(y, a.y);
        EXPECT_EQ(zz, a.z);
    }
}

TEST(Center, PutsTheMiddleOfTheBoundingBoxAtTheOrigin) {
    // The middle of the box, not the mean: three atoms at one end do not pull it.
    std::vector<Atom> atoms = {{6, 10, 1, -4}, {6, 10, 1, -4}, {6, 10, 1, -4}, {8, 14, 3, 0}};
    vexil::import::center(atoms);
    EXPECT_DOUBLE_EQ(atoms[0].x, -2.0);
    EXPECT_DOUBLE_EQ(atoms[0].y, -1.0);
    EXPECT_DOUBLE_EQ(atoms[0].z, -2.0);
    EXPECT_DOUBLE_EQ(atoms[3].x, 2.0);
    EXPECT_DOUBLE_EQ(atoms[3].y, 1.0);
    EXPECT_DOUBLE_EQ(atoms[3].z, 2.0);
}
