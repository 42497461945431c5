// The cells files give: VASP's POSCAR in each of its forms, crystal CIF by
// its space group, extended XYZ's Lattice and pbc, one crystal alike from
// all three, and the errors of a malformed cell with file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "molecule/bonds.h"
#include "molecule/read.h"

namespace vm = vexil::molecule;
using vm::Format;

namespace {

// Every error position in the tests below starts with "in", the name passed to the reader here, so
// "in:5:" means the fifth line of the text.
vm::Molecule read(const std::string& text, Format format) {
    std::istringstream in(text);
    return vm::read_frame(in, "in", format);
}

// The message of the error reading `text`, or "" when it reads.
std::string error_of(const std::string& text, Format format) {
    // Only InputError is caught, so an exception of another type leaves the function and fails the
    // test rather than passing for a message.
    try {
        read(text, format);
    } catch (const vm::InputError& e) {
        return e.what();
    }
    // The empty string contains none of the phrases the tables look for, so malformed text that
    // reads without complaint fails its case.
    return "";
}

// Rock salt's conventional cell in POSCAR form: `scale` and `mode` lines as
// given, the positions as fractions unless Cartesian.
std::string salt_poscar(const std::string& scale, const std::string& vectors, const std::string& mode,
                        const std::string& names = "Na Cl\n", double cartesian = 0.0) {
    // The four sodiums come first and the four chlorines after them, to match the "4 4" counts
    // line. The tests rely on this order: atom 4 is the first chlorine and atom 5 the cell's
    // centre.
    const double f[8][3] = {{0, 0, 0},     {0, .5, .5}, {.5, 0, .5}, {.5, .5, 0},
                            {.5, 0, 0},    {.5, .5, .5}, {0, 0, .5}, {0, .5, 0}};
    std::string text = "rock salt\n" + scale + "\n" + vectors + names + "4 4\n" + mode;
    for (auto& p : f) {
        char line[96];
        // `cartesian` is the cell's edge before scaling, and 0 keeps the fractions as they are.
        // With an edge of 2.82 and a scale of 2.0, the fraction 0.5 is written as 1.41 and must be
        // read as 2.82.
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
    // Each case describes the same 5.64 Å cube. A negative scale is the wanted volume, and 5.64
    // cubed is 179.406144. The three factors give 2 × 2.82, 4 × 1.41 and 0.5 × 11.28, each 5.64.
    // Selective dynamics adds a line before the mode and three flags after each position, and the
    // names in POTCAR's style must lose their suffixes.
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
        // These two checks stop the test on failure, because the lines below index the atoms and
        // dereference the cell.
        ASSERT_EQ(m.atoms.size(), 8u);
        ASSERT_TRUE(m.cell);
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.cell->vectors[k][j], k == j ? 5.64 : 0.0, 1e-9);
        EXPECT_EQ(m.cell->periodic, (std::array<bool, 3>{true, true, true}));
        EXPECT_EQ(m.atoms[0].number, 11);
        EXPECT_EQ(m.atoms[7].number, 17);
        // Atom 5 is at (.5, .5, .5), so half of 5.64 shows that the positions were scaled along
        // with the vectors.
        EXPECT_NEAR(m.atoms[5].x, 2.82, 1e-9);
        EXPECT_NEAR(m.atoms[5].z, 2.82, 1e-9);
    }
    // the older files name the elements on the first line only
    std::string old = salt_poscar("5.64", kUnitVectors, "Direct\n", "");
    // Nine characters are the whole of "rock salt", so the title becomes the element names. The
    // empty `names` leaves no line for them after the vectors.
    old.replace(0, 9, "Na Cl");
    EXPECT_EQ(read(old, Format::vasp).atoms[4].number, 17);
}

