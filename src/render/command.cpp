/*
 * Carries a render command from its arguments to a finished picture file. run_render parses the
 * options and hands them to render(), which reads the molecule, finds bonds, builds a scene,
 * places the eye, builds the tree and traces bands of rows into a row writer. The steps depend on
 * their order, as the scene's coordinates are changed in place before the tree and the effects are
 * derived from them. An error found on the way is printed by the step that meets it and travels up
 * as a Failure, which run_render turns into the exit status.
 */
#include "render/command.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

#include "image/row_writer.h"
#include "molecule/bonds.h"
#include "molecule/read.h"
#include "render/bands.h"
#include "render/bvh.h"
#include "render/camera.h"
#include "render/options.h"
#include "render/picture.h"
#include "render/picture_file.h"
#include "render/progress.h"
#include "render/scene.h"
#include "shade/effects.h"

namespace vexil::render {

namespace {

constexpr const char* kHelpPointer = "Run 'vexil render --help' for the options.\n";

std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string extension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: runs.d/out has no extension, while
    // runs.d/out.PNG gives png.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(path.substr(dot + 1));
}

// INPUT's base name with .png, in the current directory.
std::string default_output(const std::string& input) {
    const auto slash = input.rfind('/');
    std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
    const auto dot = base.rfind('.');
    // A dot at position 0 is kept as part of the name: .xyz gives .xyz.png, while dir/a.b.pdb
    // gives a.b.png.
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base + ".png";
}

// The extension alone decides, except that "-" has none and gets PNG. An empty result means the
// name does not tell, which render() makes a usage error.
std::optional<image::Format> picture_format(const std::string& path) {
    if (path == "-") return image::Format::png;
    const std::string ext = extension(path);
    if (ext == "png") return image::Format::png;
    if (ext == "tga") return image::Format::targa;
    if (ext == "ppm") return image::Format::ppm;
    return std::nullopt;
}

// Holds the exit status while the stack unwinds from fail() to run_render(). It is unrelated to
// molecule::InputError, so the handler in read_input lets it pass.
struct Failure {
    int status;
};

// Does not return: callers go on to use *format or the stream without testing again. Status 2 is
// given for a command line that cannot be used, 1 for a run that failed.
void fail(std::FILE* err, int status, const std::string& message) {
    std::fprintf(err, "vexil: %s\n%s", message.c_str(), kHelpPointer);
    throw Failure{status};
}

molecule::Molecule read_input(const Options& o, unsigned threads, std::FILE* err) {
    std::optional<molecule::Format> format =
        o.format.empty() ? molecule::format_from_name(o.input) : molecule::format_from_word(o.format);
    if (!format) {
        if (o.format.empty())
            fail(err, 2, "cannot tell the format of '" + o.input + "' from its name; give --format");
        fail(err, 2, "--format: unknown format '" + o.format + "'");
    }
    molecule::ReadOptions read;
    read.no_hydrogens = o.no_hydrogens;
    read.no_water = o.no_water;
    read.threads = threads;
    try {
        if (o.input == "-") return molecule::read_frame(std::cin, "-", *format, o.frame, read);
        std::ifstream in;
        std::vector<char> buffer(1 << 20);
        // The 1 MiB buffer is set before open, since a standard library may ignore one given to a
        // file that is already open.
        in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        in.open(o.input, std::ios::binary);
        if (!in) fail(err, 1, "cannot read " + o.input + ": " + std::strerror(errno));
        return molecule::read_frame(in, o.input, *format, o.frame, read);
    } catch (const molecule::InputError& e) {
        std::fprintf(err, "vexil: %s\n%s", e.what(), kHelpPointer);
        throw Failure{1};
    }
}

// The bounding box of the balls, in the scene's coordinates.
void ball_bounds(const Scene& s, Vec& lo, Vec& hi) {
    // The box starts inside out, so that the first ball sets all six sides. Without balls it stays
    // that way and hi - lo is negative.
    lo = {INFINITY, INFINITY, INFINITY};
    hi = {-INFINITY, -INFINITY, -INFINITY};
    for (const Ball& b : s.balls) {
        lo = {std::min(lo.x, b.x - b.r), std::min(lo.y, b.y - b.r), std::min(lo.z, b.z - b.r)};
        hi = {std::max(hi.x, b.x + b.r), std::max(hi.y, b.y + b.r), std::max(hi.z, b.z + b.r)};
    }
}

// A print width without --size: the height follows the turned molecule's
// width to height.
int print_height(const Scene& s, int width) {
    Vec lo, hi;
    ball_bounds(s, lo, hi);
    const double w = hi.x - lo.x, h = hi.y - lo.y;
    // Negated comparisons catch NaN as well as an empty or flat box; the picture is then square.
    if (!(w > 0.0) || !(h > 0.0)) return width;
    // A box 10 wide and 5 high at width 1200 gives 600 rows. The clamp keeps a very long or very
    // flat molecule within 1 to 32767 rows.
    return static_cast<int>(std::clamp(std::round(width * h / w), 1.0, 32767.0));
}

// Shadows, occlusion, fog and outline, from the options and the scene as
// the rays see it.
void set_looks(const Options& o, const Scene& s, PictureSettings& p) {
    SurfaceEffects& e = p.effects;
    Vec lo, hi;
    ball_bounds(s, lo, hi);
    e.scene_scale = shade::scene_scale(lo, hi);
    const Vec diagonal = hi - lo;
    const double size = std::sqrt(dot(diagonal, diagonal));
    e.shadows = o.shadows;
    e.soft = o.soft_shadows;
    // The light's distance is the diagonal of the box, so it grows with the molecule; 1.0 stands
    // in for a box without size. The light's own size follows this distance unless the options
    // give one.
    e.light_distance = size > 0.0 ? size : 1.0;
    e.light_size = o.light_size ? *o.light_size : kLightShare * e.light_distance;
    e.occlusion = o.ao;
    e.occlusion_distance = o.ao_distance;
    if (o.fog > 0.0) {
        e.fog.amount = o.fog;
        // The eye is at the origin by now and looks down -z, so -b.z is the depth of a ball's
        // centre: centres at z = -10 and z = -14 give near 10 and far 14. Radii do not count.
        e.fog.near = INFINITY;
        e.fog.far = -INFINITY;
        for (const Ball& b : s.balls) {
            e.fog.near = std::min(e.fog.near, -b.z);
            e.fog.far = std::max(e.fog.far, -b.z);
        }
    }
    p.outline = o.outline;
    p.outline_color = o.outline_color;
}

int render(const Options& o, std::FILE* err) {
    const auto start = std::chrono::steady_clock::now();
    std::string output = o.output;
    if (output.empty()) {
        if (o.input == "-") fail(err, 2, "reading standard input needs -o OUTPUT");
        output = default_output(o.input);
    }
    // Name and format are settled before the input is read, so that a usage error costs no
    // reading.
    const auto format = picture_format(output);
    if (!format) fail(err, 2, "cannot tell the picture format of '" + output + "': use .png, .tga or .ppm");
    // hardware_concurrency may return 0 when the number is not known; one thread is used then.
    const int threads = o.threads > 0 ? o.threads : std::max(1u, std::thread::hardware_concurrency());

    molecule::Molecule m = read_input(o, static_cast<unsigned>(threads), err);
    if (m.atoms.empty()) fail(err, 1, o.input + ": no atoms to draw");
    molecule::add_distance_bonds(m, o.bond_tolerance, static_cast<unsigned>(threads));
    Rotation turn = rotation_xyz(o.rotate[0], o.rotate[1], o.rotate[2]);
    if (o.orient) turn = then(principal_axes(m.atoms), turn);
    // Counted now for the closing line, since m is emptied once the scene is built.
    const uint64_t atoms = m.atoms.size(), bonds = m.bonds.size();
    Scene scene = build_scene(m, turn, o.scene, threads);
    m = molecule::Molecule{};  // the scene holds all that is drawn
    // The height has to be known before frame_view. print_height measures the scene, in which the
    // turn is already applied, so the picture fits the molecule as it will be seen.
    const int width = o.width, height = o.print_width && !o.size_given ? print_height(scene, width) : o.height;
    View view = frame_view(scene.balls, width, height, o.fov, o.ortho, o.zoom);
    // Changes the scene's coordinates, so it has to come before build_bvh and set_looks, which
    // both work from them.
    move_eye_to_origin(scene, view);
    const Bvh bvh = build_bvh(scene, threads);

    PictureSettings p;
    p.aa = o.aa;
    p.background = o.background;
    p.transparent = o.transparent;
    set_looks(o, scene, p);
    image::Shape shape{width, height, o.transparent && *format != image::Format::ppm};
    if (o.dpi > 0) shape.pixels_per_metre = shade::pixels_per_metre(o.dpi);
    if (o.transparent && !shape.alpha) p.transparent = false;  // PPM has no alpha: drawn on the background

    PictureFile file;
    if (!file.open(output)) fail(err, 1, "cannot write " + output + ": " + file.reason());
    auto writer = image::make_row_writer(*format, file.stream(), shape);
    Progress progress(err, height, true);
    // Four bytes a pixel with alpha, three without; this has to agree with the shape given to the
    // writer.
    const size_t row_bytes = static_cast<size_t>(width) * (shape.alpha ? 4 : 3);
    bool ok = render_bands(
        height, row_bytes, threads,
        [&](int first, int last, uint8_t* out) { render_rows(scene, bvh, view, p, first, last, out); }, *writer,
        [&](int rows) { progress.update(rows); });
    // finish() stands first so that it is called even when a band failed. The writer is then
    // destroyed before commit(), as it was made on the file's stream.
    ok = writer->finish() && ok;
    writer.reset();
    progress.done();
    // commit() is reached only when the rows and the writer's end went well; otherwise the short
    // circuit skips it.
    if (!ok || !file.commit()) fail(err, 1, "cannot write " + output + ": " + file.reason());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!o.quiet)
        std::fprintf(err, "%s: %d x %d, %llu atoms, %llu bonds, %.2f s\n", output.c_str(), width, height,
                     static_cast<unsigned long long>(atoms), static_cast<unsigned long long>(bonds), seconds);
    return 0;
}

}  // namespace

int run_render(int argc, char** argv, std::FILE* out, std::FILE* err) {
    Parsed parsed = parse_options(argc, argv, out, err);
    // Without options there is nothing to draw, and the status parse_options chose is passed on.
    if (!parsed.options) return parsed.status;
    try {
        return render(*parsed.options, err);
    } catch (const Failure& f) {
        return f.status;
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "vexil: out of memory\n");
        return 1;
    }
}

void print_overview(std::FILE* out) {
    std::fputs(
        "vexil draws ball-and-stick pictures of molecules.\n"
        "\n"
        "Usage:\n"
        "  vexil render [OPTIONS] INPUT [-o OUTPUT]   molecule file (XYZ, PDB, MOL/SDF, .coo) to PNG, Targa or PPM\n"
        "  vexil import [OPTIONS] FILE                molecule file to a coordinate file (as vexil-import)\n"
        "  vexil /iFILE /tFILE [/hN /wN ...]          the classic command; run vexil alone for its switches\n"
        "  vexil --help | -h | --version\n"
        "\n"
        "Run 'vexil render --help' for the options of render.\n",
        out);
}

void print_version(std::FILE* out) { std::fputs("vexil 2.00\n", out); }

}  // namespace vexil::render
