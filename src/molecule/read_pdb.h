// The parts of the PDB reader that are worth knowing on their own.
#pragma once

#include <string_view>

namespace vexil::molecule {

// Element of a PDB atom from its four-character name field (columns 13-16),
// for records whose element columns are blank; 0 when none can be found.
int element_from_pdb_name(std::string_view name);

// Residue names of water: HOH, WAT, DOD, SOL, TIP3, ...
bool is_water_residue(std::string_view residue);

}  // namespace vexil::molecule
