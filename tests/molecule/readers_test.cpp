/*
 * Runs short molecule files, held as strings in the tests, through the readers for xyz, PDB, mol
 * and coo text and checks the atoms that come out. The read helper turns a string into the atoms
 * of frame 0, and pdb_atom lays out PDB records so that tests can shift, blank or cut single
 * columns. The malformed inputs sit in one table, where each row gives the line and the part of
 * the message that the thrown InputError must carry. The last tests cover how a format is chosen
 * from a file name or a word, and a stream that opens but cannot be read.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "molecule/read.h"
#include "molecule/read_pdb.h"

using vexil::molecule::Atom;
using vexil::molecule::Format;
using vexil::molecule::InputError;

namespace {

// Reads frame 0 under the file name "in", which the BadInput table expects to find again in the
// errors. An InputError passes straight through to the caller.
std::vector<Atom> read(Format format, const std::string& text, bool keep_water = true) {
    std::istringstream in(text);
    vexil::molecule::ReadOptions options;
    options.no_water = !keep_water;
    return vexil::molecule::read_frame(in, "in", format, 0, options).atoms;
}

// A PDB ATOM/HETATM record with the fields at their columns.
std::string pdb_atom(const std::string& record, const std::string& name, char alt, const std::string& residue,
                     int seq, double x, double y, double z, const std::string& element) {
    // A record with fields of normal width is 78 characters long, so it fits with room to spare;
    // snprintf would cut a longer one instead of overrunning.
    char buf[128];
    // The widths put x, y and z at offsets 30, 38 and 46, eight characters each, and the element
    // at offset 76. Tests below cut and replace text by these offsets. The name must come already
    // padded to four characters, since its alignment carries meaning, and seq serves as both
    // serial and residue number.
    std::snprintf(buf, sizeof buf, "%-6s%5d %-4s%c%-3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s", record.c_str(),
                  seq, name.c_str(), alt, residue.c_str(), seq, x, y, z, element.c_str());
    return buf;
}

// Keeps the order of the atoms, so comparing the result with a list checks the order of reading as
// well as the elements.
std::vector<int> numbers(const std::vector<Atom>& atoms) {
    std::vector<int> out;
    for (const Atom& a : atoms) out.push_back(a.number);
    return out;
}

}  // namespace

TEST(Xyz, ReadsSymbolsAndNumbersIgnoringExtraColumnsAndLaterFrames) {
    // One frame mixes the variations the reader has to accept: CRLF line ends, leading blanks, a
    // tab, symbols in either case, an atomic number in place of a symbol, a plus sign and an
    // exponent.
    auto atoms = read(Format::xyz,
                      "3\r\n"
                      "water and a chloride, with charges\r\n"
                      "  o  0.0 0.0 0.1173  -0.8\r\n"
                      "1 0.0 0.7572 -0.4692 0.4\r\n"
                      "CL\t+1.5e1 -2 3.25\r\n"
                      "1\nsecond frame\nFe 9 9 9\n");
    // The iron atom of the second frame would make this four. ASSERT stops the test here, because
    // the lines below index into the vector.
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_EQ(numbers(atoms), (std::vector<int>{8, 1, 17}));
    EXPECT_DOUBLE_EQ(atoms[0].z, 0.1173);
    EXPECT_DOUBLE_EQ(atoms[1].y, 0.7572);
    // "+1.5e1" is 1.5 times 10, so 15.
    EXPECT_DOUBLE_EQ(atoms[2].x, 15.0);
    EXPECT_DOUBLE_EQ(atoms[2].y, -2.0);
}

TEST(Pdb, ElementColumnsWinOverTheAtomName) {
    // " CA " with element CA is calcium despite the alpha-carbon alignment.
    std::string text = pdb_atom("ATOM", " CA ", ' ', "GLY", 1, 1, 2, 3, "C") + "\n" +
                       pdb_atom("HETATM", "CA  ", ' ', "CA", 2, 4, 5, 6, "CA") + "\n" +
                       "TER\nCONECT    1    2\nREMARK ATOM-like text is not a record\n";
    auto atoms = read(Format::pdb, text);
    // TER, CONECT and REMARK add no atoms, although the REMARK text contains the word ATOM further
    // along its line.
    ASSERT_EQ(atoms.size(), 2u);
    EXPECT_EQ(numbers(atoms), (std::vector<int>{6, 20}));
    EXPECT_DOUBLE_EQ(atoms[1].x, 4.0);
    EXPECT_DOUBLE_EQ(atoms[1].z, 6.0);
}

TEST(Pdb, ElementFromTheAtomNameWhenColumnsAreBlank) {
    // Which column the name starts in decides between a one-letter and a two-letter element, so
    // the blanks in these strings are part of the input: " CA " gives 6 and "CA  " gives 20.
    const std::pair<const char*, int> cases[] = {
        {" CA ", 6},  // alpha carbon: one-letter element in column 14
        {"CA  ", 20}, // calcium starts in column 13
        {" N  ", 7},  {" OG1", 8}, {" SG ", 16}, {" P  ", 15},
        {"1HB ", 1},  // digit before a hydrogen's letter
        {"HG21", 1},  // four-character hydrogen name, not mercury
        {"HG  ", 80}, // mercury
        {"FE  ", 26}, {"ZN  ", 30}, {"CL1 ", 17},
        {"C1  ", 6},  // a letter and a digit: carbon
    };
    // Each name is checked three ways: by the name function alone, in a record whose element field
    // is two blanks, and in a record that stops before that field.
    for (auto [name, z] : cases) {
        EXPECT_EQ(vexil::molecule::element_from_pdb_name(name), z) << "'" << name << "'";
        // and through the reader, with the element columns blank or cut off
        std::string line = pdb_atom("HETATM", name, ' ', "LIG", 1, 0, 0, 0, "");
        EXPECT_EQ(numbers(read(Format::pdb, line + "\n")), std::vector<int>{z}) << name;
        // Offset 54 is the end of z (30 + 3 * 8), so this is the shortest record that still has
        // its coordinates.
        EXPECT_EQ(numbers(read(Format::pdb, line.substr(0, 54) + "\n")), std::vector<int>{z}) << name;
    }
}

TEST(Pdb, FirstAlternateLocationOfEachAtomIsKept) {
    // SG has locations B then A (B comes first in the file); CB has A and B.
    std::string text = pdb_atom("ATOM", " CB ", 'A', "CYS", 5, 1, 0, 0, "C") + "\n" +
                       pdb_atom("ATOM", " CB ", 'B', "CYS", 5, 2, 0, 0, "C") + "\n" +
                       pdb_atom("ATOM", " SG ", 'B', "CYS", 5, 3, 0, 0, "S") + "\n" +
                       pdb_atom("ATOM", " SG ", 'A', "CYS", 5, 4, 0, 0, "S") + "\n" +
                       pdb_atom("ATOM", " CB ", 'B', "CYS", 6, 5, 0, 0, "C") + "\n";  // another residue
    auto atoms = read(Format::pdb, text);
    // The x values number the records 1 to 5 in file order, so they tell which were kept. CB keeps
    // A and SG keeps B: the order in the file decides, not the letter. The last CB has location B
    // too, but belongs to residue 6 and so counts as a new atom.
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_DOUBLE_EQ(atoms[0].x, 1.0);
    EXPECT_DOUBLE_EQ(atoms[1].x, 3.0);
    EXPECT_DOUBLE_EQ(atoms[2].x, 5.0);
}

TEST(Pdb, WatersAreLeftOutOnRequest) {
    std::string text = pdb_atom("ATOM", " N  ", ' ', "GLY", 1, 0, 0, 0, "N") + "\n" +
                       pdb_atom("HETATM", " O  ", ' ', "HOH", 2, 1, 0, 0, "O") + "\n" +
                       pdb_atom("HETATM", " O  ", ' ', "WAT", 3, 2, 0, 0, "O") + "\n" +
                       pdb_atom("HETATM", " O  ", ' ', "EOH", 4, 3, 0, 0, "O") + "\n";
    // With waters kept, the same text gives one atom per record, which shows that the two missing
    // below were removed by the option.
    EXPECT_EQ(read(Format::pdb, text, true).size(), 4u);
    auto dry = read(Format::pdb, text, false);
    // HOH and WAT go; N at x = 0 and the EOH oxygen at x = 3 remain. EOH differs from HOH only in
    // the order of its letters.
    ASSERT_EQ(dry.size(), 2u);
    EXPECT_DOUBLE_EQ(dry[1].x, 3.0);  // ethanol's oxygen stays
}

TEST(Pdb, OnlyTheFirstModelIsRead) {
    std::string text = "MODEL        1\n" + pdb_atom("ATOM", " N  ", ' ', "GLY", 1, 0, 0, 0, "N") +
                       "\nENDMDL\nMODEL        2\n" + pdb_atom("ATOM", " N  ", ' ', "GLY", 1, 9, 9, 9, "N") +
                       "\nENDMDL\n";
    // Both models hold the same atom at different places, so reading on past the first ENDMDL
    // would show up as a second atom.
    EXPECT_EQ(read(Format::pdb, text).size(), 1u);
}

TEST(Mol, ReadsTheFirstMoleculeOfAnSdFile) {
    // The counts line promises two atoms and one bond, and $$$$ closes the first molecule. The
    // elements are a two-letter symbol and a lower-case one, and the second molecule's iron must
    // not appear.
    const std::string text =
        "two\n  hand-made\n\n"
        "  2  1  0  0  0  0  0  0  0  0999 V2000\n"
        "    1.2500   -0.5000    0.0000 Se  0  0\n"
        "   -1.2500    0.5000   10.1234 c   0  0\n"
        "  1  2  1  0\n"
        "M  END\n$$$$\n"
        "second\n\n\n"
        "  1  0  0  0  0  0  0  0  0  0999 V2000\n"
        "    0.0000    0.0000    0.0000 Fe  0  0\n"
        "M  END\n$$$$\n";
    auto atoms = read(Format::mol, text);
    ASSERT_EQ(atoms.size(), 2u);
    EXPECT_EQ(numbers(atoms), (std::vector<int>{34, 6}));
    EXPECT_DOUBLE_EQ(atoms[0].x, 1.25);
    EXPECT_DOUBLE_EQ(atoms[1].z, 10.1234);
}

TEST(Mol, CoordinatesAreFixedWidthFields) {
    // Ten-column fields with no blank between them still read apart.
    const std::string text =
        "tight\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
        "-1000.1234-2000.5678-3000.9012 N   0  0\nM  END\n";
    // "-1000.1234" fills its ten columns exactly, so splitting at blanks would see the three
    // numbers as one word.
    auto atoms = read(Format::mol, text);
    ASSERT_EQ(atoms.size(), 1u);
    EXPECT_DOUBLE_EQ(atoms[0].x, -1000.1234);
    EXPECT_DOUBLE_EQ(atoms[0].y, -2000.5678);
    EXPECT_DOUBLE_EQ(atoms[0].z, -3000.9012);
}

// One malformed text and the error it must raise. The message is matched as a part of the reason,
// so the rest of the wording may change without touching the table.
struct BadInput {
    const char* what;
    Format format;
    std::string text;
    // Counted from 1. Where the text ends too soon this is the line after the last one present; 0
    // means the error belongs to the file as a whole.
    long line;
    const char* message;  // part of the reason
};

TEST(BadInput, NamesFileLineAndReason) {
    const std::string mol_head = "m\n\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n";
    const std::string mol_atom = "    0.0000    0.0000    0.0000 C   0  0\n";
    const std::string good_pdb = pdb_atom("ATOM", " N  ", ' ', "GLY", 1, 0, 0, 0, "N") + "\n";
    const BadInput cases[] = {
        {"xyz empty", Format::xyz, "", 1, "empty"},
        {"xyz count not a number", Format::xyz, "three\nc\nC 0 0 0\n", 1, "number of atoms"},
        {"xyz negative count", Format::xyz, "-1\nc\n", 1, "number of atoms"},
        {"xyz no comment line", Format::xyz, "1\n", 2, "comment"},
        {"xyz truncated", Format::xyz, "3\nc\nC 0 0 0\nO 1 0 0\n", 5, "frame 0 claims 3 atoms; the file ends after 2"},
        {"xyz short line", Format::xyz, "2\nc\nC 0 0 0\nO 1 0\n", 4, "expected an element and x y z"},
        {"xyz blank atom line", Format::xyz, "2\nc\nC 0 0 0\n\nO 1 0 0\n", 4, "expected an element"},
        {"xyz unknown symbol", Format::xyz, "1\nc\nXx 0 0 0\n", 3, "unknown element 'Xx'"},
        {"xyz labelled atom", Format::xyz, "1\nc\nC1 0 0 0\n", 3, "unknown element 'C1'"},
        {"xyz number 0", Format::xyz, "1\nc\n0 0 0 0\n", 3, "unknown element '0'"},
        {"xyz number 119", Format::xyz, "1\nc\n119 0 0 0\n", 3, "unknown element '119'"},
        {"xyz coordinate not a number", Format::xyz, "1\nc\nC 0 abc 0\n", 3, "y coordinate 'abc' is not a number"},
        {"xyz coordinate trailing junk", Format::xyz, "1\nc\nC 0 0 1.5x\n", 3, "z coordinate '1.5x'"},
        {"xyz infinite coordinate", Format::xyz, "1\nc\nC inf 0 0\n", 3, "x coordinate 'inf'"},
        {"pdb no atoms", Format::pdb, "HEADER    nothing\nEND\n", 0, "no ATOM or HETATM"},
        {"pdb short record", Format::pdb, good_pdb + "ATOM      2  CA  GLY A   1       1.000   2.000\n", 2,
         "before its coordinates"},
        {"pdb coordinate not a number", Format::pdb,
         good_pdb + pdb_atom("ATOM", " CA ", ' ', "GLY", 1, 0, 0, 0, "C").replace(38, 8, "   1.0.0"), 2,
         "y coordinate '1.0.0'"},
        {"pdb unknown element column", Format::pdb, pdb_atom("HETATM", " X  ", ' ', "UNK", 1, 0, 0, 0, "XX") + "\n",
         1, "unknown element 'XX'"},
        {"pdb no element anywhere", Format::pdb, pdb_atom("HETATM", " X  ", ' ', "UNK", 1, 0, 0, 0, "") + "\n", 1,
         "no element"},
        {"mol empty", Format::mol, "", 1, "empty"},
        {"mol no counts line", Format::mol, "m\n\n\n", 4, "counts line"},
        {"mol counts not a number", Format::mol, "m\n\n\n  x  1  0  0  0  0  0  0  0  0999 V2000\n", 4,
         "number of atoms"},
        {"mol unknown version", Format::mol, "m\n\n\n  0  0  0     0  0            999 V4000\n", 4,
         "unknown molecule file version 'V4000'"},
        {"mol V3000 without its table", Format::mol, "m\n\n\n  0  0  0     0  0            999 V3000\nM  END\n", 5,
         "BEGIN CTAB"},
        {"mol truncated atoms", Format::mol, mol_head + mol_atom, 6, "atom 2 of 2"},
        {"mol truncated bonds", Format::mol, mol_head + mol_atom + mol_atom, 7, "bond 1 of 1"},
        {"mol short atom line", Format::mol, mol_head + mol_atom + "    1.0000    0.0000\n", 6, "before its element"},
        {"mol coordinate not a number", Format::mol, mol_head + mol_atom + "    1.0000    zero      0.0000 C\n", 6,
         "y coordinate 'zero'"},
        {"mol query atom", Format::mol, mol_head + mol_atom + "    1.0000    0.0000    0.0000 Q   0  0\n", 6,
         "unknown element 'Q'"},
        {"mol bond to a missing atom", Format::mol, mol_head + mol_atom + mol_atom + "  1  3  1  0\n", 7,
         "atom number 3 is not between 1 and 2"},
        {"mol bond not a number", Format::mol, mol_head + mol_atom + mol_atom + "  1  x  1  0\n", 7,
         "expected an atom number, found 'x'"},
        {"mol V3000 unknown element", Format::mol,
         "m\n\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS 1 0 0 0 0\n"
         "M  V30 BEGIN ATOM\nM  V30 1 Xx 0 0 0 0\n",
         8, "unknown element 'Xx'"},
        {"mol V3000 bond to a missing atom", Format::mol,
         "m\n\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS 1 1 0 0 0\n"
         "M  V30 BEGIN ATOM\nM  V30 1 C 0 0 0 0\nM  V30 END ATOM\nM  V30 BEGIN BOND\nM  V30 1 1 1 2\n",
         11, "no atom with index 2"},
        {"pdb CONECT not a number", Format::pdb, good_pdb + "CONECT    1   x2\n", 2, "serial number 'x2'"},
        {"coo unknown element", Format::coo, "6 0 0 0\n119 1 1 1\n", 2, "unknown element '119'"},
        {"coo number not a number", Format::coo, "6 0 0 0\nC 1 1 1\n", 2, "expected an atomic number, found 'C'"},
        {"coo truncated record", Format::coo, "6 0 0 0\n8 1.5\n", 3, "before the y coordinate of record 2"},
        {"coo coordinate not a number", Format::coo, "6 0 0 0\n8 1.5 nan 0\n", 2, "y coordinate 'nan'"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            read(c.format, c.text);
            // Records the failure and carries on, so one input that is wrongly accepted does not
            // hide the results of the rows after it.
            ADD_FAILURE() << "read without an error";
        } catch (const InputError& e) {
            EXPECT_EQ(e.file(), "in");
            EXPECT_EQ(e.line(), c.line);
            EXPECT_NE(e.reason().find(c.message), std::string::npos) << e.reason();
            std::string where = c.line > 0 ? "in:" + std::to_string(c.line) + ": " : "in: ";
            // rfind with position 0 can match only at the very start, so a result of 0 means that
            // what() begins with this prefix.
            EXPECT_EQ(std::string(e.what()).rfind(where, 0), 0u) << e.what();
        }
    }
}

TEST(Formats, ChosenByExtensionOrName) {
    using vexil::molecule::format_from_name;
    using vexil::molecule::format_from_word;
    // The extension is taken from the last part of the path, so "dir.pdb" does not count, and its
    // case is ignored.
    EXPECT_EQ(format_from_name("dir.pdb/caffeine.XYZ"), Format::xyz);
    EXPECT_EQ(format_from_name("1abc.pdb"), Format::pdb);
    EXPECT_EQ(format_from_name("pdb1abc.ent"), Format::pdb);
    EXPECT_EQ(format_from_name("a.b.mol"), Format::mol);
    EXPECT_EQ(format_from_name("library.sdf"), Format::mol);
    EXPECT_EQ(format_from_name("library.sd"), Format::mol);
    EXPECT_EQ(format_from_name("caffeine"), std::nullopt);
    EXPECT_EQ(format_from_name(".pdb"), std::nullopt);  // a hidden file, no extension
    // The dot belongs to the directory here, and the file itself has no extension.
    EXPECT_EQ(format_from_name("dir.xyz/noext"), std::nullopt);
    EXPECT_EQ(format_from_name("notes.txt"), std::nullopt);
    // Words are matched without regard to case, like extensions, but come without a dot; an
    // unknown word gives nullopt and not an exception.
    EXPECT_EQ(format_from_word("SDF"), Format::mol);
    EXPECT_EQ(format_from_word("cif"), Format::mmcif);
    EXPECT_EQ(format_from_word("mmCIF"), Format::mmcif);
    EXPECT_EQ(format_from_word("mol2"), Format::mol2);
    EXPECT_EQ(format_from_word("gro"), Format::gro);
    EXPECT_EQ(format_from_word("PDBQT"), Format::pdbqt);
    EXPECT_EQ(format_from_word("cml"), std::nullopt);
    // compressed: the format under .gz
    EXPECT_EQ(format_from_name("1abc.cif.gz"), Format::mmcif);
    // The case of the .gz ending is ignored too.
    EXPECT_EQ(format_from_name("run.xyz.GZ"), Format::xyz);
    EXPECT_EQ(format_from_name("pdb1abc.ent.gz"), Format::pdb);
    EXPECT_EQ(format_from_name("docked.pdbqt.gz"), Format::pdbqt);
    // Once .gz is taken off, "data" has no extension left to choose by.
    EXPECT_EQ(format_from_name("data.gz"), std::nullopt);
    EXPECT_EQ(format_from_name(".gz"), std::nullopt);
    EXPECT_TRUE(vexil::molecule::gzip_name("a.sdf.gz"));
    // The ending has to be .gz with its dot; the letters gz at the end of another extension are
    // not enough.
    EXPECT_FALSE(vexil::molecule::gzip_name("a.sdfgz"));
}

TEST(BadInput, StreamThatFailsToReadIsNotAnEmptyFile) {
    std::ifstream dir(testing::TempDir(), std::ios::binary);  // opens, but reading fails
    // Where the platform refuses to open a directory as a file, the test stops here, since the
    // case it is about cannot be set up.
    ASSERT_TRUE(dir);
    try {
        vexil::molecule::read_frame(dir, "dir", Format::xyz);
        ADD_FAILURE() << "a directory read as a molecule";
    } catch (const InputError& e) {
        // An empty xyz text is reported as "empty", as the table above shows. A failed read
        // delivers no characters either, so the reason has to tell the two apart.
        EXPECT_NE(e.reason().find("cannot read"), std::string::npos) << e.reason();
    }
}
