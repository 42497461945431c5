// Each format's grid reader, for read.cpp.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "volume/grid.h"
#include "volume/read.h"

namespace vexil::volume {

Grid read_cube_grid(std::istream& in, const std::string& name, const VolumeOptions& options, uint64_t most_values);
// `charge`: the values divided by the cell's volume.
Grid read_vasp_grid(std::istream& in, const std::string& name, const VolumeOptions& options, uint64_t most_values,
                    bool charge);
Grid read_ccp4_grid(std::istream& in, const std::string& name, uint64_t most_bytes);
Grid read_dx_grid(std::istream& in, const std::string& name, const VolumeOptions& options, uint64_t most_values);

// Refuses a grid whose geometry is bad or that claims more values than
// the file can hold, at `line`; then makes room for its values.
void check_and_size(Grid& g, const std::string& name, long line, uint64_t values, uint64_t most_values);

}  // namespace vexil::volume
