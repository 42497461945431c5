#include "render/cli/command.h"

#include <algorithm>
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
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>

#include "image/row_writer.h"
#include "molecule/bonds.h"
#include "molecule/input_file.h"
#include "molecule/read.h"
#include "render/cli/frame_plan.h"
#include "render/cli/frames.h"
#include "render/cli/options.h"
#include "render/pipeline/picture_file.h"
#include "render/pipeline/progress.h"
#include "render/scene/scene_limits.h"

namespace vexil::render {

namespace {

// Frames of this many atoms or more are traced one at a time, not two, to
// keep the memory of one scene and its tree.
constexpr size_t kTwoFramesBelow = 1000000;
// Pictures of up to this many pixels (4K) are traced into memory when two
// are traced at once.
constexpr long kTwoPicturesUpTo = 3840L * 2160L;

constexpr const char* kHelpPointer = "Run 'vexil render --help' for the options.\n";

// INPUT's base name with the extension `ext`, in the current directory.
std::string default_output(const std::string& input, const std::string& ext) {
    const auto slash = input.rfind('/');
    std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
    if (molecule::gzip_name(base)) base.erase(base.size() - 3);
    const auto dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base + "." + ext;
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
        std::optional<molecule::Format> format;
        if (!o.format.empty()) {
            format = molecule::format_from_word(o.format);
            if (!format) fail(err, 2, "--format: unknown format '" + o.format + "': vexil reads " + molecule::format_words());
        }
        try {
            file_.emplace(o.input, format);
        } catch (const molecule::CannotOpen& e) {
            fail(err, 1, "cannot read " + o.input + ": " + e.reason());
        } catch (const molecule::UnknownFormat& e) {
            fail(err, 2, "cannot tell the format of '" + o.input + "' from its " +
                             (o.input == "-" ? "content" : "name or its content") + "; give --format: vexil reads " +
                             molecule::format_words());
        } catch (const molecule::InputError& e) {
            fail(err, 1, e.what());
        }
        read_.no_hydrogens = o.no_hydrogens;
        read_.no_water = o.no_water;
        read_.threads = threads;
    }

    molecule::FrameReader& start() {
        reader_.reset();
        if (started_ && !file_->rewind()) fail(err_, 1, "cannot read " + o_.input + " a second time: it cannot seek");
        started_ = true;
        reader_ = std::make_unique<molecule::FrameReader>(file_->stream(), o_.input, file_->format(), read_);
        return *reader_;
    }
    // The reader of the pass under way.
    const molecule::FrameReader& reader() const { return *reader_; }

