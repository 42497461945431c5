// The grid readers against files written here: the values where their
// points are, in ångströms, and bad grids refused with the file and line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gzip_util.h"
#include "molecule/cube_header.h"
#include "molecule/read.h"
#include "volume/levels.h"
#include "volume/read.h"

namespace vexil::volume {
namespace {

// f(i, j, k) = i + 10 j + 100 k, which tells the axes apart.
double marker(uint64_t i, uint64_t j, uint64_t k) { return double(i) + 10.0 * double(j) + 100.0 * double(k); }

// A cube of nx x ny x nz points, last axis fastest, with a water molecule;
// `orbitals` values per point (orbital o adds 1000 o) after a negative
// atom count when above 0.
std::string cube(int nx, int ny, int nz, bool angstrom, int orbitals = 0) {
    std::ostringstream s;
    s << "written by the test\nsecond comment\n";
    s << (orbitals > 0 ? -3 : 3) << " 0.5 -1.0 2.0\n";
    // The sign of the first count gives the unit: negative for ångströms, positive for bohrs.
    const int sign = angstrom ? -1 : 1;
    // The third step has a y part, so the grid is skewed and a reader that took only the diagonal
    // would be found out.
    s << sign * nx << " 0.2 0.0 0.0\n" << ny << " 0.0 0.3 0.0\n" << nz << " 0.0 0.1 0.4\n";
    s << "8 8.0 0.0 0.0 0.0\n1 1.0 1.8 0.0 0.0\n1 1.0 -0.5 1.7 0.0\n";
    if (orbitals > 0) {
        s << orbitals;
        // The orbital numbers start at 5, so a number cannot be mistaken for a position: three
        // orbitals are listed as `3 5 6 7`.
        for (int o = 0; o < orbitals; ++o) s << " " << 5 + o;
        s << "\n";
    }
    const int per = std::max(orbitals, 1);
    int on_line = 0;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            for (int k = 0; k < nz; ++k)
                for (int o = 0; o < per; ++o) {
                    s << " " << marker(i, j, k) + 1000.0 * o;
                    // Lines hold at most six values, and each run along the last axis starts a new
                    // line. With 4 points and 3 orbitals a run has 12 values, two full lines, and
                    // the test after the loop then adds no empty one.
                    if (++on_line == 6) {
                        s << "\n";
                        on_line = 0;
                    }
                }
            if (on_line) s << "\n";
            on_line = 0;
        }
    return s.str();
}

// The name given here is the one that the refusals in BadGrids must begin with.
Grid read_text(const std::string& text, VolumeFormat f, VolumeOptions o = {}) {
    std::istringstream in(text);
    return read_volume(in, "grid.txt", f, o, text.size());
}

// Compares through at(i, j, k), so the order in which the grid stores its values does not matter.
// `add` is applied before `scale`. A failed ASSERT leaves this helper only; the calling test goes
// on.
void expect_marked(const Grid& g, double add = 0.0, double scale = 1.0) {
    for (uint64_t k = 0; k < g.n[2]; ++k)
        for (uint64_t j = 0; j < g.n[1]; ++j)
            for (uint64_t i = 0; i < g.n[0]; ++i)
                ASSERT_FLOAT_EQ(g.at(i, j, k), static_cast<float>((marker(i, j, k) + add) * scale)) << i << j << k;
}

TEST(CubeGrid, ValuesAxesAndUnits) {
    for (bool angstrom : {false, true}) {
        // The options are, in order, the orbital's number, the block to read counted from 1, and
        // the number of threads.
        const Grid g = read_text(cube(4, 3, 5, angstrom), VolumeFormat::cube, VolumeOptions{std::nullopt, 1, 3});
        EXPECT_EQ(g.n, (std::array<uint32_t, 3>{4, 3, 5}));
        // The same figures are written both times; only the sign of the first count differs, so
        // the lengths expected from a file in bohrs are kBohr times larger.
        const double unit = angstrom ? 1.0 : molecule::kBohr;
        EXPECT_DOUBLE_EQ(g.origin[1], -1.0 * unit);
        EXPECT_DOUBLE_EQ(g.step[2][2], 0.4 * unit);
        EXPECT_DOUBLE_EQ(g.step[2][1], 0.1 * unit);
        EXPECT_FALSE(g.orbital);
        expect_marked(g);
    }
    // The atoms come through the molecule reader, in the same unit.
    std::istringstream in(cube(2, 2, 2, false));
    const molecule::Molecule m = molecule::read_frame(in, "w.cube", molecule::Format::cube);
    ASSERT_EQ(m.atoms.size(), 3u);
    EXPECT_DOUBLE_EQ(m.atoms[1].x, 1.8 * molecule::kBohr);
    EXPECT_EQ(m.atoms[0].number, 8);
}

TEST(CubeGrid, OrbitalsPickedByNumber) {
    const std::string text = cube(3, 2, 4, true, 3);  // orbitals 5, 6, 7
    // With no number asked for, the first orbital listed is taken.
    const Grid first = read_text(text, VolumeFormat::cube);
    EXPECT_TRUE(first.orbital);
    EXPECT_EQ(first.what, "orbital 5");
    expect_marked(first);
    // Orbital 7 is the third in the list, so its values are 2000 higher: the point (1, 1, 1) holds
    // 2111, not 111.
    const Grid third = read_text(text, VolumeFormat::cube, VolumeOptions{7, 1, 2});
    expect_marked(third, 2000.0);
    try {
        read_text(text, VolumeFormat::cube, VolumeOptions{9, 1, 1});
        FAIL();
    } catch (const molecule::InputError& e) {
        EXPECT_NE(std::string(e.what()).find("no orbital 9: it holds 5, 6, 7"), std::string::npos) << e.what();
    }
}

// A large grid is taken apart in pieces on threads: the same values as on one.
TEST(CubeGrid, ThreadsReadTheSameValues) {
    // 120000 values. The second grid is also checked against the formula, since two equal grids
    // could both be wrong.
    const std::string text = cube(40, 50, 60, true);
    const Grid one = read_text(text, VolumeFormat::cube, VolumeOptions{std::nullopt, 1, 1});
    const Grid seven = read_text(text, VolumeFormat::cube, VolumeOptions{std::nullopt, 1, 7});
    EXPECT_EQ(one.values, seven.values);
    expect_marked(seven);
}

// A POSCAR, the counts, the values with the first axis fastest, then what
// VASP writes after them.
std::string chgcar(int nx, int ny, int nz, bool spin) {
    std::ostringstream s;
    // The cell is 4 x 5 x 2, a volume of 40, which the charge test divides by. The empty line
    // separates the atoms from the counts.
    s << "cell\n1.0\n4.0 0.0 0.0\n0.0 5.0 0.0\n0.0 0.0 2.0\nNa Cl\n1 1\nDirect\n0 0 0\n0.5 0.5 0.5\n\n";
    const auto block = [&](double add) {
        s << nx << " " << ny << " " << nz << "\n";
        int on = 0;
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    s << " " << marker(i, j, k) + add;
                    if (++on % 5 == 0) s << "\n";
                }
        if (on % 5) s << "\n";
        // These lines hold numbers too, and a reader has to get past them to reach the second
        // block.
        s << "augmentation occupancies 1 2\n 0.1 0.2\naugmentation occupancies 2 2\n 0.3 0.4\n";
    };
    block(0.0);
    if (spin) {
        // A spin file has one more line of numbers between the blocks. The second block is 7
        // higher at every point, which tells it from the first.
        s << " 0.5 -0.5\n";
        block(7.0);
    }
    return s.str();
}

