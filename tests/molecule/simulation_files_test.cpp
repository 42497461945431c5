// LAMMPS dumps and data files, PSF and PRMTOP topologies and XDATCAR
// trajectories, written by hand here.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "format_files.h"
#include "molecule/cell.h"

namespace {

using namespace format_files;

// Collects the frames of a text until next returns false. One Molecule is filled again and again
// and copied into the list; an InputError passes through to the caller, which
// BadDumpsAreInputErrors relies on.
std::vector<vm::Molecule> all_frames(Format format, const std::string& text, vm::ReadOptions options = {}) {
    std::istringstream in(text);
    vm::FrameReader reader(in, "in", format, options);
    std::vector<vm::Molecule> frames;
    vm::Molecule m;
    while (reader.next(m)) frames.push_back(m);
    return frames;
}

void expect_at(const vm::Atom& a, double x, double y, double z) {
    EXPECT_NEAR(a.x, x, 1e-9);
    EXPECT_NEAR(a.y, y, 1e-9);
    EXPECT_NEAR(a.z, z, 1e-9);
}

// The same two atoms (id 1 carbon at 1,2,3 and id 2 oxygen at 11,2,3 of a
// box from -10) written in the dump's ways of giving positions, the lines
// out of id order.
TEST(LammpsDump, PositionsInEveryColumnFormAndOrder) {
    // The box runs from -10 to 10 on the three axes, and positions are expected from its lower
    // corner: a written x of -9 becomes -9 + 10 = 1.
    const std::string head = "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS pp pp pp\n"
                             "-10 10\n-10 10\n-10 10\n";
    // Scaled values are fractions of the box: 0.55 * 20 = 11. With image flags, x -19 and ix 1
    // give -19 + 20 = 1, the unwrapped x, and then 1 + 10 = 11. The checks below are shared, so a
    // new form has to describe the same two atoms.
    const struct {
        const char* what;
        std::string atoms;
    } cases[] = {
        {"wrapped", "ITEM: ATOMS id type x y z\n2 2 1 -8 -7\n1 1 -9 -8 -7\n"},
        {"columns in another order", "ITEM: ATOMS z y x type id\n-7 -8 1 2 2\n-7 -8 -9 1 1\n"},
        {"scaled", "ITEM: ATOMS id type xs ys zs\n2 2 0.55 0.1 0.15\n1 1 0.05 0.1 0.15\n"},
        {"unwrapped", "ITEM: ATOMS id type xu yu zu\n2 2 1 -8 -7\n1 1 -9 -8 -7\n"},
        {"scaled unwrapped", "ITEM: ATOMS id type xsu ysu zsu\n2 2 0.55 0.1 0.15\n1 1 0.05 0.1 0.15\n"},
        {"wrapped with image flags", "ITEM: ATOMS id type x y z ix iy iz\n2 2 -19 -8 -7 1 0 0\n1 1 -9 -8 -7 0 0 0\n"},
        {"an element column", "ITEM: ATOMS id element x y z\n2 O 1 -8 -7\n1 C -9 -8 -7\n"},
        {"a mass column", "ITEM: ATOMS id mass x y z\n2 15.999 1 -8 -7\n1 12.011 -9 -8 -7\n"},
    };
    vm::ReadOptions options;
    // Type 1 takes the first entry and type 2 the second. The element and mass cases have no type
    // column, so there the elements must come from the dump itself.
    options.type_map = {6, 8};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto frames = all_frames(Format::lammps_dump, head + c.atoms, options);
        ASSERT_EQ(frames.size(), 1u);
        const vm::Molecule& m = frames[0];
        ASSERT_EQ(m.atoms.size(), 2u);
        // Id 2 stands first in the text, so carbon at index 0 shows that atoms are ordered by id,
        // not by line.
        EXPECT_EQ(m.atoms[0].number, 6);
        EXPECT_EQ(m.atoms[1].number, 8);
        expect_at(m.atoms[0], 1, 2, 3);
        expect_at(m.atoms[1], 11, 2, 3);
        ASSERT_TRUE(m.cell);
        EXPECT_EQ(m.cell->vectors[0][0], 20);
    }
}

