// Grid files read into a Grid: Gaussian cube, VASP's CHGCAR family, CCP4
// and MRC maps, OpenDX.  The atoms a file carries are read by the molecule
// readers (cube, and the POSCAR that starts a VASP grid file); this reads
// the grid.  gzip-compressed files are inflated as they are read.  Bad
// input throws molecule::InputError naming the file and, where it has one,
// the line.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "volume/grid.h"

namespace vexil::volume {

// vasp_charge: CHGCAR, CHG, PARCHG, AECCAR (the values are the density
// times the cell's volume, divided by it here); vasp_plain: LOCPOT, ELFCAR
// (the values as they are).
enum class VolumeFormat { cube, vasp_charge, vasp_plain, ccp4, dx };

// "cube"/"cub", "chgcar"/"chg"/"parchg"/"aeccar", "locpot"/"elfcar",
// "ccp4"/"mrc"/"map", "dx", in any letter case.
std::optional<VolumeFormat> volume_format_from_word(std::string_view word);
// By the extension (under ".gz"), else by a VASP file's name.
std::optional<VolumeFormat> volume_format_from_name(std::string_view path);
std::string volume_format_words();

struct VolumeOptions {
    std::optional<int> orbital;  // a cube's orbital by its number; none: the first
    int block = 1;               // a VASP file's grid: 1, or 2 (the magnetisation)
    unsigned threads = 1;        // to take the numbers apart
};

Grid read_volume(const std::string& path, std::optional<VolumeFormat> format, const VolumeOptions& options);

// From an open stream; `most_values` bounds what the header may claim (a
// file of n bytes holds at most n / 2 numbers).
Grid read_volume(std::istream& in, const std::string& name, VolumeFormat format, const VolumeOptions& options,
                 uint64_t most_values);

}  // namespace vexil::volume