TEST(Poscar, NamedByFile) {
    // The name may have text before or after it, be in lower case or end in .gz, and a dot in a
    // directory's name does not count as an extension.
    for (const char* name : {"POSCAR", "CONTCAR", "dir/POSCAR_relaxed", "CONTCAR.3", "poscar-b", "x.vasp", "POSCARS",
                             "my_POSCAR", "SPOSCAR", "run.1/Si_POSCAR.gz", "CONTCAR_relax", "XDATCAR", "XDATCAR.gz"})
        EXPECT_EQ(vm::format_from_name(name), Format::vasp) << name;
    // A known extension wins over the name before it, and only the last part of the path counts,
    // not a directory called POSCAR.
    for (const char* name : {"POSCAR.xyz", "POSCAR/salt.pdb", "POS_CAR"})
        EXPECT_NE(vm::format_from_name(name), Format::vasp) << name;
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
        {"coplanar vectors", salt_poscar("5.64", "1 0 0\n0 1 0\n1 1 0\n", "Direct\n"),
         "in:5: the cell's vectors are coplanar"},
        {"coplanar with a volume", salt_poscar("-20", "1 0 0\n0 1 0\n1 1 0\n", "Direct\n"),
         "in:5: the cell's vectors are coplanar"},
        {"short vector", salt_poscar("5.64", "1 0 0\n0 1\n0 0 1\n", "Direct\n"),
         "in:4: expected the second cell vector"},
        {"no names", "salt\n1\n5 0 0\n0 5 0\n0 0 5\n1 1\nDirect\n0 0 0\n.5 .5 .5\n",
         "in:1: the file names no elements"},
        {"unknown element", salt_poscar("5.64", kUnitVectors, "Direct\n", "Na Xx\n"), "in:6: unknown element"},
        {"mode", salt_poscar("5.64", kUnitVectors, "Fractional\n"), "in:8: expected Direct or Cartesian"},
        {"cut short", salt_poscar("5.64", kUnitVectors, "Direct\n").substr(0, 70), "file ends before"},
    };
    for (const auto& c : cases) {
        const std::string e = error_of(c.text, Format::vasp);
        EXPECT_NE(e.find(c.says), std::string::npos) << c.what << ": " << e;
    }
}

