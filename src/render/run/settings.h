// What a `vexil render` run is asked to do, as typed values: the command's
// parser fills them from its words, the Python module from its keywords,
// and the run layer reads nothing else.  Each group carries its defaults;
// check_settings (settings_check.h) is the one place they are validated.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/color.h"
#include "molecule/bonds.h"
#include "render/label/text.h"
#include "render/label/texts.h"
#include "render/run/animation_settings.h"
#include "render/run/chemistry_settings.h"
#include "molecule/disorder.h"
#include "render/run/crystal_settings.h"
#include "render/run/frames.h"
#include "render/run/shot_view.h"
#include "render/run/stats_settings.h"
#include "render/run/surface_settings.h"
#include "render/run/volume_settings.h"
#include "render/scene/colormap.h"
#include "render/scene/scene.h"

namespace vexil::render {

// The file read and what of it is kept.
struct InputSettings {
    std::string path;    // "-": standard input
    std::string format;  // a format word; empty: by the name or the content
    bool no_hydrogens = false, no_water = false;
    // Trajectory files moving the atoms of `path`, a topology, played one
    // after another (by their names, else their content).
    std::vector<std::string> trajectories;
    // LAMMPS types' elements: type_map[t - 1] for type t, 0 where not given.
    std::vector<int> type_map;
    // Frames put between each two of the input, on straight lines.
    int interpolate = 0;
    // Sites shared by species (by their occupancies) and disorder groups
    // (molecule/disorder.h): --disorder, --disorder-group.
    molecule::DisorderMode disorder = molecule::DisorderMode::majority;
    int disorder_group = 1;
};

// Where the pictures go and how they are written.
struct OutputSettings {
    std::string path;    // empty: the input's base name + .png (stdin.png); "-": PNG on stdout
    std::string format;  // png, tga or ppm; empty: by the path's extension
    bool transparent = false;
    // A movie (a path ending .mp4, .webm or .gif): pictures a second, and a
    // constant quality from 0 (smallest file) to 100 (best).
    int fps = 24;
    int quality = 70;
    // Print size: pHYs at dpi; a print width sets the pixel width, and the
    // height follows the molecule's aspect unless the size was given.
    long dpi = 0;
    std::optional<double> print_width;
    bool print_inches = false;
};

// The picture's size and the camera that frames the molecule in it.
struct CameraSettings {
    int width = 1200, height = 900;
    bool size_given = false;
    int aa = 3;                              // aa x aa samples a pixel
    std::array<double, 3> rotate{0, 0, 0};   // degrees about x, then y, then z
    bool orient = false;
    std::optional<std::array<double, 3>> view_along;  // u, v, w: look down u a + v b + w c
    bool ortho = false;
    double fov = 20.0;
    double zoom = 1.0;
    // An earlier picture's framing, kept as it was: the size, turn and view
    // above then frame nothing (the module's camera=).
    std::optional<ShotView> fixed;
};

// The looks for figures, each off unless asked, and the background.
struct LookSettings {
    Color background{1, 1, 1};
    bool shadows = false;
    int soft_shadows = 0;              // rays a pixel; 0: hard shadows
    std::optional<double> light_size;  // none: kLightShare of the molecule's size
    int ao = 0;                        // sky rays a pixel
    double ao_distance = 10.0;         // ångströms
    int outline = 0;                   // pixels
    Color outline_color{0, 0, 0};
    double fog = 0.0;
    bool gloss = false;  // the crisp highlight of the key light, none of the fill
};

// What is drawn of each atom and bond, and which pairs are bonded.
struct StyleSettings {
    SceneSettings scene;
    double bond_tolerance = molecule::kDefaultBondTolerance;
    // Styles of selected atoms over the run's (--style "SEL=WORD"), a later
    // rule winning for its atoms: (selection, style word).
    std::vector<std::pair<std::string, std::string>> by_selection;
};

// Colours by a property or by selections.
struct ColorSettings {
    // element, chain, residue (number), index, bfactor, occupancy, charge,
    // or a property of the file by name.
    std::string by = "element";
    std::vector<double> values;             // a caller's own value per atom, coloured by instead (empty: none)
    std::optional<Colormap> map;            // none: viridis, tab10 for categories
    std::optional<std::pair<double, double>> range;  // none: the data's own
    std::vector<std::pair<std::string, Color>> rules;  // SEL=COLOR, in order
};

// Atoms picked by a selection's words or, from the module, by their indices
// in the frame as drawn (counted from 0).
struct AtomPick {
    std::string text;                              // empty: none, unless indices
    std::optional<std::vector<uint32_t>> indices;  // sorted, each once