  private:
    const Options& o_;
    std::FILE* err_;
    molecule::ReadOptions read_;
    std::optional<molecule::InputFile> file_;
    bool started_ = false;
    std::unique_ptr<molecule::FrameReader> reader_;
};

// Walks the frames from the first to the end of the selection (or to frame
// `end`), reading those `want` asks for and passing over the rest; `f` is
// left at the frame where the walk stopped, the one being read when it
// throws.  A frame with atoms beyond the renderer's reach is bad input.
template <class Want, class Use>
void walk(molecule::FrameReader& reader, const std::string& name, const FrameSlice& slice, long end, long& f, Want want,
          Use use) {
    molecule::Molecule m;
    for (f = 0; !slice.over(f) && f != end; ++f) {
        if (slice.contains(f) && want(f)) {
            if (!reader.next(m)) return;
            check_reach(m, name, f);
            use(f, m);
        } else if (!reader.skip()) {
            return;
        }
    }
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// "no atoms to draw", and why when the options left every atom out.
std::string nothing_to_draw(const Options& o, const molecule::LeftOut& left, bool one, long frame) {
    std::string text = o.input + ": no atoms to draw" + (one ? "" : " in frame " + std::to_string(frame));
    const long all = left.water + left.hydrogens;
    if (all == 0) return text;
    const std::string atoms = std::to_string(all) + (all == 1 ? " atom" : " atoms");
    if (left.hydrogens == 0) return text + ": only water was there (--no-water left out its " + atoms + ")";
    if (left.water == 0) return text + ": only hydrogens were there (--no-hydrogens left out " + atoms + ")";
    return text + ": only water and hydrogens were there (--no-water and --no-hydrogens left out " + atoms + ")";
}

// The first pass over the input file; a bad frame ends the selection there.
Survey survey(const Options& o, Input& input, std::FILE* err) {
    Survey s;
    const bool one = o.frames.at_most_one();
    long f = 0, first_atoms = -1;
    auto pass = [&](const FrameVisitor& use) {
        try {
            walk(input.start(), o.input, o.frames, s.end, f, [](long) { return true; }, use);
        } catch (const molecule::InputError& e) {
            s.end = f;
            s.error = e.what();
        }
    };
    auto check = [&](long frame, const molecule::Molecule& m) {
        if (m.atoms.empty()) fail(err, 1, nothing_to_draw(o, input.reader().left_out(), one, frame));
        if (o.bonds_first && first_atoms >= 0 && static_cast<long>(m.atoms.size()) != first_atoms)
            fail(err, 1, o.input + ": frame " + std::to_string(frame) + " has " + std::to_string(m.atoms.size()) +
                             " atoms, the first has " + std::to_string(first_atoms) +
                             ": --bonds first needs the same atoms in every frame");
        if (first_atoms < 0) first_atoms = static_cast<long>(m.atoms.size());
    };
    survey_frames(o, one, pass, check, s);
    if (s.selected == 0 && s.error.empty()) {
        if (one)
            fail(err, 1, o.input + ": there is no frame " + std::to_string(o.frames.start) + ": the file has " +
                             std::to_string(f) + (f == 1 ? " frame" : " frames") + " (counted from 0)");
        fail(err, 1, o.input + ": the selected frames are not in the file: it has " + std::to_string(f) +
                         (f == 1 ? " frame" : " frames") + " (counted from 0)");
    }
    if (!o.quiet)
        for (const std::string& note : input.reader().notes()) std::fprintf(err, "vexil: note: %s\n", note.c_str());
    return s;
}

// The summary line of one picture.
std::string summary(const Shot& s, const std::string& output, uint64_t atoms, uint64_t bonds, double seconds) {
    char line[160];
    std::snprintf(line, sizeof line, ": %d x %d, %llu atoms, %llu bonds, %.2f s\n", s.width, s.height,
                  static_cast<unsigned long long>(atoms), static_cast<unsigned long long>(bonds), seconds);
    return output + line;
}

// Traces one frame with the run's camera onto `out`, row by row as the rows
// are done; false when a write fails.  `bar`: the progress bar while
// standard error is a terminal.
bool trace(const Options& o, const Shot& survey, molecule::Molecule& m, image::Format format, int threads,
           bool bar, std::FILE* out, std::FILE* err) {
    const image::Shape shape = picture_shape(o, survey, o.transparent && format != image::Format::ppm);
    const PreparedFrame frame = prepare_frame(o, survey, m, shape.alpha, threads);
    auto writer = image::make_row_writer(format, out, shape);
    Progress progress(err, survey.height, bar);
    bool ok = trace_frame(frame, threads, *writer, [&](int rows) { progress.update(rows); });
    ok = writer->finish() && ok;
    writer.reset();
    progress.done();
    return ok;
}

// One frame straight into its picture file; returns the summary line.
std::string draw(const Options& o, const Shot& survey, molecule::Molecule& m, const std::string& output,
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

Traced trace_in_memory(const Options& o, const Shot& survey, molecule::Molecule& m, image::Format format,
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

std::string write_traced(const Shot& survey, const Traced& t, const std::string& output, std::FILE* err) {
    const auto start = std::chrono::steady_clock::now();
    PictureFile file;
    if (!file.open(output)) fail(err, 1, "cannot write " + output + ": " + file.reason());
    const bool ok = std::fwrite(t.bytes.data(), 1, t.bytes.size(), file.stream()) == t.bytes.size();
    if (!ok || !file.commit()) fail(err, 1, "cannot write " + output + ": " + file.reason());
    return summary(survey, output, t.atoms, t.bonds, t.seconds + seconds_since(start));
}

// The distance bonds of a frame; a note says what the bound on an atom's
// bonds left out.  `where`: the input, and the frame of a run of several.
void find_bonds(const Options& o, molecule::Molecule& m, int threads, const std::string& where, std::FILE* err) {
    const std::size_t dropped = molecule::add_distance_bonds(m, o.bond_tolerance, static_cast<unsigned>(threads));
    if (dropped > 0) std::fprintf(err, "vexil: note: %s: %s\n", where.c_str(), unbonded_note(dropped).c_str());
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

int render(const Options& o, std::FILE* err) {
    const auto start = std::chrono::steady_clock::now();
    std::string output = o.output;
    if (output.empty()) {
        const std::string ext = o.output_format.empty() ? "png" : o.output_format;
        output = o.input == "-" ? "stdin." + ext : default_output(o.input, ext);
    }
    std::optional<OutputPattern> pattern;
    try {
        pattern.emplace(output_pattern_for(output, o.frames));
    } catch (const std::invalid_argument& e) {
        fail(err, 2, e.what());
    }
    const auto format = picture_format(output, o.output_format);
    if (!format)
        fail(err, 2, "cannot tell the picture format of '" + output + "': use .png, .tga or .ppm, or --output-format");
    if (o.input == "-" && !o.frames.at_most_one())
        fail(err, 2, "standard input is read once: several frames need an input file");
    const int threads = render_threads(o);
    Input input(o, static_cast<unsigned>(threads), err);

    Survey s = survey(o, input, err);
    const double first_pass = seconds_since(start);
    if (o.frames.at_most_one()) {
        if (s.only && o.shard.contains(o.frames.start) &&
            !(o.skip_existing && exists(pattern->name(o.frames.start)))) {
            molecule::Molecule& m = *s.only;
            find_bonds(o, m, threads, o.input, err);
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
            Shot shot;
            std::future<Traced> traced;
        };
        std::deque<InFlight> drawing;
        auto finish_one = [&] {
            InFlight& front = drawing.front();
            const std::string line = write_traced(front.shot, front.traced.get(), front.name, err);
            drawing.pop_front();
            if (!o.quiet) std::fputs(line.c_str(), err);
        };
        auto mine = [&](long frame) {
            return o.shard.contains(frame) && !(o.skip_existing && exists(pattern->name(frame)));
        };
        try {
            walk(
                input.start(), o.input, o.frames, s.end, f, [&](long frame) { return (o.bonds_first && !have_first) || mine(frame); },
                [&](long frame, molecule::Molecule& m) {
                    if (!o.bonds_first || !have_first)
                        find_bonds(o, m, threads, o.input + " frame " + std::to_string(frame), err);
                    if (o.bonds_first) {
                        if (have_first) m.bonds = first_bonds;
                        else first_bonds = m.bonds;
                        have_first = true;
                    }
                    const Shot shot = s.each && mine(frame) ? shoot(o, m) : static_cast<const Shot&>(s);
                    reading += seconds_since(mark);
                    const bool small_picture = static_cast<long>(shot.width) * shot.height <= kTwoPicturesUpTo;
                    if (mine(frame) && small_picture && m.atoms.size() < kTwoFramesBelow) {
                        while (drawing.size() >= 2) finish_one();
                        drawing.push_back({pattern->name(frame), shot,
                                           std::async(std::launch::async, [&, shot, m = std::move(m)]() mutable {
                                               return trace_in_memory(o, shot, m, *format, threads, err);
                                           })});
                        m = molecule::Molecule{};
                        ++drawn;
                    } else if (mine(frame)) {
                        while (!drawing.empty()) finish_one();
                        const std::string line = draw(o, shot, m, pattern->name(frame), *format, threads, err);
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
    // Large blocks straight from the system, and back to it when freed: the
    // reading, the scene and the tree each free what the next step would
    // otherwise find still held, since the allocator raises its own
    // threshold as large blocks are freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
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
        "  vexil render [OPTIONS] INPUT [-o OUTPUT]   molecule file (XYZ, PDB, mmCIF, MOL/SDF, MOL2, GRO, PDBQT,\n"
        "                                             .coo, also gzip-compressed) to PNG, Targa or PPM\n"
        "  vexil import [OPTIONS] FILE                molecule file to a coordinate file (as vexil-import)\n"
        "  vexil /iFILE /tFILE [/hN /wN ...]          the classic command; run vexil alone for its switches\n"
        "  vexil --help | -h | --version\n"
        "\n"
        "Run 'vexil render --help' for the options of render.\n",
        out);
}

void print_version(std::FILE* out) { std::fputs("vexil 2.00\n", out); }

}  // namespace vexil::render
