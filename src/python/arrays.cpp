/*
 * Builds a molecule from plain arrays and refuses input that does not fit together. The counts of
 * elements, residue names and per-atom columns are compared with the number of positions first.
 * Then the atoms go one by one into a FrameBuilder, and the bonds, whose indices count the atoms
 * as given, pass through its kept() to reach the atoms that remain. The cell is read last, from 3,
 * 6 or 9 numbers. Small helpers check single entries and throw an error that names the array and
 * the entry.
 */
#include "python/arrays.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "molecule/cell.h"
#include "molecule/elements.h"
#include "molecule/frame_source.h"
#include "molecule/read_pdb.h"
#include "molecule/text.h"

namespace vexil::python {

namespace {

[[noreturn]] void refuse(const std::string& where, size_t i, const std::string& what) {
    throw molecule::InputError(where + "[" + std::to_string(i) + "]", 0, what);
}

int number_of(const AtomArrays& a, size_t i) {
    // Symbols go before numbers when both are set. An entry of the numbers has to lie from 1 to
    // kCount, which is tested in 64 bits before it is narrowed.
    if (a.symbols) {
        const std::string name = "numbers[" + std::to_string(i) + "]";
        return molecule::symbol_or_number(molecule::Place{name, 0}, (*a.symbols)[i]);
    }
    const int64_t z = a.numbers[i];
    if (z < 1 || z > elements::kCount) refuse("numbers", i, "unknown element " + std::to_string(z));
    return static_cast<int>(z);
}

// `k` counts single entries of the flat list of pairs, so the message halves it: entry 7 is the
// second atom of bonds[3]. Below 0 is tested before the cast, which would turn -1 into a huge
// index.
uint32_t atom_index(const AtomArrays& a, size_t k, size_t atoms) {
    const int64_t i = a.bonds[k];
    if (i < 0 || static_cast<uint64_t>(i) >= atoms)
        refuse("bonds", k / 2, "atom index " + std::to_string(i) + " is not one of the " + std::to_string(atoms) +
                                   " atoms (they count from 0)");
    return static_cast<uint32_t>(i);
}

// The cell of the arrays, or none.
std::optional<molecule::Cell> cell_from_arrays(const AtomArrays& a) {
    const auto& c = a.cell;
    // True for an empty span as well, so no numbers and all zeros alike mean no cell.
    if (std::all_of(c.begin(), c.end(), [](double v) { return v == 0.0; })) return std::nullopt;
    for (double v : c)
        if (!std::isfinite(v)) throw molecule::InputError("cell", 0, "a number that is not finite");
    std::optional<molecule::Cell> cell;
    if (c.size() == 9) {
        cell.emplace();
        // Row by row: number 5 goes to vectors[1][2], the z of the second vector.
        for (int k = 0; k < 9; ++k) cell->vectors[k / 3][k % 3] = c[k];
    } else if (c.size() == 3) {
        cell.emplace();
        for (int k = 0; k < 3; ++k) cell->vectors[k][k] = c[k];
    } else if (c.size() == 6) {
        cell = molecule::cell_from_parameters(c[0], c[1], c[2], c[3], c[4], c[5]);
        if (!cell) throw molecule::InputError("cell", 0, "these lengths and angles make no cell");
    } else {
        throw molecule::InputError("cell", 0, "want 3 x 3 vectors, 3 lengths or 6 lengths and angles, not " +
                                                  std::to_string(c.size()) + " numbers");
    }
    cell->periodic = a.pbc;
    cell->used_by_default = a.cell_by_default;
    if (const auto problem = molecule::cell_problem(*cell)) throw molecule::InputError("cell", 0, *problem);
    return cell;
}

}  // namespace

molecule::Molecule molecule_from_arrays(const AtomArrays& a, const molecule::ReadOptions& options) {
    const size_t count = a.positions.size() / 3;
    const size_t given = a.symbols ? a.symbols->size() : a.numbers.size();
    if (given != count)
        throw molecule::InputError("numbers", 0,
                                   std::to_string(given) + " elements for " + std::to_string(count) + " positions");
    if (a.residues && !a.residues->empty() && a.residues->size() != count)
        throw molecule::InputError("residues", 0,
                                   std::to_string(a.residues->size()) + " names for " + std::to_string(count) + " atoms");
    molecule::Molecule m;
    std::size_t rows = 0;
    const char* column = nullptr;
    auto check = [&](const char* name, std::size_t size) {
        // Keeps the first column whose length is wrong; an empty column is one not given. `column`
        // may point into a name held by `fields`, so the error has to be thrown before `fields` is
        // moved from.
        if (size != 0 && size != count && !column) rows = size, column = name;
    };
    molecule::AtomFields fields = a.fields;
    check("name", fields.names.size());
    check("resname", fields.residue_names.size());
    check("resid", fields.residue_numbers.size());
    check("icode", fields.insertion_codes.size());
    check("chain", fields.chains.size());
    for (const auto& c : fields.numeric) check(c.name.c_str(), c.values.size());
    for (const auto& c : fields.text) check(c.name.c_str(), c.values.size());
    if (column)
        throw molecule::InputError(std::string("fields['") + column + "']", 0,
                                   std::to_string(rows) + " values for " + std::to_string(count) + " atoms");
    molecule::FrameBuilder frame(&m, options);
    m.fields = std::move(fields);  // rows of the atoms as given: the builder keeps those of the atoms kept
    frame.expect(static_cast<long>(count));
    static constexpr const char* kAxis[] = {"x", "y", "z"};
    for (size_t i = 0; i < count; ++i) {
        const double* p = &a.positions[3 * i];
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(p[k])) refuse("positions", i, std::string(kAxis[k]) + " coordinate is not finite");
        const bool water = options.no_water && a.residues && !a.residues->empty() &&
                           molecule::is_water_residue((*a.residues)[i]);
        frame.atom(number_of(a, i), p[0], p[1], p[2], water);
    }
    for (size_t k = 0; k + 1 < a.bonds.size(); k += 2) {
        const uint32_t i = frame.kept(atom_index(a, k, count)), j = frame.kept(atom_index(a, k + 1, count));
        // Order 0 stands for an order that is not given or is above 4.
        frame.bond(i, j, a.orders.empty() || a.orders[k / 2] > 4 ? uint8_t{0} : a.orders[k / 2]);
        if (!a.bonds_complete) {
            frame.listed(i);
            frame.listed(j);
        }
    }
    if (a.bonds_complete) frame.all_listed();
    frame.finish();
    m.cell = cell_from_arrays(a);
    return m;
}

}  // namespace vexil::python