TEST(LammpsDump, TriclinicBoxAndFramesInTurn) {
    // Tilts xy 2, xz 1, yz -1: the bounds line gives the tilted box's extent.
    const std::string frame = "ITEM: TIMESTEP\n%d\nITEM: NUMBER OF ATOMS\n1\nITEM: BOX BOUNDS xy xz yz pp pp ff\n"
                              "0 13 2\n-1 10 1\n0 10 -1\nITEM: ATOMS id type xs ys zs q\n1 1 0.5 0.5 0.5 -0.25\n";
    vm::ReadOptions options;
    options.type_map = {1};
    // The blank line between the two frames must be passed over for the second to be found.
    const auto frames = all_frames(Format::lammps_dump, frame + "\n" + frame, options);
    ASSERT_EQ(frames.size(), 2u);
    const vm::Cell& c = *frames[1].cell;
    // xlo 0 - min(0, 2, 1, 3) = 0, xhi 13 - 3 = 10; ylo -1 + 1 = 0, yhi 10.
    EXPECT_EQ(c.vectors[0], (vm::Vec3{10, 0, 0}));
    // The rows are (lx, 0, 0), (xy, ly, 0) and (xz, yz, lz), the tilts being the last numbers of
    // the three bounds lines.
    EXPECT_EQ(c.vectors[1], (vm::Vec3{2, 10, 0}));
    EXPECT_EQ(c.vectors[2], (vm::Vec3{1, -1, 10}));
    EXPECT_EQ(c.periodic, (std::array<bool, 3>{true, true, false}));
    // Half of each vector, added up: x = 0.5 * (10 + 2 + 1) = 6.5, y = 0.5 * (10 - 1) = 4.5, z =
    // 5. Scaling by the lengths alone would give 5, 5, 5.
    expect_at(frames[1].atoms[0], 6.5, 4.5, 5);
    EXPECT_EQ(*frames[1].fields.find_number("q"), std::vector<double>{-0.25});
}

