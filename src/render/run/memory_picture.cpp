/*
 * Draws one molecule into memory and writes the result to a file later. render_molecule() surveys
 * a lone molecule, settles its bonds and passes it to render_frame(), which can also be called
 * with a camera fitted elsewhere. There the frame is prepared and traced once, filling the raw
 * pixels and an encoded PNG together. write_picture() then copies the PNG as it is or encodes the
 * pixels in another format, and save_picture() puts that into an output file. The cancel flag is
 * polled between the long steps and at each write of the trace.
 */
#include "render/run/memory_picture.h"
#include "render/run/volume_run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include <sys/stat.h>

#include "molecule/input_file.h"
#include "molecule/bonds.h"
#include "molecule/read.h"
#include "render/run/cell_frames.h"
#include "render/run/input.h"
#include "render/scene/scene_limits.h"
#include "render/pipeline/picture_file.h"

namespace vexil::render {

namespace {

// Hands the rows on to `out` until the cancel flag is set, then refuses
// them, which stops the trace at the next band.
class CancellableWriter final : public image::RowWriter {
  public:
    // Both references are kept, so the writer and the flag must outlive this object.
    CancellableWriter(image::RowWriter& out, const std::atomic<bool>& cancel) : out_(out), cancel_(cancel) {}
    bool write_row(const uint8_t* row) override { return !cancelled() && out_.write_row(row); }
    bool finish() override { return out_.finish(); }
    bool encodes_bands() const override { return out_.encodes_bands(); }
    // Encoding does not look at the flag. A band encoded after cancelling is refused when it
    // reaches write_band().
    image::EncodedBand encode_band(const uint8_t* rows, int count, bool last) const override {
        return out_.encode_band(rows, count, last);
    }
    bool write_band(const image::EncodedBand& band) override { return !cancelled() && out_.write_band(band); }

  private:
    // Relaxed order is enough, since the flag guards no other data and only has to be noticed
    // soon.
    bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }
    image::RowWriter& out_;
    const std::atomic<bool>& cancel_;
};

// A file in memory, its bytes taken when it is closed.
class MemoryFile {
  public:
    // The stream keeps the addresses of data_ and size_, so this object must stay where it was
    // built.
    MemoryFile() : file_(open_memstream(&data_, &size_)) {
        if (!file_) throw std::bad_alloc();
    }
    // After close() file_ is null and only the buffer is left to free, which open_memstream leaves
    // to its caller.
    ~MemoryFile() {
        if (file_) std::fclose(file_);
        std::free(data_);
    }
    std::FILE* stream() const { return file_; }
    // False when a write failed, which in memory means memory ran out.
    bool close(std::string& bytes) {
        // The buffer and its size are final only once the stream is closed, so the bytes are
        // copied afterwards. file_ is cleared even when closing fails, because a stream must not
        // be closed twice.
        const bool ok = std::fclose(file_) == 0;
        file_ = nullptr;
        if (ok) bytes.assign(data_, size_);
        return ok;
    }

  private:
    // Declared before file_, since members are initialised in this order. Otherwise these defaults
    // would be set after open_memstream had been given the addresses.
    char* data_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};


// A PPM keeps no alpha, and a picture drawn with alpha has no colours on
// the background to write there.
void check_format(const MemoryPicture& p, image::Format format) {
    if (p.shape.alpha && format == image::Format::ppm)
        throw RunError(ErrorKind::usage, "a PPM file keeps no alpha: draw the picture without transparent to write one");
}

}  // namespace

namespace {

// The input as the command opens it; standard input is the command's alone.
Input module_input(const Settings& o, const Namer& name) {
    if (o.input.path == "-") fail(ErrorKind::usage, "standard input is not read here: give a file");
    return Input(o.input, static_cast<unsigned>(render_threads(o)), name, nullptr, o.animation);
}

}  // namespace

molecule::Molecule read_input_frame(const Settings& o, const Namer& name) {
    Input in = module_input(o, name);
    // Only the slice's start counts here: "5:20:5" reads frame 5.
    return in.read_frame(o.frames.slice.start);
}

FramePass input_frames(const Settings& o, const Namer& name) {
    // The settings are copied into the closure, so the pass can be run after the caller's own are
    // gone.
    return [o, name](const FrameVisitor& use) {
        Input in = module_input(o, name);
        molecule::FrameReader& reader = in.start();
        molecule::Molecule m;
        // One molecule is refilled for each frame, so a visitor must copy what it wants to keep.
        // The slice is not applied: f counts the frames of the input from 0.
        for (long f = 0; reader.next(m); ++f) use(f, m);
    };
}

