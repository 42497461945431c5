/*
 * Chooses a format from a word or file name and plays the input's frames through one reader.
 * text_source maps the format to a FrameSource, and next(), skip() and seek() advance it through
 * Impl::read, which also counts the frames and tells the index where they start. A null molecule
 * passed down means that the frame is only passed over. Reading goes forward only, so the counter
 * in Impl must always match the source's own position; seek() sets both together when it jumps.
 */
#include "molecule/read.h"

#include <algorithm>
#include <istream>

#include "molecule/frame_index.h"
#include "molecule/frame_source.h"

namespace vexil::molecule {

InputError::InputError(const std::string& file, long line, const std::string& what)
    // Escaped: a file's name and a library's words may hold control bytes.
    : std::runtime_error(escaped(file) + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + escaped(what)),
      file_(file),
      line_(line),
      reason_(what) {}

std::optional<Format> format_from_word(std::string_view word) {
    std::string w = lowercase(word);
    if (w == "xyz") return Format::xyz;
    if (w == "pdb" || w == "ent") return Format::pdb;
    if (w == "pdbqt") return Format::pdbqt;
    if (w == "cif" || w == "mmcif") return Format::mmcif;
    if (w == "mol" || w == "mdl" || w == "sdf" || w == "sd") return Format::mol;
    if (w == "mol2") return Format::mol2;
    if (w == "gro") return Format::gro;
    if (w == "coo") return Format::coo;
    if (w == "vasp" || w == "poscar" || w == "contcar" || w == "xdatcar") return Format::vasp;
    if (w == "lammpstrj" || w == "dump") return Format::lammps_dump;
    if (w == "data" || w == "lmp") return Format::lammps_data;
    if (w == "psf") return Format::psf;
    if (w == "prmtop" || w == "parm7") return Format::prmtop;
    if (w == "xtc") return Format::xtc;
    if (w == "trr") return Format::trr;
    if (w == "dcd") return Format::dcd;
    if (w == "nc" || w == "ncdf" || w == "netcdf") return Format::netcdf;
    if (w == "cube" || w == "cub") return Format::cube;
    if (w == "molden" || w == "mold") return Format::molden;
    return std::nullopt;
}

bool gzip_name(std::string_view path) { return path.size() > 3 && lowercase(path.substr(path.size() - 3)) == ".gz"; }

// The extension is tried first, so "poscar.xyz" is XYZ. An unknown one falls through to the VASP
// names: "CONTCAR.relax" fails on "relax" and then matches "contcar".
std::optional<Format> format_from_name(std::string_view path) {
    if (gzip_name(path)) path.remove_suffix(3);
    std::string_view::size_type slash = path.find_last_of('/');
    std::string_view base = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
    std::string_view::size_type dot = base.find_last_of('.');
    // A dot in first place does not start an extension: a file called ".xyz" is not taken for XYZ.
    if (dot != std::string_view::npos && dot > 0)
        if (const auto f = format_from_word(base.substr(dot + 1))) return f;
    // POSCAR, CONTCAR, SPOSCAR, Si_POSCAR, POSCAR-001, CONTCAR.relax,
    // XDATCAR, ...
    const std::string lower = lowercase(base);
    // These words may stand anywhere in the name, while the grid names below must start it and end
    // at a separator: "CHG_sum" matches, "chgnet" does not.
    for (std::string_view vasp : {"poscar", "contcar", "xdatcar"})
        if (lower.find(vasp) != std::string::npos) return Format::vasp;
    // The grid files that start with a POSCAR: CHGCAR, CHG, PARCHG, LOCPOT,
    // ELFCAR, AECCAR0..2, followed by nothing or by '.', '_', '-' and more.
    for (std::string_view vasp : {"chgcar", "chg", "parchg", "locpot", "elfcar", "aeccar0", "aeccar1", "aeccar2"})
        if (lower.rfind(vasp, 0) == 0 &&
            (lower.size() == vasp.size() || std::string_view("._-").find(lower[vasp.size()]) != std::string_view::npos))
            return Format::vasp;
    return std::nullopt;
}

std::string format_words(bool with_coo) {
    return std::string("xyz, pdb (.ent), pdbqt, cif (mmCIF, .mmcif), mol/sdf (.sd, .mdl), mol2, gro, vasp (POSCAR, "
                       "XDATCAR), lammpstrj (LAMMPS dump), data (LAMMPS data, .lmp), cube, molden (.mold)") +
           (with_coo ? ", coo" : "") +
           ", each also gzip-compressed (.gz); topologies psf, prmtop (.parm7) and trajectories xtc, trr, dcd, "
           "nc (Amber NetCDF) after a topology";
}

bool positions_only(Format f) { return f == Format::xtc || f == Format::trr || f == Format::dcd || f == Format::netcdf; }

bool topology_only(Format f) { return f == Format::psf || f == Format::prmtop; }

// Holds the reader's state behind a pointer. options.left_out points at this object's own
// left_out, so an Impl must not be copied or moved to another address.
struct FrameReader::Impl {
    Impl(std::istream& in, std::string name, Format format, ReadOptions options, std::shared_ptr<FrameIndex> index)
        : lines(std::in_place, in, std::move(name)), options(options), index(std::move(index)) {
        // The parameter hides the member here; without this-> only the constructor's copy would
        // get the pointer, and read() passes the member on.
        this->options.left_out = &left_out;
        source = text_source(*lines, format);
    }
    Impl(std::unique_ptr<FrameSource> frames, ReadOptions options) : options(options), source(std::move(frames)) {
        this->options.left_out = &left_out;
    }
    // Empty when the source was handed in ready-made. Declared before source, so that a source
    // built on these lines is destroyed first.
    std::optional<Lines> lines;
    ReadOptions options;
    LeftOut left_out;
    std::unique_ptr<FrameSource> source;
    std::string disorder_note;  // the first frame's that had one
    std::shared_ptr<FrameIndex> index;
    long at = 0;  // the frame the next read reads