TEST(LammpsDump, BadDumpsAreInputErrors) {
    const std::string head = "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS pp pp pp\n0 1\n0 1\n0 1\n";
    // The first case gives types but no elements. The four after it have an element column, so
    // that a missing type map cannot be the error they meet. The short line has four values for
    // five columns.
    const struct {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"no element", head + "ITEM: ATOMS id type x y z\n1 1 0 0 0\n2 1 0 0 0\n", "--type-map"},
        {"no positions", head + "ITEM: ATOMS id element vx\n1 C 0\n2 C 0\n", "no positions"},
        {"an id twice", head + "ITEM: ATOMS id element x y z\n1 C 0 0 0\n1 C 0 0 0\n", "twice"},
        {"cut short", head + "ITEM: ATOMS id element x y z\n1 C 0 0 0\n", "atom 2 of 2"},
        {"a short line", head + "ITEM: ATOMS id element x y z\n1 C 0 0\n2 C 0 0 0\n", "fewer values"},
        {"not a dump", "ITEM: NUMBER OF ATOMS\n", "TIMESTEP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            all_frames(Format::lammps_dump, c.text);
            // Reached only if nothing was thrown; ADD_FAILURE does not return, so the remaining
            // cases still run.
            ADD_FAILURE() << "no error";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// A LAMMPS data file as the topology of a dump that names no elements.
TEST(LammpsData, TopologyOfADump) {
    Scratch scratch;
    // A full-style Atoms line holds id, molecule, type, charge, x, y, z and three image flags. The
    // ids come as 3, 1, 2, so the checks by index hold only once the atoms are sorted.
    const std::string data = scratch.write("w.data",
                                           "water\n\n3 atoms\n2 bonds\n2 atom types\n\n0 20 xlo xhi\n0 20 ylo yhi\n"
                                           "0 20 zlo zhi\n\nMasses\n\n1 15.9994 # O\n2 1.008\n\nAtoms # full\n\n"
                                           "3 1 2 0.4 5 5.9 5 0 0 0\n1 1 1 -0.8 5 5 5 0 0 0\n2 1 2 0.4 5.9 5 5 0 0 0\n\n"
                                           "Bonds\n\n1 1 1 2\n2 1 1 3\n");
    const vm::Molecule top = read_file(data);
    ASSERT_EQ(top.atoms.size(), 3u);
    EXPECT_EQ(top.atoms[0].number, 8);
    EXPECT_EQ(top.atoms[2].number, 1);
    expect_at(top.atoms[2], 5, 5.9, 5);
    ASSERT_GE(top.bonds.size(), 2u);
    // Charges must move with their atoms in the sort: the lines give 0.4, -0.8, 0.4, which by id
    // is -0.8, 0.4, 0.4.
    EXPECT_EQ(*top.fields.find_number("partial_charge"), (std::vector<double>{-0.8, 0.4, 0.4}));

    const std::string dump = scratch.write("w.lammpstrj",
                                           "ITEM: TIMESTEP\n100\nITEM: NUMBER OF ATOMS\n3\nITEM: BOX BOUNDS pp pp pp\n"
                                           "0 20\n0 20\n0 20\nITEM: ATOMS id type x y z\n2 2 1.9 1 1\n1 1 1 1 1\n"
                                           "3 2 1 1.9 1\n");
    vm::Molecule m;
    // Elements and bonds come from the data file, positions from the dump: the second atom's x
    // must be 1.9, not the data file's 5.9.
    vm::FrameReader reader(read_text(Format::lammps_data, slurp(data)), "w.data", {{dump, std::nullopt}});
    ASSERT_TRUE(reader.next(m));
    EXPECT_EQ(m.atoms[1].number, 1);
    expect_at(m.atoms[1], 1.9, 1, 1);
    EXPECT_EQ(m.bonds.size(), 2u);
}

// Names alone would mislead: CA is also calcium's symbol, but the mass 12.011 makes that atom
// carbon, as 15.9994 makes OH2 oxygen.
TEST(Psf, AtomsBondsAndElementsByMass) {
    const std::string psf =
        "PSF EXT\n\n         1 !NTITLE\n REMARKS written by hand\n\n         4 !NATOM\n"
        "         1 PROA     1        ALA       CA       CT1      0.070000       12.0110           0\n"
        "         2 PROA     1        ALA       HA       HB1      0.090000        1.0080           0\n"
        "         3 PROA     1        ALA       CL       CL      -1.000000       35.4500           0\n"
        "         4 SOLV     2        TIP3      OH2      OT      -0.834000       15.9994           0\n\n"
        "         2 !NBOND: bonds\n         1         2         1         3\n\n         0 !NTHETA: angles\n";
    const auto frames = all_frames(Format::psf, psf);
    ASSERT_EQ(frames.size(), 1u);
    const vm::Molecule& m = frames[0];
    ASSERT_EQ(m.atoms.size(), 4u);
    EXPECT_EQ((std::vector<int>{m.atoms[0].number, m.atoms[1].number, m.atoms[2].number, m.atoms[3].number}),
              (std::vector<int>{6, 1, 17, 8}));
    ASSERT_EQ(m.bonds.size(), 2u);
    // The file numbers atoms from 1, the molecule from 0: the second pair, 1 and 3, is stored with
    // b = 2.
    EXPECT_EQ(m.bonds[1].b, 2u);
    EXPECT_EQ(m.fields.chains[3], "SOLV");
    EXPECT_EQ(m.fields.residue_names[3], "TIP3");
    vm::ReadOptions dry;
    // The TIP3 residue is the water, with one atom here, so 4 atoms become 3.
    dry.no_water = true;
    EXPECT_EQ(all_frames(Format::psf, psf, dry)[0].atoms.size(), 3u);
}

TEST(Prmtop, AtomsBondsChargesAndResidues) {
    const std::string prmtop =
        "%VERSION  VERSION_STAMP = V0001.000  DATE = 01/01/27  00:00:00\n"
        "%FLAG TITLE\n%FORMAT(20a4)\nby hand\n"
        "%FLAG POINTERS\n%FORMAT(10I8)\n       4       2       2       1       0       0       0       0       0       0\n"
        "%FLAG ATOM_NAME\n%FORMAT(20a4)\nC1  H1  O   H2  \n"
        "%FLAG CHARGE\n%FORMAT(5E16.8)\n  1.82223000E+00 -1.82223000E+00  0.00000000E+00  0.00000000E+00\n"
        "%FLAG ATOMIC_NUMBER\n%FORMAT(10I8)\n       6       1       8       1\n"
        "%FLAG MASS\n%FORMAT(5E16.8)\n  1.20100000E+01  1.00800000E+00  1.60000000E+01  1.00800000E+00\n"
        "%FLAG RESIDUE_LABEL\n%FORMAT(20a4)\nMOL WAT \n"
        "%FLAG RESIDUE_POINTER\n%FORMAT(10I8)\n       1       3\n"
        "%FLAG BONDS_INC_HYDROGEN\n%FORMAT(10I8)\n       0       3       1       6       9       1\n"
        "%FLAG BONDS_WITHOUT_HYDROGEN\n%FORMAT(10I8)\n\n";
    const auto frames = all_frames(Format::prmtop, prmtop);
    ASSERT_EQ(frames.size(), 1u);
    const vm::Molecule& m = frames[0];
    ASSERT_EQ(m.atoms.size(), 4u);
    EXPECT_EQ(m.atoms[2].number, 8);
    EXPECT_EQ(m.fields.names[3], "H2");
    // RESIDUE_POINTER gives the first atom of each residue, counted from 1: with 1 and 3, atoms 1
    // and 2 are MOL, 3 and 4 WAT.
    EXPECT_EQ(m.fields.residue_names, (std::vector<std::string>{"MOL", "MOL", "WAT", "WAT"}));
    // Amber stores charges multiplied by 18.2223, so 1.82223 is read as 0.1.
    EXPECT_NEAR((*m.fields.find_number("partial_charge"))[0], 0.1, 1e-12);
    ASSERT_EQ(m.bonds.size(), 2u);
    // A bond is two offsets into the coordinate array, three to an atom, and a bond type: 6, 9, 1
    // joins atoms 6 / 3 = 2 and 9 / 3 = 3.
    EXPECT_EQ(m.bonds[1].a, 2u);
    EXPECT_EQ(m.bonds[1].b, 3u);
}

TEST(Xdatcar, ConfigurationsInOneCellAndInCellsOfTheirOwn) {
    const std::string header = "SiO\n1.0\n4 0 0\n0 4 0\n0 0 %s\nSi O\n1 1\n";
    // Edits a copy, so that header keeps its %s for the next call. replace returns a reference to
    // the local h, but the lambda's deduced return type is a plain std::string, so the caller gets
    // a copy that outlives h.
    auto with_c = [&](const char* c) {
        std::string h = header;
        return h.replace(h.find("%s"), 2, c);
    };
    // The second configuration has no header and stays in the first one's cell; the third brings a
    // header with c 8, so its z of 0.5 becomes 4 and not 2.
    const std::string text = with_c("4") + "Direct configuration=     1\n0 0 0\n0.5 0.5 0.5\n"
                             "Direct configuration=     2\n0.25 0 0\n0.5 0.5 0.5\n" +
                             with_c("8") + "Direct configuration=     3\n0 0 0\n0.5 0.5 0.5\n";
    const auto frames = all_frames(Format::vasp, text);
    ASSERT_EQ(frames.size(), 3u);
    expect_at(frames[1].atoms[0], 1, 0, 0);
    expect_at(frames[2].atoms[1], 2, 2, 4);
    EXPECT_EQ(frames[2].cell->vectors[2][2], 8);
    // A POSCAR's lines after its positions are not frames.
    EXPECT_EQ(all_frames(Format::vasp, with_c("4") + "Direct\n0 0 0\n0.5 0.5 0.5\n\n0 0 0\n0 0 0\n").size(), 1u);
}

}  // namespace

namespace {

// Collects the frames that come out when `between` new ones are put into each gap. The wrapper
// owns the inner reader, but the stream stays here and must outlive both, so it is declared first.
std::vector<vm::Molecule> interpolated(const std::string& xyz, int between) {
    std::istringstream in(xyz);
    auto reader = vm::interpolate_frames(std::make_unique<vm::FrameReader>(in, "t.xyz", Format::xyz), between, "t.xyz");
    std::vector<vm::Molecule> frames;
    vm::Molecule m;
    while (reader->next(m)) frames.push_back(m);
    return frames;
}

TEST(Interpolate, StraightLinesBetweenFramesAcrossThePeriodicBoxByTheNearestImage) {
    const std::string moving = "2\n\nC 0 0 0\nO 0 5 0\n2\n\nC 3 0 0\nO 0 5 0\n2\n\nC 3 0 0\nO 0 5 3\n";
    const auto frames = interpolated(moving, 2);
    ASSERT_EQ(frames.size(), 7u);
    // Two frames in a gap divide it in thirds: x 0, 1, 2, 3. The frames read stand at indexes 0, 3
    // and 6, so 3 + 2 * 2 = 7 come out.
    const double xs[] = {0, 1, 2, 3, 3, 3, 3}, zs[] = {0, 0, 0, 0, 1, 2, 3};
    for (std::size_t f = 0; f < 7; ++f) {
        EXPECT_NEAR(frames[f].atoms[0].x, xs[f], 1e-12) << f;
        EXPECT_NEAR(frames[f].atoms[1].z, zs[f], 1e-12) << f;
        EXPECT_EQ(frames[f].atoms[1].number, 8);
    }
    EXPECT_EQ(interpolated(moving, 0).size(), 3u);
    // 9.5 to 0.5 in a box 10 wide: through the face, not back across the box.
    const std::string lattice = "Lattice=\"10 0 0 0 10 0 0 0 10\" Properties=species:S:1:pos:R:3";
    const auto crossing = interpolated("1\n" + lattice + "\nC 9.5 1 1\n1\n" + lattice + "\nC 0.5 1 1\n", 1);
    ASSERT_EQ(crossing.size(), 3u);
    // The plain difference 0.5 - 9.5 = -9 has the nearest image -9 + 10 = 1, so halfway is 9.5 +
    // 0.5 = 10. The position is not wrapped back to 0.
    EXPECT_NEAR(crossing[1].atoms[0].x, 10.0, 1e-12);
    try {
        interpolated("1\n\nC 0 0 0\n2\n\nC 0 0 0\nO 1 0 0\n", 1);
        ADD_FAILURE() << "frames of 1 and 2 atoms interpolated";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("t.xyz"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("same atoms"), std::string::npos) << e.what();
    }
}

}  // namespace
