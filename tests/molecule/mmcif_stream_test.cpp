// mmCIF read as a stream of words, without the whole document: the CIF
// forms a table may take (a loop, pairs, quoted and text-field values,
// tags in any letter case), the items around it that count and those that
// do not, and the tokenizer's words and errors.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "molecule/cif_tokens.h"
#include "molecule/format_files.h"
#include "molecule/read.h"

namespace format_files {
namespace {

using vexil::molecule::CifSyntaxError;
using vexil::molecule::CifToken;
using vexil::molecule::CifTokens;

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    CifTokens t(text);
    for (CifToken w = t.next(); w.kind != CifToken::end; w = t.next()) {
        const char* kind[] = {"end", "block", "loop", "save", "global", "stop", "tag", "value"};
        out.push_back(std::string(kind[w.kind]) + ":" + std::string(w.text) + "@" + std::to_string(w.line));
    }
    return out;
}

TEST(CifTokens, WordsQuotesTextFieldsAndComments) {
    using W = std::vector<std::string>;
    const struct {
        std::string text;
        W want;
    } cases[] = {
        {"DATA_x\nLoop_\n_A.b\n1 # a comment\n", {"block:x@1", "loop:Loop_@2", "tag:_A.b@3", "value:1@4"}},
        // A quote closes only before a blank; # inside a value is its own.
        {"'it's' \"a b\" ab#c 'x'\n", {"value:'it's'@1", "value:\"a b\"@1", "value:ab#c@1", "value:'x'@1"}},
        // A text field, CRLF ends, and the words after it.
        {"_t\n;line one\r\nline two\r\n;\r\n_u ?\n",
         {"tag:_t@1", "value:;line one\r\nline two\r\n;@2", "tag:_u@5", "value:?@5"}},
        // A semicolon inside a line is a bare value.
        {"a;b ;c\n", {"value:a;b@1", "value:;c@1"}},
        {"save_frame _x 1 save_ global_ stop_",
         {"save:frame@1", "tag:_x@1", "value:1@1", "save:@1", "global:global_@1", "stop:stop_@1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(words(c.text), c.want) << c.text;
    EXPECT_EQ(vexil::molecule::cif_text("';x\n;'"), ";x\n;");
    EXPECT_EQ(vexil::molecule::cif_text(";a\r\nb\r\n;"), "a\r\nb");
    EXPECT_EQ(vexil::molecule::cif_text(";a\nb\n;"), "a\nb");
    EXPECT_EQ(vexil::molecule::cif_text("'?'"), "?");
    EXPECT_EQ(vexil::molecule::cif_text("?"), "");

    for (const auto& [text, line] : std::vector<std::pair<std::string, long>>{
             {"data_x\n_a 'open\n", 2}, {"data_x\n\n_a \"open\n\"\n", 3}, {"data_x\n_a\n;never closed\n", 3}}) {
        try {
            words(text);
            ADD_FAILURE() << text;
        } catch (const CifSyntaxError& e) {
            EXPECT_EQ(e.line(), line) << text;
        }
    }
}

// The columns of the atoms' loop, the names and chains written in ways
// a loop allows.
const std::string kLoop =
    "loop_\n_ATOM_SITE.group_PDB\n_atom_site.type_symbol\n_atom_site.label_atom_id\n_atom_site.label_comp_id\n"
    "_atom_site.label_asym_id\n_atom_site.label_seq_id\n_atom_site.Cartn_x\n_Atom_Site.Cartn_Y\n_atom_site.Cartn_z\n"
    "_atom_site.pdbx_PDB_model_num\n";

TEST(MmcifStream, TheFormsOfTheTablesAndTheItemsAroundThem) {
    const std::string text =
        "# before the first block: comments only\n"
        "data_first\n_cell.length_a 5\nloop_\n_atom_site_anisotrop.id\n1\n"  // no atoms: passed over
        "data_ENTRY\n"
        "_struct.title\n;A title\nover two lines\n;\n"
        "loop_\n_cell.length_a\n_cell.length_b\n_cell.length_c\n_cell.angle_alpha\n_cell.angle_beta\n"
        "_cell.angle_gamma\n10 20 30 90 90 90\n"
        "save_ignored\n_atom_site.Cartn_x 99\nsave_\n" +
        kLoop +
        "ATOM C \"C A\" GLY 'A B' 1 0.0 0.0 0.0 1\n"
        "ATOM O\n\"O5'\" GLY A 1 1.2 0.0 0.0 2\n"  // a row over two lines
        "ATOM N N GLY A 1 -1.0 0.0 0.0 1\n"      // model 1 again: models are grouped
        "HETATM S\n;SG\n;\nCYS A 2 3.0 0 0 1\n"  // a text field for a name
        "#\n_struct_conn.conn_type_id covale\n_struct_conn.ptnr1_label_asym_id A\n"
        "_struct_conn.ptnr1_label_atom_id N\n_struct_conn.ptnr2_label_asym_id A\n"
        "_struct_conn.ptnr2_label_atom_id SG\n"
        "_struct_conn.ptnr1_label_seq_id 1\n_struct_conn.ptnr2_label_seq_id 2\n"
        "data_after\n_this 'is not read'\n";
    std::istringstream in(text);
    vm::FrameReader reader(in, "in", Format::mmcif);
    vm::Molecule m;
    ASSERT_TRUE(reader.next(m));
    EXPECT_EQ(m.fields.names, (std::vector<std::string>{"C A", "N", "SG"}));
    EXPECT_EQ(m.fields.chains, (std::vector<std::string>{"A B", "A", "A"}));
    EXPECT_EQ(formula(m), "C1 N1 S1");
    EXPECT_DOUBLE_EQ(m.atoms[2].x, 3.0);
    ASSERT_EQ(m.bonds.size(), 1u);  // the link given as pairs, after the atoms
    EXPECT_EQ(m.bonds[0].a, 1u);
    EXPECT_EQ(m.bonds[0].b, 2u);
    ASSERT_TRUE(m.cell);  // the cell given as a loop
    EXPECT_DOUBLE_EQ(m.cell->vectors[1][1], 20.0);
    EXPECT_EQ(m.data, (std::vector<std::pair<std::string, std::string>>{{"name", "ENTRY"},
                                                                        {"title", "A title\nover two lines"}}));
    ASSERT_TRUE(reader.next(m));  // model 2
    EXPECT_EQ(m.fields.names, (std::vector<std::string>{"O5'"}));
    EXPECT_FALSE(reader.next(m));

    // One atom as pairs.
    const std::string pairs =
        "data_one\n_atom_site.type_symbol Fe\n_atom_site.Cartn_x 1\n_atom_site.Cartn_y 2\n_atom_site.Cartn_z 3\n";
    const vm::Molecule one = read_text(Format::mmcif, pairs);
    EXPECT_EQ(formula(one), "Fe1");
    EXPECT_DOUBLE_EQ(one.atoms[0].z, 3.0);

    const struct {
        const char* what;
        std::string text, message;
    } bad[] = {
        {"a value before the block", "stray\ndata_x\n", "in: not an mmCIF file: line 1: 'stray' before the first"},
        {"a value without a tag", "data_x\n_a 1 2\n", "in: not an mmCIF file: line 2: the value '2' has no tag"},
        {"a tag without a value", "data_x\n_a\nloop_\n", "in: not an mmCIF file: line 2: the tag _a has no value"},
        {"a short row", "data_x\n" + kLoop + "ATOM C C GLY A 1 0 0\n",
         "in: not an mmCIF file: line 2: the loop of _atom_site.group_pdb has 8 values for its 10 tags"},
        {"a quote left open", "data_x\n" + kLoop + "ATOM C 'C GLY A 1 0 0 0 1\n", "in: not an mmCIF file: line 13: "},
        {"no rows", "data_x\n" + kLoop, "in: the _atom_site table has no atoms"},
    };
    for (const auto& c : bad) {
        const std::string said = reason([&] { read_text(Format::mmcif, c.text); });
        EXPECT_EQ(said.rfind(c.message, 0), 0u) << c.what << ": " << said;
    }
}

}  // namespace
}  // namespace format_files
