// What each format's reader implements, and the frame builder they share:
// it leaves out the atoms the options drop and renumbers the file's bonds.
// A reader that keeps per-atom fields adds one row to each of its columns of
// `out->fields` for every call of atom(), dropped or not: finish() keeps the
// rows of the kept atoms.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/threads.h"
#include "molecule/molecule.h"
#include "molecule/read.h"
#include "molecule/text.h"

namespace vexil::molecule {

class FrameBuilder {
  public:
    static constexpr uint32_t kDropped = UINT32_MAX;

    FrameBuilder(Molecule* out, const ReadOptions& options);

    // The file announces `count` atoms: room is made for them at once, up to
    // a small bound, so that a false count costs nothing.
    void expect(long count);
    // The next atom of the file; `water` when its residue is a water.  Returns
    // its index in the frame, or kDropped when the options leave it out.
    uint32_t atom(int number, double x, double y, double z, bool water = false);
    // The next atoms of the file, in file order, none of them water; the
    // vector is used up.
    void atoms(std::vector<Atom>&& atoms);
    // The frame index of the file's atom `file_index` (0-based, in file order);
    // kDropped for an atom not read.
    uint32_t kept(std::size_t file_index) const;
    // A bond between two atoms by frame index; ignored when either is dropped.
    // `order` as molecule/bond_orders.h codes them, 0 when the file says none.
    void bond(uint32_t a, uint32_t b, uint8_t order = 0);
    // The file lists every bond of atom `a` (frame index, of an atom read).
    void listed(uint32_t a);
    void all_listed();
    // Sorts the bonds and removes duplicates, and keeps the field rows of
    // the kept atoms.
    void finish();

    // The frame being read, null while it is skipped.
    Molecule* out() const { return out_; }

  private:
    void keep_fields();

    Molecule* out_;  // null while a frame is skipped
    bool no_hydrogens_;
    bool no_water_;
    LeftOut* left_out_ = nullptr;
    std::size_t file_atoms_ = 0;
    std::vector<uint32_t> kept_;  // file index -> frame index, only while atoms are dropped
};

// What a reader takes apart of the lines it reads ahead (Lines::ahead), on
// threads kept from batch to batch: a Record per line, one with `ready`
// and `error` members, taken apart by a function that may run on any
// thread.  The reading in file order then takes each line's record, or
// takes the line apart itself when it was not read ahead.
template <class Record>
class LinesAhead {
  public:
    // Up to `most` lines read ahead and `apart(line, number)` of each.
    template <class Apart>
    void take_apart(Lines& lines, std::size_t most, unsigned threads, Apart&& apart) {
        const std::size_t n = lines.ahead(most);
        records_.resize(std::min(n, most));
        if (n == 0) return;
        first_ = lines.held_number(0);
        if (!crew_) crew_ = std::make_unique<Crew>(static_cast<int>(std::clamp<std::size_t>(threads, 1, kMostThreads)));
        in_chunks(*crew_, records_.size(), [&](uint64_t begin, uint64_t end, int) {
            for (std::size_t k = begin; k < end; ++k)
                records_[k] = apart(lines.held_line(k), first_ + static_cast<long>(k));
        });
    }
    // The record of line `number` (`line`), its error thrown; it may be
    // moved from.
    template <class Apart>
    Record& take(const std::string& line, long number, Apart&& apart) {
        const long k = number - first_;
        Record& r = k >= 0 && k < static_cast<long>(records_.size()) && records_[k].ready ? records_[k]
                                                                                           : (taken_ = apart(line, number));
        r.ready = false;
        if (r.error) std::rethrow_exception(r.error);
        return r;
    }
    void clear() { records_.clear(); }

  private:
    static constexpr std::size_t kMostThreads = 16;
    std::vector<Record> records_;
    long first_ = 0;  // the number of the line of records_[0]
    Record taken_;
    std::unique_ptr<Crew> crew_;
};

// One format's frames.  `out` is null to skip the frame.
class FrameSource {
  public:
    virtual ~FrameSource() = default;
    virtual bool next(Molecule* out, const ReadOptions& options) = 0;
    // What had to be guessed so far, one line each.
    virtual std::vector<std::string> notes() const { return {}; }
    // Where the next frame starts, for an index of the file's frames; none
    // when the stream cannot tell or this format's frames do not start
    // afresh where they start (a binary format's line is 0).
    virtual std::optional<LinePlace> place() { return std::nullopt; }
    // Reads on from frame `frame`, at a place place() gave on this input,
    // once the first frame has been read or passed over (what a file says
    // once before its frames is known by then).
    virtual void go_to(const LinePlace& /*at*/, long /*frame*/) {}
    // Where the file's last frame starts, told before the first frame is
    // read when the index knows it: what a file says once after its frames
    // is looked for from there on.
    virtual void last_frame_at(const LinePlace& /*at*/) {}
};

std::unique_ptr<FrameSource> xyz_source(Lines& lines);
std::unique_ptr<FrameSource> pdb_source(Lines& lines);
std::unique_ptr<FrameSource> mol_source(Lines& lines);
std::unique_ptr<FrameSource> coo_source(Lines& lines);
std::unique_ptr<FrameSource> pdbqt_source(Lines& lines);
std::unique_ptr<FrameSource> mmcif_source(Lines& lines);
std::unique_ptr<FrameSource> mol2_source(Lines& lines);
std::unique_ptr<FrameSource> gro_source(Lines& lines);
std::unique_ptr<FrameSource> poscar_source(Lines& lines);
std::unique_ptr<FrameSource> cube_source(Lines& lines);
std::unique_ptr<FrameSource> molden_source(Lines& lines);
std::unique_ptr<FrameSource> lammps_dump_source(Lines& lines);
std::unique_ptr<FrameSource> lammps_data_source(Lines& lines);
std::unique_ptr<FrameSource> psf_source(Lines& lines);
std::unique_ptr<FrameSource> prmtop_source(Lines& lines);
// The reader of a text format; InputError for a format of positions alone.
std::unique_ptr<FrameSource> text_source(Lines& lines, Format format);
// A topology's atoms moved by trajectory files (FrameReader's constructor).
std::unique_ptr<FrameSource> topology_frames(Molecule topology, std::string topology_name,
                                             std::vector<FrameReader::Trajectory> files, const ReadOptions& options);

}  // namespace vexil::molecule
