// Bond orders as each format gives them: one molecule written in every
// format that can say them, read back to one table of orders; the orders
// stay beside their bonds when bonds are sorted, merged with distance bonds
// and cut by a selection.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "molecule/bond_orders.h"
#include "molecule/bonds.h"
#include "molecule/read.h"
#include "molecule/select.h"

namespace vm = vexil::molecule;

namespace {

// O0=C1, C1-C2, C2#N3, C1:C4 (aromatic where the format can say so), listed
// out of order; atom 5 (a lone carbon near C4 in the PDB) is listed by none.
const char kSdf2000[] =
    "probe\n  hand\n\n  5  4  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    1.2000    0.0000 O   0  0\n"
    "    0.0000    0.0000    0.0000 C   0  0\n"
    "    1.4000    0.0000    0.0000 C   0  0\n"
    "    2.5000    0.0000    0.0000 N   0  0\n"
    "   -1.3000   -0.7000    0.0000 C   0  0\n"
    "  3  4  3  0\n  1  2  2  0\n  2  3  1  0\n  2  5  4  0\nM  END\n$$$$\n";
const char kSdf3000[] =
    "probe\n  hand\n\n  0  0  0     0  0            999 V3000\n"
    "M  V30 BEGIN CTAB\nM  V30 COUNTS 5 4 0 0 0\nM  V30 BEGIN ATOM\n"
    "M  V30 1 O 0 1.2 0 0\nM  V30 2 C 0 0 0 0\nM  V30 3 C 1.4 0 0 0\nM  V30 4 N 2.5 0 0 0\n"
    "M  V30 5 C -1.3 -0.7 0 0\nM  V30 END ATOM\nM  V30 BEGIN BOND\n"
    "M  V30 1 3 3 4\nM  V30 2 2 1 2\nM  V30 3 1 2 3\nM  V30 4 4 2 5\n"
    "M  V30 END BOND\nM  V30 END CTAB\nM  END\n$$$$\n";
const char kMol2[] =
    "@<TRIPOS>MOLECULE\nprobe\n 5 4 0 0 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n"
    "1 O1 0.0 1.2 0.0 O.2 1 P 0.0\n2 C1 0.0 0.0 0.0 C.2 1 P 0.0\n3 C2 1.4 0.0 0.0 C.1 1 P 0.0\n"
    "4 N1 2.5 0.0 0.0 N.1 1 P 0.0\n5 C3 -1.3 -0.7 0.0 C.ar 1 P 0.0\n"
    "@<TRIPOS>BOND\n1 3 4 3\n2 1 2 2\n3 2 3 am\n4 2 5 ar\n";
// The ideal coordinates serve where the model's are absent ('?').
const char kChemComp[] =
    "data_PRB\n_chem_comp.id PRB\nloop_\n_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\n"
    "_chem_comp_atom.type_symbol\n_chem_comp_atom.charge\n_chem_comp_atom.model_Cartn_x\n"
    "_chem_comp_atom.model_Cartn_y\n_chem_comp_atom.model_Cartn_z\n_chem_comp_atom.pdbx_model_Cartn_x_ideal\n"
    "_chem_comp_atom.pdbx_model_Cartn_y_ideal\n_chem_comp_atom.pdbx_model_Cartn_z_ideal\n"
    "PRB O1 O 0 0.0 1.2 0.0 9 9 9\nPRB C1 C 0 0.0 0.0 0.0 9 9 9\nPRB C2 C 0 1.4 0.0 0.0 9 9 9\n"
    "PRB N1 N 0 ? ? ? 2.5 0.0 0.0\nPRB \"C3'\" C 0 -1.3 -0.7 0.0 9 9 9\n"
    "loop_\n_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n"
    "_chem_comp_bond.value_order\n_chem_comp_bond.pdbx_aromatic_flag\n"
    "PRB C2 N1 TRIP N\nPRB O1 C1 DOUB N\nPRB C1 C2 SING N\nPRB C1 \"C3'\" SING Y\n";
// A double bond repeats its partner within one atom's records; a triple
// three times; the other end lists each once.
const char kPdb[] =
    "HETATM    1  O1  PRB A   1       0.000   1.200   0.000  1.00  0.00           O\n"
    "HETATM    2  C1  PRB A   1       0.000   0.000   0.000  1.00  0.00           C\n"
    "HETATM    3  C2  PRB A   1       1.400   0.000   0.000  1.00  0.00           C\n"
    "HETATM    4  N1  PRB A   1       2.500   0.000   0.000  1.00  0.00           N\n"
    "HETATM    5  C3  PRB A   1      -1.300  -0.700   0.000  1.00  0.00           C\n"
    "HETATM    6  C4  PRB A   1      -2.700  -0.700   0.000  1.00  0.00           C\n"
    "CONECT    1    2    2\nCONECT    2    1    3    5\nCONECT    3    2    4    4\nCONECT    3    4\n"
    "CONECT    4    3\nCONECT    5    2\nEND\n";

struct Row {
    const char* name;
    vm::Format format;
    const char* text;
    uint8_t aromatic;  // what the format says of C1-C3
};

const Row kRows[] = {
    {"sdf V2000", vm::Format::mol, kSdf2000, vm::kAromatic},
    {"sdf V3000", vm::Format::mol, kSdf3000, vm::kAromatic},
    {"mol2", vm::Format::mol2, kMol2, vm::kAromatic},
    {"chemical component", vm::Format::mmcif, kChemComp, vm::kAromatic},
    {"pdb CONECT", vm::Format::pdb, kPdb, vm::kSingle},
};

vm::Molecule read(const Row& r) {
    std::istringstream in(r.text);
    return vm::read_frame(in, r.name, r.format);
}

}  // namespace

