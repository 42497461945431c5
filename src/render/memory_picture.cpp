/*
 * Draws a molecule into a buffer in memory and writes such a buffer out as a picture file. Words
 * become Options, the options open the input, and a frame is bonded, prepared and traced band by
 * band into MemoryPicture's pixels; saving sends those pixels through the same band machinery to
 * an encoder. Failures are thrown as RenderError and a stop as Cancelled, except that
 * write_picture reports a failed write by returning false. The cancel flag is only read here,
 * between the stages and at each row.
 */
#include "render/memory_picture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include <sys/stat.h>

#include "molecule/bonds.h"
#include "molecule/read.h"
#include "render/bands.h"
#include "render/picture_file.h"

namespace vexil::render {

namespace {

// Keeps the rows in order in the picture's buffer; refuses them, which
// stops the trace at the next band, once the cancel flag is set.
class MemoryWriter final : public image::RowWriter {
  public:
    // `out` must have room for row_bytes times the number of rows, since the writer does not know
    // where the buffer ends.
    MemoryWriter(uint8_t* out, size_t row_bytes, const std::atomic<bool>& cancel)
        : out_(out), row_bytes_(row_bytes), cancel_(cancel) {}
    bool write_row(const uint8_t* row) override {
        // Relaxed order is enough: the flag alone is read, and no other data is handed over
        // through it.
        if (cancel_.load(std::memory_order_relaxed)) return false;
        std::memcpy(out_, row, row_bytes_);
        out_ += row_bytes_;
        return true;
    }
    bool finish() override { return true; }