TEST(VaspGrid, ChargeOverTheVolumeAndTheSecondBlock) {
    const std::string text = chgcar(4, 5, 3, true);
    const Grid g = read_text(text, VolumeFormat::vasp_charge);
    EXPECT_TRUE(g.periodic);
    EXPECT_EQ(g.n, (std::array<uint32_t, 3>{4, 5, 3}));
    // A step is the cell's edge over the count: 4 / 4 along the first axis and 2 / 3 along the
    // third.
    EXPECT_DOUBLE_EQ(g.step[0][0], 1.0);
    EXPECT_DOUBLE_EQ(g.step[2][2], 2.0 / 3.0);
    // The charge format is divided by the cell's volume: the 3 written for the point (3, 0, 0) is
    // read as 0.075. The plain format below keeps the numbers as written.
    expect_marked(g, 0.0, 1.0 / 40.0);
    expect_marked(read_text(text, VolumeFormat::vasp_plain), 0.0, 1.0);
    // The second block at (1, 0, 0) holds 1 + 7 = 8, which becomes 0.2.
    expect_marked(read_text(text, VolumeFormat::vasp_charge, VolumeOptions{std::nullopt, 2, 4}), 7.0, 1.0 / 40.0);
    // Asking for a second block of a file with only one is an input error, not an empty grid.
    EXPECT_THROW(read_text(chgcar(4, 5, 3, false), VolumeFormat::vasp_charge, VolumeOptions{std::nullopt, 2, 1}),
                 molecule::InputError);
    // The atoms are the POSCAR's.
    std::istringstream in(text);
    EXPECT_EQ(molecule::read_frame(in, "CHGCAR", *molecule::format_from_name("dir/CHGCAR")).atoms.size(), 2u);
}

