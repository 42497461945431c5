// The options of `vexil render`, parsed with CLI11, which also writes the
// help text.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "molecule/bonds.h"
#include "render/cli/atom_looks.h"
#include "render/cli/crystal_settings.h"
#include "molecule/read.h"
#include "render/cli/frames.h"
#include "render/cli/label_options.h"
#include "render/cli/volume_options.h"
#include "render/cli/stats_settings.h"
#include "render/scene/scene.h"

namespace vexil::render {

// One camera for the whole run, or each picture framed on its own molecule;
// automatic: the run's camera when every selected frame has the same
// elements in the same order (a trajectory), else each on its own.
enum class Framing { automatic, run, each };

// Whether the file's cell is used (drawn, and bonded across where it
// repeats): automatic where it repeats along some direction, except a
// macromolecule's crystal cell or a simulation box, which only `on` uses.
enum class CellUse { automatic, on, off };

struct Options {
    std::string input;
    std::string output;  // empty: the input's base name + .png (stdin.png); "-": PNG on stdout
    std::string format;  // input format word; empty: by the input's name or content
    std::string output_format;  // png, tga or ppm; empty: by the output's extension
    long frame = 0;      // counted from 0, as the readers' messages count
    int width = 1200, height = 900;
    int aa = 3;
    double rotate[3] = {0, 0, 0};
    bool orient = false;
    bool ortho = false;
    double fov = 20.0;
    double zoom = 1.0;
    Color background{1, 1, 1};
    bool transparent = false;
    SceneSettings scene;
    double bond_tolerance = molecule::kDefaultBondTolerance;
    bool no_hydrogens = false, no_water = false;
    int threads = 0;  // 0: all cores
    bool quiet = false;
    StatsSettings stats;

    // Looks for figures, each off unless asked.
    bool shadows = false;
    int soft_shadows = 0;               // rays a pixel; 0: hard shadows
    std::optional<double> light_size;   // none: kLightShare of the molecule's size
    int ao = 0;                         // sky rays a pixel
    double ao_distance = 10.0;          // ångströms
    int outline = 0;                    // pixels
    Color outline_color{0, 0, 0};
    double fog = 0.0;
    bool gloss = false;                 // the crisp highlight of the key light, none of the fill
    // Print size: pHYs at dpi; a print width sets the pixel width, and the
    // height follows the molecule's aspect unless --size was given.
    long dpi = 0;
    std::optional<double> print_width;
    bool print_inches = false;
    bool size_given = false;

    // Trajectories: which frames, which of them this process draws, and
    // which bonds every frame gets.
    FrameSlice frames;     // --frames; otherwise the one frame of --frame
    Shard shard;           // --shard I/N
    bool skip_existing = false;
    bool bonds_first = false;  // --bonds first: the first selected frame's bonds for all
    Framing framing = Framing::automatic;

    // Colours by a property, selections drawn alone, left out or set back.
    AtomLookOptions looks;

    // Labels of atoms and the colour bar.
    LabelOptions labels;

    // Periodic cells.
    CellUse cell = CellUse::automatic;
    std::array<int, 3> supercell{1, 1, 1};  // --supercell A,B,C
    bool wrap = false, whole = false;
    std::optional<std::array<double, 3>> view_along;  // u, v, w: look down u a + v b + w c

    CrystalSettings crystal;

    // Grids and their isosurfaces.
    VolumeSettings volume;
};

// The default radius of the soft shadows' light, as a share of the
// molecule's size (the diagonal of its bounding box), which is also the
// light's distance: a light about 3 degrees across.
inline constexpr double kLightShare = 0.05;

// --zoom's range: beyond it the molecule is smaller than a pixel of the
// largest picture, or one atom fills the picture many times over.
inline constexpr double kMinZoom = 1e-6, kMaxZoom = 1e6;

// The bonds of --style wireframe, ångströms.
inline constexpr double kWireRadius = 0.04;

// Parses argv (argv[0] is "render").  Returns the options, or the exit
// status when the run ends here: 0 after --help (printed on `out`), 2 after
// a usage error (reported on `err`).
struct Parsed {
    std::optional<Options> options;
    int status = 0;
    std::string message;  // the usage error, as reported
};
Parsed parse_options(int argc, char** argv, std::FILE* out, std::FILE* err);

// The options above, one entry each, as the parser defines them: another
// front end offers the same options by the same names and hands their
// values to parse_options.
struct OptionName {
    std::string name;  // the long name without its dashes: "atom-scale"
    bool flag;         // takes no value
};
std::vector<OptionName> option_names();

}  // namespace vexil::render