  private:
    uint8_t* out_;
    size_t row_bytes_;
    const std::atomic<bool>& cancel_;
};

// The input file opened as the command opens it, with a large buffer.
struct InputFile {
    explicit InputFile(const Options& o) {
        if (o.input == "-") throw RenderError("standard input is not read here: give a file");
        struct stat st;
        // Opening a directory for reading can succeed and fail only at the first read, so it is
        // turned away by name here. When stat itself fails, the open below reports the reason.
        if (::stat(o.input.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw RenderError("cannot read " + o.input + ": " + std::strerror(EISDIR), EISDIR);
        std::string problem;
        const auto known = input_format(o, problem);
        if (!known) throw RenderError(problem);
        format = *known;
        read.no_hydrogens = o.no_hydrogens;
        read.no_water = o.no_water;
        read.threads = static_cast<unsigned>(render_threads(o));
        buffer.resize(1 << 20);
        // The buffer is set before the open, as the standard library may ignore one given later.
        // It is declared before `file`, so it outlives the stream that uses it.
        file.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        file.open(o.input, std::ios::binary);
        if (!file) {
            const int error = errno ? errno : EIO;
            throw RenderError("cannot read " + o.input + ": " + std::strerror(error), error);
        }
    }
    molecule::Format format{};
    molecule::ReadOptions read;
    std::vector<char> buffer;
    std::ifstream file;
};

[[noreturn]] void cannot_write(const std::string& path, const PictureFile& file) {
    // errno is taken first, before building the message can change it.
    const int error = errno ? errno : EIO;
    throw RenderError("cannot write " + path + ": " + file.reason(), error);
}

// A PPM keeps no alpha, and a picture drawn with alpha has no colours on
// the background to write there.
void check_format(const MemoryPicture& p, image::Format format) {
    if (p.shape.alpha && format == image::Format::ppm)
        throw RenderError("a PPM file keeps no alpha: draw the picture without transparent to write one");
}

}  // namespace

Options options_from_words(const std::vector<std::string>& words) {
    // The word "render" takes the place of argv[0], so one word from the caller makes an argc of
    // 2. The pointers in `argv` lead into these strings, which must stay as they are until the
    // parser returns.
    std::vector<std::string> text{"render"};
    text.insert(text.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& w : text) argv.push_back(w.data());
    // The parser's own report goes nowhere: its message is in the result.
    char* data = nullptr;
    size_t size = 0;
    std::FILE* quiet = open_memstream(&data, &size);
    if (!quiet) throw std::bad_alloc();
    Parsed parsed = parse_options(static_cast<int>(argv.size()), argv.data(), quiet, quiet);
    // Closing the stream settles `data`, which then belongs to the caller and must be freed.
    std::fclose(quiet);
    std::free(data);
    if (!parsed.options) throw RenderError(parsed.message.empty() ? "no picture asked for" : parsed.message);
    return *parsed.options;
}

molecule::Molecule read_input_frame(const Options& o) {
    InputFile in(o);
    return molecule::read_frame(in.file, o.input, in.format, o.frame, in.read);
}

FramePass input_frames(const Options& o) {
    // The options are captured by value, so the pass can outlive the caller's copy. Each run opens
    // the file again and counts frames from 0, which lets the same pass be run more than once; one
    // Molecule is handed to the reader for every frame.
    return [o](const FrameVisitor& use) {
        InputFile in(o);
        molecule::FrameReader reader(in.file, o.input, in.format, in.read);
        molecule::Molecule m;
        for (long f = 0; reader.next(m); ++f) use(f, m);
    };
}

MemoryPicture render_molecule(const Options& o, molecule::Molecule m, const std::atomic<bool>& cancel) {
    Survey s;
    // The molecule is surveyed as a pass of one frame, number 0, so a single picture takes its
    // shape from a Survey just as a frame of a longer input does.
    survey_frames(
        o, true, [&](const FrameVisitor& use) { use(0, m); },
        [](long, const molecule::Molecule& frame) {
            if (frame.atoms.empty()) throw RenderError("no atoms to draw");
        },
        s);
    // The molecule is moved out of `s.only`, so render_frame may use the rest of `s` but not that
    // member.
    return render_frame(o, s, std::move(*s.only), cancel);
}

MemoryPicture render_frame(const Options& o, const Survey& s, molecule::Molecule m, const std::atomic<bool>& cancel) {
    const int threads = render_threads(o);
    // Works on this function's own copy of the molecule, and comes before the counts below so that
    // p.bonds includes the bonds added here.
    molecule::add_distance_bonds(m, o.bond_tolerance, static_cast<unsigned>(threads));
    if (cancel.load()) throw Cancelled{};
    MemoryPicture p;
    p.atoms = m.atoms.size();
    p.bonds = m.bonds.size();
    p.shape = picture_shape(o, s, o.transparent);
    const PreparedFrame frame = prepare_frame(o, s, m, p.shape.alpha, threads);
    if (cancel.load()) throw Cancelled{};
    // Sized in full before the writer takes its pointer; growing the buffer during the trace would
    // leave that pointer dangling.
    p.pixels.resize(frame.row_bytes * static_cast<size_t>(frame.height));
    MemoryWriter writer(p.pixels.data(), frame.row_bytes, cancel);
    // The writer refuses a row only on cancel, so a trace that stops short is reported as
    // Cancelled and the partial picture is dropped.
    if (!trace_frame(frame, threads, writer, nullptr)) throw Cancelled{};
    return p;
}

bool write_picture(const MemoryPicture& p, image::Format format, std::FILE* out, int threads) {
    check_format(p, format);
    auto writer = image::make_row_writer(format, out, p.shape);
    const size_t row_bytes = static_cast<size_t>(p.shape.width) * (p.shape.alpha ? 4 : 3);
    // The same bands as a trace has, so that they are encoded alike.
    const bool ok = render_bands(
        p.shape.height, row_bytes, threads,
        [&](int first, int last, uint8_t* rows) {
            // `last` is excluded: for rows 10 to 20 of an RGB picture 800 wide, 24000 bytes are
            // copied from offset 24000.
            std::memcpy(rows, p.pixels.data() + static_cast<size_t>(first) * row_bytes,
                        static_cast<size_t>(last - first) * row_bytes);
        },
        *writer, nullptr);
    // finish() stands first so that it runs even after a failed band; the result is true only when
    // both succeed.
    return writer->finish() && ok;
}

image::Format picture_format_of(const std::string& path) {
    const auto format = picture_format(path);
    if (!format) throw RenderError("cannot tell the picture format of '" + path + "': use .png, .tga or .ppm");
    return *format;
}

void save_picture(const MemoryPicture& p, const std::string& path, int threads) {
    // The name and the alpha are checked before the file is opened, so a request that cannot be
    // met fails without touching the path.
    const image::Format format = picture_format_of(path);
    check_format(p, format);
    PictureFile file;
    if (!file.open(path)) cannot_write(path, file);
    const bool ok = write_picture(p, format, file.stream(), threads);
    // commit() is reached only when the whole picture has been written.
    if (!ok || !file.commit()) cannot_write(path, file);
}

}  // namespace vexil::render
