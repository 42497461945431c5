// The selection language: a table of expressions and the atoms they count
// on a small protein (select_words_test.cpp has the larger ones), a table of malformed ones and the word each error
// points at, water found by bonds, and `within` against every pair.
#include <gtest/gtest.h>

#include <pthread.h>

#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "molecule/elements.h"
#include "molecule/bonds.h"
#include "molecule/read.h"
#include "molecule/select.h"

namespace vm = vexil::molecule;

namespace {

// One row of the fixture table. protein() splits it: the element becomes an atomic number in the
// atom list, and the other four go into field lists that run parallel to it, so atom i and entry i
// of each list must come from the same row.
struct FixtureAtom {
    const char* element;
    const char* name;
    const char* residue;
    int resid;
    const char* chain;
};

// Three residues of chain A, a haem group in chain B, two waters in chain W;
// atom i (from 0) at x = 2 i.  data/tiny_protein.pdb holds the same atoms.
constexpr FixtureAtom kProtein[] = {
    {"N", "N", "ALA", 1, "A"},    {"C", "CA", "ALA", 1, "A"},   {"C", "C", "ALA", 1, "A"},
    {"O", "O", "ALA", 1, "A"},    {"C", "CB", "ALA", 1, "A"},   {"H", "H", "ALA", 1, "A"},
    {"N", "N", "GLY", 2, "A"},    {"C", "CA", "GLY", 2, "A"},   {"C", "C", "GLY", 2, "A"},
    {"O", "O", "GLY", 2, "A"},    {"H", "H", "GLY", 2, "A"},    {"N", "N", "SER", 3, "A"},
    {"C", "CA", "SER", 3, "A"},   {"C", "C", "SER", 3, "A"},    {"O", "O", "SER", 3, "A"},
    {"C", "CB", "SER", 3, "A"},   {"O", "OG", "SER", 3, "A"},   {"H", "H", "SER", 3, "A"},
    {"Fe", "FE", "HEM", 10, "B"}, {"N", "NA", "HEM", 10, "B"},  {"N", "NB", "HEM", 10, "B"},
    {"C", "C1", "HEM", 10, "B"},  {"C", "C2", "HEM", 10, "B"},  {"O", "O", "HOH", 101, "W"},
    {"H", "H1", "HOH", 101, "W"}, {"H", "H2", "HOH", 101, "W"}, {"O", "O", "HOH", 102, "W"},
};

// Builds the fixture without bonds, so selections that work on it depend on names, numbers and
// positions alone. The row order fixes the 1-based `index` the cases use: FE is row 19, so it is
// `index 19` at x = 36.
vm::Molecule protein() {
    vm::Molecule m;
    for (const FixtureAtom& a : kProtein) {
        // The size is read before the push, so the first atom lands at x = 0 and the last at x =
        // 52. The even spacing of 2 is what makes the `within` counts easy to work out by hand.
        m.atoms.push_back({vexil::elements::atomic_number(a.element), 2.0 * m.atoms.size(), 0.0, 0.0});
        m.fields.names.push_back(a.name);
        m.fields.residue_names.push_back(a.residue);
        m.fields.residue_numbers.push_back(a.resid);
        m.fields.chains.push_back(a.chain);
    }
    return m;
}

#if defined(__SANITIZE_ADDRESS__)
// Chooses the larger stack in on_small_stack.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// 27 atoms: 18 in chain A (6 + 5 + 7), 5 in the haem and 4 in the waters.
constexpr std::size_t kProteinAtoms = std::size(kProtein);

std::size_t count(const std::vector<bool>& v) {
    std::size_t n = 0;
    for (bool b : v) n += b;
    return n;
}

// Runs one table over two molecules, so an expression has to give the same count whether the atoms
// came from memory without bonds or from the file with them. A changed fixture row means changing
// the PDB file and the counts too.
TEST(Selection, CountsOnASmallProtein) {
    struct Case {
        const char* text;
        std::size_t atoms;
    };
    // Some counts fix a rule. `and` binds tighter than `or`: ALA's 6 atoms plus GLY's one CA make
    // 7. A selected atom is within any distance of itself, so `within 1.9 of index 1` gives 1.
    // Nested `within` grows outward: index 14 gives 13 to 15, then 12 to 16, which is 5. `byres
    // within 2 of name FE` touches the last atom of SER, FE and NA, so it takes SER's 7 and HEM's
    // 5. A range past the end is cut: 20-1000 gives 20 to 27.
    const Case cases[] = {
        {"all", 27},
        {"none", 0},
        {"index 1-10,15", 11},
        {"index 27", 1},
        {"index 20-1000", 8},
        {"element Fe,Cu", 1},
        {"element fe", 1},
        {"element 26", 1},
        {"element C", 10},
        {"element C , N", 15},
        {"name CA", 3},
        {"name CA,CB", 5},
        {"resname HEM", 5},
        {"resname hem", 0},
        {"resid 1-2", 11},
        {"resid 10-20", 5},
        {"resid -5-1", 6},
        {"resid -5--1", 0},
        {"chain A", 18},
        {"chain A,B", 23},
        {"hydrogen", 5},
        {"water", 4},
        {"not water", 23},
        {"NOT hydrogen", 22},
        {"chain A and not hydrogen", 15},
        {"(resname ALA or resname GLY) and name CA", 2},
        {"resname ALA or resname GLY and name CA", 7},
        {"not chain A and not water", 5},
        {"not (chain A or water)", 5},
        {"((all))", 27},
        {"within 2 of index 1", 2},
        {"within 1.9 of index 1", 1},
        {"within 0 of index 3", 1},
        {"within 4 of name FE", 5},
        {"within 4 of name FE and element N", 2},
        {"within 2 of within 2 of index 14", 5},
        {"within 100 of none", 0},
        {"not within 1000 of all", 0},
        {"protein", 18},
        {"backbone", 12},
        {"sidechain", 3},
        {"ligand", 5},
        {"nucleic", 0},
        {"protein or ligand or water", 27},
        {"byres name OG", 7},
        {"same residue as index 7", 5},
        {"bychain name FE", 5},
        {"byres within 2 of name FE", 12},
        {"name C*", 10},
        {"resname ?E?", 12},
        {"x < 10", 5},
        {"x >= 50 or index == 1", 3},
        {"index > 20", 7},
        {"resid 1 to 2", 11},
        {"resid 2 to 2, 10", 10},
        {"resid <= 3 and not resid 2", 13},
    };
    // built here, and read from the PDB file with its bonds
    std::ifstream file(VEXIL_MOLECULE_DATA "/tiny_protein.pdb");
    vm::Molecule file_read = vm::read_frame(file, "tiny_protein.pdb", vm::Format::pdb);
    // Distance bonds are added so that the second molecule differs from the built one in having
    // been through bonding; the counts must not shift because of it.
    vm::add_distance_bonds(file_read);
    // Stops here if the file did not yield the fixture's atoms, since the counts below would then
    // fail one by one without showing the cause.
    ASSERT_EQ(file_read.atoms.size(), 27u);
    const vm::Molecule& read = file_read;
    const vm::Molecule built = protein();
    for (const vm::Molecule* m : {&built, &read}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            // The expression is parsed afresh for each molecule, and evaluate gives one flag per
            // atom.
            EXPECT_EQ(count(vm::Selection(c.text).evaluate(*m)), c.atoms);
        }
    }
}