TEST(BondOrders, EveryFormatGivesTheSameOrders) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        vm::Molecule m = read(r);
        vm::add_distance_bonds(m);  // the PDB's unlisted C4 bonds to C3
        ASSERT_EQ(m.bond_orders.size(), m.bonds.size());
        const std::vector<std::pair<vm::Bond, uint8_t>> want = {
            {{0, 1}, vm::kDouble}, {{1, 2}, vm::kSingle}, {{1, 4}, r.aromatic}, {{2, 3}, vm::kTriple}};
        for (const auto& [bond, order] : want) {
            std::size_t k = 0;
            while (k < m.bonds.size() && (m.bonds[k].a != bond.a || m.bonds[k].b != bond.b)) ++k;
            ASSERT_LT(k, m.bonds.size()) << bond.a << "-" << bond.b;
            EXPECT_EQ(int(m.bond_orders[k]), int(order)) << bond.a << "-" << bond.b;
        }
        EXPECT_EQ(m.bonds.size(), r.format == vm::Format::pdb ? 5u : 4u);
        if (r.format == vm::Format::mmcif) {
            EXPECT_DOUBLE_EQ(m.atoms[3].x, 2.5);  // the ideal position where the model has none
            EXPECT_EQ(m.fields.names[4], "C3'");
        }
        // Cut by a selection: the orders follow their bonds.
        vm::keep_atoms(m, {false, true, true, true, true, true});
        ASSERT_EQ(m.bond_orders.size(), m.bonds.size());
        EXPECT_EQ(m.bonds[0].a, 0u);
        EXPECT_EQ(int(m.bond_orders[0]), vm::kSingle);   // C1-C2
        EXPECT_EQ(int(m.bond_orders[2]), vm::kTriple);  // C2#N3, after C1-C3
    }
}

TEST(BondOrders, FilesWithoutOrdersGiveNone) {
    // CONECT records without repeats, and XYZ: no orders at all.
    const char pdb[] =
        "HETATM    1  O1  PRB A   1       0.000   1.200   0.000  1.00  0.00           O\n"
        "HETATM    2  C1  PRB A   1       0.000   0.000   0.000  1.00  0.00           C\n"
        "CONECT    1    2\nCONECT    2    1\nEND\n";
    std::istringstream in(pdb);
    vm::Molecule m = vm::read_frame(in, "p.pdb", vm::Format::pdb);
    EXPECT_EQ(m.bonds.size(), 1u);
    EXPECT_TRUE(m.bond_orders.empty());
    std::istringstream xyz("2\n\nO 0 1.2 0\nC 0 0 0\n");
    m = vm::read_frame(xyz, "p.xyz", vm::Format::xyz);
    vm::add_distance_bonds(m);
    EXPECT_EQ(m.bonds.size(), 1u);
    EXPECT_TRUE(m.bond_orders.empty());
}
