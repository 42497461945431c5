// The formats of the real world: one fixture per format and PDB dialect
// (data/make_formats.py), each also gzip-compressed, checked against a
// table; the same molecule in every format.  Compressed streams and formats
// told from the content: compressed_and_sniffed_test.cpp.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gzip_util.h"
#include "molecule/format_files.h"
#include "molecule/pdb_elements.h"
#include "molecule/read.h"
#include "molecule/sniff.h"

namespace vm = vexil::molecule;
using vexil_test::gzip;
using vm::Format;
using vm::InputError;
using namespace format_files;

namespace {

// The same sixteen atoms (alanine and one water) written in eight files. The atoms must stand in
// the same order in each, because the test that uses this list compares them by index.
const char* const kAlanine[] = {"alanine.xyz", "alanine.sdf", "alanine.mol2", "alanine.pdb",
                                "alanine.pdbqt", "alanine.cif", "alanine.gro", "alanine_old.pdb"};

// One row of the table: which frame of which file to read and what must come out. A file with
// several molecules has a row for each one tested.
struct Fixture {
    const char* file;
    // Counted from 0: read_file skips this many frames before it reads one, so library.mol2 with
    // frame 1 is its second molecule.
    long frame;
    Format format;
    std::size_t atoms;
    // In the form formula() builds: ordered by atomic number, with the count written even when it
    // is 1, so "N1" and not "N".
    const char* formula;
    // Counted after read_file has added the distance bonds, so formats that state no bonds are
    // held to the same number as those that do. For alanine the 14 are 12 within the amino acid
    // and 2 in the water.
    std::size_t bonds;
};

// The atom count must agree with the formula, 9 + 3 + 1 + 3 = 16 for alanine. In md_style.pdb the
// ion has no bond, so the 36 bonds all lie among the other 37 atoms.
const Fixture kFixtures[] = {
    {"alanine.xyz", 0, Format::xyz, 16, "H9 C3 N1 O3", 14},
    {"alanine.sdf", 0, Format::mol, 16, "H9 C3 N1 O3", 14},
    {"alanine.mol2", 0, Format::mol2, 16, "H9 C3 N1 O3", 14},
    {"alanine.pdb", 0, Format::pdb, 16, "H9 C3 N1 O3", 14},
    {"alanine.pdbqt", 0, Format::pdbqt, 16, "H9 C3 N1 O3", 14},
    {"alanine.cif", 0, Format::mmcif, 16, "H9 C3 N1 O3", 14},
    {"alanine.gro", 0, Format::gro, 16, "H9 C3 N1 O3", 14},
    // columns 73-80 an ID and a line number, no element columns
    {"alanine_old.pdb", 0, Format::pdb, 16, "H9 C3 N1 O3", 14},
    // names from column 13 (CA, CD, NE, HG, HE, Hh22), no elements, a calcium ion
    {"md_style.pdb", 0, Format::pdb, 38, "H19 C9 N5 O4 Ca1", 36},
    // AutoDock types: A aromatic carbons, NA a nitrogen (not sodium), OA, HD, Cl
    {"ligand.pdbqt", 0, Format::pdbqt, 9, "H1 C5 N1 O1 Cl1", 9},
    {"library.mol2", 0, Format::mol2, 9, "H6 C2 O1", 8},
    {"library.mol2", 1, Format::mol2, 6, "H3 C2 N1", 5},
};

}  // namespace

// Each fixture is read three ways, and atoms, formula and bonds must agree each time, so neither
// compression nor a name that tells nothing may change the result.
TEST(FormatFixtures, AtomsElementsAndBondsPlainAndCompressed) {
    Scratch scratch;
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(std::string(f.file) + " frame " + std::to_string(f.frame));
        const std::string text = slurp(data(f.file));
        // slurp gives an empty string for a file it can't open, so a missing fixture stops the
        // test here instead of failing in every check below.
        ASSERT_FALSE(text.empty());
        // The name may give no format at all. An empty optional compares unequal to any format, so
        // that case fails the check without being dereferenced.
        EXPECT_EQ(vm::format_from_name(f.file), f.format);
        EXPECT_EQ(vm::sniff_format(text), f.format) << "told from the content";
        // The plain file, the same bytes gzipped under the fixture's name with .gz added, and
        // gzipped under a name without an extension, where only the content can tell the format.
        // Fixtures with the same frame number reuse one no_name_ file. That works because write()
        // replaces the content, and each fixture reads its files before the next one writes.
        for (const std::string& path :
             {data(f.file), scratch.write(std::string(f.file) + ".gz", gzip(text)),
              scratch.write(std::string("no_name_") + std::to_string(f.frame), gzip(text))}) {
            const vm::Molecule m = read_file(path, f.frame);
            EXPECT_EQ(m.atoms.size(), f.atoms) << path;
            EXPECT_EQ(formula(m), f.formula) << path;
            EXPECT_EQ(m.bonds.size(), f.bonds) << path;
        }
    }
}

