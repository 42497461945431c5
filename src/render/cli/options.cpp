/*
 * Turns the words after `vexil render` into one checked Settings, or into a usage message and exit
 * status. make_app binds a CLI11 parser to two stores: values CLI11 can convert go straight into
 * Settings, and words that need a parse of their own wait in Words. parse_options runs that
 * parser, then reads Words into Settings step by step and ends at the first error.
 * settings_from_words drives the same path from a list of strings, and option_table describes the
 * same parser as data, so the accepted options and the documented ones come from a single
 * definition.
 */
#include "render/cli/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "image/print_size.h"
#include "molecule/text.h"
#include "render/cli/cell_options.h"
#include "render/cli/chemistry_options.h"
#include "render/cli/surface_options.h"
#include "render/cli/volume_options.h"
#include "render/cli/crystal_options.h"
#include "render/cli/help.h"
#include "render/cli/label_options.h"
#include "render/cli/look_options.h"
#include "render/cli/option_checks.h"
#include "render/cli/trajectory_options.h"
#include "render/run/animation.h"
#include "render/run/color_words.h"
#include "render/run/failure.h"
#include "render/run/looks.h"
#include "render/run/settings_check.h"
#include "molecule/select.h"

namespace vexil::render {

namespace {

// "WxH", each 1..32767.
bool parse_size(const std::string& text, int& w, int& h) {
    // For "1200x900", from_chars stops at the x with w = 1200, then reads h = 900 up to the end. A
    // sign such as "+5" or a leading blank fails at once, since from_chars takes neither. The
    // outputs may already be written when the result is false, so callers must not use them then.
    const char* p = text.data();
    const char* end = p + text.size();
    auto [q, e1] = std::from_chars(p, end, w);
    // The test q == end has to come before *q: "1200" alone stops at the end of the text, where
    // there is no separator to read.
    if (e1 != std::errc() || q == end || (*q != 'x' && *q != 'X')) return false;
    auto [r, e2] = std::from_chars(q + 1, end, h);
    // r == end refuses trailing text such as "800x600px", and "800x" fails because an empty range
    // holds no number. Negative numbers do parse, so the lower bound is what stops them.
    return e2 == std::errc() && r == end && w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide;
}

// What the parser writes when an option needs more than CLI11's own conversion. The initial values
// are the defaults: they are read when the option does not appear, and capture_default_str shows
// them in the help. An empty string stands for "not given" in rotate, bond_color, frames, shard,
// framing and look.
struct Words {
    std::string size = "1200x900", rotate, background = "white", bond_color;
    std::vector<std::string> styles;  // --style WORD or SEL=WORD, repeatable
    std::string outline_color = "black";
    // Optional, because no number could mark a width that was not given; at most one of the two is
    // set, as the options exclude each other.
    std::optional<double> width_cm, width_in;
    std::string frame = "0", frames, shard, shard_mode = "interleaved", bonds = "each", framing;
    LookWords looks;
    CellWords cells;
    CrystalWords crystal;
    ChemistryWords chemistry;
    VolumeWords volume;
    SurfaceWords surface;
    LabelWords labels;
    TrajectoryWords trajectory;
    std::string look;  // --look
    bool no_shadows = false;
};

// The looks for figures, in one block.
void add_look_options(CLI::App& app, Settings& s, Words& w) {
    LookSettings& o = s.looks;
    // Only the word is stored here. The set is applied in parse_options after the whole command
    // line is read, so the place of --look among the other options makes no difference.
    app.add_option("--look", w.look, "plain, paper or glossy: a set of the options below, each of which wins")
        ->check(CLI::IsMember(look_names()));
    auto* shadows = app.add_flag("--shadows", o.shadows, "hard shadows of the key light");
    // Kept in a field of its own instead of clearing o.shadows directly, because it must also
    // override shadows that come from --look or --soft-shadows, and those are settled only after
    // parsing.
    app.add_flag("--no-shadows", w.no_shadows, "no shadows, hard or soft")->excludes(shadows);
    app.add_option("--soft-shadows", o.soft_shadows,
                   "N shadow rays a pixel over a spherical light (implies --shadows; 0: hard)")
        ->check(rule_check("soft-shadows"));
    app.add_option("--light-size", o.light_size,
                   "radius of the soft shadows' light, angstroms (default: 5 % of the molecule's size)")
        ->check(rule_check("light-size"));
    app.add_option("--ao", o.ao, "N sky occlusion rays a pixel (0: none)")->check(rule_check("ao"));
    app.add_option("--ao-distance", o.ao_distance, "how far occlusion rays look, angstroms")
        ->check(rule_check("ao-distance"))->capture_default_str();
    app.add_option("--outline", o.outline, "dark silhouettes W pixels wide (0: none)")->check(rule_check("outline"));
    app.add_option("--outline-color", w.outline_color, "COLOR of the silhouettes")->type_name("COLOR")->capture_default_str();
    app.add_option("--fog", o.fog, "depth cueing from 0 (none) to 1, nearest to farthest surface")
        ->check(rule_check("fog"));
    // The ! makes --no-gloss store false in the same field. table_of reads that second long name
    // as the flag's negation, so the positive name has to stay first.
    app.add_flag("--gloss,!--no-gloss", o.gloss, "crisp white highlights of the key light, none of the fill");
    // A vector option would otherwise go on taking the words that follow it. With
    // allow_extra_args(false) each --style takes one, so in "--style sticks mol.xyz" the file name
    // is left for INPUT. The default is given as text because the vector itself starts empty.
    app.add_option("--style", w.styles,
                   "ball-and-stick, spacefill, sticks or wireframe; SEL=WORD: that style for the atoms SEL picks, "
                   "e.g. \"element Pt=spacefill\" (repeatable, a later one wins for its atoms)")
        ->allow_extra_args(false)->type_name("WORD|SEL=WORD")->default_str("ball-and-stick");
    app.add_option("--dpi", s.output.dpi, "print resolution written into the PNG")->check(rule_check("dpi"));
    auto* cm = app.add_option("--width-cm", w.width_cm, "print width in cm: with --dpi, sets the pixel width")
                   ->check(rule_check("width-cm"));
    app.add_option("--width-in", w.width_in, "print width in inches: with --dpi, sets the pixel width")
        ->check(rule_check("width-in"))->excludes(cm);
}

// The returned parser holds references into `o` and `w`, so both must outlive it and stay where
// they are. capture_default_str reads the bound variable at the time of the call, so the defaults
// in the help are the values both objects hold on entry.
std::unique_ptr<CLI::App> make_app(Settings& o, Words& w) {
    auto app = std::make_unique<CLI::App>(
        "Ray-trace a ball-and-stick picture of a molecule file (XYZ, PDB, PDBQT, mmCIF, crystal CIF, MOL/SDF,\n"
        "MOL2, GRO, VASP POSCAR/CONTCAR/XDATCAR, LAMMPS dump or data, coordinate file; any of them\n"
        "gzip-compressed), or of a topology moved by trajectories (XTC, TRR, DCD, Amber NetCDF, ...).",
        "vexil render");
    app->add_option("INPUT", o.input.path, "molecule file, .gz too; - reads standard input")->required();
    // Has to follow INPUT: CLI11 fills positionals in the order they were added, and this call
    // adds TRAJECTORY, which takes the file names after the first.
    add_trajectory_options(*app, o.input, o.animation, w.trajectory);
    app->add_option("-o,--output", o.output.path,
                    "picture to write: .png, .tga or .ppm; a movie of the frames: .mp4, .webm or .gif; - writes PNG "
                    "to standard output "
                    "(default: INPUT's base name + .png here, stdin.png for -)")->type_name("FILE");
    app->add_option("--output-format", o.output.format,
                    "picture format whatever OUTPUT's name says: png, tga or ppm (for a device, say)")
        ->check(CLI::IsMember({"png", "tga", "ppm"}));
    app->add_option("--format", o.input.format,
                    "input format when the name does not say: xyz, pdb, pdbqt, cif, mol, sdf, mol2, gro, vasp, "
                    "lammpstrj, data, psf, prmtop, cube, molden, xtc, trr, dcd, nc, coo "
                    "(default: by the name, else by the content)")->type_name("WORD");
    // The pointer is kept so that --frames, added further down, can exclude this option; CLI11
    // applies an exclusion in both directions.
    auto* frame = app->add_option("--frame", w.frame, "draw frame, model or molecule N of the file, counted from 0")->type_name("N")
        ->capture_default_str();
    app->add_option("--size", w.size, "picture width x height in pixels, each up to 32767")->type_name("WxH")->capture_default_str();
    app->add_option("--aa", o.camera.aa, "N x N samples per pixel (1: one ray through the centre)")
        ->check(rule_check("aa"))->capture_default_str();
    app->add_option("--rotate", w.rotate, "X,Y,Z degrees about x, then y, then z (counter-clockwise)")->type_name("X,Y,Z");
    app->add_flag("--orient", o.camera.orient,
                  "turn the longest axis along the width, the second along the height, "
                  "then the view hiding fewest atoms");
    app->add_option("--fov", o.camera.fov, "field of view across the smaller side, degrees")
        ->check(rule_check("fov"))->capture_default_str();
    app->add_flag("--ortho", o.camera.ortho, "orthographic instead of perspective view");
    app->add_option("--zoom", o.camera.zoom, "magnify the framed picture by F")
        ->check(rule_check("zoom"))->capture_default_str();
    app->add_option("--background", w.background, "COLOR: a CSS name (lightblue, salmon, ...), #rgb, #rrggbb, rgb(R,G,B) from 0 to 255 or r,g,b from 0 to 1")->type_name("COLOR")->capture_default_str();
    app->add_flag("--transparent", o.output.transparent, "alpha 0 where no atom is met (PNG, Targa)");
    app->add_option("--fps", o.output.fps, "a movie's pictures a second")->check(rule_check("fps"))
        ->capture_default_str();
    app->add_option("--quality", o.output.quality, "a movie's quality from 0 (smallest) to 100 (best), constant")
        ->check(rule_check("quality"))->capture_default_str();
    app->add_option("--atom-scale", o.style.scene.atom_scale, "sphere radius as a share of the van der Waals radius")
        ->check(rule_check("atom-scale"))->capture_default_str();
    app->add_option("--bond-radius", o.style.scene.bond_radius, "bond radius in angstroms (0: no bonds drawn)")
        ->check(rule_check("bond-radius"))->capture_default_str();
    app->add_option("--bond-color", w.bond_color, "COLOR of every bond (default: each half in its atom's colour)")->type_name("COLOR");
    app->add_option("--bond-tolerance", o.style.bond_tolerance,
                    "bonded when distance <= sum of covalent radii + this, angstroms")
        ->check(rule_check("bond-tolerance"))->capture_default_str();
    app->add_flag("--no-hydrogens", o.input.no_hydrogens, "leave out hydrogen atoms");
    app->add_flag("--no-water", o.input.no_water, "leave out water molecules");
    app->add_option("--threads", o.threads, "threads to render on (default: all cores)")->check(rule_check("threads"));
    app->add_flag("-q,--quiet", o.quiet, "no summary line at the end");
    app->add_flag("--strict", o.strict, "a selection that picks no atom in any frame drawn is an error, not a note");
    app->add_flag("--stats", o.stats.print, "where the time went: a line a phase on standard error at the end");
    add_look_options(*app, o, w);
    add_atom_look_options(*app, o, w.looks);
    add_cell_options(*app, o, w.cells);
    add_crystal_options(*app, o.crystal, o.input, w.crystal);
    add_chemistry_options(*app, o.chemistry, w.chemistry);
    add_volume_options(*app, o.volume, w.volume);
    add_surface_options(*app, o.surface, w.surface);
    add_label_options(*app, o.labels, w.labels);

    // Trajectories.
    app->add_option("--frames", w.frames,
                    "draw frames all or A:B[:S] (from 0, B excluded, every S-th); -o needs a %d, the picture's "
                    "number (0, 1, ...), e.g. frames/%05d.png; %f is the frame's index")
        ->type_name("all|A:B[:S]")
        ->excludes(frame);
    app->add_option("--shard", w.shard, "I/N: draw only shard I of N of the pictures (see --shard-mode)")
        ->type_name("I/N");
    app->add_option("--shard-mode", w.shard_mode,
                    "interleaved: shard I draws the pictures p with p mod N = I (p as %d numbers it); block: one "
                    "run of consecutive pictures a shard, a movie's in whole keyframe groups, each shard writing "
                    "a segment NAME.partIIII.EXT that vexil concat joins")
        ->check(CLI::IsMember({"interleaved", "block"}))
        ->capture_default_str();
    app->add_flag("--skip-existing", o.frames.skip_existing, "leave frames whose picture file exists alone");
    // Kept for the exclusion on --survey: one run either writes a survey or reads one.
    auto* survey_out = app->add_option("--survey-out", o.frames.survey_out,
                                       "write the run's survey (camera, colour range) to FILE for --survey")
                           ->type_name("FILE");
    app->add_option("--survey", o.frames.survey,
                    "take the run's survey from FILE (made by --survey-out for this input and these settings) "
                    "instead of reading every frame: a shard then reads only its own")
        ->type_name("FILE")
        ->excludes(survey_out);
    app->add_option("--bonds", w.bonds, "each: bonds found in every frame; first: the first selected frame's for all")
        ->check(CLI::IsMember({"each", "first"}))->capture_default_str();
    app->add_option("--framing", w.framing,
                    "run: one camera for all frames; each: each picture framed on its own molecule "
                    "(default: run when the frames have the same elements in the same order, else each)")
        ->check(CLI::IsMember({"run", "each"}));
    return app;
}

// "unknown option --sise: did you mean --size?" for the first argument that
// names no option, when one is near it.
std::optional<std::string> unknown_option_hint(const CLI::App& app, int argc, char** argv) {
    // Collects every spelling with its dashes, long and short, so that arguments can be compared
    // as they were typed.
    std::vector<std::string> names;
    for (const CLI::Option* opt : app.get_options()) {
        for (const std::string& n : opt->get_lnames()) names.push_back("--" + n);
        for (const std::string& n : opt->get_snames()) names.push_back("-" + n);
    }
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // After a bare -- the remaining words are positionals, whatever they start with.
        if (arg == "--") break;
        // Words without a leading dash are file names or values, and a lone - means standard input
        // or output, so none of them can be a misspelt option.
        if (arg.size() < 2 || arg[0] != '-' || arg == "-") continue;
        // Cuts a value glued on with =, so "--sise=800x600" is compared as "--sise". Without an =
        // find gives npos and substr keeps the whole word.
        arg = arg.substr(0, arg.find('='));
        if (std::find(names.begin(), names.end(), arg) != names.end()) continue;
        // The first unknown word decides: if no name is near it the search ends with no hint, and
        // the caller falls back to CLI11's own message.
        if (const auto near = molecule::nearest(arg, names))
            return "unknown option " + arg + ": did you mean " + *near + "?";
        return std::nullopt;
    }
    return std::nullopt;
}

// The group each option is listed under in the reference.
struct Grouped {
    // The list does not own its strings or its array. That holds for kGroups, whose backing arrays
    // live as long as the program; a Grouped filled by a later assignment from a braced list would
    // be left dangling.
    const char* group;
    std::initializer_list<const char*> names;
};

// The order of groups, and of names inside each, is the order of the reference. Names are an
// option's first long name without dashes, because table_of looks options up by that. A new option
// missing here still works, but it gets an empty group and is listed last.
const Grouped kGroups[] = {
    {"Input", {"format", "frame", "no-hydrogens", "no-water"}},
    {"Output", {"output", "output-format", "transparent", "fps", "quality", "dpi", "width-cm", "width-in"}},
    {"Camera", {"size", "aa", "rotate", "orient", "view-along", "fov", "ortho", "zoom"}},
    {"Style", {"style", "atom-scale", "bond-radius", "bond-color", "bond-tolerance"}},
    {"Looks", {"look", "background", "shadows", "no-shadows", "soft-shadows", "light-size", "ao", "ao-distance",
               "outline", "outline-color", "fog", "gloss"}},
    {"Colours", {"color-by", "colormap", "color-range", "color"}},
    {"Selections", {"highlight", "fade", "opacity", "only", "hide"}},
    {"Cells", {"cell", "cell-radius", "cell-color", "supercell", "wrap", "whole"}},
    {"Crystals", {"bond-rule", "bond-pair", "no-bond", "fit", "boundary", "bond-stubs", "polyhedra",
                  "polyhedra-opacity", "axes", "disorder", "disorder-group"}},
    {"Chemistry", {"bond-orders", "total-charge", "aromatic", "hbonds", "contacts", "dash", "dash-color", "dash-radius",
                   "coordination", "arrows", "arrow-scale", "arrow-color"}},
    {"Grids", {"volume", "volume-format", "orbital", "volume-block", "iso", "iso-enclose", "iso-color", "iso-opacity",
               "iso-style", "color-volume"}},
    {"Surfaces", {"surface", "surface-kind", "probe", "surface-resolution", "surface-opacity", "surface-color",
                  "surface-clip"}},
    {"Labels", {"label", "labels-on-top", "label-size", "label-color", "font", "colorbar"}},
    {"Frames", {"frames", "shard", "shard-mode", "skip-existing", "survey-out", "survey", "bonds", "framing",
                "type-map", "interpolate", "spin", "rock", "copies", "mode", "amplitude"}},
    {"Run", {"threads", "quiet", "stats", "strict"}},
};

// Comparing a std::string with a const char* compares the characters, not the pointers. An
// unlisted name gives an empty string.
std::string group_of(const std::string& name) {
    for (const Grouped& g : kGroups)
        for (const char* n : g.names)
            if (name == n) return g.group;
    return {};
}

// Where an option stands in the reference: its group's place, then its own
// in the group; options of no group last.
std::size_t rank_of(const std::string& name) {
    // Counts through all groups as if they were one list: "format" is 0, "no-water" 3, and
    // "output", the first of the second group, 4. An unlisted name ends with the total count,
    // which is larger than any listed place.
    std::size_t rank = 0;
    for (const Grouped& g : kGroups)
        for (const char* n : g.names) {
            if (name == n) return rank;
            ++rank;
        }
    return rank;
}

// The table of the parser's options, in the reference's order.
std::vector<OptionInfo> table_of(const CLI::App& app) {
    std::vector<OptionInfo> table;
    for (const CLI::Option* option : app.get_options()) {
        // Leaves out the help option, the positionals (INPUT and TRAJECTORY, which parse_options
        // passes to the help separately) and anything without a long name, so names.front() below
        // has something to return.
        if (option == app.get_help_ptr() || !option->nonpositional() || option->get_lnames().empty()) continue;
        OptionInfo info;
        const auto& names = option->get_lnames();
        info.name = names.front();
        if (!option->get_snames().empty()) info.letter = option->get_snames().front();
        // CLI11 gives a plain flag an expected count of 0, and that is what tells it from an
        // option that takes a value.
        info.flag = option->get_expected_max() == 0;
        // Takes the second long name of a flag for its negative form, as in "--gloss,!--no-gloss".
        // A plain alias added as a second long name would be reported as a negation too.
        if (info.flag && names.size() > 1) info.negation = names[1];
        if (!info.flag) {
            // "INT:INT in [1, 16]": the type, then what its check wants; a
            // value's own colons ("A:B[:S]") are kept.
            info.value = option->get_type_name();
            // CLI11 joins the type name and the check's description with a colon, so only the
            // first colon can be such a joint when the type name has none itself.
            if (const auto colon = info.value.find(':'); colon != std::string::npos) {
                bool generated = false;
                // The joint is recognised by a built-in type name standing before the colon or
                // starting right after it. "INT:INT in [1, 16]" loses its first four characters
                // and becomes "INT in [1, 16]"; "DEG[:AXIS]" has neither "DEG[" nor "AXIS]" as a
                // type and stays whole.
                for (std::string_view type : {"INT", "UINT", "FLOAT", "NUMBER", "TEXT"})
                    generated = generated || info.value.compare(0, colon, type) == 0 ||
                                info.value.compare(colon + 1, type.size(), type) == 0;
                if (generated) info.value.erase(0, colon + 1);
            }
        }
        info.fallback = option->get_default_str();
        info.help = option->get_description();
        info.group = group_of(info.name);
        table.push_back(std::move(info));
    }
    // Stable, because all unlisted options share one rank and should keep the order in which they
    // were added to the parser.
    std::stable_sort(table.begin(), table.end(),
                     [](const OptionInfo& a, const OptionInfo& b) { return rank_of(a.name) < rank_of(b.name); });
    return table;
}

}  // namespace

