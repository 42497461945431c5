// The caffeine fixtures were written by Open Babel from one generated 3-D
// structure (data/regenerate.sh), so every format must give the same atoms.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "molecule/bonds.h"
#include "molecule/read.h"

using vexil::molecule::Atom;

namespace {

std::vector<Atom> fixture(const std::string& file) {
    std::string path = std::string(VEXIL_IMPORT_DATA) + "/" + file;
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    auto format = vexil::molecule::format_from_name(file);
    EXPECT_TRUE(format.has_value()) << file;
    return vexil::molecule::read_frame(in, file, *format).atoms;
}

}  // namespace

TEST(CaffeineFixtures, AllFormatsGiveTheSameAtoms) {
    const std::vector<Atom> mol = fixture("caffeine.mol");
    // C8H10N4O2
    ASSERT_EQ(mol.size(), 24u);
    int count[9] = {};
    for (const Atom& a : mol) {
        ASSERT_LT(a.number, 9);
        ++count[a.number];
    }
    EXPECT_EQ(count[1], 10);
    EXPECT_EQ(count[6], 8);
    EXPECT_EQ(count[7], 4);
    EXPECT_EQ(count[8], 2);

    // Half a unit in the last place each format writes, with a little room.
    const struct {
        const char* file;
        double tolerance;
    } others[] = {{"caffeine.xyz", 1e-9}, {"caffeine.sdf", 1e-9}, {"caffeine.pdb", 0.0005 + 1e-9}};
    for (auto [file, tolerance] : others) {
        SCOPED_TRACE(file);
        const std::vector<Atom> atoms = fixture(file);
        ASSERT_EQ(atoms.size(), mol.size());  // the SD file's second molecule is not read
        double worst = 0;
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            EXPECT_EQ(atoms[i].number, mol[i].number) << "atom " << i + 1;
            worst = std::max({worst, std::fabs(atoms[i].x - mol[i].x), std::fabs(atoms[i].y - mol[i].y),
                              std::fabs(atoms[i].z - mol[i].z)});
        }
        EXPECT_LE(worst, tolerance);
    }
}

TEST(CaffeineFixtures, MoleculeIsNotFlattenedOrCollapsed) {
    // Guards against a reader that takes the wrong columns: the ring atoms of
    // caffeine span several ångströms, and bonded neighbours sit 1-1.6 Å apart.
    const std::vector<Atom> atoms = fixture("caffeine.pdb");
    double lo = 1e9, hi = -1e9;
    for (const Atom& a : atoms) lo = std::min(lo, a.x), hi = std::max(hi, a.x);
    EXPECT_GT(hi - lo, 4.0);
    const Atom& c1 = atoms[0];
    const Atom& n2 = atoms[1];  // the first methyl carbon and its nitrogen
    double d = std::sqrt(std::pow(c1.x - n2.x, 2) + std::pow(c1.y - n2.y, 2) + std::pow(c1.z - n2.z, 2));
    EXPECT_GT(d, 1.3);
    EXPECT_LT(d, 1.6);
}

TEST(CaffeineFixtures, DistanceBondsAreTheBondBlock) {
    // The same atoms: what the distance rule finds in the XYZ file is what
    // the MOL file lists, and CONECT in the PDB file lists it too.
    auto read = [](const std::string& file) {
        std::ifstream in(std::string(VEXIL_IMPORT_DATA) + "/" + file);
        return vexil::molecule::read_frame(in, file, *vexil::molecule::format_from_name(file));
    };
    auto pairs = [](const vexil::molecule::Molecule& m) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const vexil::molecule::Bond& b : m.bonds) out.push_back({b.a, b.b});
        return out;
    };
    const vexil::molecule::Molecule mol = read("caffeine.mol");
    ASSERT_EQ(mol.bonds.size(), 25u);
    vexil::molecule::Molecule xyz = read("caffeine.xyz");
    EXPECT_TRUE(xyz.bonds.empty());
    vexil::molecule::add_distance_bonds(xyz);
    EXPECT_EQ(pairs(xyz), pairs(mol));
    vexil::molecule::Molecule pdb = read("caffeine.pdb");
    vexil::molecule::add_distance_bonds(pdb);
    EXPECT_EQ(pairs(pdb), pairs(mol));
}