// The XYZ file is the reference. It states only elements and positions, so its bonds come from the
// distance rule, and formats with bonds of their own must end with the same list.
TEST(FormatFixtures, TheSameMoleculeInEveryFormatGivesTheSameAtomsAndBonds) {
    const vm::Molecule xyz = read_file(data("alanine.xyz"));
    ASSERT_EQ(xyz.atoms.size(), 16u);
    for (const char* file : kAlanine) {
        SCOPED_TRACE(file);
        const vm::Molecule m = read_file(data(file));
        // ASSERT and not EXPECT: the loop below indexes both lists by i, and a shorter one would
        // be read past its end.
        ASSERT_EQ(m.atoms.size(), xyz.atoms.size());
        for (std::size_t i = 0; i < m.atoms.size(); ++i) {
            EXPECT_EQ(m.atoms[i].number, xyz.atoms[i].number) << i;
            // GRO's nanometres are scaled back: the last bit may differ
            EXPECT_NEAR(m.atoms[i].x, xyz.atoms[i].x, 1e-12) << i;
            EXPECT_NEAR(m.atoms[i].y, xyz.atoms[i].y, 1e-12) << i;
            EXPECT_NEAR(m.atoms[i].z, xyz.atoms[i].z, 1e-12) << i;
        }
        ASSERT_EQ(m.bonds.size(), xyz.bonds.size());
        for (std::size_t i = 0; i < m.bonds.size(); ++i) {
            // Ends are compared by position in the list, so the order of the bonds and the order
            // of the two ends must match too, not just the set of bonds.
            EXPECT_EQ(m.bonds[i].a, xyz.bonds[i].a) << i;
            EXPECT_EQ(m.bonds[i].b, xyz.bonds[i].b) << i;
        }
    }
}

