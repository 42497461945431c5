// Pictures traced into memory for another front end (the Python module):
// the command's options, survey, bonds and tracing, the rows kept instead of
// streamed to a file, and written later by the command's picture writers,
// so a saved picture has the bytes `vexil render` writes.  The PNG is
// encoded while the picture is traced, band by band on the tracing threads,
// as the command encodes it.
#pragma once

#include <atomic>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <array>
#include <string>
#include <vector>

#include "image/row_writer.h"
#include "molecule/molecule.h"
#include "render/run/frame_plan.h"
#include "volume/grid.h"
#include "render/run/failure.h"
#include "render/run/settings.h"
#include "render/run/settings_check.h"

namespace vexil::render {

// A picture held whole: rows top first, RGB or RGBA bytes, and its PNG file.
struct MemoryPicture {
    image::Shape shape;
    std::vector<uint8_t> pixels;
    std::string png;
    uint64_t atoms = 0, bonds = 0;
    // The frame's bonds within the cell as (i, j, order) rows, atoms counted
    // from 0 in the frame's order, the order 1, 2, 3, 4 (aromatic) or 0
    // (none given), before --only or --hide leave any out.
    std::vector<std::array<uint32_t, 3>> bond_orders;
    // The atoms drawn, by their index in the frame as read; the bonds between them, as pairs of those.
    std::vector<uint32_t> atom_index;
    std::vector<std::array<uint32_t, 2>> bonds_drawn;
    std::optional<double> surface_area;  // the molecular surface's, Å²; none drawn: none
    std::size_t unbonded = 0;  // pairs the distance rule left out (unbonded_note)
    std::string note;          // what the colouring missed in the file (PreparedFrame::note)
    std::vector<std::string> missed;  // the selections that picked no atom (SelectionTally::misses)
    ShotView view;                    // to frame another picture exactly so
};

// The calls below throw RunError (failure.h) and molecule::InputError.

// Thrown when a trace stopped because its cancel flag was set.
struct Cancelled {};

// The first selected frame of the input file, read as the command reads it.
// `name` words the format setting in a message.
molecule::Molecule read_input_frame(const Settings& o, const Namer& name = command_name);

// Every frame of the input file, the file read again for each pass.
FramePass input_frames(const Settings& o, const Namer& name = command_name);

// The one picture of one molecule, framed on it alone.
// `grid`, when given, is the grid its surfaces are drawn from instead of a
// file's.  Selections that picked no atom are in `missed`, named by `name`.
MemoryPicture render_molecule(const Settings& o, molecule::Molecule m, const std::atomic<bool>& cancel,
                              std::shared_ptr<const volume::Grid> grid = nullptr, const Namer& name = command_name);

// A frame of a run whose camera `s` fitted all its frames, made ready and
// its bonds found (ready_frame, which returned `unbonded`), traced.  Throws
// Cancelled once `cancel` is set.
MemoryPicture render_frame(const Settings& o, const Shot& s, molecule::Molecule m, std::size_t unbonded,
                           const std::atomic<bool>& cancel);

// The picture in `format` on `out`, as the command writes it; false when a
// write fails.  A PPM keeps no alpha: a usage RunError then.
bool write_picture(const MemoryPicture& p, image::Format format, std::FILE* out);

// The picture format of a file name's extension.
image::Format picture_format_of(const std::string& path);

// Writes the picture to `path` in the format of its extension through the
// safe output file.
void save_picture(const MemoryPicture& p, const std::string& path);

}  // namespace vexil::render