// Parsing happens in the constructor, so no molecule is needed. The test checks both the offset
// and part of the message, which leaves the rest of the wording free to change.
TEST(Selection, MalformedTextPointsAtTheWord) {
    struct Case {
        const char* text;
        std::size_t at;
        const char* words;  // part of the message
    };
    // Offsets count characters from 0. A word that is wrong is pointed at where it starts, and one
    // that is absent where it should have stood: `chain` ends at 5, so that is its offset, and in
    // `index 1,,2` it is the second comma at 8. An unclosed bracket or quote is marked where it
    // opens, and a bare `bfactor` at the field itself. The last case shows that quotes turn a
    // keyword into an ordinary word.
    const Case cases[] = {
        {"foo", 0, "unknown word 'foo'"},
        {"chain A and foo", 12, "unknown word"},
        {"index 1-", 6, "index range"},
        {"index 10-5", 6, "index range"},
        {"index 0", 6, "index range"},
        {"index 1,,2", 8, "wants a value"},
        {"resid 5-x", 6, "residue range"},
        {"resid 1.5", 6, "residue range"},
        {"element Xx", 8, "unknown element"},
        {"element 119", 8, "unknown element"},
        {"within of chain A", 7, "distance"},
        {"within -1 of all", 7, "distance"},
        {"within nan of all", 7, "distance"},
        {"within 5 chain A", 9, "expected 'of'"},
        {"within 5", 8, "expected 'of'"},
        {"(all", 0, "without its ')'"},
        {"all)", 3, "without its '('"},
        {"name CA chain A", 8, "expected 'and', 'or' or the end"},
        {"chain", 5, "wants a value"},
        {"chain A,", 8, "wants a value"},
        {"not", 3, "ends where an atom set is wanted"},
        {"all and", 7, "ends where"},
        {"", 0, "ends where"},
        {"all or ()", 8, "')' where an atom set is wanted"},
        {"name \"C1", 5, "a quote without its end"},
        {"bfactor >", 9, "'>' wants a number"},
        {"bfactor > high", 10, "wants a number after it, not 'high'"},
        {"bfactor = 50", 8, "write '=='"},
        {"bfactor", 0, "wants a comparison"},
        {"> 5", 0, "wants a field before it"},
        {"x < 1 < 2", 6, "expected 'and', 'or' or the end"},
        {"name > 3", 5, "wants a value here"},
        {"resid 10 to", 11, "'to' wants a number"},
        {"resid 20 to 10", 9, "A <= B"},
        {"resid 1-3 to 5", 6, "two whole numbers"},
        {"index 0 to 5", 6, "index range"},
        {"bfactor 9 to 1", 10, "LO <= HI"},
        {"byres", 5, "ends where"},
        {"same atom as all", 5, "'residue as' or 'chain as'"},
        {"same residue all", 5, "'residue as'"},
        {"within 5 of \"resname\" HEM", 12, "unknown word"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // ADD_FAILURE records the case and lets the loop go on, so one expression that parses by
        // mistake does not hide the rest.
        try {
            vm::Selection s(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const vm::SelectionError& e) {
            EXPECT_EQ(e.at, c.at);
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
    }
}

TEST(Selection, PointerLineMarksTheWord) {
    try {
        vm::Selection s("chain A and foo");
        FAIL() << "parsed";
    } catch (const vm::SelectionError& e) {
        // The text is indented by two, so the carets start at column 2 + 12 = 14 and run the three
        // letters of `foo`.
        EXPECT_EQ(vm::point_at("chain A and foo", e), "  chain A and foo\n              ^^^");
    }
    try {
        vm::Selection s("chain");
        FAIL() << "parsed";
    } catch (const vm::SelectionError& e) {
        // At the end of the text there is no word to underline, so a single caret stands just past
        // the last letter, at column 2 + 5 = 7.
        EXPECT_EQ(vm::point_at("chain", e), "  chain\n       ^");
    }
}

// Runs `work` on a thread with a stack of 256 KiB (1 MiB under the
// sanitizers, whose frames are larger), and waits for it.
void on_small_stack(const std::function<void()>& work) {
    // Plain pthreads are used because std::thread has no way to set the stack size.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kSanitized ? (1u << 20) : (256u << 10));
    pthread_t thread;
    // A lambda without captures converts to the function pointer pthread_create wants, so the work
    // travels through the void pointer instead.
    auto run = [](void* w) -> void* {
        (*static_cast<const std::function<void()>*>(w))();
        return nullptr;
    };
    // The const_cast only satisfies the parameter type, as the thread casts back to const. Passing
    // the address of the caller's object is sound because the join below keeps this call, and so
    // the object, alive until the thread ends. If creation fails, the assertion returns before
    // joining a thread that does not exist.
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Two limits are tested apart: nesting that the text spells out, which is capped, and long flat
// chains of `and` or `or`, which are not and must therefore be handled without recursion as deep
// as the chain.
TEST(Selection, NestingIsBoundedAndLongChainsNeedNoDeepStack) {
    // Nesting past the bound is an error at the first word too deep, and
    // its pointer line shows the text around it, not the whole of it.
    const std::size_t bound = 1000;
    for (const std::string open : {"(", "not ", "within 1 of "}) {
        SCOPED_TRACE(open);
        std::string text;
        for (std::size_t i = 0; i < bound; ++i) text += open;
        text += "all";
        // Of the three openers only the bracket needs closing; the other two are prefixes that end
        // with `all`.
        if (open == "(") text += std::string(bound, ')');
        EXPECT_EQ(count(vm::Selection(text).evaluate(protein())), kProteinAtoms);  // an even count of nots
        std::string deep;
        for (std::size_t i = 0; i < 30000; ++i) deep += open;
        deep += "all";
        try {
            vm::Selection s(deep);
            ADD_FAILURE() << "parsed";
        } catch (const vm::SelectionError& e) {
            // The first 1000 openers are accepted and the next one is reported, so the offset is
            // 1000 times the opener's length: 1000 for `(`, 4000 for `not ` and 12000 for `within
            // 1 of `.
            EXPECT_EQ(e.at, bound * open.size());
            EXPECT_NE(std::string(e.what()).find("deeper than 1000"), std::string::npos) << e.what();
            const std::string shown = vm::point_at(deep, e);
            EXPECT_LT(shown.size(), 400u);
            // Counts the first caret's column from the start of the second line. The same column
            // in the first line is the character it marks, even though that line is an excerpt and
            // its columns no longer match offsets in the full text.
            const std::size_t caret = shown.find('^') - shown.find('\n') - 1;
            // Compares three letters for the word openers and one for the bracket, first in the
            // excerpt and then in the full text at the reported offset.
            EXPECT_EQ(shown.substr(caret, open.size() > 1 ? 3 : 1), deep.substr(e.at, open.size() > 1 ? 3 : 1));
        }
    }
    // A chain of a million words is a tree as deep as it is long: parsed,
    // evaluated and taken apart on a stack of 256 KiB.
    std::string chain = "index 1";
    // The numbers cycle through 1 to 27, so the union covers the whole fixture and the expected
    // count is 27.
    for (int i = 2; i <= 250000; ++i) chain += " or index " + std::to_string(i % 27 + 1);
    std::string nots = "not all";
    for (int i = 0; i < 250000; ++i) nots += " and not all";
    std::size_t counts[2] = {};
    // The selections are temporaries inside the lambda, so parsing, evaluation and destruction all
    // run on the small stack. Moving them out would leave the destructor untested there.
    on_small_stack([&] {
        counts[0] = count(vm::Selection(chain).evaluate(protein()));
        counts[1] = count(vm::Selection(nots).evaluate(protein()));
    });
    EXPECT_EQ(counts[0], kProteinAtoms);
    EXPECT_EQ(counts[1], 0u);
}

// Clearing the fields leaves the atoms, so the name, residue and chain lists are empty while the
// molecule still has 27 atoms. Matching must allow for lists shorter than the atom list.
TEST(Selection, FieldsTheFileLacksMatchNothing) {
    vm::Molecule m = protein();
    m.fields = {};
    for (const char* text : {"name CA", "resname ALA", "resid 1-1000", "chain A"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(count(vm::Selection(text).evaluate(m)), 0u);
    }
    // Index and element come from the atoms themselves and still work: three by index plus one
    // iron.
    EXPECT_EQ(count(vm::Selection("index 1-3 or element Fe").evaluate(m)), 4u);
}

// Without residue names a water is an oxygen bonded to two hydrogens and
// nothing else, whose hydrogens have no other bond.
TEST(Selection, WaterByBondsWithoutResidueNames) {
    vm::Molecule m;
    // Every atom sits at the origin, which shows that the bond list decides what is water here,
    // not the positions.
    auto atom = [&](int z) {
        m.atoms.push_back({z, 0.0, 0.0, 0.0});
        return static_cast<uint32_t>(m.atoms.size() - 1);
    };
    // Stores the lower index first, whichever way round the caller names the two atoms.
    auto bond = [&](uint32_t a, uint32_t b) { m.bonds.push_back({std::min(a, b), std::max(a, b)}); };
    const uint32_t o = atom(8), h1 = atom(1), h2 = atom(1);  // water
    bond(o, h1);
    bond(o, h2);
    // This oxygen has one hydrogen and one carbon, so it fails the test for two hydrogens.
    const uint32_t c = atom(6), o2 = atom(8), h3 = atom(1);  // methanol's C-O-H
    bond(c, o2);
    bond(o2, h3);
    // The oxygen itself looks right, with two hydrogens and nothing else; the extra bond on h5 is
    // what rules the group out.
    const uint32_t o3 = atom(8), h4 = atom(1), h5 = atom(1), x = atom(6);  // H2O with a bonded hydrogen
    bond(o3, h4);
    bond(o3, h5);
    bond(h5, x);
    atom(8);  // a lone oxygen
    const auto water = vm::Selection("water").evaluate(m);
    // The count rules out extra atoms and the next check names the three, so together they fix the
    // whole result.
    EXPECT_EQ(count(water), 3u);
    EXPECT_TRUE(water[o] && water[h1] && water[h2]);
}

// The grid against every pair, on random atoms and selections, at
// distances from none to beyond the whole.
TEST(Selection, WithinMatchesEveryPair) {
    // A fixed seed makes a failure repeatable. Atoms and picks draw from the same generator, so
    // adding a draw changes everything after it.
    std::mt19937_64 random(22);
    std::uniform_real_distribution<double> place(-20.0, 20.0);
    vm::Molecule m;
    // Scaling z squeezes the atoms into a layer 4 thick and 40 wide, so the three directions are
    // filled unevenly.
    for (int i = 0; i < 1500; ++i) m.atoms.push_back({6, place(random), place(random), place(random) * 0.1});
    // This stretches the extent of the atoms along x to about a million, so a grid sized from
    // extent over distance alone would need well over a million steps along x at 0.7.
    m.atoms.push_back({6, 1e6, 0.0, 0.0});  // one far away
    for (double share : {0.001, 0.05, 0.5}) {
        std::bernoulli_distribution pick(share);
        std::vector<bool> selected(m.atoms.size());
        for (std::size_t i = 0; i < selected.size(); ++i) selected[i] = pick(random);
        // At 0 an atom matches if it shares a position with a selected one, as a selected atom
        // does with itself. 100 exceeds the diagonal of the main group, about 57, yet still leaves
        // the far atom apart.
        for (double d : {0.0, 0.7, 3.0, 12.5, 100.0}) {
            SCOPED_TRACE(std::to_string(share) + " " + std::to_string(d));
            std::vector<bool> expected(m.atoms.size(), false);
            for (std::size_t i = 0; i < m.atoms.size(); ++i)
                for (std::size_t j = 0; j < m.atoms.size() && !expected[i]; ++j) {
                    if (!selected[j]) continue;
                    const auto &a = m.atoms[i], &b = m.atoms[j];
                    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
                    // Squares are compared, and with <=, so an atom exactly at the distance
                    // counts. The inner loop stops at the first hit, so a later pair cannot
                    // overwrite a true result.
                    expected[i] = dx * dx + dy * dy + dz * dz <= d * d;
                }
            EXPECT_EQ(vm::within(m, selected, d), expected);
        }
    }
}

}  // namespace