// Leaving atoms out must drop the same entries from every per-atom column. Each file is read with
// and without its water, and the last entry of each column shows whether it was cut along with the
// atoms.
TEST(FormatFixtures, FieldsAreKeptAndStayInStepWhenWaterIsLeftOut) {
    vm::ReadOptions dry;
    dry.no_water = true;
    struct Case {
        const char* file;
        // For chains and bfactor, false means that nothing is checked, not that the column must be
        // absent.
        bool names, chains, bfactor;
        const char* numeric;  // a column of that name, or none
    };
    const Case cases[] = {
        {"alanine.pdb", true, true, true, "occupancy"}, {"alanine_old.pdb", true, true, true, "charge"},
        {"alanine.pdbqt", true, true, true, "partial_charge"}, {"alanine.cif", true, true, true, "occupancy"},
        {"alanine.mol2", true, false, false, "partial_charge"}, {"alanine.gro", true, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const vm::Molecule all = read_file(data(c.file)), m = read_file(data(c.file), 0, dry);
        ASSERT_EQ(all.atoms.size(), 16u);
        // 16 atoms less the water's 3. The water stands last, so the entries of the alanine keep
        // their indices.
        ASSERT_EQ(m.atoms.size(), 13u);  // the water left out
        const vm::AtomFields& f = m.fields;
        ASSERT_EQ(f.names.size(), 13u);
        EXPECT_EQ(f.names.front(), "N");
        // HXT is the last atom of the alanine. A name column that had not been cut would still end
        // in the water's H2, or HW2 in the GRO file, as the full read below does.
        EXPECT_EQ(f.names.back(), "HXT");
        // The std::string makes this a comparison of text. Two const char* would be compared by
        // address.
        EXPECT_EQ(all.fields.names.back(), c.file == std::string("alanine.gro") ? "HW2" : "H2");
        ASSERT_EQ(f.residue_names.size(), 13u);
        // Just the first three letters count, so a format may have more after the residue's name.
        EXPECT_EQ(f.residue_names.back().substr(0, 3), "ALA");
        ASSERT_EQ(f.residue_numbers.size(), 13u);
        EXPECT_EQ(f.residue_numbers.back(), 1);
        // The water is residue 2 and the alanine residue 1, so the two reads must end in different
        // numbers.
        EXPECT_EQ(all.fields.residue_numbers.back(), 2);
        if (c.chains) {
            EXPECT_EQ(f.chains, std::vector<std::string>(13, "A"));
        }
        if (c.bfactor) {
            const std::vector<double>* b = f.find_number("bfactor");
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(b->size(), 13u);
            // the PDB and mmCIF fixtures number their B-factors 1, 2, ...
            if (c.file != std::string("alanine_old.pdb") && c.file != std::string("alanine.pdbqt")) {
                // The 13th atom carries 13. A column still holding the water would end in 16.
                EXPECT_EQ(b->back(), 13.0);
            }
        }
        if (c.numeric) {
            const std::vector<double>* column = f.find_number(c.numeric);
            ASSERT_NE(column, nullptr);
            EXPECT_EQ(column->size(), 13u);
        }
        // Every column present, including those the table does not name, must have one value per
        // atom kept.
        for (const auto& column : f.numeric) EXPECT_EQ(column.values.size(), 13u) << column.name;
        for (const auto& column : f.text) EXPECT_EQ(column.values.size(), 13u) << column.name;
    }
    // What the other formats say of the atoms and the molecule.
    const vm::Molecule mol2 = read_file(data("alanine.mol2"));
    ASSERT_NE(mol2.fields.find_text("sybyl_type"), nullptr);
    // Index 2 is the third atom, the carbon of the carboxyl group. The type is kept as written,
    // beside the element derived from it.
    EXPECT_EQ(mol2.fields.find_text("sybyl_type")->at(2), "C.2");
    EXPECT_DOUBLE_EQ(mol2.fields.find_number("partial_charge")->at(0), 0.0);
    EXPECT_DOUBLE_EQ(mol2.fields.find_number("partial_charge")->at(1), 0.1);
    EXPECT_EQ(read_file(data("alanine.pdbqt")).fields.find_text("autodock_type")->at(3), "OA");
    const vm::Molecule sdf = read_file(data("alanine.sdf"));
    // The data items are a list of pairs and not a map, so their order in the file is checked too.
    EXPECT_EQ(sdf.data, (std::vector<std::pair<std::string, std::string>>{{"name", "alanine"}, {"source", "make_formats.py"}}));
    EXPECT_EQ(sdf.fields.find_number("charge")->size(), 16u);
    for (const char* file : {"alanine.pdb", "alanine.cif", "alanine.gro"}) {
        SCOPED_TRACE(file);
        const vm::Molecule m = read_file(data(file));
        ASSERT_TRUE(m.cell.has_value());
        // The cell is 20 on each side in the units of the atoms. For the GRO file this also shows
        // that the box is scaled from nanometres as the coordinates are.
        EXPECT_NEAR(m.cell->vectors[0][0], 20.0, 1e-9);
        EXPECT_NEAR(m.cell->vectors[1][1], 20.0, 1e-9);
        EXPECT_NEAR(m.cell->vectors[2][2], 20.0, 1e-9);
        // An element off the diagonal, zero for right angles. The tolerance leaves room for
        // rounding where the vectors are worked out from angles.
        EXPECT_NEAR(m.cell->vectors[2][0], 0.0, 1e-9);
    }
    EXPECT_FALSE(read_file(data("alanine_old.pdb")).cell.has_value());
}

// Element columns win where they are filled. Names are the fallback, and a read that needed them
// says so in a note.
TEST(PdbDialects, ElementsFromNamesOnlyWhereTheColumnsGiveNone) {
    std::vector<std::string> notes;
    read_file(data("alanine.pdb"), 0, {}, &notes);
    // read_file assigns to notes and does not append, so one vector serves all the reads here and
    // each count belongs to the last read alone.
    EXPECT_TRUE(notes.empty());
    const vm::Molecule md = read_file(data("md_style.pdb"), 0, {}, &notes);
    // One note for the whole file with the number of records in it, not one per atom.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("md_style.pdb"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("38 atom records have no element in columns 77-78"), std::string::npos) << notes[0];
    // CA of each residue a carbon, CD a carbon, NE a nitrogen, HG a hydrogen, the ion calcium
    EXPECT_EQ(md.atoms[1].number, 6);
    EXPECT_EQ(md.atoms[6].number, 6);
    EXPECT_EQ(md.atoms[7].number, 7);
    EXPECT_EQ(md.atoms[35].number, 1);
    EXPECT_EQ(md.atoms.back().number, 20);
    // the ion stands alone
    for (const auto& b : md.bonds) EXPECT_NE(b.b, md.atoms.size() - 1);
    read_file(data("alanine_old.pdb"), 0, {}, &notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("16 atom records"), std::string::npos) << notes[0];
    // PDBQT: types that are not element symbols still give elements; letter case tells NA from Na
    const std::string pdbqt =
        "ATOM      1  N1  LIG L   1       0.000   0.000   0.000  0.00  0.00    -0.244 NA\n"
        "HETATM    2 NA   NA  L   2       5.000   0.000   0.000  0.00  0.00    +1.000 Na\n"
        "ATOM      3  C1  LIG L   1       1.300   0.000   0.000  0.00  0.00    +0.100 A \n"
        "ATOM      4  C2  LIG L   1       9.000   0.000   0.000  0.00  0.00    +0.100 CG0\n"
        "ATOM      5  X1  LIG L   1       9.000   5.000   0.000  0.00  0.00    +0.100 XX\n";
    // The first 324 characters hold the four good records. Of the fifth just the letters ATO
    // remain, which make no ATOM record, so XX is never met. A and CG0 count as the two carbons,
    // NA as the nitrogen and Na as the sodium.
    EXPECT_EQ(formula(read_text(Format::pdbqt, pdbqt.substr(0, 4 * 81))), "C2 N1 Na1");
    // With the fifth record whole, the read must fail and name its line. "in" is the file name
    // that read_text gives to a text.
    EXPECT_NE(reason([&] { read_text(Format::pdbqt, pdbqt); }).find("in:5: unknown element 'XX' in columns 78-79"),
              std::string::npos);
    // Deuterium is hydrogen, and left out with it.
    const std::string heavy_water = "3\nD2O\nO 0 0 0\nD 0 0.76 0.59\nd 0 -0.76 0.59\n";
    EXPECT_EQ(formula(read_text(Format::xyz, heavy_water)), "H2 O1");
    vm::ReadOptions no_h;
    no_h.no_hydrogens = true;
    EXPECT_EQ(formula(read_text(Format::xyz, heavy_water, no_h)), "O1");
}

// One entry with two models, two locations of an atom and two links, read frame by frame. The
// reader is used directly and not through read_file, so no distance bonds are added and the bonds
// seen are those the file states.
TEST(Mmcif, ModelsLinksAlternateLocationsAndWhatIsNotMmcif) {
    const std::string head =
        "data_TEST\n# a hand-made entry\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
        "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n"
        "_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
        "_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n_atom_site.pdbx_PDB_model_num\n";
    // Fifteen values a row, in the order of the names in head. The last is the model, so rows 1 to
    // 5 are the first frame and rows 6 to 8 the second.
    const std::string atoms =
        "ATOM 1 C CA . CYS A 1 0.0 0.0 0.0 1 10 1 1\n"
        "ATOM 2 S SG A CYS A 1 1.8 0.0 0.0 0.6 11 1 1\n"
        "ATOM 3 S SG B CYS A 1 1.9 0.5 0.0 0.4 12 1 1\n"
        "HETATM 4 ? C1 . LIG B . 4.3 0.0 0.0 1 13 2 1\n"  // no type_symbol: from the name
        "HETATM 5 O O . HOH C . 9.0 9.0 9.0 1 14 3 1\n"
        "ATOM 6 C CA . CYS A 1 0.5 0.0 0.0 1 10 1 2\n"
        "ATOM 7 S SG . CYS A 1 2.3 0.0 0.0 1 11 1 2\n"
        "HETATM 8 C C1 . LIG B . 4.8 0.0 0.0 1 13 2 2\n";
    // SG-C1 is 2.5 A, too long for the distance rule: the link says it is a bond.
    const std::string links =
        "loop_\n_struct_conn.id\n_struct_conn.conn_type_id\n_struct_conn.ptnr1_label_asym_id\n"
        "_struct_conn.ptnr1_label_seq_id\n_struct_conn.ptnr1_label_atom_id\n_struct_conn.ptnr2_label_asym_id\n"
        "_struct_conn.ptnr2_label_seq_id\n_struct_conn.ptnr2_label_atom_id\n"
        "covale1 covale A 1 SG B . C1\nmetalc1 metalc A 1 CA C . O\n";
    const std::string text = head + atoms + links;
    std::istringstream in(text);
    vm::FrameReader reader(in, "in", Format::mmcif);
    vm::Molecule m;
    ASSERT_TRUE(reader.next(m));
    EXPECT_EQ(formula(m), "C2 O1 S1");  // the first location of SG only
    // 1.8 is location A. Location B would give 1.9.
    EXPECT_DOUBLE_EQ(m.atoms[1].x, 1.8);
    // CA and SG are 1.8 apart, but that adds no bond here, since add_distance_bonds has not been
    // called.
    ASSERT_EQ(m.bonds.size(), 1u);  // the covalent link; the metal contact is not a bond
    EXPECT_EQ(m.bonds[0].a, 1u);
    // C1 is the fourth row of the table but atom 2 of the molecule: the link has to point to the
    // atom's place after location B was dropped.
    EXPECT_EQ(m.bonds[0].b, 2u);
    EXPECT_EQ(m.fields.names, (std::vector<std::string>{"CA", "SG", "C1", "O"}));
    // These follow auth_seq_id: LIG and HOH have no label_seq_id, yet they get 2 and 3.
    EXPECT_EQ(m.fields.residue_numbers, (std::vector<int>{1, 1, 2, 3}));
    EXPECT_EQ(m.fields.find_number("bfactor")->at(3), 14.0);
    EXPECT_EQ(reader.notes().size(), 1u);  // C1's element came from its name
    ASSERT_TRUE(reader.next(m));  // model 2
    // The molecule is reused, and next() must replace its content. Were the atoms added to those
    // of model 1, there would be 7.
    EXPECT_EQ(m.atoms.size(), 3u);
    EXPECT_DOUBLE_EQ(m.atoms[0].x, 0.5);
    // The link is written once, without a model number, and holds in each model.
    EXPECT_EQ(m.bonds.size(), 1u);
    EXPECT_FALSE(reader.next(m));
    vm::ReadOptions dry;
    dry.no_water = true;
    // Model 1 has four atoms after the choice of location, and the water's O is one of them.
    EXPECT_EQ(read_text(Format::mmcif, text, dry).atoms.size(), 3u);

    const std::string crystal =
        "data_nacl\n_cell_length_a 5.64\n_symmetry_space_group_name_H-M 'F m -3 m'\nloop_\n_atom_site_label\n"
        "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nNa 0 0 0\nCl 0.5 0.5 0.5\n";
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } bad[] = {
        {"crystal without all its cell", crystal, "in:4: a crystal CIF without its cell: _cell_length_b is missing"},
        {"no atoms", "data_x\n_cell.length_a 10\n", "in: no _atom_site table"},
        {"not CIF", "data_x\nloop_\n_a.b\n'unclosed\n", "in: not an mmCIF file: "},
        {"bad number", head + "ATOM 1 C CA . GLY A 1 1.0 x 0.0 1 1 1 1\n", "in: atom 1 of _atom_site: y coordinate 'x'"},
    };
    // The read is repeated to build the failure text, which happens only if the check fails. A
    // text read without error gives "no error", which contains none of the messages and so fails
    // as well.
    for (const auto& c : bad) EXPECT_NE(reason([&] { read_text(Format::mmcif, c.text); }).find(c.message), std::string::npos) << c.what << ": " << reason([&] { read_text(Format::mmcif, c.text); });
}

