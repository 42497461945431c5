// The bonds a file lists are used as given: the MOL bond block (V2000 and
// V3000), PDB CONECT records with the distance rule for the atoms they leave
// out, and the renumbering when atoms are left out.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "molecule/bonds.h"
#include "molecule/read.h"

namespace vm = vexil::molecule;
using vm::Format;
using P = std::pair<uint32_t, uint32_t>;

namespace {

vm::Molecule read(Format format, const std::string& text, vm::ReadOptions options = {}) {
    std::istringstream in(text);
    return vm::read_frame(in, "in", format, 0, options);
}

std::vector<P> pairs(const vm::Molecule& m) {
    std::vector<P> out;
    for (const vm::Bond& b : m.bonds) out.push_back({b.a, b.b});
    return out;
}

// C0 H1 C2 O3: the block lists C0-C2 at 1.92 Å (too long for the distance
// rule), C2-O3, H1-C0 backwards and C2-O3 again; C0-O3 at 1.5 Å is not listed.
const char kV2000[] =
    "listed\n\n\n  4  4  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0\n"
    "   -1.0000    0.0000    0.0000 H   0  0\n"
    "    1.9200    0.0000    0.0000 C   0  0\n"
    "    0.0000    1.5000    0.0000 O   0  0\n"
    "  1  3  1  0\n  3  4  2  0\n  2  1  1  0\n  4  3  2  0\n"
    "M  END\n";

const char kV3000[] =
    "listed\n\n\n  0  0  0     0  0            999 V3000\n"
    "M  V30 BEGIN CTAB\n"
    "M  V30 COUNTS 4 4 0 0 0\n"
    "M  V30 BEGIN ATOM\n"
    "M  V30 1 C 0 0 0 0\n"
    "M  V30 2 H -1 0 0 0\n"
    "M  V30 3 C 1.92 0 0 -\n"
    "M  V30 0\n"
    "M  V30 4 O 0 1.5 0 0\n"
    "M  V30 END ATOM\n"
    "M  V30 BEGIN BOND\n"
    "M  V30 1 1 1 3\nM  V30 2 2 3 4\nM  V30 3 1 2 1\nM  V30 4 2 4 3\n"
    "M  V30 END BOND\n"
    "M  V30 END CTAB\n"
    "M  END\n";

std::string pdb(const char* record, int serial, const char* name, const char* residue, double x, double y, double z,
                const char* element) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%-6s%5d %-4s %-3s A   1    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n", record,
                  serial, name, residue, x, y, z, element);
    return buf;
}

}  // namespace

TEST(FileBonds, MolBondBlockIsTheBonds) {
    for (const char* text : {kV2000, kV3000}) {
        vm::Molecule m = read(Format::mol, text);
        ASSERT_EQ(m.atoms.size(), 4u);
        EXPECT_EQ(m.atoms[2].x, 1.92);
        EXPECT_EQ(pairs(m), (std::vector<P>{{0, 1}, {0, 2}, {2, 3}}));
        EXPECT_EQ(m.bonds_listed, std::vector<bool>(4, true));
        vm::add_distance_bonds(m);
        EXPECT_EQ(pairs(m), (std::vector<P>{{0, 1}, {0, 2}, {2, 3}}));  // C0-O3 is not added

        vm::ReadOptions dry;
        dry.no_hydrogens = true;
        vm::Molecule heavy = read(Format::mol, text, dry);
        ASSERT_EQ(heavy.atoms.size(), 3u);
        EXPECT_EQ(pairs(heavy), (std::vector<P>{{0, 1}, {1, 2}}));  // renumbered past the hydrogen
    }
}

TEST(FileBonds, PdbConectPlusDistanceForTheOtherAtoms) {
    // Methionine has no CONECT records: its bonds come by distance.  The
    // ligand's CONECT records bond C to a far Cl and not to the near O; its
    // H has no record and bonds to C by distance; the record to the water
    // that is left out is passed over.
    std::ifstream in(std::string(VEXIL_MOLECULE_DATA) + "/methionine.pdb");
    std::string text, line;
    while (std::getline(in, line))
        if (line.rfind("ATOM", 0) == 0) text += line + "\n";
    text += pdb("HETATM", 101, "C1", "LIG", 20.0, 0, 0, "C") + pdb("HETATM", 102, "O1", "LIG", 21.2, 0, 0, "O") +
            pdb("HETATM", 103, "CL1", "LIG", 23.5, 0, 0, "CL") + pdb("HETATM", 104, "H1", "LIG", 19.0, 0, 0, "H") +
            pdb("HETATM", 105, "O", "HOH", 20.0, 1.0, 0, "O") +
            "CONECT  101  103  105\nCONECT  103  101\nCONECT  102\n";
    vm::ReadOptions options;
    options.no_water = true;
    vm::Molecule m = read(Format::pdb, text, options);
    ASSERT_EQ(m.atoms.size(), 24u);
    EXPECT_EQ(pairs(m), (std::vector<P>{{20, 22}}));
    std::vector<bool> listed(24, false);
    listed[20] = listed[21] = listed[22] = true;
    EXPECT_EQ(m.bonds_listed, listed);
    vm::add_distance_bonds(m);
    ASSERT_EQ(m.bonds.size(), 19u + 2u);
    const std::vector<P> all = pairs(m);
    EXPECT_EQ(std::vector<P>(all.end() - 2, all.end()), (std::vector<P>{{20, 22}, {20, 23}}));
}

TEST(FileBonds, ConectSerialsPastFiveDigits) {
    // Hybrid-36 serial numbers: 99999 is followed by A0000, ZZZZZ by a0000.
    std::string text = pdb("HETATM", 99999, "C1", "LIG", 0, 0, 0, "C");
    for (auto [serial, x] : {std::pair{"A0000", 5.0}, {"ZZZZZ", 10.0}, {"a0000", 15.0}}) {
        std::string line = pdb("HETATM", 1, "C2", "LIG", x, 0, 0, "C");
        text += line.replace(6, 5, serial);
    }
    text += "CONECT99999A0000\nCONECTA0000ZZZZZ\nCONECTZZZZZa0000\n";
    EXPECT_EQ(pairs(read(Format::pdb, text)), (std::vector<P>{{0, 1}, {1, 2}, {2, 3}}));
}

TEST(FileBonds, EnsembleConectAtTheEndServesEveryModel) {
    // C1 and CL1 are 3 Å apart: only CONECT bonds them.  The records follow
    // the last model, as ensembles write them.
    std::string text;
    for (int model = 1; model <= 3; ++model)
        text += "MODEL        " + std::to_string(model) + "\n" + pdb("HETATM", 1, "C1", "LIG", 0, 0, model, "C") +
                pdb("HETATM", 2, "CL1", "LIG", 3.0, 0, model, "CL") + "ENDMDL\n";
    text += "CONECT    1    2\nCONECT    2    1\nEND\n";
    for (long frame = 0; frame < 3; ++frame) {
        std::istringstream in(text);
        vm::Molecule m = vm::read_frame(in, "in", Format::pdb, frame);
        EXPECT_EQ(m.atoms.at(0).z, frame + 1.0);
        EXPECT_EQ(pairs(m), (std::vector<P>{{0, 1}})) << "frame " << frame;
        EXPECT_EQ(m.bonds_listed, (std::vector<bool>{true, true}));
    }
}
