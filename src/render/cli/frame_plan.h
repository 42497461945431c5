// What every picture of a run shares, worked out once from all its frames
// (the turn, the camera, the looks' scales), and the tracing of one frame
// with it onto a row writer.  The command and the Python module both draw
// through these, so a frame comes out the same from either.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "image/row_writer.h"
#include "molecule/molecule.h"
#include "render/pipeline/bands.h"
#include "render/scene/camera.h"
#include "render/cli/options.h"
#include "render/label/colorbar.h"
#include "render/pipeline/picture.h"

namespace vexil::render {

class Decorations;

// What the first pass finds out about the selected frames: the turn, the
// camera that fits them all, and where the input goes bad.
struct Survey {
    Rotation turn;
    Vec centre{};
    View view;
    int width = 0, height = 0;  // of every picture
    // The box of the turned balls and the extremes of their centres' z,
    // over every selected frame, before centring: what the looks scale by.
    Vec lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    double centre_z_lo = INFINITY, centre_z_hi = -INFINITY;
    long selected = 0;  // frames selected before the end
    long end = -1;      // the first frame not to draw, when the input goes bad there
    std::string error;  // what is wrong with frame `end`
    std::optional<molecule::Molecule> only;  // the frame, when no more than one can be selected
    ValueRange color_range;  // of the values coloured by, over the atoms drawn of every frame
    // The labels and colour bar; none without them.  The view leaves the
    // colour bar's strip out: it is then narrower than the pictures.
    std::shared_ptr<const Decorations> decorations;
};

// Called with each selected frame; may take the molecule's contents.
using FrameVisitor = std::function<void(long frame, molecule::Molecule& m)>;
// One pass over the selected frames, from the first, each handed to `use`.
using FramePass = std::function<void(const FrameVisitor& use)>;

// Fills `s` from as many passes as the options need (--orient over several
// frames and a print width each take one of their own).  `check` sees every
// frame of the last pass first.  `one`: at most one frame can be selected;
// it is then kept in s.only.
void survey_frames(const Options& o, bool one, const FramePass& pass, const FrameVisitor& check, Survey& s);

// The threads a run renders on: --threads, else one per core.
int render_threads(const Options& o);

// What the note on the bonds the distance rule left out says: `dropped`
// pairs within bonding distance left unbonded, as each atom keeps only its
// nearest.
std::string unbonded_note(std::size_t dropped);

// The pictures' shape; `alpha` when the format keeps it and the options ask.
image::Shape picture_shape(const Options& o, const Survey& s, bool alpha);

// A frame ready to trace with the run's camera: its scene, tree and
// settings.
struct PreparedFrame {
    Scene scene;
    Bvh bvh;
    View view;
    PictureSettings settings;
    std::unique_ptr<label::LabelLayer> labels;  // the settings point at it
    const label::ColorBar* bar = nullptr;        // the survey's, at the right of the view; none: null
    int width = 0, height = 0;
    size_t row_bytes = 0;
    uint64_t atoms = 0, bonds = 0;  // drawn
    std::string note;               // what the colouring missed in the file; empty: nothing
};

// Builds the scene of one frame (its bonds already found), with the atoms,
// colours and highlight the options choose, and its tree on `threads`
// threads; the molecule is emptied once the scene holds it.
// `alpha`: the rows get alpha (picture_shape's).
PreparedFrame prepare_frame(const Options& o, const Survey& s, molecule::Molecule& m, bool alpha, int threads);

// Traces the frame, its rows handed to `writer` in order; false as soon as
// a write fails (the rows after it are not traced).  With `keep`, each band
// is also copied there, at its place in a buffer of the whole picture.
bool trace_frame(const PreparedFrame& f, int threads, image::RowWriter& writer, const ProgressFunction& progress,
                 uint8_t* keep = nullptr);

}  // namespace vexil::render