// `settings` is filled only on the last step, so a caller can tell the three endings apart:
// settings present, no settings with status 0 after help, no settings with status 2 after an
// error.
Parsed parse_options(int argc, char** argv, std::FILE* out, std::FILE* err) {
    Settings o;
    // Declared before the parser, which refers to both; being destroyed in reverse order, they
    // outlive it.
    Words w;
    auto app = make_app(o, w);
    Parsed result;
    // Reports the message on `err` and records it in the result for callers that discard the
    // stream. Returning the result lets each check end the function in one statement.
    auto usage = [&](const std::string& message) {
        std::fprintf(err, "vexil: %s\n%s", message.c_str(), kHelpPointer);
        result.status = 2;
        result.message = message;
        return result;
    };
    // The order of the handlers matters: CallForHelp and ExtrasError both derive from ParseError,
    // so a ParseError handler placed first would take them and neither the help nor the hint would
    // appear.
    try {
        // CLI11 wants the program name first; ours is the subcommand word.
        app->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Only pure positionals are gathered here; options with dashes reach the help through
        // table_of. An expected maximum above 1 marks a positional that repeats. The status keeps
        // its initial 0.
        std::vector<Positional> positionals;
        for (const CLI::Option* option : app->get_options())
            if (option->get_positional() && !option->nonpositional())
                positionals.push_back({option->get_name(), option->get_required(), option->get_expected_max() > 1,
                                       option->get_description()});
        std::fputs(help_text(app->get_description(), positionals, table_of(*app)).c_str(), out);
        return result;
    } catch (const CLI::ExtrasError& e) {
        if (const auto hint = unknown_option_hint(*app, argc, argv)) return usage(molecule::escaped(*hint));
        return usage(molecule::escaped(e.what()));
    } catch (const CLI::ParseError& e) {
        return usage(molecule::escaped(e.what()));  // CLI11 quotes the words as given
    }
    // An empty path with no -o means the default name is wanted, so the count is needed to tell
    // that case from an explicit empty word.
    if (app->count("--output") > 0 && o.output.path.empty())
        return usage("-o: an empty name: give a file name, or - for standard output");
    // Tells whether an option was really on the command line, which its value cannot show when it
    // equals the default. Keys are long names without dashes, and each must exist in the parser,
    // since CLI11 throws when asked to count an unknown name.
    const Given given = [&](std::string_view key) { return app->count("--" + std::string(key)) > 0; };
    CameraSettings& camera = o.camera;
    // Runs before apply_print_width, which receives the whole settings and so finds the picture
    // size already in place.
    if (!parse_size(w.size, camera.width, camera.height))
        return usage("--size wants WIDTHxHEIGHT, each from 1 to 32767, not '" + w.size + "'");
    if (!w.rotate.empty() && !parse_list(w.rotate, camera.rotate.data(), 3))
        return usage("--rotate wants X,Y,Z in degrees, not '" + w.rotate + "'");
    const auto bg = parse_color(w.background);
    if (!bg) return usage(color_problem("--background", w.background));
    o.looks.background = *bg;
    // Without the option the scene's bond_color is left alone, which keeps the default of
    // colouring each half like its atom.
    if (!w.bond_color.empty()) {
        const auto bc = parse_color(w.bond_color);
        if (!bc) return usage(color_problem("--bond-color", w.bond_color));
        o.style.scene.bond_color = *bc;
    }
    const auto ink = parse_color(w.outline_color);
    if (!ink) return usage(color_problem("--outline-color", w.outline_color));
    o.looks.outline_color = *ink;
    // The options' own values are already in o.looks, so `given` is passed along to tell which of
    // them the set must not replace. The dereference relies on the IsMember check on --look, which
    // lets through only words from look_names().
    if (!w.look.empty()) apply_look(*find_look(w.look), given, o.looks);
    // Comes after the look and before the rule below, and clears both fields for that reason. With
    // "--no-shadows --soft-shadows 16" the count drops to 0, so the next test does not switch
    // shadows on again.
    if (w.no_shadows) {
        o.looks.shadows = false;
        o.looks.soft_shadows = 0;
    }
    if (o.looks.soft_shadows > 0) o.looks.shadows = true;
    // A word without a selection sets the style of the whole picture, and the last such word wins.
    // Words with a selection are queued in command-line order, so that a later one can win for its
    // atoms.
    std::string style = "ball-and-stick";
    for (const std::string& word : w.styles) {
        // Splits at the = that ends the selection: "element Pt=spacefill" has it at index 10,
        // giving "element Pt" and "spacefill".
        const std::size_t equals = molecule::selection_end(word);
        if (equals == std::string::npos) style = word;
        else o.style.by_selection.push_back({word.substr(0, equals), word.substr(equals + 1)});
    }
    if (const auto bad = apply_style(style, given, command_name, o.style)) return usage(*bad);
    // One number and a unit: --width-cm 8.5 stores 8.5 with print_inches false, --width-in 3
    // stores 3 with it true.
    if (w.width_cm || w.width_in) {
        o.output.print_width = w.width_cm ? *w.width_cm : *w.width_in;
        o.output.print_inches = w.width_in.has_value();
    }
    if (const auto bad = apply_print_width(given, command_name, o)) return usage(*bad);
    try {
        // The frame is parsed even when --frames is used; its default "0" is then read and
        // ignored. The parsers called in this block report bad words with invalid_argument, which
        // the handler turns into a usage error.
        const long frame = parse_frame(w.frame);
        // A single frame becomes a slice with its end excluded: --frame 5 gives {5, 6, 1}, and the
        // default gives {0, 1, 1}. Later steps therefore deal with slices alone.
        o.frames.slice = w.frames.empty() ? FrameSlice{frame, frame + 1, 1} : parse_frames(w.frames);
        // Copies are drawn all unless some are chosen.
        if (copies_of(o.animation) > 0 && w.frames.empty() && app->count("--frame") == 0) o.frames.slice = FrameSlice{};
        if (!w.shard.empty()) o.frames.shard = parse_shard(w.shard);
        // IsMember has already limited the word to two values, so whatever is not "block" is
        // "interleaved".
        o.frames.shard.mode = w.shard_mode == "block" ? ShardMode::block : ShardMode::interleaved;
    } catch (const std::invalid_argument& e) {
        return usage(e.what());
    }
    o.frames.bonds_first = w.bonds == "first";
    // Left unset when the option is absent, because the default depends on whether the frames hold
    // the same elements in the same order, which the command line cannot tell.
    if (!w.framing.empty()) o.frames.framing = w.framing == "run" ? Framing::run : Framing::each;
    // Each of these calls moves one group of words into its part of the settings and returns a
    // message on failure, so the first bad group in this order is the one reported.
    if (const auto bad = apply_atom_look_options(w.looks, o)) return usage(*bad);
    if (const auto bad = apply_cell_options(w.cells, o)) return usage(*bad);
    if (const auto bad = apply_crystal_options(*app, w.crystal, o.crystal, o.input)) return usage(*bad);
    if (const auto bad = apply_chemistry_options(w.chemistry, o.chemistry, o.style.scene)) return usage(*bad);
    if (const auto bad = apply_trajectory_options(w.trajectory, o.input)) return usage(*bad);
    if (const auto bad = apply_animation_words(w.trajectory, o.animation)) return usage(*bad);
    if (const auto bad = apply_volume_options(w.volume, o.volume)) return usage(*bad);
    if (const auto bad = apply_surface_options(w.surface, o.surface)) return usage(*bad);
    if (const auto bad = apply_label_options(w.labels, o.labels)) return usage(*bad);
    // Stays last, since it judges the settings as a whole, after every group has been written, and
    // `given` lets it distinguish chosen values from defaults.
    if (const auto bad = check_settings(o, given, command_name)) return usage(*bad);
    result.settings = o;
    return result;
}

