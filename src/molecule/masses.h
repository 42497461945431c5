// Elements told by their mass, for topologies that give masses and types
// rather than elements (PSF, LAMMPS data, Amber's older PRMTOP).
#pragma once

namespace vexil::molecule {

// The element whose standard atomic weight is nearest `mass` (daltons),
// when it is within kMassTolerance of it; 0 otherwise (a united atom, a
// heavy hydrogen of repartitioned masses, a virtual site of mass 0).
inline constexpr double kMassTolerance = 0.3;
int element_of_mass(double mass);

}  // namespace vexil::molecule