    // The index learns where frame `at` starts, when it is the next it lacks.
    void mark() {
        // Must run before source->next(), while place() still gives the start of frame at. Frames
        // before known() are already listed, and a frame beyond it is not added, so the list gets
        // no gaps.
        if (index && at == index->known())
            if (const auto place = source->place()) index->add(at, *place);
    }
    // Reads one frame, or passes over it when out is null. At the end at stays put and equals the
    // number of frames passed, which is what the index is told; if the source throws, at is
    // unchanged too.
    bool read(Molecule* out) {
        mark();
        if (!source->next(out, options)) {
            if (index) index->end(at);
            return false;
        }
        ++at;
        return true;
    }
};

std::unique_ptr<FrameSource> text_source(Lines& lines, Format format) {
        switch (format) {
            case Format::xyz: return xyz_source(lines);
            case Format::pdb: return pdb_source(lines);
            case Format::pdbqt: return pdbqt_source(lines);
            case Format::mmcif: return mmcif_source(lines);
            case Format::mol: return mol_source(lines);
            case Format::mol2: return mol2_source(lines);
            case Format::gro: return gro_source(lines);
            case Format::coo: return coo_source(lines);
            case Format::vasp: return poscar_source(lines);
            case Format::lammps_dump: return lammps_dump_source(lines);
            case Format::lammps_data: return lammps_data_source(lines);
            case Format::psf: return psf_source(lines);
            case Format::prmtop: return prmtop_source(lines);
            case Format::cube: return cube_source(lines);
            case Format::molden: return molden_source(lines);
            // The formats without atom identities leave the switch and end in the error below, as
            // they cannot start a reader alone.
            case Format::xtc:
            case Format::trr:
            case Format::dcd:
            case Format::netcdf: break;
        }
        throw InputError(lines.name(), 0,
                         "holds positions alone, not what the atoms are: give a topology before it "
                         "(vexil render TOPOLOGY TRAJECTORY...)");
}

FrameReader::FrameReader(std::istream& in, std::string name, Format format, ReadOptions options,
                         std::shared_ptr<FrameIndex> index)
    : impl_(std::make_unique<Impl>(in, std::move(name), format, options, std::move(index))) {}

FrameReader::FrameReader(Molecule topology, std::string topology_name, std::vector<Trajectory> files,
                         ReadOptions options, std::shared_ptr<FrameIndex> index)
    : impl_(std::make_unique<Impl>(topology_frames(std::move(topology), std::move(topology_name), std::move(files),
                                                   options),
                                   options)) {
    // This Impl constructor takes no index, so it is set afterwards, still before the first read()
    // so that frame 0 is marked as well.
    impl_->index = std::move(index);
}

FrameReader::FrameReader(std::unique_ptr<FrameSource> source) : impl_(std::make_unique<Impl>(std::move(source), ReadOptions{})) {}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
FrameReader::~FrameReader() = default;

bool FrameReader::next(Molecule& out) {
    if (!impl_->read(&out)) return false;
    // Disorder is resolved only in frames that are kept. Those passed over by skip() or seek() add
    // no disorder note, and the first note that is not empty stays.
    const Disorder d = resolve_disorder(out, impl_->options.disorder, impl_->options.disorder_group);
    if (impl_->disorder_note.empty()) impl_->disorder_note = d.note;
    return true;
}

bool FrameReader::skip() { return impl_->read(nullptr); }

// Jumps to the nearest indexed frame, then steps on one by one. With 5 places known, seek(9) from
// the start reads frame 0, goes to frame 4 and skips 4 to 8. If the reader is already at or past
// frame, nothing moves and its present position is returned.
long FrameReader::seek(long frame) {
    Impl& d = *impl_;
    if (d.index && d.index->known() > 0) {
        const long from = std::min(frame, d.index->known() - 1);
        // The first frame is read before any other is gone to: what the
        // file says once before its frames is known then.
        if (d.at == 0 && d.index->frames() == d.index->known())
            d.source->last_frame_at(d.index->at(d.index->known() - 1));
        // skip() runs only when nothing has been read yet, and it advances at; hence the second
        // comparison. For seek(1) that one skip already arrives and no jump follows.
        if (from > d.at && (d.at > 0 || (skip() && from > d.at))) {
            d.source->go_to(d.index->at(from), from);
            // go_to() moves the source alone, so the counter is set by hand; otherwise later marks
            // and the loop below would count wrongly.
            d.at = from;
        }
    }
    while (d.at < frame)
        if (!skip()) break;
    return d.at;
}

const LeftOut& FrameReader::left_out() const { return impl_->left_out; }

// The source's own notes come first. The list is built anew at each call, so the disorder note is
// not repeated in it.
std::vector<std::string> FrameReader::notes() const {
    std::vector<std::string> all = impl_->source->notes();
    if (!impl_->disorder_note.empty()) all.push_back(impl_->disorder_note);
    return all;
}

Molecule read_frame(std::istream& in, const std::string& name, Format format, long frame,
                    const ReadOptions& options) {
    // A negative number would skip the loop below and quietly return the first frame.
    if (frame < 0) throw InputError(name, 0, "frame " + std::to_string(frame) + " does not exist: frames count from 0");
    FrameReader reader(in, name, format, options);
    for (long i = 0; i < frame; ++i) {
        if (!reader.skip())
            throw InputError(name, 0,
                             "there is no frame " + std::to_string(frame) + ": the file has " + std::to_string(i) +
                                 (i == 1 ? " frame" : " frames") + " (counted from 0)");
    }
    // When the loop has passed exactly frame frames and none follows, the count is frame itself:
    // asking for frame 3 of a three-frame file fails here, asking for frame 5 fails in the loop at
    // i = 3.
    Molecule m;
    if (!reader.next(m))
        throw InputError(name, 0,
                         "there is no frame " + std::to_string(frame) + ": the file has " + std::to_string(frame) +
                             (frame == 1 ? " frame" : " frames") + " (counted from 0)");
    return m;
}

}  // namespace vexil::molecule
