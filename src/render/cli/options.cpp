#include "render/cli/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "image/print_size.h"
#include "molecule/text.h"
#include "render/cli/cell_options.h"
#include "render/cli/color_words.h"
#include "render/cli/crystal_options.h"
#include "render/cli/look_options.h"
#include "render/cli/looks.h"
#include "render/cli/option_checks.h"
#include "render/cli/volume_options.h"
#include "render/scene/scene_limits.h"

namespace vexil::render {

namespace {

// "WxH", each 1..32767.
bool parse_size(const std::string& text, int& w, int& h) {
    const char* p = text.data();
    const char* end = p + text.size();
    auto [q, e1] = std::from_chars(p, end, w);
    if (e1 != std::errc() || q == end || (*q != 'x' && *q != 'X')) return false;
    auto [r, e2] = std::from_chars(q + 1, end, h);
    return e2 == std::errc() && r == end && w >= 1 && h >= 1 && w <= 32767 && h <= 32767;
}

struct Words {
    std::string size = "1200x900", rotate, background = "white", bond_color;
    std::string style = "ball-and-stick", outline_color = "black";
    std::optional<double> width_cm, width_in;
    std::string frame = "0", frames, shard, bonds = "each", framing;
    LookWords looks;
    CellWords cells;
    CrystalWords crystal;
    LabelWords labels;
    VolumeWords volume;
    std::string look;  // --look
    bool no_shadows = false;
};

// The looks for figures, in one block.
void add_look_options(CLI::App& app, Options& o, Words& w) {
    app.add_option("--look", w.look, "plain, paper or glossy: a set of the options below, each of which wins")
        ->check(CLI::IsMember(look_names()));
    auto* shadows = app.add_flag("--shadows", o.shadows, "hard shadows of the key light");
    app.add_flag("--no-shadows", w.no_shadows, "no shadows, hard or soft")->excludes(shadows);
    app.add_option("--soft-shadows", o.soft_shadows,
                   "N shadow rays a pixel over a spherical light (implies --shadows; 0: hard)")
        ->check(whole_from(0, 1024));
    app.add_option("--light-size", o.light_size,
                   "radius of the soft shadows' light, angstroms (default: 5 % of the molecule's size)")
        ->check(number_above(0.0));
    app.add_option("--ao", o.ao, "N sky occlusion rays a pixel (0: none)")->check(whole_from(0, 1024));
    app.add_option("--ao-distance", o.ao_distance, "how far occlusion rays look, angstroms")
        ->check(number_above(0.0))->capture_default_str();
    app.add_option("--outline", o.outline, "dark silhouettes W pixels wide (0: none)")->check(whole_from(0, 64));
    app.add_option("--outline-color", w.outline_color, "COLOR of the silhouettes")->capture_default_str();
    app.add_option("--fog", o.fog, "depth cueing from 0 (none) to 1, nearest to farthest surface")
        ->check(number_from(0.0, 1.0));
    app.add_flag("--gloss,!--no-gloss", o.gloss, "crisp white highlights of the key light, none of the fill");
    app.add_option("--style", w.style, "ball-and-stick, spacefill, sticks or wireframe")
        ->check(CLI::IsMember({"ball-and-stick", "spacefill", "sticks", "wireframe"}))->capture_default_str();
    app.add_option("--dpi", o.dpi, "print resolution written into the PNG")
        ->check(whole_from(1, image::kMaxDpi));
    auto* cm = app.add_option("--width-cm", w.width_cm, "print width in cm: with --dpi, sets the pixel width")
                   ->check(number_above(0.0));
    app.add_option("--width-in", w.width_in, "print width in inches: with --dpi, sets the pixel width")
        ->check(number_above(0.0))->excludes(cm);
}

// What a style draws, over --atom-scale and --bond-radius.
std::optional<std::string> apply_style(const std::string& style, const CLI::App& app, Options& o) {
    SceneSettings& s = o.scene;
    if (style == "spacefill") {
        if (app.count("--atom-scale") == 0) s.atom_scale = 1.0;
        s.bond_radius = 0.0;
    } else if (style == "sticks" || style == "wireframe") {
        // Atoms as round caps of the bonds' own radius.
        if (style == "wireframe" && app.count("--bond-radius") == 0) s.bond_radius = kWireRadius;
        if (!(s.bond_radius > 0.0)) return "--style " + style + " needs a --bond-radius above 0";
        s.atom_radius = s.bond_radius;
    }
    return std::nullopt;
}

std::unique_ptr<CLI::App> make_app(Options& o, Words& w) {
    auto app = std::make_unique<CLI::App>(
        "Ray-trace a ball-and-stick picture of a molecule file (XYZ, PDB, PDBQT, mmCIF, MOL/SDF, MOL2, GRO,\n"
        "coordinate file; any of them gzip-compressed).",
        "vexil render");
    app->add_option("INPUT", o.input, "molecule or grid file (cube, CHGCAR, ...), .gz too; - reads standard input")
        ->required();
    app->add_option("-o,--output", o.output,
                    "picture to write: .png, .tga or .ppm; - writes PNG to standard output "
                    "(default: INPUT's base name + .png here, stdin.png for -)");
    app->add_option("--output-format", o.output_format,
                    "picture format whatever OUTPUT's name says: png, tga or ppm (for a device, say)")
        ->check(CLI::IsMember({"png", "tga", "ppm"}));
    app->add_option("--format", o.format,
                    "input format when the name does not say: xyz, pdb, pdbqt, cif, mol, sdf, mol2, gro, vasp, cube, "
                    "coo (default: by the name, else by the content)");
    auto* frame = app->add_option("--frame", w.frame, "draw frame, model or molecule N of the file, counted from 0")
        ->capture_default_str();
    app->add_option("--size", w.size, "picture width x height in pixels, each up to 32767")->capture_default_str();
    app->add_option("--aa", o.aa, "N x N samples per pixel (1: one ray through the centre)")
        ->check(whole_from(1, 16))->capture_default_str();
    app->add_option("--rotate", w.rotate, "X,Y,Z degrees about x, then y, then z (counter-clockwise)");
    app->add_flag("--orient", o.orient,
                  "turn the longest axis along the width, the second along the height, "
                  "then the view hiding fewest atoms");
    app->add_option("--fov", o.fov, "field of view across the smaller side, degrees")
        ->check(number_from(0.01, 179.0))->capture_default_str();
    app->add_flag("--ortho", o.ortho, "orthographic instead of perspective view");
    app->add_option("--zoom", o.zoom, "magnify the framed picture by F")
        ->check(number_from(kMinZoom, kMaxZoom))->capture_default_str();
    app->add_option("--background", w.background, "COLOR: a CSS name (lightblue, salmon, ...), #rgb, #rrggbb, rgb(R,G,B) from 0 to 255 or r,g,b from 0 to 1")->capture_default_str();
    app->add_flag("--transparent", o.transparent, "alpha 0 where no atom is met (PNG, Targa)");
    app->add_option("--atom-scale", o.scene.atom_scale, "sphere radius as a share of the van der Waals radius")
        ->check(number_above(0.0))->capture_default_str();
    app->add_option("--bond-radius", o.scene.bond_radius, "bond radius in angstroms (0: no bonds drawn)")
        ->check(number_at_least(0.0))->capture_default_str();
    app->add_option("--bond-color", w.bond_color, "COLOR of every bond (default: each half in its atom's colour)");
    app->add_option("--bond-tolerance", o.bond_tolerance,
                    "bonded when distance <= sum of covalent radii + this, angstroms")
        ->check(number_at_least(0.0))->capture_default_str();
    app->add_flag("--no-hydrogens", o.no_hydrogens, "leave out hydrogen atoms");
    app->add_flag("--no-water", o.no_water, "leave out water molecules");
    app->add_option("--threads", o.threads, "threads to render on (default: all cores)")->check(whole_at_least(1));
    app->add_flag("-q,--quiet", o.quiet, "no summary line at the end");
    app->add_flag("--stats", o.stats.print, "where the time went: a line a phase on standard error at the end");
    add_look_options(*app, o, w);
    add_atom_look_options(*app, o.looks, w.looks);
    add_cell_options(*app, o, w.cells);
    add_crystal_options(*app, w.crystal);
    add_label_options(*app, o.labels, w.labels);
    add_volume_options(*app, o.volume, w.volume);

    // Trajectories.
    app->add_option("--frames", w.frames,
                    "draw frames all or A:B[:S] (from 0, B excluded, every S-th); -o needs a %d, e.g. frames/%05d.png")
        ->excludes(frame);
    app->add_option("--shard", w.shard, "I/N: draw only the selected frames f with f mod N = I");
    app->add_flag("--skip-existing", o.skip_existing, "leave frames whose picture file exists alone");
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
    std::vector<std::string> names;
    for (const CLI::Option* opt : app.get_options()) {
        for (const std::string& n : opt->get_lnames()) names.push_back("--" + n);
        for (const std::string& n : opt->get_snames()) names.push_back("-" + n);
    }
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") break;
        if (arg.size() < 2 || arg[0] != '-' || arg == "-") continue;
        arg = arg.substr(0, arg.find('='));
        if (std::find(names.begin(), names.end(), arg) != names.end()) continue;
        if (const auto near = molecule::nearest(arg, names))
            return "unknown option " + arg + ": did you mean " + *near + "?";
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

Parsed parse_options(int argc, char** argv, std::FILE* out, std::FILE* err) {
    Options o;
    Words w;
    auto app = make_app(o, w);
    Parsed result;
    auto usage = [&](const std::string& message) {
        std::fprintf(err, "vexil: %s\nRun 'vexil render --help' for the options.\n", message.c_str());
        result.status = 2;
        result.message = message;
        return result;
    };
    try {
        // CLI11 wants the program name first; ours is the subcommand word.
        app->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app->help().c_str(), out);
        return result;
    } catch (const CLI::ExtrasError& e) {
        if (const auto hint = unknown_option_hint(*app, argc, argv)) return usage(*hint);
        return usage(e.what());
    } catch (const CLI::ParseError& e) {
        return usage(e.what());
    }
    if (!parse_size(w.size, o.width, o.height))
        return usage("--size wants WIDTHxHEIGHT, each from 1 to 32767, not '" + w.size + "'");
    if (!w.rotate.empty() && !parse_list(w.rotate, o.rotate, 3))
        return usage("--rotate wants X,Y,Z in degrees, not '" + w.rotate + "'");
    const auto bg = parse_color(w.background);
    if (!bg) return usage(color_problem("--background", w.background));
    o.background = *bg;
    if (!w.bond_color.empty()) {
        const auto bc = parse_color(w.bond_color);
        if (!bc) return usage(color_problem("--bond-color", w.bond_color));
        o.scene.bond_color = *bc;
    }
    const auto ink = parse_color(w.outline_color);
    if (!ink) return usage(color_problem("--outline-color", w.outline_color));
    o.outline_color = *ink;
    if (!w.look.empty()) apply_look(*find_look(w.look), [&](const char* name) { return app->count(name) > 0; }, o);
    if (w.no_shadows) {
        o.shadows = false;
        o.soft_shadows = 0;
    }
    if (o.soft_shadows > 0) o.shadows = true;
    if (const auto bad = apply_style(w.style, *app, o)) return usage(*bad);
    if (const auto bad = beyond_reach(o.scene)) return usage(*bad);
    o.size_given = app->count("--size") > 0;
    if (w.width_cm || w.width_in) {
        if (o.dpi == 0) return usage("--width-cm and --width-in need --dpi");
        o.print_width = w.width_cm ? *w.width_cm : *w.width_in;
        o.print_inches = w.width_in.has_value();
        try {
            const long px = image::print_pixels(*o.print_width,
                                                o.print_inches ? image::LengthUnit::inch : image::LengthUnit::centimetre,
                                                o.dpi);
            if (px > 32767) return usage("the print width is more than 32767 pixels at this resolution");
            o.width = static_cast<int>(px);
        } catch (const std::invalid_argument& e) {
            return usage(e.what());
        }
    }
    try {
        o.frame = parse_frame(w.frame);
        o.frames = w.frames.empty() ? FrameSlice{o.frame, o.frame + 1, 1} : parse_frames(w.frames);
        if (!w.shard.empty()) o.shard = parse_shard(w.shard);
    } catch (const std::invalid_argument& e) {
        return usage(e.what());
    }
    o.bonds_first = w.bonds == "first";
    if (!w.framing.empty()) o.framing = w.framing == "run" ? Framing::run : Framing::each;
    if (const auto bad = apply_atom_look_options(w.looks, o.looks)) return usage(*bad);
    if (const auto bad = apply_cell_options(w.cells, o)) return usage(*bad);
    if (const auto bad = apply_crystal_options(*app, w.crystal, o.crystal)) return usage(*bad);
    if (const auto bad = finish_label_options(*app, w.labels, o.dpi, o.aa, o.labels)) return usage(*bad);
    if (const auto bad = apply_volume_options(w.volume, o.volume)) return usage(*bad);
    result.options = o;
    return result;
}

std::vector<OptionName> option_names() {
    Options o;
    Words w;
    const auto app = make_app(o, w);
    std::vector<OptionName> names;
    for (const CLI::Option* option : app->get_options()) {
        if (option == app->get_help_ptr() || !option->nonpositional() || option->get_lnames().empty()) continue;
        names.push_back({option->get_lnames().front(), option->get_expected_max() == 0});
    }
    return names;
}

}  // namespace vexil::render