TEST(DxGrid, ApbsLayout) {
    std::ostringstream s;
    s << "# APBS\nobject 1 class gridpositions counts 3 4 2\norigin -1.0 0.5 2.0\ndelta 0.5 0 0\n"
         "delta 0 0.25 0\ndelta 0 0 1.5\nobject 2 class gridconnections counts 3 4 2\n"
         "object 3 class array type double rank 0 items 24 data follows\n";
    int on = 0;
    // The last axis runs fastest, two points long, while the lines hold three values, so line ends
    // say nothing about the axes.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 2; ++k) s << marker(i, j, k) << (++on % 3 == 0 ? "\n" : " ");
    // Text after the 24th value belongs to the format and must not be taken for surplus data.
    s << "attribute \"dep\" string \"positions\"\nobject \"regular positions regular connections\" class field\n";
    const Grid g = read_text(s.str(), VolumeFormat::dx);
    EXPECT_DOUBLE_EQ(g.origin[0], -1.0);
    EXPECT_DOUBLE_EQ(g.step[2][2], 1.5);
    expect_marked(g);
}

// A CCP4 map with its axes stored z, x, y (MAPC 3, MAPR 1, MAPS 2).
TEST(Ccp4Grid, AxesPutInOrder) {
    const int nx = 3, ny = 4, nz = 5;
    std::string bytes(1024, '\0');
    // Header words are counted from 1, as the format's description does, so word w starts at byte
    // 4 * (w - 1).
    const auto put = [&](int w, int32_t v) { std::memcpy(&bytes[4 * (w - 1)], &v, 4); };
    const auto putf = [&](int w, float v) { std::memcpy(&bytes[4 * (w - 1)], &v, 4); };
    // Words 1 to 3 give the counts in stored order, here z, x, y; words 8 to 10 give the intervals
    // of the cell along x, y, z. Mode 2 means 4-byte floats.
    put(1, nz), put(2, nx), put(3, ny), put(4, 2);
    put(8, nx), put(9, ny), put(10, nz);
    // The edges are 3, 8 and 10 with right angles, so the step along y is 8 / 4 = 2, as checked
    // below.
    putf(11, 3.0f), putf(12, 8.0f), putf(13, 10.0f), putf(14, 90.0f), putf(15, 90.0f), putf(16, 90.0f);
    put(17, 3), put(18, 1), put(19, 2), put(23, 1);
    std::memcpy(&bytes[208], "MAP ", 4);
    // The machine stamp for little-endian words, as memcpy writes them on a little-endian host.
    bytes[212] = 0x44, bytes[213] = 0x41;
    // The loops follow the stored order: z is the fastest axis, then x, then y. The grid must
    // still come back as x, y, z.
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            for (int k = 0; k < nz; ++k) {
                const float v = static_cast<float>(marker(i, j, k));
                bytes.append(reinterpret_cast<const char*>(&v), 4);
            }
    std::istringstream in(bytes);
    const Grid g = read_volume(in, "map.ccp4", VolumeFormat::ccp4, {}, bytes.size());
    EXPECT_EQ(g.n, (std::array<uint32_t, 3>{3, 4, 5}));
    EXPECT_NEAR(g.step[1][1], 2.0, 1e-9);
    EXPECT_TRUE(g.periodic);
    expect_marked(g);
    // One float is missing, yet the full size is passed, so the shortage shows only when the
    // stream runs out.
    std::istringstream cut(bytes.substr(0, bytes.size() - 4));
    EXPECT_THROW(read_volume(cut, "map.ccp4", VolumeFormat::ccp4, {}, bytes.size()), molecule::InputError);
}

