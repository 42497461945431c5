// The selection words for binding sites and numbers: whole residues and
// chains, comparisons, residue classes, wildcards and `within` across a
// cell, each against an answer worked out here from the atoms themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "molecule/cell.h"
#include "molecule/read.h"
#include "molecule/select.h"

namespace vm = vexil::molecule;

namespace {

// One ATOM or HETATM record of the made-up structure below.
struct Record {
    std::string name, residue, chain, element;
    int resid;
    char icode;
    double x, y, z;
    // Empty means the column is blank in the file. Such an atom must fail every comparison on that
    // field, `!=` included, which is why these are optional and not zero.
    std::optional<double> bfactor{}, charge{};
    double occupancy = 1.0;
};

// Two chains numbered alike (so the chain tells their residues apart), a
// residue 7A after 7 in chain A, a ligand LIG between the chains, waters,
// and each residue's hydrogen written at the end of the file, apart from
// its residue.  Coordinates and B-factors are whole thousandths and
// hundredths, so the file's numbers read back as the same doubles.
std::vector<Record> binding_site() {
    // One seeded generator feeds all three distributions, so the structure depends on the order of
    // the draws. A new draw anywhere reshuffles what follows, though the expected counts follow
    // along because they are computed from the records.
    std::mt19937 random(478);
    std::uniform_int_distribution<int> jitter(-1500, 1500), bfactor(0, 10000), one_in(0, 6);
    auto near = [&](double centre) { return centre + jitter(random) / 1000.0; };
    // Adding the jitter to a centre can leave a sum a hair off the nearest double to a thousandth.
    // Rounding to a whole number and dividing once gives the same double that reading the three
    // printed decimals does, so comparisons at a boundary agree on both sides.
    auto at = [](double v) { return std::round(v * 1000.0) / 1000.0; };
    std::vector<Record> atoms, hydrogens;
    // Draws the optional columns and appends to whichever list is given, which lets hydrogens be
    // made beside their residue but stored apart.
    auto add = [&](std::vector<Record>& to, Record r) {
        r.x = at(r.x), r.y = at(r.y), r.z = at(r.z);
        if (one_in(random) != 0) r.bfactor = bfactor(random) / 100.0;  // else blank
        // Of seven equally likely values, 0 gives a charge of -1, 1 gives +2 and the other five
        // leave the column blank. No charge of zero is ever written, which the `charge != 0` case
        // relies on.
        const int c = one_in(random);
        if (c == 0) r.charge = -1.0;
        else if (c == 1) r.charge = 2.0;
        r.occupancy = one_in(random) < 2 ? 0.5 : 1.0;
        to.push_back(r);
    };
    const std::vector<std::pair<const char*, std::vector<const char*>>> kinds = {
        {"ALA", {"N", "CA", "C", "O", "CB"}},
        {"GLY", {"N", "CA", "C", "O"}},
        {"SER", {"N", "CA", "C", "O", "CB", "OG"}},
    };
    for (const char* chain : {"A", "B"}) {
        // The chains run side by side along x, 9 apart in y.
        const double y = chain[0] == 'A' ? 0.0 : 9.0;
        int place = 0;
        for (int resid = 1; resid <= 30; ++resid)
            for (char icode : {' ', 'A'}) {
                // Lets the inserted residue through once, after residue 7 of chain A.
                if (icode == 'A' && !(chain[0] == 'A' && resid == 7)) continue;
                // 7A is the same amino acid as 7: only its insertion code tells them apart
                const auto& [residue, names] = kinds[(place - (icode == 'A')) % kinds.size()];
                // The position advances for 7A as well, so 7 sits at 22.8 and 7A at 26.6, and the
                // later residues of chain A shift by one place against chain B.
                const double x = 3.8 * place++;
                for (const char* name : names)
                    add(atoms, {name, residue, chain, std::string(1, name[0]), resid, icode, near(x), near(y), near(0.0)});
                add(hydrogens, {"H", residue, chain, "H", resid, icode, near(x), near(y), near(0.0)});
            }
    }
    // x = 57 is 15 steps of 3.8, about the middle of the chains, and y = 4.5 is halfway between
    // them, so a 5 unit search reaches towards both.
    for (int k = 0; k < 8; ++k)
        add(atoms, {"C" + std::to_string(k + 1), "LIG", "L", "C", 900, ' ', near(57.0), near(4.5), near(0.0)});
    for (int k = 0; k < 10; ++k)
        add(atoms, {"O", "HOH", "W", "O", 1000 + k, ' ', near(12.0 * k), near(-6.0), near(3.0)});
    // With the hydrogens last, the atoms of a residue are not contiguous. Grouping that scans
    // neighbouring atoms until the residue changes would miss them.
    atoms.insert(atoms.end(), hydrogens.begin(), hydrogens.end());
    return atoms;
}

// Lays the records out in the fixed columns of the PDB format. Fields are found by position, so a
// blank value must still fill its width or everything after it on the line shifts.
std::string pdb_text(const std::vector<Record>& atoms) {
    std::string text;
    char line[100];
    int serial = 0;
    for (const Record& r : atoms) {
        // Names shorter than four characters start in the second column of the name field, as is
        // usual for elements with a one-letter symbol.
        const std::string name = r.name.size() < 4 ? " " + r.name : r.name;
        // Six blanks stand for a missing B-factor, the same width as the printed number; the
        // largest value, 100.00, just fits.
        char b[8] = "      ";
        if (r.bfactor) std::snprintf(b, sizeof b, "%6.2f", *r.bfactor);
        // The format puts the digit before the sign, so -1 becomes `1-` and 2 becomes `2+`.
        const std::string q = !r.charge ? "  " : std::to_string(static_cast<int>(std::fabs(*r.charge))) + (*r.charge < 0 ? "-" : "+");
        std::snprintf(line, sizeof line, "%-6s%5d %-4s %3s %1s%4d%c   %8.3f%8.3f%8.3f%6.2f%s          %2s%s\n",
                      r.residue == "LIG" || r.residue == "HOH" ? "HETATM" : "ATOM", ++serial, name.c_str(),
                      r.residue.c_str(), r.chain.c_str(), r.resid, r.icode, r.x, r.y, r.z, r.occupancy, b,
                      r.element.c_str(), q.c_str());
        text += line;
    }
    return text + "END\n";
}

std::size_t count(const std::vector<bool>& v) {
    std::size_t n = 0;
    for (bool b : v) n += b;
    return n;
}

double distance(const Record& a, const Record& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// The expected counts come from the records and the actual ones from the text read back, so the
// reader and the selection are tested together. Each predicate restates the meaning of an
// expression without using the selection code.
TEST(SelectionWords, ResiduesChainsAndNumbersOnAPdbFile) {
    const std::vector<Record> atoms = binding_site();
    std::istringstream file(pdb_text(atoms));
    const vm::Molecule m = vm::read_frame(file, "site.pdb", vm::Format::pdb);
    // The reader must keep the number of atoms, because the positions of the records are used
    // below as atom indices.
    ASSERT_EQ(m.atoms.size(), atoms.size());

    using Test = std::function<bool(const Record&)>;
    // The atoms near the ligand, by every pair.
    std::vector<bool> near_ligand(atoms.size());
    // The ligand's own atoms are at distance zero from themselves and so are included, as they are
    // for `within`.
    for (std::size_t i = 0; i < atoms.size(); ++i)
        for (const Record& l : atoms)
            near_ligand[i] = near_ligand[i] || (l.residue == "LIG" && distance(atoms[i], l) <= 5.0);
    // Every atom whose group holds an atom of `picked`.
    auto grouped = [&](const std::vector<bool>& picked, bool chains) {
        using Key = std::tuple<std::string, int, char, std::string>;
        // A residue is known by chain, number, insertion code and name together. For whole chains
        // the last three are set to constants, so atoms differ by chain alone.
        auto key = [&](const Record& r) { return chains ? Key{r.chain, 0, ' ', ""} : Key{r.chain, r.resid, r.icode, r.residue}; };
        std::set<Key> keys;
        for (std::size_t i = 0; i < atoms.size(); ++i)
            if (picked[i]) keys.insert(key(atoms[i]));
        std::size_t n = 0;
        for (const Record& r : atoms) n += keys.count(key(r));
        return n;
    };
    auto counted = [&](const Test& test) {
        std::size_t n = 0;
        for (const Record& r : atoms) n += test(r);
        return n;
    };
    const std::size_t near = count(near_ligand), residues = grouped(near_ligand, false);
    // Finds the first atom of residue 7 in chain A. It comes before 7A in the list, so the match
    // is on 7 itself. The position counts from 0, hence the + 1 where it goes into an `index`
    // expression.
    std::size_t seven = 0;
    while (!(atoms[seven].chain == "A" && atoms[seven].resid == 7)) ++seven;
    auto only = [&](std::size_t i) {
        std::vector<bool> v(atoms.size(), false);
        v[i] = true;
        return v;
    };
    // Residue 7, 7A and chain B's residue 7 are all alanine with 6 atoms. A key that dropped the
    // insertion code or the chain would give 12, so this checks the reference answer before it is
    // trusted as one.
    ASSERT_EQ(grouped(only(seven), false), 6u);  // N CA C O CB and H
    struct Case {
        std::string text;
        std::size_t atoms;
    };
    // Numeric predicates test that the value is present first, so blank columns fall out of
    // `bfactor != 50` too. `index >= 300` drops the 299 atoms before it. The last case subtracts 8
    // because the ligand's atoms are all in the site.
    const Case cases[] = {
        {"within 5 of resname LIG", near},
        {"byres within 5 of resname LIG", residues},
        {"same residue as within 5 of resname LIG", residues},
        {"bychain within 5 of resname LIG", grouped(near_ligand, true)},
        {"same chain as within 5 of resname LIG", grouped(near_ligand, true)},
        // an atom of residue 7 in chain A: not of 7A, nor of 7 in chain B
        {"byres index " + std::to_string(seven + 1), grouped(only(seven), false)},
        {"bychain index " + std::to_string(seven + 1), grouped(only(seven), true)},
        {"bfactor > 50", counted([](const Record& r) { return r.bfactor && *r.bfactor > 50; })},
        {"bfactor>=50", counted([](const Record& r) { return r.bfactor && *r.bfactor >= 50; })},
        {"bfactor <= 20", counted([](const Record& r) { return r.bfactor && *r.bfactor <= 20; })},
        {"bfactor 20 to 40", counted([](const Record& r) { return r.bfactor && *r.bfactor >= 20 && *r.bfactor <= 40; })},
        {"bfactor != 50", counted([](const Record& r) { return r.bfactor && *r.bfactor != 50; })},
        {"charge < 0", counted([](const Record& r) { return r.charge && *r.charge < 0; })},
        {"charge == 2", counted([](const Record& r) { return r.charge && *r.charge == 2; })},
        {"charge != 0", counted([](const Record& r) { return r.charge.has_value(); })},
        {"occupancy < 1", counted([](const Record& r) { return r.occupancy < 1; })},
        {"x < 20.5", counted([](const Record& r) { return r.x < 20.5; })},
        {"y >= 4.5 and z < 0", counted([](const Record& r) { return r.y >= 4.5 && r.z < 0; })},
        {"resid 10 to 20", counted([](const Record& r) { return r.resid >= 10 && r.resid <= 20; })},
        {"resid > 25 and chain B", counted([](const Record& r) { return r.resid > 25 && r.chain == "B"; })},
        {"index >= 300", atoms.size() - 299},
        {"protein", counted([](const Record& r) { return r.chain == "A" || r.chain == "B"; })},
        {"ligand", 8},
        {"water", 10},
        {"nucleic", 0},
        {"backbone", counted([](const Record& r) {
             // The chain test keeps out the waters, whose oxygen is also named O.
             return (r.chain == "A" || r.chain == "B") && (r.name == "N" || r.name == "CA" || r.name == "C" || r.name == "O");
         })},
        {"sidechain", counted([](const Record& r) { return r.name == "CB" || r.name == "OG"; })},
        {"byres within 5 of resname LIG and not ligand", residues - 8},
    };
    ASSERT_GT(residues, near);  // the site cuts residues apart
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(count(vm::Selection(c.text).evaluate(m)), c.atoms);
    }
}

// The names hold a literal star and primes, so a pattern and an exact name can be told apart by
// their counts.
TEST(SelectionWords, WildcardsUnlessQuoted) {
    vm::Molecule m;
    for (const char* name : {"C1*", "C1'", "C12", "C1", "CA", "O5'"}) {
        m.atoms.push_back({6, 0.0, 0.0, 0.0});
        m.fields.names.push_back(name);
        m.fields.residue_names.push_back("HOH");
        m.fields.chains.push_back("A");
    }
    struct Case {
        const char* text;
        std::size_t atoms;
    };
    // A star matches any run of characters, even none, so `C1*` takes C1 as well and gives 4,
    // while `C1?` needs one more character and gives 3. Inside quotes both signs are plain
    // characters: `"C1*"` matches the one atom with that name, and `"C*"` none.
    const Case cases[] = {
        {"name C1*", 4},    {"name \"C1*\"", 1}, {"name 'C1*'", 1}, {"name C1?", 3},      {"name *", 6},
        {"name C1'", 1},    {"name \"C1'\"", 1}, {"name O5',CA", 2}, {"name C?", 2},       {"name *'", 2},
        {"name **1*", 4},   {"name \"C*\"", 0},  {"resname H?H", 6}, {"resname \"H?H\"", 0}, {"chain *", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(count(vm::Selection(c.text).evaluate(m)), c.atoms);
    }
}

// A rule is an expression, an equals sign and a value. The expression may hold `>=` or `==`, so
// the last sign outside quotes is the one that divides them: in `bfactor >= 50=red` it is at 13,
// not 9. Quoted signs on either side are passed over, and npos means there is no dividing sign.
TEST(SelectionWords, RuleEndsAtTheLastEqualsOutsideQuotes) {
    struct Case {
        const char* rule;
        std::size_t end;
    };
    const Case cases[] = {
        {"chain A=red", 7},
        {"bfactor >= 50=red", 13},
        {"charge == 1=blue", 11},
        {"name \"A=B\"=red", 10},
        {"name CA=\"x = y\"", 7},
        {"name C1'=red", 8},  // a quote inside a word opens nothing
        {"chain A", std::string::npos},
        {"name 'A=B'", std::string::npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(vm::selection_end(c.rule), c.end);
    }
}

// `within` across a cell against every pair and every image nearby, in a
// slanted cell repeating along all three vectors and along two, with atoms
// outside it, at distances up to beyond the cell.
TEST(SelectionWords, WithinReachesAcrossTheCell) {
    std::mt19937_64 random(26);
    // Positions from -3 to 12 put atoms outside the cell, so the search cannot assume they were
    // wrapped into it first.
    std::uniform_real_distribution<double> place(-3.0, 12.0);
    for (const bool slab : {false, true}) {
        vm::Molecule m;
        m.cell = vm::Cell{};
        m.cell->vectors = {{{9.0, 0.0, 0.0}, {2.0, 8.0, 0.0}, {1.0, -1.5, 10.0}}};
        // The third direction does not repeat here, so an atom near the top must not reach one
        // near the bottom through an image.
        if (slab) m.cell->periodic = {true, true, false};
        for (int i = 0; i < 300; ++i) m.atoms.push_back({6, place(random), place(random), place(random)});
        const vm::Lattice lattice(*m.cell);
        for (double share : {0.01, 0.2}) {
            std::bernoulli_distribution pick(share);
            std::vector<bool> selected(m.atoms.size());
            for (std::size_t i = 0; i < selected.size(); ++i) selected[i] = pick(random);
            for (double d : {0.0, 1.5, 4.0, 7.0, 30.0}) {
                SCOPED_TRACE(std::to_string(slab) + " " + std::to_string(share) + " " + std::to_string(d));
                std::vector<bool> expected(m.atoms.size(), false);
                // How many cells to search each way. The cell's planes are at least 7.9 apart, so
                // dividing by 5 overestimates the count, and the extra 3 covers atoms that lie
                // outside the cell. At 30 this gives 9, or 19 images along each repeating
                // direction.
                const int most = static_cast<int>(std::ceil(d / 5.0)) + 3;
                for (std::size_t i = 0; i < m.atoms.size(); ++i)
                    for (std::size_t j = 0; j < m.atoms.size() && !expected[i]; ++j) {
                        if (!selected[j]) continue;
                        for (int u = -most; u <= most && !expected[i]; ++u)
                            for (int v = -most; v <= most && !expected[i]; ++v)
                                for (int w = slab ? 0 : -most; w <= (slab ? 0 : most); ++w) {
                                    // The slab holds w at 0, so its images are moved along the
                                    // first two vectors alone.
                                    const auto s = lattice.translation(u, v, w);
                                    const auto &a = m.atoms[i], &b = m.atoms[j];
                                    const double dx = b.x + s[0] - a.x, dy = b.y + s[1] - a.y, dz = b.z + s[2] - a.z;
                                    // Sets the flag on a hit and leaves it alone otherwise. The w
                                    // loop runs on after a hit, so assigning the comparison's
                                    // result would let a later image undo it.
                                    if (dx * dx + dy * dy + dz * dz <= d * d) expected[i] = true;
                                }
                    }
                EXPECT_EQ(vm::within(m, selected, d), expected);
            }
        }
        // the images count: without the cell fewer atoms are near
        std::vector<bool> first(m.atoms.size(), false);
        first[0] = true;
        // Must be counted before the cell is removed, since both counts come from the same
        // molecule.
        const std::size_t across = count(vm::within(m, first, 4.0));
        m.cell.reset();
        EXPECT_LT(count(vm::within(m, first, 4.0)), across);
    }
    // A cell far thinner than the distance would need millions of images of
    // each atom: refused, not searched.
    vm::Molecule thin;
    thin.cell = vm::Cell{};
    // The first two vectors are nearly parallel, which leaves planes about 0.1 apart. A distance
    // of 50 then spans some 500 cells each way in two directions, about a million images before
    // the third is counted.
    thin.cell->vectors = {{{100.0, 0.0, 0.0}, {99.9, 0.1, 0.0}, {0.0, 0.0, 10.0}}};
    thin.atoms = {{6, 0.0, 0.0, 0.0}, {6, 50.0, 0.05, 5.0}};
    EXPECT_THROW(vm::within(thin, {true, false}, 50.0), std::invalid_argument);
    // The same cell is accepted at a short distance, so the refusal depends on the number of
    // images and not on the shape. The atoms are 5 apart in z with a repeat of 10, so no image
    // comes closer than 5 and the selected atom is the one found.
    EXPECT_EQ(count(vm::within(thin, {true, false}, 1.0)), 1u);
}

}  // namespace
