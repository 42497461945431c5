// The format of a molecule file told from its first bytes, for input whose
// name does not say (standard input, a file without an extension).
#pragma once

#include <optional>
#include <string_view>

#include "molecule/read.h"

namespace vexil::molecule {

// How many bytes sniff_format() wants to see, at most.
inline constexpr std::size_t kSniffBytes = 1 << 16;

// From the (inflated) head of the input: "data_" for mmCIF, "@<TRIPOS>" for
// MOL2, V2000/V3000 on the fourth line or "$$$$" for SD, a count line then
// a comment and an atom for XYZ, a title then a count and GRO atom columns
// for GRO, PDB record names for PDB (AutoDock's ROOT, BRANCH and TORSDOF or
// a charge in columns 71-76 for PDBQT), "Z x y z" for a coordinate file.
// None when the head shows none of them.
std::optional<Format> sniff_format(std::string_view head);

}  // namespace vexil::molecule
