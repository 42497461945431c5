#include "render/cli/command.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "image/print_size.h"
#include "image/row_writer.h"
#include "molecule/bonds.h"
#include "molecule/read.h"
#include "render/accel/bvh.h"
#include "render/cli/frames.h"
#include "render/cli/options.h"
#include "render/pipeline/bands.h"
#include "render/pipeline/picture.h"
#include "render/pipeline/picture_file.h"
#include "render/pipeline/progress.h"
#include "render/scene/camera.h"
#include "render/scene/scene.h"
#include "render/scene/view_choice.h"
#include "render/shade/effects.h"

namespace vexil::render {

namespace {

// Frames of this many atoms or more are traced one at a time, not two, to
// keep the memory of one scene and its tree.
constexpr size_t kTwoFramesBelow = 1000000;
// Pictures of up to this many pixels (4K) are traced into memory when two
// are traced at once.
constexpr long kTwoPicturesUpTo = 3840L * 2160L;

constexpr const char* kHelpPointer = "Run 'vexil render --help' for the options.\n";

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string extension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(path.substr(dot + 1));
}

// INPUT's base name with .png, in the current directory.
std::string default_output(const std::string& input) {
    const auto slash = input.rfind('/');
    std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
    const auto dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base + ".png";
}

std::optional<image::Format> picture_format(const std::string& path) {
    if (path == "-") return image::Format::png;
    const std::string ext = extension(path);
    if (ext == "png") return image::Format::png;
    if (ext == "tga") return image::Format::targa;
    if (ext == "ppm") return image::Format::ppm;
    return std::nullopt;
}

struct Failure {
    int status;
};

void fail(std::FILE* err, int status, const std::string& message) {
    std::fprintf(err, "vexil: %s\n%s", message.c_str(), kHelpPointer);
    throw Failure{status};
}

// The input, read from its first frame again for each pass.
class Input {
  public:
    Input(const Options& o, unsigned threads, std::FILE* err) : o_(o), err_(err) {
        std::optional<molecule::Format> format =
            o.format.empty() ? molecule::format_from_name(o.input) : molecule::format_from_word(o.format);
        if (!format) {
            if (o.format.empty())
                fail(err, 2, "cannot tell the format of '" + o.input + "' from its name; give --format");
            fail(err, 2, "--format: unknown format '" + o.format + "'");
        }
        format_ = *format;
        read_.no_hydrogens = o.no_hydrogens;
        read_.no_water = o.no_water;
        read_.threads = threads;
    }

    molecule::FrameReader& start() {
        reader_.reset();
        if (o_.input == "-") {
            reader_ = std::make_unique<molecule::FrameReader>(std::cin, "-", format_, read_);
            return *reader_;
        }
        if (file_.is_open()) {
            file_.clear();
            if (!file_.seekg(0)) fail(err_, 1, "cannot read " + o_.input + " a second time: it cannot seek");
        } else {
            buffer_.resize(1 << 20);
            file_.rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
            file_.open(o_.input, std::ios::binary);
            if (!file_) fail(err_, 1, "cannot read " + o_.input + ": " + std::strerror(errno));
        }
        reader_ = std::make_unique<molecule::FrameReader>(file_, o_.input, format_, read_);
        return *reader_;
    }

