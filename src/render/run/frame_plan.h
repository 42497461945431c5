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

#include "base/run_stats.h"
#include "image/row_writer.h"
#include "molecule/molecule.h"
#include "render/pipeline/bands.h"
#include "render/scene/camera.h"
#include "render/run/atom_looks.h"
#include "render/run/selection_tally.h"
#include "render/run/settings_check.h"
#include "render/run/settings.h"
#include "render/label/axes.h"
#include "render/label/colorbar.h"
#include "render/pipeline/picture.h"

namespace vexil::render {

class Decorations;
struct VolumeRun;

// How a picture is framed: the turn, the camera that fits its balls, and
// the box the looks scale by.
struct Shot {
    Rotation turn;
    Vec centre{};
    View view;
    int width = 0, height = 0;
    // The box of the turned balls and the z of the farthest ball's front,
    // before centring.
    Vec lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    double back_front_z = INFINITY;
    ValueRange color_range;  // of the values coloured by, over the atoms drawn
    // The labels and colour bar of the run; none without them.
    std::shared_ptr<const Decorations> decorations;
    // The colour bar beside the picture, for rows without and with alpha;
    // the view leaves its strip out, so it is narrower than the picture.
    std::shared_ptr<const label::ColorBar> bar, alpha_bar;
    // Which selections picked an atom in the frames drawn; none without
    // selections.
    std::shared_ptr<SelectionTally> tally;
    // The run's grid and its surfaces; none without them.
    std::shared_ptr<const VolumeRun> volume;
};

// The framing a picture was drawn with, to draw another exactly so.
ShotView view_of(const Shot& s);

// What a run's turning pictures turn on (animation.h): the point, turned by
// the run's turn, the axis, a unit vector of the picture, and how many
// pictures the run has.
struct Turntable {
    Vec pivot{};
    Vec axis{0, 1, 0};
    long pictures = 1;
};

// What the first pass finds out about the selected frames: the shot that
// fits them all, and where the input goes bad.
struct Survey : Shot {
    long selected = 0;  // frames selected before the end
    long end = -1;      // the first frame not to draw, when the input goes bad there
    std::string error;  // what is wrong with frame `end`
    std::optional<molecule::Molecule> only;  // the frame, when no more than one can be selected
    // The pairs left unbonded in `only` when its bonds were found already
    // (they reach across its cell): see ready_frame.
    std::optional<std::size_t> only_unbonded;
    bool each = false;  // each picture framed on its own molecule
    std::optional<Turntable> turntable;  // --spin, --rock: the pictures turn on it
};

// Called with each selected frame; may take the molecule's contents.
using FrameVisitor = std::function<void(long frame, molecule::Molecule& m)>;
// One pass over the selected frames, from the first, each handed to `use`.
using FramePass = std::function<void(const FrameVisitor& use)>;

// Fills `s` from one pass, two where --orient turns several frames by all
// of them (the turned balls are framed on the second), three only where too
// many balls could set the camera's distance to keep them.  `check` sees
// every frame of the first pass first.  `one`: at most one frame can be selected;
// it is then kept in s.only, framed on its own.  Frames that differ in their
// elements (a library of molecules, not a trajectory) are framed each on its
// own (s.each) unless --framing run says otherwise.
// The bonds found count in `stats`, when given.
// Colouring by a property no frame has a value of is a usage error, the
// setting named by `name`.
void survey_frames(const Settings& o, bool one, const FramePass& pass, const FrameVisitor& check, Survey& s,
                   RunStats* stats = nullptr, const Namer& name = command_name);

// What a run's shot takes from the settings alone: its decorations and its
// selection tally (none without labels or selections).
void add_run_parts(const Settings& o, Shot& s);
// With --colorbar, the run's colour bar of s.color_range (or of
// --color-range) beside the pictures of `s`'s size; the pixels its strip
// takes at the right.  0 without a bar.
int add_run_bar(const Settings& o, Shot& s);

// One molecule framed on its own, as --frame N frames it: the turn (with
// --orient its own axes), the height a print width gives, the camera, on
// the atoms --only and --hide leave, and the range of its colour values
// (with --colorbar, the bar of that range beside it).  `run`: the run's
// shot, whose decorations, selection tally and grid it shares.  `spin`: a
// turn of the picture after the run's (a turntable's), when given.
Shot shoot(const Settings& o, const molecule::Molecule& m, const Shot& run, const Rotation* spin = nullptr);

// The threads a run renders on: --threads, else one per core.
int render_threads(const Settings& o);

// What the note on the bonds the distance rule left out says: at least
// `dropped` pairs within bonding distance left unbonded (add_distance_bonds
// counts only the pairs it saw among crowds), as each atom keeps only its
// nearest.
std::string unbonded_note(std::size_t dropped);

// The pictures' shape; `alpha` when the format keeps it and the options ask.
image::Shape picture_shape(const Settings& o, const Shot& s, bool alpha);

// A frame ready to trace with the run's camera: its scene, tree and
// settings.
struct PreparedFrame {
    Scene scene;
    Bvh bvh;
    View view;
    PictureSettings settings;
    std::unique_ptr<label::LabelLayer> labels;  // the settings point at it
    const label::ColorBar* bar = nullptr;        // the shot's, at the right of the view; none: null
    std::unique_ptr<label::AxesTriad> axes;      // --axes: painted over the traced rows; none: null
    int width = 0, height = 0;
    size_t row_bytes = 0;
    uint64_t atoms = 0, bonds = 0;  // drawn
    std::string note;               // what the colouring missed in the file; empty: nothing
    std::vector<bool> shown;        // the frame's atoms drawn; empty: all
    std::optional<double> surface_area;  // the molecular surface's, Å²; none drawn: none
};

// Builds the scene of one frame (its bonds already found), with the atoms,
// colours and highlight the options choose, and its tree on `threads`
// threads; the molecule is emptied once the scene holds it.
// `alpha`: the rows get alpha (picture_shape's).  The scene and the tree
// count in `stats`, when given.
PreparedFrame prepare_frame(const Settings& o, const Shot& s, molecule::Molecule& m, bool alpha, int threads,
                            RunStats* stats = nullptr);

// Traces the frame, its rows handed to `writer` in order; false as soon as
// a write fails (the rows after it are not traced).  With `keep`, each band
// is also copied there, at its place in a buffer of the whole picture.
// The tracing, shading, encoding and writing count in `stats`, when given.
bool trace_frame(const PreparedFrame& f, int threads, image::RowWriter& writer, const ProgressFunction& progress,
                 uint8_t* keep = nullptr, RunStats* stats = nullptr);

}  // namespace vexil::render