TEST(Gro, FramesBoxVelocitiesVirtualSitesAndPrecision) {
    // A four-point water (MW is a charge, no atom), an ion, velocities, a
    // triclinic box; then a frame written with one more decimal (9 wide).
    const std::string text =
        "water and sodium t= 0.0\n    5\n"
        "    1SOL     OW    1   0.126   1.624   1.679  0.1227 -0.0580  0.0434\n"
        "    1SOL    HW1    2   0.190   1.661   1.747  0.8085  0.3191 -0.7791\n"
        "    1SOL    HW2    3   0.177   1.568   1.613 -0.9045 -2.6469  1.3180\n"
        "    1SOL     MW    4   0.136   1.622   1.681  0.0000  0.0000  0.0000\n"
        "    2NA      NA    5   1.000   1.000   1.000  0.0000  0.0000  0.0000\n"
        "   3.00000   3.00000   3.00000   0.00000   0.00000   1.00000   0.00000   0.00000   0.00000\n"
        "frame two\n    2\n"
        "    1SOL     OW    1   0.1260   1.6240   1.6790\n"
        "    1SOL    HW1    2   0.1900   1.6610   1.7470\n"
        "   3.0 3.0 3.0\n";
    std::istringstream in(text);
    vm::FrameReader reader(in, "in", Format::gro);
    vm::Molecule m;
    ASSERT_TRUE(reader.next(m));
    EXPECT_EQ(formula(m), "H2 O1 Na1");
    // Nanometres become angstroms by a factor of 10. The expected value is written as the same
    // product, so both sides round alike.
    EXPECT_DOUBLE_EQ(m.atoms[0].x, 0.126 * 10);
    ASSERT_NE(m.fields.find_number("vx"), nullptr);
    EXPECT_DOUBLE_EQ(m.fields.find_number("vz")->at(1), -0.7791);
    ASSERT_TRUE(m.cell.has_value());
    // The box line gives the three diagonal elements first, then v1(y) v1(z) v2(x) v2(z) v3(x)
    // v3(y). The sixth number, 1.0 nm, is therefore the x of the second vector, 10 angstroms.
    EXPECT_DOUBLE_EQ(m.cell->vectors[1][0], 10.0);  // v2(x)
    EXPECT_DOUBLE_EQ(m.cell->vectors[2][2], 30.0);
    EXPECT_EQ(m.data.at(0).second, "water and sodium t= 0.0");
    ASSERT_TRUE(reader.next(m));
    ASSERT_EQ(m.atoms.size(), 2u);
    // The columns are 9 wide in this frame and 8 in the first, so the width has to be found anew
    // for each frame. Fixed 8-wide columns would cut the numbers in the wrong places.
    EXPECT_DOUBLE_EQ(m.atoms[1].z, 1.747 * 10);
    // This frame has no velocities, and those of the first must not linger in the reused molecule.
    EXPECT_EQ(m.fields.find_number("vx"), nullptr);
    EXPECT_FALSE(reader.next(m));
    EXPECT_NE(reason([&] { read_text(Format::gro, "t\n 1\n    1ABC     X1    1   0.100   0.100   0.100\n1 1 1\n"); })
                  .find("in:3: no element in the atom name 'X1'"),
              std::string::npos);
    EXPECT_NE(reason([&] { read_text(Format::gro, "t\n 1\n    1SOL     OW    1   0.100   0.100   0.100\n"); })
                  .find("in:4: file ends before the box line"),
              std::string::npos);
}

