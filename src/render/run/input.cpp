/*
 * Opens a run's input once and gives each pass a reader that stands at the first frame. Without
 * trajectories the file stays open, and start() rewinds it for later passes. With them, the
 * constructor reads the topology into memory and closes its file, and start() builds a reader over
 * the trajectories from that copy. Both routes end in shape_frames(), which wraps the reader for
 * interpolation and copies. Errors the molecule library throws while opening or starting are
 * turned into the run's own through fail().
 */
#include "render/run/input.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "render/run/animation.h"
#include "render/run/failure.h"

namespace vexil::render {

Input::Input(const InputSettings& in, unsigned threads, const Namer& name, RunStats* stats,
             const AnimationSettings& animation)
    : path_(in.path), stats_(stats), animation_(animation) {
    PhaseTimer reading(stats_, Phase::read);
    std::optional<molecule::Format> format;
    if (!in.format.empty()) {
        format = molecule::format_from_word(in.format);
        if (!format)
            fail(ErrorKind::usage, name("format") + ": unknown format '" + in.format + "': vexil reads " +
                                       molecule::format_words());
    }
    struct stat st;
    // A directory is refused here with its own error code. When stat itself fails nothing is said,
    // and the open below gives the reason.
    if (path_ != "-" && ::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        fail(ErrorKind::file, "cannot read " + path_ + ": " + std::strerror(EISDIR), EISDIR);
    try {
        file_.emplace(path_, format);
    } catch (const molecule::CannotOpen& e) {
        // Read before the message is built, since making strings may change errno. Zero becomes
        // EIO so that the failure still carries an error code.
        const int error = errno ? errno : EIO;
        fail(ErrorKind::file, "cannot read " + path_ + ": " + e.reason(), error);
    } catch (const molecule::UnknownFormat&) {
        fail(ErrorKind::usage, "cannot tell the format of '" + path_ + "' from its " +
                                   (path_ == "-" ? "content" : "name or its content") + "; give " + name("format") +
                                   ": vexil reads " + molecule::format_words());
    } catch (const molecule::InputError& e) {
        fail(ErrorKind::input, e.what());
    }
    read_.no_hydrogens = in.no_hydrogens;
    read_.no_water = in.no_water;
    read_.disorder = in.disorder;
    read_.disorder_group = in.disorder_group;
    read_.threads = threads;
    read_.type_map = in.type_map;
    trajectories_ = in.trajectories;
    interpolate_ = in.interpolate;
    if (trajectories_.empty()) {
        if (molecule::topology_only(file_->format()))
            fail(ErrorKind::usage, path_ + " is a topology without positions: give a trajectory after it");
        if (molecule::positions_only(file_->format()))
            fail(ErrorKind::usage, path_ + " holds positions alone, not what the atoms are: give a topology before "
                                           "it (vexil render TOPOLOGY " + path_ + ")");
        // A regular file can go back to a frame's place; a pipe cannot.
        if (path_ != "-" && !file_->compressed() && ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            index_ = std::make_shared<molecule::FrameIndex>(path_, file_->format());
        // file_ stays open here, as both start() and read_frame() read from its stream when there
        // is no topology.
        return;
    }
    // The topology with every atom: the settings leave atoms out of each frame.
    molecule::ReadOptions all = read_;
    all.no_hydrogens = all.no_water = false;
    try {
        molecule::FrameReader reader(file_->stream(), path_, file_->format(), all);
        topology_.emplace();
        if (!reader.next(*topology_)) fail(ErrorKind::input, path_ + ": the topology has no atoms");
        topology_notes_ = reader.notes();
    } catch (const molecule::InputError& e) {
        fail(ErrorKind::input, e.what());
    }
    // The topology is now in memory, so its file can close. From here on file_ is empty, and
    // start() and read_frame() must test topology_ before they touch it.
    file_.reset();
    const std::string& only = trajectories_.front();
    // An index serves one regular, uncompressed file, so several trajectories, standard input and
    // gzip names go without. A name that tells no format is indexed as xtc.
    if (trajectories_.size() == 1 && only != "-" && !molecule::gzip_name(only) && ::stat(only.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode))
        index_ = std::make_shared<molecule::FrameIndex>(only, molecule::format_from_name(only).value_or(molecule::Format::xtc));
}

std::vector<std::string> Input::notes() const {
    std::vector<std::string> all = topology_notes_;
    if (reader_)
        for (std::string& note : reader_->notes()) all.push_back(std::move(note));
    return all;
}

molecule::Molecule Input::read_frame(long frame) {
    // Interpolated frames and copies exist only in the shaped reader, and a topology's frames lie
    // in other files, so these are counted off from a new pass. For frame 3, three skips pass over
    // 0, 1 and 2 and next() reads the fourth. If the input ends during the skips, the failing
    // next() reports it.
    if (topology_ || interpolate_ > 0 || copies_of(animation_) > 0) {
        molecule::FrameReader& reader = start();
        molecule::Molecule m;
        for (long f = 0; f < frame; ++f)
            if (!reader.skip()) break;
        if (!reader.next(m))
            throw molecule::InputError(path_, 0, "there is no frame " + std::to_string(frame) +
                                                     " in the trajectories (counted from 0)");
        return m;
    }
    // Tells a later start() that the stream has moved and must be rewound.
    started_ = true;
    return molecule::read_frame(file_->stream(), path_, file_->format(), frame, read_);
}

molecule::FrameReader& Input::start() {
    PhaseTimer reading(stats_, Phase::read);
    // The old reader goes first, because it may read the very stream that is rewound below.
    reader_.reset();
    if (topology_) {
        std::vector<molecule::FrameReader::Trajectory> files;
        for (const std::string& path : trajectories_) files.push_back({path, std::nullopt});
        try {
            // read_ is passed here, not the options the topology was read with, so leaving out
            // hydrogens and water takes effect on each frame.
            reader_ = std::make_unique<molecule::FrameReader>(*topology_, path_, std::move(files), read_, index_);
        } catch (const molecule::InputError& e) {
            fail(ErrorKind::input, e.what());
        }
        shape_frames();
        return *reader_;
    }
    // The first pass needs no rewind, which lets a pipe serve a run of one pass.
    if (started_ && !file_->rewind()) fail(ErrorKind::input, "cannot read " + path_ + " a second time: it cannot seek");
    started_ = true;
    reader_ = std::make_unique<molecule::FrameReader>(file_->stream(), path_, file_->format(), read_, index_);
    shape_frames();
    return *reader_;
}

void Input::shape_frames() {
    // Interpolation comes first, so copies are made of the interpolated reader. Each wrapper takes
    // ownership of the reader it is given.
    reader_ = molecule::interpolate_frames(std::move(reader_), interpolate_, path_);
    if (const long copies = copies_of(animation_); copies > 0)
        reader_ = molecule::copy_frames(std::move(reader_), copies,
                                        [a = animation_, copies](long k, molecule::Molecule& m) {
                                            // The settings and the count are captured by value, so
                                            // the reader does not point back into this Input.
                                            move_along_mode(a, k, copies, m);
                                        });
}

}  // namespace vexil::render
