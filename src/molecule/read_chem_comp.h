// A chemical component's block of a CIF file (the wwPDB's dictionary of
// ligands and residues): atoms from _chem_comp_atom, bonds and their orders
// from _chem_comp_bond.  Read with gemmi, as the mmCIF reader is.
#pragma once

#include <string>

#include "molecule/frame_source.h"
#include "molecule/read.h"

namespace gemmi::cif {
struct Block;
}

namespace vexil::molecule {

// Whether the block describes a component by _chem_comp_atom.
bool is_chem_comp(gemmi::cif::Block& block);

// The block as one frame: each atom at model_Cartn_*, else at
// pdbx_model_Cartn_*_ideal (an atom with neither is bad input); bonds from
// value_order (SING, DOUB, TRIP, QUAD as triple, AROM) with
// pdbx_aromatic_flag Y marking an aromatic bond.
void read_chem_comp(const std::string& file, gemmi::cif::Block& block, FrameBuilder& frame);

}  // namespace vexil::molecule