TEST(Mol2, AtomIdsTypesAndBadInput) {
    // The ids 10, 30, 20, 40 are neither consecutive nor sorted, so a bond's ids have to be looked
    // up and can't serve as indices.
    const std::string text =
        "@<TRIPOS>MOLECULE\nodd\n4 3\nSMALL\nGASTEIGER\n\n@<TRIPOS>ATOM\n"
        "  10 C1   0.0 0.0 0.0 C.ar 1 LIG -0.1\n"
        "  30 Zn1  3.0 0.0 0.0 Du   2 ZN   2.0\n"  // a dummy type: the name says zinc
        "  20 O1   1.3 0.0 0.0 O.co2 1 LIG -0.5\n"
        "  40 LP1  0.0 0.5 0.0 LP   1 LIG 0.0\n"  // a lone pair: no atom
        "@<TRIPOS>BOND\n 1 10 20 ar\n 2 20 30 1\n 3 10 40 1\n";
    const vm::Molecule m = read_text(Format::mol2, text);
    EXPECT_EQ(formula(m), "C1 O1 Zn1");
    // The third bond goes to the lone pair and disappears with it.
    ASSERT_EQ(m.bonds.size(), 2u);
    EXPECT_EQ(m.bonds[0].a, 0u);
    EXPECT_EQ(m.bonds[0].b, 2u);
    // The file says 20 to 30, which are the atoms at places 2 and 1. The bond comes out with the
    // smaller index first.
    EXPECT_EQ(m.bonds[1].a, 1u);
    EXPECT_EQ(m.bonds[1].b, 2u);
    EXPECT_EQ(m.fields.names, (std::vector<std::string>{"C1", "Zn1", "O1"}));
    EXPECT_EQ(m.data.at(0), (std::pair<std::string, std::string>{"name", "odd"}));
    // Where a line is at fault the message names it, and for a file that ends early it is the line
    // after the last: five lines of text give in:6.
    const struct {
        std::string text;
        const char* message;
    } bad[] = {
        {"just text\n", "in: no @<TRIPOS>MOLECULE record"},
        {"@<TRIPOS>MOLECULE\nm\n1 1\n@<TRIPOS>ATOM\n1 C1 0 0 0 C.3\n@<TRIPOS>BOND\n1 1 2 1\n", "in:7: bond: no atom with id 2"},
        {"@<TRIPOS>MOLECULE\nm\n2 0\n@<TRIPOS>ATOM\n1 C1 0 0 0 C.3\n", "in:6: file ends before atom 2 of 2"},
        {"@<TRIPOS>MOLECULE\nm\n1 0\n@<TRIPOS>ATOM\n1 X1 0 0 0 Any\n", "in:5: unknown SYBYL atom type 'Any'"},
        {"@<TRIPOS>MOLECULE\nm\n1 0\n", "in: molecule has no @<TRIPOS>ATOM section"},
    };
    for (const auto& c : bad) EXPECT_NE(reason([&] { read_text(Format::mol2, c.text); }).find(c.message), std::string::npos) << reason([&] { read_text(Format::mol2, c.text); });
}

