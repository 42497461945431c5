// Shared part of the fuzz targets of the molecule readers: every frame of
// the input read, bad input allowed to fail only with InputError, and what
// a frame holds checked to be in step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "molecule/bonds.h"
#include "molecule/read.h"

namespace fuzz {

// Each per-atom column has one entry per atom; each bond joins two atoms.
inline void check_frame(const vexil::molecule::Molecule& m) {
    const std::size_t n = m.atoms.size();
    const auto& f = m.fields;
    auto fits = [&](std::size_t size) { return size == 0 || size == n; };
    if (!fits(f.names.size()) || !fits(f.residue_names.size()) || !fits(f.residue_numbers.size()) ||
        !fits(f.insertion_codes.size()) || !fits(f.chains.size()))
        std::abort();
    for (const auto& c : f.numeric)
        if (!fits(c.values.size())) std::abort();
    for (const auto& c : f.text)
        if (!fits(c.values.size())) std::abort();
    for (const auto& b : m.bonds)
        if (b.a >= b.b || b.b >= n) std::abort();
    for (const auto& a : m.atoms)
        if (a.number < 1 || a.number > 118) std::abort();
}

// Reads every frame of `in`, skipping every third, with waters and
// hydrogens left out on odd sizes so that both paths are taken.
inline void read_all(std::istream& in, vexil::molecule::Format format, std::size_t size) {
    vexil::molecule::ReadOptions options;
    options.no_water = size % 2 == 1;
    options.no_hydrogens = size % 4 == 1;
    try {
        vexil::molecule::FrameReader reader(in, "fuzz", format, options);
        vexil::molecule::Molecule m;
        for (int k = 0; k < 64; ++k) {
            if (k % 3 == 2) {
                if (!reader.skip()) break;
                continue;
            }
            if (!reader.next(m)) break;
            check_frame(m);
            if (m.atoms.size() < 5000) vexil::molecule::add_distance_bonds(m);
        }
        reader.notes();
    } catch (const vexil::molecule::InputError&) {
    }
}

inline void read_bytes(const uint8_t* data, std::size_t size, vexil::molecule::Format format) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    read_all(in, format, size);
}

}  // namespace fuzz
