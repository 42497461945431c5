// Selections and properties that miss say so: a selection that picks no
// atom in any frame drawn is a note naming the option (an error with
// --strict), colouring by a property no atom has is a usage error naming
// what the file has, and blank PDB columns are no value.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/process.h"

namespace vexil_render_test {
namespace {

using SelectionNotes = Folder;

// A PDB ATOM record in its columns; blank occupancy, B-factor or charge
// where the text is empty.
std::string atom(int serial, const char* name, const char* residue, int number, double x, const char* occupancy,
                 const char* bfactor, const char* element, const char* charge) {
    char line[96];
    std::snprintf(line, sizeof line, "ATOM  %5d %-4s %3s A%4d    %8.3f%8.3f%8.3f%6s%6s          %2s%2s\n", serial,
                  name, residue, number, x, 0.0, 0.0, occupancy, bfactor, element, charge);
    return line;
}

// Two residues, no charges, the last atom without a B-factor.
const std::string kPeptide = atom(1, " N", "ALA", 1, 0.0, "1.00", "10.00", " N", "") +
                             atom(2, " CA", "ALA", 1, 1.46, "1.00", "20.00", " C", "") +
                             atom(3, " C", "GLY", 2, 2.9, "1.00", "30.00", " C", "") +
                             atom(4, " O", "GLY", 2, 4.1, "1.00", "", " O", "") + "END\n";

TEST_F(SelectionNotes, EachOptionsSelectionThatMissesSaysSo) {
    spit(path("p.pdb"), kPeptide);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> said, unsaid;
    } cases[] = {
        {{"--highlight", "resname 487"}, 0, {"vexil: note: --highlight \"resname 487\" selects no atom\n"}, {}},
        {{"--highlight", "resname 487", "--strict"}, 2, {"vexil: --highlight \"resname 487\" selects no atom\n"}, {}},
        {{"--highlight", "resname ALA", "--strict"}, 0, {}, {"selects no atom"}},
        {{"--color", "resname GLY=red", "--color", "resname XYZ=blue"},
         0,
         {"vexil: note: --color \"resname XYZ\" selects no atom\n"},
         {"GLY\" selects"}},
        {{"--hide", "chain B"}, 0, {"vexil: note: --hide \"chain B\" selects no atom\n"}, {}},
        {{"--only", "chain A", "--label", "name ZZ=name"}, 0, {"vexil: note: --label \"name ZZ\" selects no atom\n"},
         {"--only"}},
        // a rule's selection ends at its last '=' outside quotes
        {{"--color", "bfactor >= 50=red"}, 0, {"vexil: note: --color \"bfactor >= 50\" selects no atom\n"}, {}},
        {{"--color", "bfactor >= 20=red", "--strict"}, 0, {}, {"selects no atom"}},
        {{"--label", "bfactor == 5=\"a=b\""}, 0, {"vexil: note: --label \"bfactor == 5\" selects no atom\n"}, {}},
        {{"--color-by", "bfactors"},
         2,
         {"vexil: --color-by bfactors: no such property; did you mean bfactor? the file has: element, index, chain, "
          "residue, occupancy, bfactor\n"},
         {}},
        // blank charge columns are no charge, not charge 0
        {{"--color-by", "charge"}, 2, {"vexil: --color-by charge: no such property; the file has:"}, {}},
        {{"--color-by", "bfactor"}, 0, {"vexil: note: p.pdb: 1 of 4 atoms has no bfactor: it is grey\n"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> all{"render", "p.pdb", "--size", "40x30", "--aa", "1", "-o", "p.png"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        const Result r = vexil(all);
        EXPECT_EQ(r.status, c.status) << r.err;
        for (const std::string& s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
        for (const std::string& s : c.unsaid) EXPECT_EQ(r.err.find(s), std::string::npos) << r.err;
    }
}

TEST_F(SelectionNotes, ASelectionMissesOnlyWhenNoFrameDrawnHasItsAtoms) {
    spit(path("t.xyz"), "2\n\nC 0 0 0\nC 1.5 0 0\n2\n\nC 0 0 0\nO 1.4 0 0\n");
    const std::vector<std::string> run{"render", "t.xyz", "--size", "40x30", "--aa", "1", "--frames", "all",
                                       "-o", "t%d.png"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = run;
        all.insert(all.end(), more.begin(), more.end());
        return vexil(all);
    };
    const Result second = with({"--highlight", "element O"});  // in frame 1 only
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err.find("selects no atom"), std::string::npos) << second.err;
    const Result none = with({"--highlight", "element N"});
    EXPECT_EQ(none.status, 0) << none.err;
    const std::string note = "vexil: note: --highlight \"element N\" selects no atom\n";
    const auto first = none.err.find(note);
    ASSERT_NE(first, std::string::npos) << none.err;
    EXPECT_EQ(none.err.find("selects no atom", first + note.size()), std::string::npos) << "said once for the run";
    // frame 1 is the one with the oxygen: not drawn, it does not count
    EXPECT_EQ(with({"--highlight", "element O", "--shard", "0/2", "--strict"}).status, 2);
}

}  // namespace
}  // namespace vexil_render_test
