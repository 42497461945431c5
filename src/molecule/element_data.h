// What the modern front end draws of each element: its colour and radii.
// The symbols and atomic numbers are in molecule/elements.h.
#pragma once

#include <cstdint>

namespace vexil::elements {

struct Properties {
    uint8_t r, g, b;         // colour
    double vdw_radius;       // ångströms
    double covalent_radius;  // ångströms
};

// Atomic number 1..118.
const Properties& properties(int z);

}  // namespace vexil::elements
