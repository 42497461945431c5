// A molecule as the modern front end and the importer see it: any number of
// atoms, with the bonds its file lists and those found by distance.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// A bond across a periodic cell's boundary: from atom a to the image of
// atom b moved by shift[0] a + shift[1] b + shift[2] c of the cell.  a < b,
// or a == b (an atom bonded to its own image) with the shift's first
// nonzero entry positive, so that each bond has one form.
struct ImageBond {
    uint32_t a, b;
    int32_t shift[3];
};

// What a file says of each atom beyond its element and position, kept for
// the colour and selection options.  Each column is either empty (the file
// says nothing of it) or holds one entry per atom, in atom order; the frame
// builder keeps them in step with `atoms` when atoms are left out.
struct AtomFields {
    std::vector<std::string> names;          // atom names (PDB, mmCIF, MOL2, GRO)
    std::vector<std::string> residue_names;  // HEM, ALA, HOH, ...
    std::vector<int> residue_numbers;        // as the file numbers them
    std::vector<char> insertion_codes;       // ' ' when none
    std::vector<std::string> chains;         // chain or segment name
    // Numeric columns by name: "bfactor", "occupancy", "charge", extended-XYZ
    // extra columns by their own names, ...
    // Partial charges are "partial_charge" (MOL2, PDBQT), formal ones
    // "charge" (PDB, mmCIF, SD); GRO velocities "vx", "vy", "vz" (nm/ps).
    struct Column {
        std::string name;
        std::vector<double> values;
    };
    std::vector<Column> numeric;
    // Text columns by name ("sybyl_type" of MOL2, "autodock_type" of PDBQT,
    // extended-XYZ string columns, ...).
    struct TextColumn {
        std::string name;
        std::vector<std::string> values;
    };
    std::vector<TextColumn> text;

    // The column of that name, added empty when there is none.
    std::vector<double>& number_column(std::string_view name);
    std::vector<std::string>& text_column(std::string_view name);
    // The column of that name, or null.
    const std::vector<double>* find_number(std::string_view name) const;
    const std::vector<std::string>* find_text(std::string_view name) const;

    bool empty() const {
        return names.empty() && residue_names.empty() && residue_numbers.empty() && insertion_codes.empty() &&
               chains.empty() && numeric.empty() && text.empty();
    }

    // f(column) for every per-atom column, the named ones included: what
    // is done to the atoms' order is done to each of them alike.
    template <class F>
    void each_column(F&& f) {
        f(names);
        f(residue_names);
        f(residue_numbers);
        f(insertion_codes);
        f(chains);
        for (auto& c : numeric) f(c.values);
        for (auto& c : text) f(c.values);
    }
};

// A periodic cell: three lattice vectors (ångströms, a first) and the
// directions along which the system repeats.
struct Cell {
    std::array<std::array<double, 3>, 3> vectors{};
    std::array<bool, 3> periodic{true, true, true};
    // False for the crystal cell of a macromolecule (PDB CRYST1, mmCIF
    // _cell), which is not what its picture is about: used only when asked.
    bool used_by_default = true;
};

struct Molecule {
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
    // Each bond's order (molecule/bond_orders.h), in step with `bonds`; empty
    // when neither the file nor the perception gives any.
    std::vector<uint8_t> bond_orders;
    // Bonds to periodic images, sorted by (a, b, shift); empty unless bonds
    // were found across a periodic cell.
    std::vector<ImageBond> image_bonds;
    // Atoms whose bonds the file lists in full (a MOL/SDF bond block, PDB
    // CONECT records): the distance rule adds no bond between two of them.
    // Empty when the file lists none.
    std::vector<bool> bonds_listed;
    // Per-atom fields beyond element and position; empty for formats that
    // have none.
    AtomFields fields;
    // The molecule's own data (SD data fields, a MOL2 molecule name, ...).
    std::vector<std::pair<std::string, std::string>> data;
    // The cell the file gives, if any (extended XYZ Lattice, POSCAR, crystal
    // CIF, PDB CRYST1, mmCIF _cell).
    std::optional<Cell> cell;
};

// Ten million atoms must fit in memory with room to spare.
static_assert(sizeof(Atom) == 32 && sizeof(Bond) == 8 && sizeof(ImageBond) == 20);

}  // namespace vexil::molecule
