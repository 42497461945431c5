// The header of a Gaussian cube file: two comment lines; the atom count and
// the grid's origin; for each axis the point count and the step, in bohr
// when the first count is positive and in ångströms when it is negative;
// one line per atom (atomic number, charge, position); after a negative
// atom count, the number of orbitals and their numbers.
#pragma once

#include <array>
#include <vector>

#include "molecule/frame_source.h"
#include "molecule/text.h"

namespace vexil::molecule {

inline constexpr double kBohr = 0.529177210903;  // ångströms

struct CubeHeader {
    std::array<long, 3> counts{};                 // points along each axis
    std::array<double, 3> origin{};               // ångströms
    std::array<std::array<double, 3>, 3> step{};  // ångströms
    std::vector<int> orbitals;                    // the orbitals listed, one value each per point; empty: none listed
    long values_per_point = 1;
    long counts_line = 0;  // the line of the first axis, for messages
};

// Reads the header from `lines`, the atoms into `frame` (none read when it
// is null); throws InputError on a bad header.
CubeHeader read_cube_header(Lines& lines, FrameBuilder* frame);

}  // namespace vexil::molecule