// Properties names the columns and sets their order. Here the position comes before the element,
// so a reader that assumed element first would fail on the first atom.
TEST(ExtendedXyzAndSd, ColumnsCellAndCharges) {
    const std::string ext =
        "2\nLattice=\"10 0 0 0 10 0 0 0 12\" Properties=pos:R:3:species:S:1:forces:R:3:tag:I:1:name:S:1 "
        "energy=-1.5 pbc=\"T T F\"\n"
        "0 0 0 O 0.1 0.2 0.3 7 first\n"
        "0 0.96 0 H -0.1 -0.2 -0.3 8 second\n";
    const vm::Molecule m = read_text(Format::xyz, ext);
    EXPECT_EQ(formula(m), "H1 O1");
    EXPECT_DOUBLE_EQ(m.atoms[1].y, 0.96);
    ASSERT_NE(m.fields.find_number("forces_2"), nullptr);
    // A property of three columns is split into one column each, numbered from 0, so forces_2 is
    // the third component: -0.3 for the second atom.
    EXPECT_DOUBLE_EQ(m.fields.find_number("forces_2")->at(1), -0.3);
    EXPECT_DOUBLE_EQ(m.fields.find_number("tag")->at(0), 7.0);
    EXPECT_EQ(m.fields.find_text("name")->at(1), "second");
    ASSERT_TRUE(m.cell.has_value());
    EXPECT_EQ(m.cell->vectors[2][2], 12.0);
    EXPECT_EQ(m.cell->periodic, (std::array<bool, 3>{true, true, false}));
    // The key=value pairs are kept in the order of the line, where energy is the third, and the
    // value stays text.
    EXPECT_EQ(m.data.at(2), (std::pair<std::string, std::string>{"energy", "-1.5"}));
    EXPECT_EQ(read_text(Format::xyz, "1\na plain comment\nC 0 0 0\n").data.at(0).second, "a plain comment");
    // Properties asks for 1 + 3 + 1 = 5 columns and the atom line has 4.
    EXPECT_NE(reason([&] { read_text(Format::xyz, "1\nProperties=species:S:1:pos:R:3:q:R:1\nC 0 0 0\n"); })
                  .find("in:3: expected 5 columns as Properties says, found 4"),
              std::string::npos);
    // SD charges: the atom block's codes, replaced by M  CHG when there is one.
    const std::string sd = "m\n\n\n  2  0  0  0  0  0  0  0  0  0999 V2000\n"
                           "    0.0000    0.0000    0.0000 N   0  3\n"
                           "    1.5000    0.0000    0.0000 O   0  0\n";
    // Code 3 in the atom block means a charge of +1, not 3.
    EXPECT_EQ(*read_text(Format::mol, sd + "M  END\n").fields.find_number("charge"), (std::vector<double>{1, 0}));
    // The line lists one atom, number 2 with -1. The first atom falls to 0 although its code says
    // +1, since M  CHG replaces all the codes and not just those of the atoms it lists.
    EXPECT_EQ(*read_text(Format::mol, sd + "M  CHG  1   2  -1\nM  END\n").fields.find_number("charge"),
              (std::vector<double>{0, -1}));
}