// Bad grids: the reason, and the line it is found on.
TEST(BadGrids, RefusedWithFileAndLine) {
    const std::string good = cube(2, 2, 3, true);
    const auto replace_line = [&](int line, const std::string& with) {
        std::istringstream in(good);
        std::string out, l;
        for (int n = 1; std::getline(in, l); ++n) out += (n == line ? with : l) + "\n";
        return out;
    };
    struct Case {
        std::string text, line, reason;
    };
    const Case cases[] = {
        {replace_line(10, " 0 1 nan"), "grid.txt:10:", "found 'nan'"},
        {replace_line(10, " 0 1 x"), "grid.txt:10:", "expected a number"},
        {good.substr(0, good.rfind(' ')), "grid.txt:", "the file ends after 11 of the 12 values"},
        {good + "7\n", "grid.txt:14:", "goes on after the 12 values"},
        {replace_line(4, "-2 0 0 0"), "grid.txt:4:", "a step of the grid is zero"},
        {replace_line(5, "2 0.4 0.0 0.0"), "grid.txt:4:", "coplanar"},
        {replace_line(6, "1 0 0 0.4"), "grid.txt:4:", "needs at least 2"},
        {replace_line(6, "900000 0 0 0.4"), "grid.txt:4:", "more than the file can hold"},
        {replace_line(3, "3 0.5 -1.0"), "grid.txt:3:", "four numbers"},
    };
    for (const Case& c : cases) {
        try {
            read_text(c.text, VolumeFormat::cube);
            ADD_FAILURE() << c.reason;
        } catch (const molecule::InputError& e) {
            const std::string what = e.what();
            // The place must stand at the very start of the message; the reason may be anywhere in
            // it.
            EXPECT_EQ(what.rfind(c.line, 0), 0u) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
    }
}

TEST(Files, GzipAndNamesAsEveryFile) {
    std::string dir = testing::TempDir() + "vexil_volume_XXXXXX";
    // mkdtemp writes the final name over the X's, so `dir` is the real path from here on.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string path = dir + "/water.cube.gz";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read.
    std::ofstream(path, std::ios::binary) << vexil_test::gzip(cube(3, 3, 3, true));
    const Grid g = read_volume(path, std::nullopt, {});
    expect_marked(g);
    std::filesystem::remove_all(dir);
    // The directory and a final `.gz` do not count. A name that begins with chgcar in either case
    // is a charge file even with another extension, and an unknown name gives no format.
    EXPECT_EQ(volume_format_from_name("x/LOCPOT"), VolumeFormat::vasp_plain);
    EXPECT_EQ(volume_format_from_name("CHGCAR.gz"), VolumeFormat::vasp_charge);
    EXPECT_EQ(volume_format_from_name("emd_1234.map.gz"), VolumeFormat::ccp4);
    EXPECT_EQ(volume_format_from_name("pot.dx"), VolumeFormat::dx);
    EXPECT_EQ(volume_format_from_name("chgcar_notes.txt"), VolumeFormat::vasp_charge);
    EXPECT_EQ(volume_format_from_name("water.xyz"), std::nullopt);
}

// The level that encloses a share, against the sum taken here.
TEST(Levels, EnclosingShare) {
    Grid g;
    g.n = {5, 4, 3};
    g.values.resize(60);
    // The values have both signs, so the level has to work on magnitudes.
    for (std::size_t i = 0; i < 60; ++i) g.values[i] = static_cast<float>(std::sin(0.7 * double(i)) * (1.0 + i % 7));
    for (bool squared : {false, true})
        for (double share : {0.3, 0.9}) {
            const double level = enclosing_level(g, share, squared);
            double all = 0.0, in = 0.0, below = 0.0;
            for (float v : g.values) {
                // The share is of the sum of f squared or of |f|, as `squared` says.
                const double w = squared ? double(v) * v : std::fabs(v);
                all += w;
                if (std::fabs(v) >= level) in += w;
                if (std::fabs(v) > level) below += w;
            }
            // The points at the level bring the share to it, those above
            // it alone fall short.
            EXPECT_GE(in / all, share);
            // Both bounds can hold only if some point lies exactly at the level: otherwise the two
            // sums would be equal and could not fall on either side of the share.
            EXPECT_LT(below / all, share);
        }
}

}  // namespace
}  // namespace vexil::volume
