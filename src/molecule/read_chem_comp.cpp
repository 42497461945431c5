/*
 * Builds one molecule from a CIF block that describes a chemical component. is_chem_comp tells
 * whether a block has the needed atom columns; read_chem_comp then passes the atoms to a
 * FrameBuilder, remembers the index each name got, and looks up both ends of every bond by name.
 * Atoms therefore have to be finished, with all_listed() called, before the bonds are read. When
 * the builder has no output molecule the rows are still checked, but no fields are stored.
 */
#include "molecule/read_chem_comp.h"

#include <gemmi/cif.hpp>
#include <gemmi/numb.hpp>

#include <cmath>
#include <unordered_map>

#include "molecule/bond_orders.h"
#include "molecule/elements.h"
#include "molecule/text.h"

namespace vexil::molecule {

namespace cif = gemmi::cif;

namespace {

// The _chem_comp_atom columns, in the order asked of gemmi.
enum AtomColumn { kId, kSymbol, kX, kY, kZ, kIdealX, kIdealY, kIdealZ, kCharge, kComp };
// The order must match AtomColumn, whose values index the rows. A leading "?" makes a column
// optional for gemmi; an absent one keeps its place, so later indices still hold. Each x, y, z
// triple must stay adjacent, as it is read by first + k.
const std::vector<std::string> kAtomTags = {"atom_id",
                                            "type_symbol",
                                            "?model_Cartn_x",
                                            "?model_Cartn_y",
                                            "?model_Cartn_z",
                                            "?pdbx_model_Cartn_x_ideal",
                                            "?pdbx_model_Cartn_y_ideal",
                                            "?pdbx_model_Cartn_z_ideal",
                                            "?charge",
                                            "?comp_id"};
enum BondColumn { kA, kB, kOrder, kAromaticFlag };
const std::vector<std::string> kBondTags = {"atom_id_1", "atom_id_2", "?value_order", "?pdbx_aromatic_flag"};

// The aromatic flag wins over the order: "DOUB" flagged "Y" is aromatic. Quadruple bonds are
// stored as triple, and an empty or other word gives kOrderUnknown.
uint8_t order_of(const std::string& word, const std::string& aromatic_flag) {
    if (gemmi::to_upper(aromatic_flag) == "Y") return kAromatic;
    const std::string w = gemmi::to_upper(word);
    if (w == "SING") return kSingle;
    if (w == "DOUB") return kDouble;
    if (w == "TRIP" || w == "QUAD") return kTriple;
    if (w == "AROM") return kAromatic;
    return kOrderUnknown;
}

}  // namespace

bool is_chem_comp(cif::Block& block) { return block.find("_chem_comp_atom.", {"atom_id", "type_symbol"}).ok(); }

void read_chem_comp(const std::string& file, cif::Block& block, FrameBuilder& frame) {
    cif::Table atoms = block.find("_chem_comp_atom.", kAtomTags);
    const int n = static_cast<int>(atoms.length());
    if (n == 0) throw InputError(file, 0, "the _chem_comp_atom table has no atoms");
    frame.expect(n);
    std::unordered_map<std::string, uint32_t> by_name;
    Molecule* out = frame.out();
    for (int i = 0; i < n; ++i) {
        cif::Table::Row row = atoms[i];
        const std::string name = row.str(kId);
        const std::string symbol = row.str(kSymbol);
        const int number = elements::atomic_number(symbol);
        if (number < 1)
            throw InputError(file, 0, "atom " + molecule::quoted(name) + " of _chem_comp_atom: unknown element " + molecule::quoted(symbol));
        // The model's coordinates, else the ideal ones.
        const int first = row.has2(kX) && row.has2(kY) && row.has2(kZ) ? kX : kIdealX;
        // One set is used whole: an atom lacking only its model z takes all three ideal values, so
        // the two coordinate sets are not mixed within an atom.
        double v[3];
        for (int k = 0; k < 3; ++k) {
            // An absent value and text that is no number both become NaN, and the check below
            // rejects either.
            v[k] = row.has2(first + k) ? cif::as_number(row[first + k]) : NAN;
            if (!std::isfinite(v[k]))
                throw InputError(file, 0, "atom " + molecule::quoted(name) + " of _chem_comp_atom has no coordinates");
        }
        const uint32_t index = frame.atom(number, v[0], v[1], v[2]);
        // Dropped atoms stay out of the map, which is how their bonds get skipped later. If a name
        // occurs twice, emplace keeps the first atom.
        if (index != FrameBuilder::kDropped) by_name.emplace(name, index);
        if (!out) continue;
        AtomFields& f = out->fields;
        f.names.push_back(name);
        // Without a component id in the row, the block's name serves as residue name.
        f.residue_names.push_back(row.has2(kComp) ? row.str(kComp) : block.name);
        const double charge = row.has2(kCharge) ? cif::as_number(row[kCharge]) : 0.0;
        // A missing or unreadable charge is stored as 0, so the column stays in step with the
        // names.
        f.number_column("charge").push_back(std::isfinite(charge) ? charge : 0.0);
    }
    frame.all_listed();
    // Without a bond table the length is 0, and the component simply gets no bonds from here.
    cif::Table bonds = block.find("_chem_comp_bond.", kBondTags);
    for (int i = 0; i < static_cast<int>(bonds.length()); ++i) {
        cif::Table::Row row = bonds[i];
        const auto a = by_name.find(row.str(kA)), b = by_name.find(row.str(kB));
        if (a == by_name.end() || b == by_name.end()) continue;  // a hydrogen left out, or a name it does not have
        frame.bond(a->second, b->second,
                   order_of(row.has2(kOrder) ? row.str(kOrder) : std::string(),
                            row.has2(kAromaticFlag) ? row.str(kAromaticFlag) : std::string()));
    }
    if (out) out->data.push_back({"name", block.name});
}

}  // namespace vexil::molecule
