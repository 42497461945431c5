// The selection language, parsed and evaluated: the input is a selection's
// text, evaluated on a small peptide with every field (a B-factor left
// blank) as it is and inside a slanted periodic cell.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "molecule/select.h"

namespace {

namespace vm = vexil::molecule;

// Fills each per-atom column once per table row, so all columns stay as long as the atom list; a
// new field needs its own push in the loop.
vm::Molecule peptide(bool cell) {
    vm::Molecule m;
    struct Atom {
        int z;
        const char *name, *residue;
        int resid;
        char icode;
        const char* chain;
    };
    static const Atom kAtoms[] = {
        {7, "N", "ALA", 1, ' ', "A"},  {6, "CA", "ALA", 1, ' ', "A"}, {6, "C", "ALA", 1, ' ', "A"},
        {8, "O", "ALA", 1, ' ', "A"},  {6, "CB", "ALA", 1, 'A', "A"}, {1, "H", "GLY", 2, ' ', "A"},
        {6, "C1'", "DA", 3, ' ', "B"}, {15, "P", "DA", 3, ' ', "B"},  {6, "C1*", "LIG", 9, ' ', "L"},
        {11, "NA", "NA", 10, ' ', "I"}, {8, "O", "HOH", 11, ' ', "W"}, {1, "H1", "HOH", 11, ' ', "W"},
    };
    int k = 0;
    for (const Atom& a : kAtoms) {
        // Position follows from the index: atom 5 lands at (6.5, 1.4, -0.4). Since x grows by 1.3
        // each time, no two atoms coincide.
        m.atoms.push_back({a.z, 1.3 * k, 0.7 * (k % 3), -0.4 * (k % 4)});
        m.fields.names.emplace_back(a.name);
        m.fields.residue_names.emplace_back(a.residue);
        m.fields.residue_numbers.push_back(a.resid);
        m.fields.insertion_codes.push_back(a.icode);
        m.fields.chains.emplace_back(a.chain);
        // NaN stands for the blank B-factor, here on atom 3, and still takes a slot so that later
        // values keep their atoms.
        m.fields.number_column("bfactor").push_back(k == 3 ? std::nan("") : 10.0 * k);
        ++k;
    }
    if (cell) {
        m.cell = vm::Cell{};
        // The first vector is 6.0 long while x runs to 14.3, so the atoms stretch over more than
        // one cell.
        m.cell->vectors = {{{6.0, 0.0, 0.0}, {1.5, 5.0, 0.0}, {0.5, -1.0, 7.0}}};
    }
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first call and shared by all later inputs, hence const.
    static const vm::Molecule plain = peptide(false), periodic = peptide(true);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const vm::Selection s(text);
        for (const vm::Molecule* m : {&plain, &periodic})
            if (s.evaluate(*m).size() != m->atoms.size()) std::abort();
    } catch (const vm::SelectionError& e) {
        // An offset equal to size is accepted: the error may lie at the text's end.
        if (e.at > size) std::abort();
        (void)vm::point_at(text, e);
    }
    (void)vm::selection_end(text);
    return 0;
}
