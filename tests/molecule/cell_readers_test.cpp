// The cells files give: VASP's POSCAR in each of its forms, and the errors
// of a malformed cell with file and line.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "molecule/read.h"

namespace vm = vexil::molecule;
using vm::Format;

namespace {

vm::Molecule read(const std::string& text, Format format) {
    std::istringstream in(text);
    return vm::read_frame(in, "in", format);
}

// The message of the error reading `text`, or "" when it reads.
std::string error_of(const std::string& text, Format format) {
    try {
        read(text, format);
    } catch (const vm::InputError& e) {
        return e.what();
    }
    return "";
}

// Rock salt's conventional cell in POSCAR form: `scale` and `mode` lines as
// given, the positions as fractions unless Cartesian.
std::string salt_poscar(const std::string& scale, const std::string& vectors, const std::string& mode,
                        const std::string& names = "Na Cl\n", double cartesian = 0.0) {
    const double f[8][3] = {{0, 0, 0},     {0, .5, .5}, {.5, 0, .5}, {.5, .5, 0},
                            {.5, 0, 0},    {.5, .5, .5}, {0, 0, .5}, {0, .5, 0}};
    std::string text = "rock salt\n" + scale + "\n" + vectors + names + "4 4\n" + mode;
    for (auto& p : f) {
        char line[96];
        const double s = cartesian > 0 ? cartesian : 1.0;
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f%s\n", p[0] * s, p[1] * s, p[2] * s,
                      mode.find("Selective") != std::string::npos ? " T T F" : "");
        text += line;
    }
    return text;
}

const char* kUnitVectors = "1 0 0\n0 1 0\n0 0 1\n";

}  // namespace

TEST(Poscar, ScalesAndModes) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"one factor", salt_poscar("5.64", kUnitVectors, "Direct\n")},
        {"the volume", salt_poscar("-179.406144", kUnitVectors, "direct\n")},
        {"three factors", salt_poscar("2 4 0.5", "2.82 0 0\n0 1.41 0\n0 0 11.28\n", "Direct\n")},
        {"Cartesian", salt_poscar("2.0", "2.82 0 0\n0 2.82 0\n0 0 2.82\n", "Cartesian\n", "Na Cl\n", 2.82)},
        {"selective dynamics", salt_poscar("5.64", kUnitVectors, "Selective dynamics\nDirect\n")},
        {"names as POTCAR's", salt_poscar("5.64", kUnitVectors, "Direct\n", "Na_pv Cl/3a2b\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const vm::Molecule m = read(c.text, Format::vasp);
        ASSERT_EQ(m.atoms.size(), 8u);
        ASSERT_TRUE(m.cell);
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.cell->vectors[k][j], k == j ? 5.64 : 0.0, 1e-9);
        EXPECT_EQ(m.cell->periodic, (std::array<bool, 3>{true, true, true}));
        EXPECT_EQ(m.atoms[0].number, 11);
        EXPECT_EQ(m.atoms[7].number, 17);
        EXPECT_NEAR(m.atoms[5].x, 2.82, 1e-9);
        EXPECT_NEAR(m.atoms[5].z, 2.82, 1e-9);
    }
    // the older files name the elements on the first line only
    std::string old = salt_poscar("5.64", kUnitVectors, "Direct\n", "");
    old.replace(0, 9, "Na Cl");
    EXPECT_EQ(read(old, Format::vasp).atoms[4].number, 17);
}

TEST(Poscar, NamedByFile) {
    for (const char* name : {"POSCAR", "CONTCAR", "dir/POSCAR_relaxed", "CONTCAR.3", "poscar-b", "x.vasp"})
        EXPECT_EQ(vm::format_from_name(name), Format::vasp) << name;
    for (const char* name : {"POSCARS", "my_POSCAR", "POSCAR.xyz"}) EXPECT_NE(vm::format_from_name(name), Format::vasp) << name;
    EXPECT_EQ(vm::format_from_word("POSCAR"), Format::vasp);
}

TEST(Poscar, MalformedCells) {
    const struct {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"zero scale", salt_poscar("0", kUnitVectors, "Direct\n"), "in:2: the scale is zero"},
        {"negative factor of three", salt_poscar("1 -1 1", kUnitVectors, "Direct\n"), "in:2: three scale factors"},
        {"coplanar vectors", salt_poscar("5.64", "1 0 0\n0 1 0\n1 1 0\n", "Direct\n"), "in:5: the cell's vectors are coplanar"},
        {"coplanar with a volume", salt_poscar("-20", "1 0 0\n0 1 0\n1 1 0\n", "Direct\n"), "in:5: the cell's vectors are coplanar"},
        {"short vector", salt_poscar("5.64", "1 0 0\n0 1\n0 0 1\n", "Direct\n"), "in:4: expected the second cell vector"},
        {"no names", "salt\n1\n5 0 0\n0 5 0\n0 0 5\n1 1\nDirect\n0 0 0\n.5 .5 .5\n", "in:1: the file names no elements"},
        {"unknown element", salt_poscar("5.64", kUnitVectors, "Direct\n", "Na Xx\n"), "in:6: unknown element"},
        {"mode", salt_poscar("5.64", kUnitVectors, "Fractional\n"), "in:8: expected Direct or Cartesian"},
        {"cut short", salt_poscar("5.64", kUnitVectors, "Direct\n").substr(0, 70), "file ends before"},
    };
    for (const auto& c : cases) {
        const std::string e = error_of(c.text, Format::vasp);
        EXPECT_NE(e.find(c.says), std::string::npos) << c.what << ": " << e;
    }
}
