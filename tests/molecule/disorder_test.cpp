// Disordered sites: a site shared by species drawn as its largest share (a
// tie to the first listed) with a note naming it, every atom with
// --disorder all, a vacancy's atom as it is, and one disorder group.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "molecule/disorder.h"
#include "molecule/elements.h"
#include "molecule/read.h"

namespace vm = vexil::molecule;

namespace {

// Builds a small CIF with a 6 A cubic cell and no symmetry. Each row gives label, element, three
// fractions and occupancy; with groups set, a seventh value for the disorder group, last because
// its column name is added last.
std::string cif(const std::string& rows, bool groups = false) {
    return "data_x\n_cell_length_a 6\n_cell_length_b 6\n_cell_length_c 6\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
           "_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
           "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n" +
           std::string(groups ? "_atom_site_disorder_group\n" : "") + rows;
}

struct Read {
    vm::Molecule m;
    std::string notes;
};

// The options go in when the reader is made, and the notes are collected after next(), once the
// frame has been read. They are joined with nothing between them, so tests look for a part of the
// text.
Read read(const std::string& text, vm::DisorderMode mode = vm::DisorderMode::majority, int group = 1) {
    std::istringstream in(text);
    vm::ReadOptions options;
    options.disorder = mode;
    options.disorder_group = group;
    vm::FrameReader reader(in, "x.cif", vm::Format::mmcif, options);
    Read r;
    EXPECT_TRUE(reader.next(r.m));
    for (const auto& n : reader.notes()) r.notes += n;
    return r;
}

// Each symbol is followed by a space, the last one too, which is why the expected strings end in
// one.
std::string symbols(const vm::Molecule& m) {
    std::string out;
    for (const auto& a : m.atoms) out += std::string(vexil::elements::symbol(a.number)) + " ";
    return out;
}

}  // namespace

// Fractions are of a 6 A edge: 0.001 puts two atoms 0.006 A apart, still one site, while 0.01 puts
// them 0.06 A apart, two sites. Being close is not enough: two atoms of occupancy 1 in one place
// both stay.
TEST(Disorder, SharedSitesAndVacancies) {
    const struct {
        const char* what;
        std::string rows;
        vm::DisorderMode mode;
        const char* atoms;
        const char* note;  // a part of it; empty: no note
    } cases[] = {
        {"the larger share", "Cu1 Cu 0 0 0 0.3\nAu1 Au 0 0 0 0.7\nO1 O .5 .5 .5 1\n", vm::DisorderMode::majority, "Au O ",
         "1 site shared by species drawn as the largest share: Au 0.7/Cu 0.3 (Au1)"},
        {"a tie: the first listed", "Cu1 Cu 0 0 0 0.5\nAu1 Au 0.001 0 0 0.5\n", vm::DisorderMode::majority, "Cu ",
         "Cu 0.5/Au 0.5 (Cu1)"},
        {"every atom", "Cu1 Cu 0 0 0 0.5\nAu1 Au 0 0 0 0.5\n", vm::DisorderMode::all, "Cu Au ", ""},
        {"a vacancy: the atom as it is", "Cu1 Cu 0 0 0 0.8\nO1 O .5 .5 .5 1\n", vm::DisorderMode::majority, "Cu O ", ""},
        {"farther apart than a site", "Cu1 Cu 0 0 0 0.5\nAu1 Au 0.01 0 0 0.5\n", vm::DisorderMode::majority, "Cu Au ", ""},
        {"whole atoms in one place: as the file has them", "Cu1 Cu 0 0 0 1\nAu1 Au 0 0 0 1\n", vm::DisorderMode::majority,
         "Cu Au ", ""},
        {"one species over a site: one atom, no note", "O1 O 0 0 0 0.5\nO2 O 0 0 0.0005 0.5\n", vm::DisorderMode::majority,
         "O ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read(cif(c.rows), c.mode);
        EXPECT_EQ(symbols(r.m), c.atoms);
        // Must hold before the loop, which looks up a name for each atom by the same index.
        ASSERT_EQ(r.m.fields.names.size(), r.m.atoms.size());
        for (std::size_t i = 0; i < r.m.atoms.size(); ++i)  // each kept atom keeps its own name
            EXPECT_EQ(r.m.fields.names[i].substr(0, std::string(vexil::elements::symbol(r.m.atoms[i].number)).size()),
                      vexil::elements::symbol(r.m.atoms[i].number));
        // A case without a note demands that there are no notes of any kind.
        if (*c.note) EXPECT_NE(r.notes.find(c.note), std::string::npos) << r.notes;
        else EXPECT_EQ(r.notes, "");
    }
    // Cu/Au on the four sites of an fcc cell: one note naming the kind once
    const Read fcc = read(cif("Cu1 Cu 0 0 0 0.5\nAu1 Au 0 0 0 0.5\n").insert(7, "_symmetry_space_group_name_H-M 'F m -3 m'\n"));
    // The symmetry line goes in at offset 7, just after "data_x" and its line break. The F
    // centring turns the origin into four sites, each a tie that goes to Cu, the first listed.
    EXPECT_EQ(symbols(fcc.m), "Cu Cu Cu Cu ");
    // split: each drawn atom with its site's shares, largest first (a tie: as listed)
    const Read split = read(cif("Cu1 Cu 0 0 0 0.25\nAu1 Au 0 0 0 0.75\nO1 O .5 .5 .5 1\n"), vm::DisorderMode::split);
    EXPECT_EQ(symbols(split.m), "Au O ");
    // The shares are kept as a text field with one entry per drawn atom, so index 0 is the gold
    // atom and 1 the oxygen.
    const auto* shares = split.m.fields.find_text(vm::kSiteShares);
    ASSERT_NE(shares, nullptr);
    // Pairs of atomic number and share: gold is 79, copper 29. Gold comes first by its share
    // though copper is listed first. The oxygen, alone on its site, has no shares.
    EXPECT_EQ(vm::site_shares((*shares)[0]), (std::vector<std::pair<int, double>>{{79, 0.75}, {29, 0.25}}));
    EXPECT_TRUE(vm::site_shares((*shares)[1]).empty());
    EXPECT_NE(fcc.notes.find("4 sites shared by species drawn as the largest share: Cu 0.5/Au 0.5 (Cu1) ("),
              std::string::npos)
        << fcc.notes;
}

// The carbon has "." for its group and is drawn whichever group is chosen. The nitrogen's group is
// -2, and it is drawn and left out together with group 2.
TEST(Disorder, OneGroupDrawn) {
    const std::string rows = "C1 C .5 .5 .5 1 .\nO1 O .65 .5 .5 0.6 1\nO2 O .5 .65 .5 0.4 2\nN1 N .3 .3 .3 0.4 -2\n";
    EXPECT_EQ(symbols(read(cif(rows, true)).m), "C O ");
    EXPECT_NE(read(cif(rows, true)).notes.find("disorder group 1 drawn, group 2 left out"), std::string::npos);
    // The oxygen here is O2, the one in group 2; the symbols alone do not tell it from O1.
    EXPECT_EQ(symbols(read(cif(rows, true), vm::DisorderMode::majority, 2).m), "C O N ");
    // With every atom asked for, the groups are not used to choose and all four rows are drawn.
    EXPECT_EQ(symbols(read(cif(rows, true), vm::DisorderMode::all).m), "C O O N ");
}