namespace {

// Rutile: two sites, the rest by the space group, named or listed.
std::string rutile_cif(const std::string& symmetry, const std::string& cell = "_cell_length_a 4.5937\n_cell_length_b 4.5937\n_cell_length_c 2.9587\n") {
    return "data_rutile\n" + cell + "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n" + symmetry +
           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\nTi1 Ti 0 0 0\nO1 O 0.3048 0.3048 0\n";
}

// Sixteen operations applied to two sites give 32 images, many of them in the same place. Titanium
// at the origin has 2 distinct positions and the oxygen 4, so a reader must merge the repeats to
// reach 6 atoms.
const char* kRutileOps =
    "loop_\n_space_group_symop_operation_xyz\nx,y,z\n-x,-y,z\n-y+1/2,x+1/2,z+1/2\ny+1/2,-x+1/2,z+1/2\n"
    "-x+1/2,y+1/2,-z+1/2\nx+1/2,-y+1/2,-z+1/2\ny,x,-z\n-y,-x,-z\n-x,-y,-z\nx,y,-z\ny+1/2,-x+1/2,-z+1/2\n"
    "-y+1/2,x+1/2,-z+1/2\nx+1/2,-y+1/2,z+1/2\n-x+1/2,y+1/2,z+1/2\n-y,-x,z\ny,x,z\n";

// The atoms sorted, to compare files that list them in other orders.
std::vector<std::array<double, 4>> sorted_atoms(const vm::Molecule& m) {
    // The order is by element, then x, y and z. Within each element of rutile the x values all
    // differ, so rounding cannot swap two atoms; in a crystal where atoms share an x, it could.
    std::vector<std::array<double, 4>> out;
    for (const auto& a : m.atoms) out.push_back({double(a.number), a.x, a.y, a.z});
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(CrystalCif, SpaceGroups) {
    const struct {
        const char* what;
        std::string text;
        // The count tells which symmetry was used: P 1 leaves the 2 listed sites, so 6 atoms under
        // that wrong name show that the listed operations win. The rock salt case has no type
        // symbols, so its elements come from the labels.
        std::size_t atoms;
    } cases[] = {
        {"by name", rutile_cif("_symmetry_space_group_name_H-M 'P 42/m n m'\n"), 6},
        {"by its operations", rutile_cif(kRutileOps), 6},
        {"operations over a wrong name", rutile_cif(std::string("_space_group_name_H-M_alt 'P 1'\n") + kRutileOps), 6},
        {"by number", rutile_cif("_space_group_IT_number 136\n"), 6},
        {"none: P 1", rutile_cif(""), 2},
        {"rock salt, centred", "data_nacl\n_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_c 5.64\n"
                               "_space_group_name_H-M_alt 'F m -3 m'\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
                               "_atom_site_fract_y\n_atom_site_fract_z\nNa 0 0 0\nCl 0.5 0.5 0.5\n", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const vm::Molecule m = read(c.text, Format::mmcif);
        ASSERT_EQ(m.atoms.size(), c.atoms);
        ASSERT_TRUE(m.cell);
        EXPECT_TRUE(m.cell->used_by_default);
        for (const auto& a : m.atoms) {  // every image inside the cell
            // An operation can leave the cell: -x takes 0.3048 to -0.3048, which must be wrapped
            // to 0.6952. The upper bound is strict because an atom on the far face repeats the one
            // at zero.
            EXPECT_GE(a.x, 0.0);
            EXPECT_LT(a.x, m.cell->vectors[0][0]);
        }
    }
    // Index 5 is the rock salt case, so a case added before it must move this number. Face
    // centring makes four atoms of each site.
    const vm::Molecule salt = read(cases[5].text, Format::mmcif);
    EXPECT_EQ(std::count_if(salt.atoms.begin(), salt.atoms.end(), [](const vm::Atom& a) { return a.number == 11; }), 4);
    EXPECT_EQ(salt.fields.names[0], "Na");
}

TEST(CrystalCif, Malformed) {
    const struct {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"no cell lengths", rutile_cif("", ""), "in:5: a crystal CIF without its cell: _cell_length_a is missing"},
        {"a length not a number", rutile_cif("", "_cell_length_a 4.6\n_cell_length_b ?\n_cell_length_c 3\n"),
         "_cell_length_b is not a number"},
        {"unknown space group", rutile_cif("_symmetry_space_group_name_H-M 'Q 9'\n"), "in:8: unknown space group 'Q 9'"},
        {"bad operation", rutile_cif("loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\nx,q,z\n"), "symmetry operation 'x,q,z'"},
        {"unknown element", "data_x\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\nloop_\n_atom_site_label\n"
                            "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                            "Q1 Qq 0 0 0\n", "site 'Q1': unknown element 'Qq'"},
    };
    for (const auto& c : cases) {
        const std::string e = error_of(c.text, Format::mmcif);
        EXPECT_NE(e.find(c.says), std::string::npos) << c.what << ": " << e;
    }
}

TEST(ExtendedXyz, LatticeAndPbc) {
    const struct {
        const char* what;
        const char* comment;
        bool cell;
        // Where no cell is expected this value is not compared, since the loop moves on first.
        std::array<bool, 3> periodic;
    } cases[] = {
        {"pbc all true by default", "Lattice=\"5 0 0 0 5 0 0 0 5\"", true, {true, true, true}},
        {"a slab", "Lattice=\"5 0 0 0 5 0 0 0 20\" pbc=\"T T F\"", true, {true, true, false}},
        {"words", "pbc=\"True False True\" Lattice=\"5 0 0 0 5 0 0 0 5\"", true, {true, false, true}},
        {"a molecule in a box", "Lattice=\"5 0 0 0 5 0 0 0 5\" pbc=\"F F F\"", true, {false, false, false}},
        {"an all-zero Lattice", "Lattice=\"0 0 0 0 0 0 0 0 0\" pbc=\"F F F\"", false, {}},
        {"no Lattice", "pbc=\"T T T\"", false, {}},
        {"commas", "Lattice=\"5,0,0,0,5,0,0,0,20\" pbc=\"T,T,F\"", true, {true, true, false}},
        {"brackets", "Lattice=\"[[5, 0, 0], [0, 5, 0], [0, 0, 20]]\" pbc=\"[True, False, True]\"", true,
         {true, false, true}},
        {"brackets unquoted", "Lattice=[[5,0,0],[0,5,0],[0,0,20]]", true, {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const vm::Molecule m = read(std::string("2\n") + c.comment + "\nC 0 0 0\nO 1.2 0 0\n", Format::xyz);
        ASSERT_EQ(m.cell.has_value(), c.cell);
        if (!c.cell) continue;
        EXPECT_EQ(m.cell->periodic, c.periodic);
        // The fifth of the nine numbers is 5 in every Lattice that gives a cell, so a separator or
        // bracket misread as a value would show here.
        EXPECT_EQ(m.cell->vectors[1][1], 5.0);
    }
    const std::string e = error_of("2\nLattice=\"5 0 0 0 5 0 5 5 0\"\nC 0 0 0\nO 1.2 0 0\n", Format::xyz);
    EXPECT_NE(e.find("in:2: Lattice: the cell's vectors are coplanar"), std::string::npos) << e;
}

// Rutile from the three formats a crystal comes in: the same atoms, the same
// bonds.
TEST(CellFormats, OneCrystalAlike) {
    vm::Molecule cif = read(rutile_cif("_symmetry_space_group_name_H-M 'P 42/m n m'\n"), Format::mmcif);
    const double a = 4.5937, c = 2.9587, u = 0.3048;
    // These are the six positions the space group makes from the CIF's two sites, written out by
    // hand with titanium first, as the counts "2 4" need.
    const double f[6][3] = {{0, 0, 0}, {.5, .5, .5}, {u, u, 0}, {1 - u, 1 - u, 0}, {.5 + u, .5 - u, .5}, {.5 - u, .5 + u, .5}};
    std::string poscar = "rutile\n1.0\n4.5937 0 0\n0 4.5937 0\n0 0 2.9587\nTi O\n2 4\nDirect\n";
    std::string xyz = "6\nLattice=\"4.5937 0 0 0 4.5937 0 0 0 2.9587\" Properties=species:S:1:pos:R:3\n";
    for (int k = 0; k < 6; ++k) {
        char line[128];
        // Seventeen digits bring each double back exactly. Six decimals would turn 1.40015976 into
        // 1.400160, an error of 2.4e-7 and far above the 1e-9 allowed below.
        std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", f[k][0], f[k][1], f[k][2]);
        poscar += line;
        std::snprintf(line, sizeof line, "%s %.17g %.17g %.17g\n", k < 2 ? "Ti" : "O", f[k][0] * a, f[k][1] * a, f[k][2] * c);
        xyz += line;
    }
    vm::Molecule vasp = read(poscar, Format::vasp), ext = read(xyz, Format::xyz);
    const auto want = sorted_atoms(cif);
    for (vm::Molecule* m : {&cif, &vasp, &ext}) {
        const auto got = sorted_atoms(*m);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[i][k], want[i][k], 1e-9);
        // The copy is taken before any bonds are added, so that the second rule starts from the
        // bare atoms.
        vm::Molecule any_pair = *m;
        vm::add_distance_bonds(*m);
        // Each of the 2 titaniums has 6 oxygens around it, which makes 12. Bonds inside the cell
        // and bonds to images are added together because only their sum is independent of where
        // the cell's faces cut.
        EXPECT_EQ(m->bonds.size() + m->image_bonds.size(), 12u);  // Ti-O alone: a metal and a non-metal
        vm::add_distance_bonds(any_pair, vm::kDefaultBondTolerance, 1, {vm::BondRule::covalent, {}});
        // The ten more are titanium pairs: 2 along the short axis at 2.96 Å and 8 between corner
        // and centre at 3.57 Å.
        EXPECT_EQ(any_pair.bonds.size() + any_pair.image_bonds.size(), 22u);  // ASE's count, tests/render/periodic_reference.py
    }
}
