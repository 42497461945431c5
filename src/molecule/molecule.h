// A molecule as the modern front end and the importer see it: any number of
// atoms, with the bonds its file lists and those found by distance.
#pragma once

#include <cstdint>
#include <vector>

namespace vexil::molecule {

struct Atom {
    int number;      // atomic number, 1..118
    double x, y, z;  // ångströms
};

// Two atom indices, a < b.
struct Bond {
    uint32_t a, b;
};

struct Molecule {
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
    // Atoms whose bonds the file lists in full (a MOL/SDF bond block, PDB
    // CONECT records): the distance rule adds no bond between two of them.
    // Empty when the file lists none.
    std::vector<bool> bonds_listed;
};

// Ten million atoms must fit in memory with room to spare.
static_assert(sizeof(Atom) == 32 && sizeof(Bond) == 8);

}  // namespace vexil::molecule