  private:
    const Options& o_;
    std::FILE* err_;
    molecule::Format format_{};
    molecule::ReadOptions read_;
    std::ifstream file_;
    std::vector<char> buffer_;
    std::unique_ptr<molecule::FrameReader> reader_;
};

// Walks the frames from the first to the end of the selection (or to frame
// `end`), reading those `want` asks for and passing over the rest; `f` is
// left at the frame where the walk stopped, the one being read when it
// throws.
template <class Want, class Use>
void walk(molecule::FrameReader& reader, const FrameSlice& slice, long end, long& f, Want want, Use use) {
    molecule::Molecule m;
    for (f = 0; !slice.over(f) && f != end; ++f) {
        if (slice.contains(f) && want(f)) {
            if (!reader.next(m)) return;
            use(f, m);
        } else if (!reader.skip()) {
            return;
        }
    }
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// What the first pass finds out about the selected frames: the turn, the
// camera that fits them all, and where the input goes bad.
struct Survey {
    Rotation turn;
    Vec centre{};
    View view;
    int width = 0, height = 0;  // of every picture
    // The box of the turned balls and the z of the farthest ball's front,
    // over every selected frame, before centring: what the looks scale by.
    Vec lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    double back_front_z = INFINITY;
    long selected = 0;  // frames selected before the end
    long end = -1;      // the first frame not to draw, when the input goes bad there
    std::string error;  // what is wrong with frame `end`
    std::optional<molecule::Molecule> only;  // the frame, when no more than one can be selected
};

// Widens the box of `s` by a turned ball.
void widen(Survey& s, const Ball& b) {
    s.lo = {std::min(s.lo.x, b.x - b.r), std::min(s.lo.y, b.y - b.r), std::min(s.lo.z, b.z - b.r)};
    s.hi = {std::max(s.hi.x, b.x + b.r), std::max(s.hi.y, b.y + b.r), std::max(s.hi.z, b.z + b.r)};
    s.back_front_z = std::min(s.back_front_z, b.z + b.r);
}

// A print width without --size: the height follows the turned molecule's
// width to height.
int print_height(const Survey& s, int width) {
    const double w = s.hi.x - s.lo.x, h = s.hi.y - s.lo.y;
    if (!(w > 0.0) || !(h > 0.0)) return width;
    return static_cast<int>(std::clamp(std::round(width * h / w), 1.0, 32767.0));
}

// Shadows, occlusion, fog and outline, from the options and the run's box as
// the rays see it (centred, and the eye at the origin in perspective), the
// same for every frame.
void set_looks(const Options& o, const Survey& survey, PictureSettings& p) {
    SurfaceEffects& e = p.effects;
    const Vec shift{survey.centre.x, survey.centre.y, survey.centre.z + (survey.view.ortho ? 0.0 : survey.view.eye_z)};
    const Vec lo = survey.lo - shift, hi = survey.hi - shift;
    e.scene_scale = shade::scene_scale(lo, hi);
    const Vec diagonal = hi - lo;
    const double size = std::sqrt(dot(diagonal, diagonal));
    e.shadows = o.shadows;
    e.soft = o.soft_shadows;
    e.light_distance = size > 0.0 ? size : 1.0;
    e.light_size = o.light_size ? *o.light_size : kLightShare * e.light_distance;
    e.occlusion = o.ao;
    e.occlusion_distance = o.ao_distance;
    if (o.fog > 0.0)
        e.fog = shade::depth_cue(o.fog, -hi.z, -(survey.back_front_z - shift.z), std::max(diagonal.x, diagonal.y));
    p.lighting = picture_lighting(o.shadows || o.ao > 0, o.gloss);
    p.outline = o.outline;
    p.outline_color = o.outline_color;
}

// The first pass: every selected frame read, the turn (--orient, a pass of
// its own) and the framing gathered over all of them; nothing kept but the
// sums, unless at most one frame can be selected.
Survey survey(const Options& o, Input& input, std::FILE* err) {
    Survey s;
    s.turn = rotation_xyz(o.rotate[0], o.rotate[1], o.rotate[2]);
    const bool one = o.frames.at_most_one();
    long f = 0, first_atoms = -1;
    auto pass = [&](auto&& use) {
        try {
            walk(input.start(), o.frames, s.end, f, [](long) { return true; }, use);
        } catch (const molecule::InputError& e) {
            s.end = f;
            s.error = e.what();
        }
    };
    auto check = [&](long frame, const molecule::Molecule& m) {
        if (m.atoms.empty()) fail(err, 1, o.input + ": no atoms to draw" + (one ? "" : " in frame " + std::to_string(frame)));
        if (o.bonds_first && first_atoms >= 0 && static_cast<long>(m.atoms.size()) != first_atoms)
            fail(err, 1, o.input + ": frame " + std::to_string(frame) + " has " + std::to_string(m.atoms.size()) +
                             " atoms, the first has " + std::to_string(first_atoms) +
                             ": --bonds first needs the same atoms in every frame");
        if (first_atoms < 0) first_atoms = static_cast<long>(m.atoms.size());
    };
    AxisSums sums;
    if (o.orient && !one) {
        // The view is chosen on the first selected frame.
        std::vector<molecule::Atom> first;
        pass([&](long, const molecule::Molecule& m) {
            if (first.empty()) first = m.atoms;
            for (const auto& a : m.atoms) sums.add(a);
        });
        ViewChoice views(sums.axes(), o.scene);
        views.add(first);
        s.turn = then(views.best(), s.turn);
    }
    s.width = o.width;
    s.height = o.height;
    if (o.print_width && !o.size_given) {
        pass([&](long, const molecule::Molecule& m) {
            for (const auto& a : m.atoms) widen(s, turned_ball(a, s.turn, o.scene));
        });
        s.height = print_height(s, s.width);
    }
    Framer framer(s.width, s.height, o.fov, o.ortho, o.zoom);
    pass([&](long frame, molecule::Molecule& m) {
        check(frame, m);
        ++s.selected;
        if (one) {
            if (o.orient) {
                for (const auto& a : m.atoms) sums.add(a);
                ViewChoice views(sums.axes(), o.scene);
                views.add(m.atoms);
                s.turn = then(views.best(), s.turn);
            }
            s.only = std::move(m);
            m = molecule::Molecule{};
        }
        const molecule::Molecule& kept = one ? *s.only : m;
        for (const auto& a : kept.atoms) {
            const Ball b = turned_ball(a, s.turn, o.scene);
            framer.add(b);
            widen(s, b);
        }
    });
    if (s.selected == 0 && s.error.empty()) {
        if (one)
            fail(err, 1, o.input + ": there is no frame " + std::to_string(o.frames.start) + ": the file has " +
                             std::to_string(f) + (f == 1 ? " frame" : " frames") + " (counted from 0)");
        fail(err, 1, o.input + ": the selected frames are not in the file: it has " + std::to_string(f) +
                         (f == 1 ? " frame" : " frames") + " (counted from 0)");
    }
    s.centre = framer.centre();
    s.view = framer.view(s.centre);
    return s;
}

// The summary line of one picture.
std::string summary(const Survey& s, const std::string& output, uint64_t atoms, uint64_t bonds, double seconds) {
    char line[160];
    std::snprintf(line, sizeof line, ": %d x %d, %llu atoms, %llu bonds, %.2f s\n", s.width, s.height,
                  static_cast<unsigned long long>(atoms), static_cast<unsigned long long>(bonds), seconds);
    return output + line;
}

// Traces one frame with the run's camera onto `out`, row by row as the rows
// are done; false when a write fails.  `bar`: the progress bar while
// standard error is a terminal.
bool trace(const Options& o, const Survey& survey, molecule::Molecule& m, image::Format format, int threads,
           bool bar, std::FILE* out, std::FILE* err) {
    Scene scene = build_scene(m, survey.turn, o.scene, threads, survey.centre);
    m = molecule::Molecule{};  // the scene holds all that is drawn
    View view = survey.view;
    move_eye_to_origin(scene, view);
    const Bvh bvh = build_bvh(scene, threads);

    PictureSettings p;
    p.aa = o.aa;
    p.background = o.background;
    p.transparent = o.transparent;
    set_looks(o, survey, p);
    image::Shape shape{survey.width, survey.height, o.transparent && format != image::Format::ppm};
    if (o.dpi > 0) shape.pixels_per_metre = image::pixels_per_metre(o.dpi);
    if (o.transparent && !shape.alpha) p.transparent = false;  // PPM has no alpha: drawn on the background

    auto writer = image::make_row_writer(format, out, shape);
    Progress progress(err, survey.height, bar);
    const size_t row_bytes = static_cast<size_t>(survey.width) * (shape.alpha ? 4 : 3);
    bool ok = render_bands(
        survey.height, row_bytes, threads,
        [&](int first, int last, uint8_t* rows) { render_rows(scene, bvh, view, p, first, last, rows); }, *writer,
        [&](int rows) { progress.update(rows); }, draw_rows_for(p));
    ok = writer->finish() && ok;
    writer.reset();
    progress.done();
    return ok;
}

// One frame straight into its picture file; returns the summary line.
std::string draw(const Options& o, const Survey& survey, molecule::Molecule& m, const std::string& output,
                 image::Format format, int threads, std::FILE* err) {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t atoms = m.atoms.size(), bonds = m.bonds.size();
    PictureFile file;
    if (!file.open(output)) fail(err, 1, "cannot write " + output + ": " + file.reason());
    const bool ok = trace(o, survey, m, format, threads, true, file.stream(), err);
    if (!ok || !file.commit()) fail(err, 1, "cannot write " + output + ": " + file.reason());
    return summary(survey, output, atoms, bonds, seconds_since(start));
}

// A frame traced into memory while another is traced, its file written
// afterwards in frame order: the output file, made safe against signals,
// is one at a time.
struct Traced {
    std::string bytes;
    uint64_t atoms = 0, bonds = 0;
    double seconds = 0.0;
};

Traced trace_in_memory(const Options& o, const Survey& survey, molecule::Molecule& m, image::Format format,
                       int threads, std::FILE* err) {
    const auto start = std::chrono::steady_clock::now();
    Traced t;
    t.atoms = m.atoms.size();
    t.bonds = m.bonds.size();
    char* data = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&data, &size);
    if (!memory) throw std::bad_alloc();
    bool ok = trace(o, survey, m, format, threads, false, memory, err);
    ok = std::fclose(memory) == 0 && ok;
    if (ok) t.bytes.assign(data, size);
    std::free(data);
    if (!ok) throw std::bad_alloc();  // a memory stream fails only for want of memory
    t.seconds = seconds_since(start);
    return t;
}

std::string write_traced(const Survey& survey, const Traced& t, const std::string& output, std::FILE* err) {
    const auto start = std::chrono::steady_clock::now();
    PictureFile file;
    if (!file.open(output)) fail(err, 1, "cannot write " + output + ": " + file.reason());
    const bool ok = std::fwrite(t.bytes.data(), 1, t.bytes.size(), file.stream()) == t.bytes.size();
    if (!ok || !file.commit()) fail(err, 1, "cannot write " + output + ": " + file.reason());
    return summary(survey, output, t.atoms, t.bonds, t.seconds + seconds_since(start));
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

int render(const Options& o, std::FILE* err) {
    const auto start = std::chrono::steady_clock::now();
    std::string output = o.output;
    if (output.empty()) {
        if (o.input == "-") fail(err, 2, "reading standard input needs -o OUTPUT");
        output = default_output(o.input);
    }
    std::optional<OutputPattern> pattern;
    try {
        pattern.emplace(output_pattern_for(output, o.frames));
    } catch (const std::invalid_argument& e) {
        fail(err, 2, e.what());
    }
    const auto format = picture_format(output);
    if (!format) fail(err, 2, "cannot tell the picture format of '" + output + "': use .png, .tga or .ppm");
    if (o.input == "-" && !o.frames.at_most_one())
        fail(err, 2, "standard input is read once: several frames need an input file");
    const int threads = o.threads > 0 ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    Input input(o, static_cast<unsigned>(threads), err);

    Survey s = survey(o, input, err);
    const double first_pass = seconds_since(start);
    if (o.frames.at_most_one()) {
        if (s.only && o.shard.contains(o.frames.start) &&
            !(o.skip_existing && exists(pattern->name(o.frames.start)))) {
            molecule::Molecule& m = *s.only;
            molecule::add_distance_bonds(m, o.bond_tolerance, static_cast<unsigned>(threads));
            const std::string line = draw(o, s, m, pattern->name(o.frames.start), *format, threads, err);
            if (!o.quiet) std::fputs(line.c_str(), err);
        }
    } else {
        // The second pass: the frames of this shard, each drawn as it is
        // read.  Small pictures of small frames are traced two at a time
        // into memory, so that the threads one leaves idle at its last bands
        // work on the other; the files are written in frame order.
        const auto second = std::chrono::steady_clock::now();
        auto mark = second;
        double reading = 0.0;
        long drawn = 0, f = 0;
        std::vector<molecule::Bond> first_bonds;
        bool have_first = false;
        struct InFlight {
            std::string name;
            std::future<Traced> traced;
        };
        std::deque<InFlight> drawing;
        auto finish_one = [&] {
            InFlight& front = drawing.front();
            const std::string line = write_traced(s, front.traced.get(), front.name, err);
            drawing.pop_front();
            if (!o.quiet) std::fputs(line.c_str(), err);
        };
        const bool small_picture = static_cast<long>(s.width) * s.height <= kTwoPicturesUpTo;
        auto mine = [&](long frame) {
            return o.shard.contains(frame) && !(o.skip_existing && exists(pattern->name(frame)));
        };
        try {
            walk(
                input.start(), o.frames, s.end, f, [&](long frame) { return (o.bonds_first && !have_first) || mine(frame); },
                [&](long frame, molecule::Molecule& m) {
                    if (!o.bonds_first || !have_first)
                        molecule::add_distance_bonds(m, o.bond_tolerance, static_cast<unsigned>(threads));
                    if (o.bonds_first) {
                        if (have_first) m.bonds = first_bonds;
                        else first_bonds = m.bonds;
                        have_first = true;
                    }
                    reading += seconds_since(mark);
                    if (mine(frame) && small_picture && m.atoms.size() < kTwoFramesBelow) {
                        while (drawing.size() >= 2) finish_one();
                        drawing.push_back({pattern->name(frame),
                                           std::async(std::launch::async, [&, m = std::move(m)]() mutable {
                                               return trace_in_memory(o, s, m, *format, threads, err);
                                           })});
                        m = molecule::Molecule{};
                        ++drawn;
                    } else if (mine(frame)) {
                        while (!drawing.empty()) finish_one();
                        const std::string line = draw(o, s, m, pattern->name(frame), *format, threads, err);
                        if (!o.quiet) std::fputs(line.c_str(), err);
                        ++drawn;
                    }  // else read for its bonds only
                    mark = std::chrono::steady_clock::now();
                });
            while (!drawing.empty()) finish_one();
        } catch (const molecule::InputError& e) {
            // The file changed since the first pass.
            while (!drawing.empty()) finish_one();
            fail(err, 1, e.what());
        }
        if (!o.quiet)
            std::fprintf(err, "%ld of %ld frames drawn in %.2f s: first pass %.2f s, reading and bonds %.2f s, drawing %.2f s\n",
                         drawn, s.selected, seconds_since(start), first_pass, reading,
                         seconds_since(second) - reading);
    }
    if (!s.error.empty()) {
        std::fprintf(err, "vexil: %s\n%s", s.error.c_str(), kHelpPointer);
        return 1;
    }
    return 0;
}

}  // namespace

int run_render(int argc, char** argv, std::FILE* out, std::FILE* err) {
    Parsed parsed = parse_options(argc, argv, out, err);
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