// Adds "render" in front because the parser skips argv[0] as the program's name.
Settings settings_from_words(const std::vector<std::string>& words) {
    std::vector<std::string> text{"render"};
    text.insert(text.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `text`, so `text` must not be changed or resized
    // until parse_options has returned.
    for (auto& w : text) argv.push_back(w.data());
    // The parser's own report goes nowhere: its message is in the result.
    char* data = nullptr;
    size_t size = 0;
    // A stream in memory takes both the help and the error report. The buffer belongs to this
    // function, and open_memstream settles its pointer and size only on a flush or close, hence
    // fclose before free.
    std::FILE* quiet = open_memstream(&data, &size);
    if (!quiet) throw std::bad_alloc();
    Parsed parsed = parse_options(static_cast<int>(argv.size()), argv.data(), quiet, quiet);
    std::fclose(quiet);
    std::free(data);
    // After --help there are neither settings nor a message, so a text of its own is needed. The
    // dereference below counts on `fail` throwing and not returning.
    if (!parsed.settings) fail(ErrorKind::usage, parsed.message.empty() ? "no picture asked for" : parsed.message);
    return *parsed.settings;
}

std::vector<OptionInfo> option_table() {
    // Fresh objects, so the table shows the built-in defaults. They must live until table_of has
    // read the parser that refers to them; nothing is parsed here.
    Settings o;
    Words w;
    return table_of(*make_app(o, w));
}

}  // namespace vexil::render
