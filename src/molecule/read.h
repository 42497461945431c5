// Reading molecules: XYZ, PDB and PDBQT, mmCIF, MOL/SDF, MOL2, GRO, VASP
// structures and XDATCAR, coordinate files, LAMMPS dumps and data files,
// PSF and PRMTOP topologies, as a stream of frames (models, molecules) so
// that memory does not grow with their count; and trajectories of positions
// alone (XTC, TRR, DCD, Amber NetCDF) moving the atoms of a topology.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "molecule/disorder.h"
#include "molecule/molecule.h"

namespace vexil::molecule {

enum class Format {
    xyz, pdb, mol, coo, mmcif, mol2, gro, pdbqt, vasp,
    lammps_dump, lammps_data, psf, prmtop, cube, molden,  // text
    xtc, trr, dcd, netcdf,                        // positions alone: need a topology
};

// A format whose frames hold positions but not what the atoms are.
bool positions_only(Format f);
// A topology that holds no positions: its atoms wait for a trajectory's.
bool topology_only(Format f);

// "xyz", "pdb"/"ent", "pdbqt", "cif"/"mmcif", "mol"/"mdl", "sdf"/"sd",
// "mol2", "gro", "coo", "vasp"/"poscar"/"contcar"/"xdatcar",
// "lammpstrj"/"dump", "data"/"lmp", "psf", "prmtop"/"parm7", "cube"/"cub",
// "molden"/"mold", "xtc", "trr", "dcd", "nc"/"ncdf"/"netcdf" in any letter case.
std::optional<Format> format_from_word(std::string_view word);
// The format named by a file's extension, the one under ".gz" for a
// compressed file ("1abc.cif.gz"); else VASP's for a file whose name holds
// POSCAR, CONTCAR or XDATCAR in any case (SPOSCAR, Si_POSCAR, CONTCAR.relax),
// or one of the grid files that start with a POSCAR (CHGCAR, CHG, PARCHG,
// LOCPOT, ELFCAR, AECCAR0..2, followed by nothing or by '.', '_', '-').
std::optional<Format> format_from_name(std::string_view path);
// A name that ends in ".gz" (any letter case).
bool gzip_name(std::string_view path);
// The format words, for messages: "xyz, pdb, ...".
std::string format_words(bool with_coo = true);

// Bad input: the message names the file and, when it has one, the line.
class InputError : public std::runtime_error {
  public:
    InputError(const std::string& file, long line, const std::string& what);
    const std::string& file() const { return file_; }
    long line() const { return line_; }  // 1-based; 0 when no line applies
    const std::string& reason() const { return reason_; }

