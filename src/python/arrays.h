// Atoms handed over as arrays (from numpy, ASE, RDKit, MDAnalysis) built
// into a frame as a file's atoms are: hydrogens and waters left out as the
// options say, the given bonds renumbered past them.  Bad values throw
// molecule::InputError naming the array and the entry, counted from 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "molecule/molecule.h"
#include "molecule/read.h"

namespace vexil::python {

struct AtomArrays {
    // Either atomic numbers or symbols (or numbers as text), one per atom.
    std::span<const int64_t> numbers;
    const std::vector<std::string>* symbols = nullptr;
    std::span<const double> positions;  // x, y, z of each atom
    std::span<const int64_t> bonds;     // pairs of atom indices
    std::span<const uint8_t> orders;    // empty, or each bond's order (molecule/bond_orders.h)
    // The bonds are all the molecule has (an RDKit molecule), as a MOL
    // file's bond block; otherwise they are complete for the atoms they
    // name, as a PDB file's CONECT records, and the distance rule finds
    // the bonds of the others.
    bool bonds_complete = false;
    // Residue names, for leaving out water; empty when unknown.
    const std::vector<std::string>* residues = nullptr;
    // The periodic cell: 9 numbers (the vectors, a first), 3 (the lengths
    // of a box) or 6 (lengths and angles, as MDAnalysis gives them); empty or
    // all zero: none.  Along which vectors it repeats, and whether it is
    // used without --cell on (not a simulation's box).
    std::span<const double> cell;
    std::array<bool, 3> pbc{true, true, true};
    bool cell_by_default = true;
    // Per-atom columns of the atoms as given (names, residues, chains,
    // numbers and text by name), one row per atom, as a file's reader fills
    // them; checked against the atoms' count.
    molecule::AtomFields fields;
};

molecule::Molecule molecule_from_arrays(const AtomArrays& a, const molecule::ReadOptions& options);

}  // namespace vexil::python
