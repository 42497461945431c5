// A topology's atoms moved by the frames of trajectory files, and the boxes
// trajectories give.
#include <memory>

#include "molecule/cell.h"
#include "molecule/frame_source.h"
#include "molecule/input_file.h"
#include "molecule/positions.h"
#include "molecule/read_pdb.h"

namespace vexil::molecule {

// Nine zeros count as a frame without a box and give no cell. Vectors that cell_problem objects to
// also give none, so a bad box is dropped without an error. The numbers are read three to a
// vector: v[3], v[4], v[5] make the second.
std::optional<Cell> simulation_box(const double v[9]) {
    bool any = false;
    for (int k = 0; k < 9; ++k) any = any || v[k] != 0.0;
    if (!any) return std::nullopt;
    Cell cell;
    cell.vectors = {{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}}};
    cell.used_by_default = false;  // a simulation's box: drawn and bonded across when asked
    if (cell_problem(cell)) return std::nullopt;
    return cell;
}

// The lengths alone decide that there is no box: 0, 0, 0 gives none even with angles of 90.
// Otherwise an empty result of cell_from_parameters is passed on as no box.
std::optional<Cell> simulation_box(double a, double b, double c, double alpha, double beta, double gamma) {
    if (a == 0.0 && b == 0.0 && c == 0.0) return std::nullopt;
    std::optional<Cell> cell = cell_from_parameters(a, b, c, alpha, beta, gamma);
    if (cell) cell->used_by_default = false;
    return cell;
}

namespace {

// The positions of a text format's frames.
class TextPositions : public PositionSource {
  public:
    TextPositions(std::istream& in, const std::string& name, Format format, ReadOptions options)
        : reader_(in, name, format, options) {}

    bool next(Positions* out) override {
        if (!out) return reader_.skip();
        if (!reader_.next(m_)) return false;
        out->xyz.resize(3 * m_.atoms.size());
        for (std::size_t i = 0; i < m_.atoms.size(); ++i) {
            out->xyz[3 * i] = m_.atoms[i].x;
            out->xyz[3 * i + 1] = m_.atoms[i].y;
            out->xyz[3 * i + 2] = m_.atoms[i].z;
        }
        out->cell = m_.cell;
        return true;
    }

  private:
    FrameReader reader_;
    Molecule m_;
};

class TopologyFrames : public FrameSource {
  public:
    // Works out once which atoms are water, since residue names belong to the topology and not to
    // a frame. The names may be missing or fewer than the atoms; atoms past them count as not
    // water. Of the options just the thread count is kept: what to leave out comes with each
    // next().
    TopologyFrames(Molecule topology, std::string name, std::vector<FrameReader::Trajectory> files,
                   const ReadOptions& options)
        : topology_(std::move(topology)), name_(std::move(name)), files_(std::move(files)), threads_(options.threads) {
        if (files_.empty()) throw InputError(name_, 0, "no trajectory given for the topology");
        const auto& residues = topology_.fields.residue_names;
        water_.resize(topology_.atoms.size(), false);
        for (std::size_t i = 0; i < residues.size() && i < water_.size(); ++i) water_[i] = is_water_residue(residues[i]);
    }

    // Goes through the files in order as one run of frames. A source with no more frames is
    // dropped and the loop opens the next file, so an empty trajectory is passed over; false comes
    // once no file is left.
    bool next(Molecule* out, const ReadOptions& options) override {
        for (;;) {
            if (!source_) {
                if (next_file_ == files_.size()) return false;
                open(files_[next_file_++]);
            }
            if (source_->next(out ? &positions_ : nullptr)) break;
            source_.reset();
            file_.reset();
        }
        // Counted for skipped frames as well, so the number in build()'s message is the frame's
        // place in its file, from 0.
        ++frame_in_file_;
        if (out) build(*out, options);
        return true;
    }