MemoryPicture render_molecule(const Settings& o, molecule::Molecule m, const std::atomic<bool>& cancel,
                              std::shared_ptr<const volume::Grid> grid, const Namer& name) {
    Survey s;
    // Loaded before the survey, which is handed s with the volume already in it.
    s.volume = load_volume(o, render_threads(o), std::move(grid));
    survey_frames(
        o, true, [&](const FrameVisitor& use) { use(0, m); },
        [](long, const molecule::Molecule& frame) {
            if (frame.atoms.empty()) fail(ErrorKind::input, "no atoms to draw");
            check_reach(frame, "positions", 0);  // as the command's readers are held to it
        },
        s, nullptr, name);
    // With a single frame the survey is relied on to have kept it in s.only. Its bonds are
    // searched for only if the survey did not do so, and before the molecule is moved away.
    molecule::Molecule& only = *s.only;
    const std::size_t unbonded = s.only_unbonded ? *s.only_unbonded : frame_bonds(o, only, render_threads(o));
    MemoryPicture p = render_frame(o, s, std::move(only), unbonded, cancel);
    if (s.tally) p.missed = s.tally->misses(name);
    // Under strict the first selection that picked nothing becomes an error, and the finished
    // picture is dropped.
    if (o.strict && !p.missed.empty()) fail(ErrorKind::usage, p.missed.front());
    return p;
}

MemoryPicture render_frame(const Settings& o, const Shot& s, molecule::Molecule m, std::size_t unbonded,
                           const std::atomic<bool>& cancel) {
    const int threads = render_threads(o);
    MemoryPicture p;
    p.unbonded = unbonded;
    if (cancel.load()) throw Cancelled{};
    p.shape = picture_shape(o, s, o.output.transparent);
    p.view = view_of(s);
    // The bonds, and the atom count below, are taken before prepare_frame() is given the molecule,
    // so they describe the frame as read. A molecule without orders gets 0 for each bond.
    p.bond_orders.reserve(m.bonds.size());
    for (std::size_t k = 0; k < m.bonds.size(); ++k)
        p.bond_orders.push_back({m.bonds[k].a, m.bonds[k].b, m.bond_orders.empty() ? 0u : m.bond_orders[k]});
    const std::size_t read = m.atoms.size();
    const PreparedFrame frame = prepare_frame(o, s, m, p.shape.alpha, threads);
    // An empty shown means that no atom was left out. With shown = {1, 0, 1}, atom_index becomes
    // 0, 2; a bond 0-2 is listed as drawn and a bond 0-1 is not, as both ends must be shown.
    for (uint32_t i = 0; i < read; ++i)
        if (frame.shown.empty() || frame.shown[i]) p.atom_index.push_back(i);
    for (const auto& row : p.bond_orders)
        if (frame.shown.empty() || (frame.shown[row[0]] && frame.shown[row[1]])) p.bonds_drawn.push_back({row[0], row[1]});
    p.atoms = frame.atoms;
    p.surface_area = frame.surface_area;
    p.bonds = frame.bonds;
    p.note = frame.note;
    if (cancel.load()) throw Cancelled{};
    // Sized in full before the trace, which gets a bare pointer to the bytes and cannot grow them.
    p.pixels.resize(frame.row_bytes * static_cast<size_t>(frame.height));
    MemoryFile file;
    auto png = image::make_row_writer(image::Format::png, file.stream(), p.shape);
    CancellableWriter writer(*png, cancel);
    bool ok = trace_frame(frame, threads, writer, nullptr, p.pixels.data());
    // finish() stands first so that it runs even after a failed trace. The writer is then released
    // before its stream is closed.
    ok = png->finish() && ok;
    png.reset();
    // Asked before ok is judged, because cancelling also makes the trace fail and would otherwise
    // be reported as running out of memory.
    if (cancel.load()) throw Cancelled{};
    if (!file.close(p.png) || !ok) throw std::bad_alloc();
    return p;
}

bool write_picture(const MemoryPicture& p, image::Format format, std::FILE* out) {
    check_format(p, format);
    if (format == image::Format::png) return std::fwrite(p.png.data(), 1, p.png.size(), out) == p.png.size();
    auto writer = image::make_row_writer(format, out, p.shape);
    // Rows lie without padding: at a width of 800 they take 2400 bytes, or 3200 with alpha, and
    // row y starts at y times that.
    const size_t row_bytes = static_cast<size_t>(p.shape.width) * (p.shape.alpha ? 4 : 3);
    bool ok = true;
    for (int y = 0; y < p.shape.height && ok; ++y) ok = writer->write_row(p.pixels.data() + y * row_bytes);
    return writer->finish() && ok;
}

image::Format picture_format_of(const std::string& path) {
    const auto format = picture_format(path);
    if (!format) throw RunError(ErrorKind::usage, "cannot tell the picture format of '" + path + "': use .png, .tga or .ppm");
    return *format;
}

void save_picture(const MemoryPicture& p, const std::string& path) {
    // The format and the alpha rule are checked before the file is opened, so a refused picture
    // does not touch the path.
    const image::Format format = picture_format_of(path);
    check_format(p, format);
    PictureFile file;
    if (!file.open(path)) cannot_write(path, file.reason());
    const bool ok = write_picture(p, format, file.stream());
    // commit() is reached only when every byte was written.
    if (!ok || !file.commit()) cannot_write(path, file.reason());
}

}  // namespace vexil::render