  private:
    std::string file_;
    long line_;
    std::string reason_;
};

// Work a reader did, counted for the tests and the benchmark that hold it to
// its bounds.
struct ReadWork {
    uint64_t serials_indexed = 0;  // atoms put into a look-up by serial number
    uint64_t serial_lookups = 0;   // look-ups by serial number
};

// The atoms of a frame that the options left out.
struct LeftOut {
    long hydrogens = 0;
    long water = 0;
};

// Atoms left out while reading; the file's bonds are renumbered past them.
// mmCIF and CIF files are read whole: at most this much text (2 GiB).
inline constexpr std::size_t kMostWholeBytes = std::size_t(2) << 30;

struct ReadOptions {
    bool no_hydrogens = false;
    bool no_water = false;  // PDB residues named as water: HOH, WAT, DOD, SOL, ...
    // Threads that take the lines of a large XYZ frame, or the PDB, PDBQT
    // and GRO atom lines read ahead, apart (0: one per core); the frames,
    // notes and any error are the same for every count.
    unsigned threads = 1;
    ReadWork* work = nullptr;  // counted into when given
    // LAMMPS atom types' elements (--type-map): type_map[t - 1] for type t,
    // 0 where not given.
    std::vector<int> type_map;
    // The frames are read for their positions alone (a trajectory of a
    // topology): atoms whose element cannot be told are not an error.
    bool positions_only = false;
    // Where the counts of each frame's left-out atoms go; FrameReader sets
    // it to its own.
    LeftOut* left_out = nullptr;
    // The most text a format read whole (mmCIF, CIF) may be: more is bad
    // input, named as such.
    std::size_t most_whole_bytes = kMostWholeBytes;
    // Sites shared by species and disorder groups: each frame as
    // resolve_disorder leaves it (molecule/disorder.h), its note once.
    DisorderMode disorder = DisorderMode::majority;
    int disorder_group = 1;
};

// The frames of one input, in order: XYZ and GRO frames, PDB and mmCIF
// models (a file without MODEL records is one), the molecules of an SD or
// MOL2 file, the one list of a coordinate file (whose list may be empty).
// An input without any frame is bad input, as is a frame cut short (the
// message names it, counting frames from 0) and a stream that fails to read.  A PDB frame's
// CONECT records are those between its atoms and the next MODEL record, else
// (an ensemble that lists them once at its end) those after the last model,
// when the stream can seek.
// Throws InputError on bad input.
class FrameIndex;

class FrameReader {
  public:
    // `index`, when given, is the input's (molecule/frame_index.h): it
    // learns where each frame read starts, and seek() goes by it.
    FrameReader(std::istream& in, std::string name, Format format, ReadOptions options = {},
                std::shared_ptr<FrameIndex> index = nullptr);
    // The frames of trajectory files, played one after another, moving the
    // atoms of `topology` (read from `topology_name`, whose names, residues,
    // bonds and fields every frame keeps; atoms the options leave out are
    // left out of each frame).  Each frame's cell is the trajectory's, else
    // the topology's.  A file whose atom count is not the topology's is bad
    // input naming both.  A path "-" is standard input.
    struct Trajectory {
        std::string path;
        std::optional<Format> format;  // none: by the name, else the content
    };
    // `index`: the trajectory's, when there is one file (as above).
    FrameReader(Molecule topology, std::string topology_name, std::vector<Trajectory> files, ReadOptions options = {},
                std::shared_ptr<FrameIndex> index = nullptr);
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // The next frame into `out` (its old contents replaced); false at the end.
    bool next(Molecule& out);
    // Passes over the next frame without keeping it; false at the end.
    bool skip();
    // Passes over the frames before frame `frame` (counted from the first
    // of the input), going straight there where the index knows its place;
    // returns the frame the reader is at, less than `frame` when the input
    // ends first.  A reader never goes back.
    long seek(long frame);
    // The atoms the options left out of the last frame read.
    const LeftOut& left_out() const;
    // What had to be guessed in the frames read so far (elements from atom
    // names, say), one line each, for a note on standard error.
    std::vector<std::string> notes() const;

  private:
    friend std::unique_ptr<FrameReader> interpolate_frames(std::unique_ptr<FrameReader>, int, const std::string&);
    friend std::unique_ptr<FrameReader> copy_frames(std::unique_ptr<FrameReader>, long,
                                                    std::function<void(long, Molecule&)>);
    explicit FrameReader(std::unique_ptr<class FrameSource> source);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The frames of `frames` with `between` frames put between each two, their
// positions on the straight line from one to the next (across a periodic
// cell's faces by the nearest image), the rest of each as the frame before;
// `frames` itself when `between` is 0.  A frame whose atom count is not the
// one before's is bad input naming `name`.
std::unique_ptr<FrameReader> interpolate_frames(std::unique_ptr<FrameReader> frames, int between,
                                                const std::string& name);

// `copies` frames, each the first frame of `frames` handed to shape(k, m)
// for copy k (0 .. copies - 1) to change; the frames after the first are
// not read.  No frame when `frames` has none.
std::unique_ptr<FrameReader> copy_frames(std::unique_ptr<FrameReader> frames, long copies,
                                         std::function<void(long copy, Molecule& m)> shape);

// Frame `frame` (0-based) of the input, passing over the frames before it;
// InputError when there are fewer.
Molecule read_frame(std::istream& in, const std::string& name, Format format, long frame = 0,
                    const ReadOptions& options = {});

}  // namespace vexil::molecule