    bool any() const { return !text.empty() || indices.has_value(); }
};

// Selections drawn alone, left out or set back.
struct SelectionSettings {
    AtomPick highlight, only, hide;
    std::optional<double> fade;         // none: kDefaultFade, unless opacity
    std::optional<double> opacity;
};

// Whether the file's cell is used (drawn, and bonded across where it
// repeats): automatic where it repeats along some direction, except a
// macromolecule's crystal cell or a simulation box, which only `on` uses.
enum class CellUse { automatic, on, off };

// Periodic cells; the edges' radius and colour are the style's.
struct CellSettings {
    CellUse use = CellUse::automatic;
    std::array<int, 3> supercell{1, 1, 1};
    bool wrap = false, whole = false;
};

// Labels of atoms and the colour bar.
struct LabelSettings {
    std::vector<label::LabelRule> rules;  // in order: a later one relabels the atoms it selects
    std::vector<std::string> texts;       // a text per atom (the module's), over the rules'; empty: none
    bool on_top = false;
    double size = 12.0;          // points at the picture's dpi, else at kScreenDpi
    std::optional<Color> color;  // none: black or white, whichever stands out on the background
    std::string font = label::kDefaultFont;
    bool colorbar = false;

    bool any() const { return !rules.empty() || !texts.empty() || colorbar; }
};

// One camera for the whole run, or each picture framed on its own molecule;
// automatic: the run's camera when every selected frame has the same
// elements in the same order (a trajectory), else each on its own.
enum class Framing { automatic, run, each };

// Which frames of the input are drawn, by this process, with which bonds.
struct FrameSettings {
    FrameSlice slice;  // one frame by default: the first
    Shard shard;
    bool skip_existing = false;
    bool bonds_first = false;  // the first selected frame's bonds for all
    Framing framing = Framing::automatic;
    std::string survey_out;  // --survey-out: the run's survey written there; empty: none
    std::string survey;      // --survey: the survey read from there, the input not surveyed; empty: none
};

struct Settings {
    InputSettings input;
    OutputSettings output;
    CameraSettings camera;
    LookSettings looks;
    StyleSettings style;
    ColorSettings colors;
    SelectionSettings selections;
    CellSettings cell;
    CrystalSettings crystal;
    ChemistrySettings chemistry;
    VolumeSettings volume;
    SurfaceSettings surface;
    LabelSettings labels;
    FrameSettings frames;
    AnimationSettings animation;
    int threads = 0;  // 0: all cores
    bool quiet = false;
    bool strict = false;  // a note on the settings (a selection that picks no atom) is an error
    StatsSettings stats;
};

// The default radius of the soft shadows' light, as a share of the
// molecule's size (the diagonal of its bounding box), which is also the
// light's distance: a light about 3 degrees across.
inline constexpr double kLightShare = 0.05;
// --zoom's range: beyond it the molecule is smaller than a pixel of the
// largest picture, or one atom fills the picture many times over.
inline constexpr double kMinZoom = 1e-6, kMaxZoom = 1e6;
// The bonds of the wireframe style, ångströms.
inline constexpr double kWireRadius = 0.04;
// A highlight's fade without a fade or opacity given.
inline constexpr double kDefaultFade = 0.7;
// The resolution label sizes count points at without a dpi.
inline constexpr long kScreenDpi = 96;
// Text is set at most this many samples to the em: a glyph's coverage and
// halo then take some tens of megabytes at most (4096 took gigabytes).
inline constexpr double kMostEmSamples = 1024.0;
// The largest picture side, pixels.
inline constexpr int kMaxSide = 32767;

// Pixels to the em of the labels' text.
double label_em(const LabelSettings& o, long dpi);

// The label colour: the given one, else black on a light background and
// white on a dark one.
Color label_ink(const LabelSettings& o, const Color& background);

// How far set-back atoms are blended toward the background.
double fade_of(const SelectionSettings& s);

// The threads a run renders on: the settings', else one per core.
int render_threads(const Settings& o);

}  // namespace vexil::render