    // One trajectory file's frames, where it can seek; several files are
    // read through.
    std::optional<LinePlace> place() override {
        if (files_.size() != 1) return std::nullopt;
        // Before the first file is opened the place is its start; once the file has been read to
        // its end there is none.
        if (!source_) return next_file_ == 0 ? std::optional<LinePlace>(LinePlace{}) : std::nullopt;
        return file_ && file_->compressed() ? std::nullopt : source_->place();
    }
    void go_to(const LinePlace& at, long frame) override {
        if (!source_) return;
        source_->go_to(at, frame);
        // One less, because next() counts up before it builds: go_to(at, 5) leaves 4 here and the
        // next frame is number 5.
        frame_in_file_ = frame - 1;
    }

  private:
    void open(const FrameReader::Trajectory& t) {
        shown_ = t.path == "-" ? std::string("standard input") : t.path;
        frame_in_file_ = -1;
        // NetCDF is opened by its path and not through InputFile, so file_ stays empty for it. A
        // format that is given wins over the one the name suggests.
        if (t.path != "-" && (t.format == Format::netcdf || (!t.format && format_from_name(t.path) == Format::netcdf))) {
            source_ = netcdf_positions(t.path, shown_);
            return;
        }
        file_ = std::make_unique<InputFile>(t.path, t.format, t.path == "-" ? shown_ : std::string());
        std::istream& in = file_->stream();
        switch (file_->format()) {
            case Format::xtc: source_ = xtc_positions(in, shown_); break;
            case Format::trr: source_ = trr_positions(in, shown_); break;
            case Format::dcd: source_ = dcd_positions(in, shown_); break;
            case Format::netcdf:
                throw InputError(shown_, 0, "a NetCDF trajectory is read from a file, not compressed or from a pipe");
            default: {
                ReadOptions positions;
                positions.positions_only = true;
                positions.threads = threads_;
                source_ = std::make_unique<TextPositions>(in, shown_, file_->format(), positions);
            }
        }
    }

    void build(Molecule& out, const ReadOptions& options) {
        const std::size_t n = topology_.atoms.size();
        // Positions are matched to the topology's atoms by order alone, so the counts have to
        // agree: 2997 numbers are 999 atoms and do not fit a topology of 1000.
        if (positions_.xyz.size() != 3 * n)
            throw InputError(shown_, 0,
                             "frame " + std::to_string(frame_in_file_) + " has " +
                                 std::to_string(positions_.xyz.size() / 3) + " atoms, but the topology " + name_ +
                                 " has " + std::to_string(n));
        // The fields of the frame before, when it is handed back, lend their
        // room to this frame's copy of the topology's: a frame's read then
        // allocates nothing.
        AtomFields fields = std::move(out.fields);
        FrameBuilder frame(&out, options);
        frame.expect(static_cast<long>(n));
        const double* p = positions_.xyz.data();
        // Atoms to be left out are handed over too, so that kept() can be asked by the topology's
        // own index below.
        for (std::size_t i = 0; i < n; ++i)
            frame.atom(topology_.atoms[i].number, p[3 * i], p[3 * i + 1], p[3 * i + 2], water_[i]);
        fields = topology_.fields;
        out.fields = std::move(fields);
        for (const Bond& b : topology_.bonds) frame.bond(frame.kept(b.a), frame.kept(b.b));
        for (std::size_t i = 0; i < topology_.bonds_listed.size(); ++i)
            if (topology_.bonds_listed[i]) frame.listed(frame.kept(i));
        frame.finish();
        out.data = topology_.data;
        // A box in the frame goes before the topology's, which serves for frames without one.
        out.cell = positions_.cell ? positions_.cell : topology_.cell;
    }

    Molecule topology_;
    std::string name_;
    std::vector<FrameReader::Trajectory> files_;
    unsigned threads_;
    std::vector<bool> water_;
    std::size_t next_file_ = 0;
    std::string shown_;
    long frame_in_file_ = -1;
    // Declared before source_ and so destroyed after it: the source reads from this file's stream.
    // Empty for NetCDF.
    std::unique_ptr<InputFile> file_;
    std::unique_ptr<PositionSource> source_;
    Positions positions_;
};

}  // namespace

std::unique_ptr<FrameSource> topology_frames(Molecule topology, std::string topology_name,
                                             std::vector<FrameReader::Trajectory> files, const ReadOptions& options) {
    return std::make_unique<TopologyFrames>(std::move(topology), std::move(topology_name), std::move(files), options);
}

}  // namespace vexil::molecule