// The same letters mean different elements in different places: CA is carbon in ALA and calcium in
// a residue called CA, HG hydrogen in CYS and mercury in a residue called HG. In a residue that
// isn't known, such as LIG, the answer is none and not a guess.
TEST(PdbDialects, ElementOfANameInItsResidue) {
    using How = vm::NameElement::How;
    const struct {
        const char* residue;
        const char* name;
        // 0 stands for no element, both for a virtual site and for a name that tells nothing. The
        // field how tells the two apart.
        int number;
        How how;
    } cases[] = {
        {"ALA", "CA", 6, How::residue},    {"ALA", " CA ", 6, How::residue},  {"VAL", "HG13", 1, How::residue},
        {"VAL", "Hg13", 1, How::residue},  {"ARG", "NE", 7, How::residue},    {"ARG", "Hh22", 1, How::residue},
        {"PRO", "CD", 6, How::residue},    {"CYS", "HG", 1, How::residue},    {"SER", "1HB", 1, How::residue},
        {"MSE", "SE", 34, How::residue},   {"MET", "SD", 16, How::residue},   {"HSD", "ND1", 7, How::residue},
        {"NALA", "H3", 1, How::residue},   {"DA5", "O5'", 8, How::residue},   {"U", "P", 15, How::residue},
        {"LYS", "DZ1", 1, How::residue},   // deuterium
        {"HOH", "O", 8, How::residue},     {"SOL", "HW1", 1, How::residue},   {"SOL", "MW", 0, How::virtual_site},
        {"TIP4", "OM", 0, How::virtual_site},
        {"CA", "CA", 20, How::ion},        {"NA", "NA", 11, How::ion},        {"SOD", "SOD", 11, How::ion},
        {"Na+", "Na+", 11, How::ion},      {"CLA", "CLA", 17, How::ion},      {"ZN", "ZN", 30, How::ion},
        {"HG", "HG", 80, How::ion},
        {"LIG", "CA", 0, How::none},       {"HEM", "FE", 0, How::none},       {"ALA", "X1", 0, How::none},
    };
    for (const auto& c : cases) {
        const vm::NameElement e = vm::element_in_residue(c.residue, c.name);
        EXPECT_EQ(e.number, c.number) << c.residue << " " << c.name;
        EXPECT_EQ(e.how, c.how) << c.residue << " " << c.name;
    }
    // Without a residue the name alone decides, and some answers differ from the table above: NA
    // is nitrogen and not sodium, HG1 hydrogen and not mercury, while FE and ZN1 are read as
    // metals. 0 again means no element.
    const std::pair<const char*, int> bare[] = {{"CL1", 17}, {"Br", 35}, {"C1", 6}, {"FE", 26}, {"ZN1", 30},
                                               {"HG1", 1},   {"CAA", 6}, {"NA", 7}, {"2HB", 1}, {"X1", 0}};
    for (auto [name, z] : bare) EXPECT_EQ(vm::element_from_bare_name(name), z) << name;
    // AutoDock types depend on letter case: NA is a nitrogen and Na sodium. XX gives 0, and a
    // PDBQT file with that type is refused as an unknown element.
    const std::pair<const char*, int> types[] = {{"A", 6},   {"NA", 7},  {"Na", 11}, {"OA", 8}, {"SA", 16},
                                                {"HD", 1},  {"Cl", 17}, {"G1", 6},  {"CG2", 6}, {"Zn", 30},
                                                {"XX", 0}};
    for (auto [type, z] : types) EXPECT_EQ(vm::autodock_element(type), z) << type;
}
