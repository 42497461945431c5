#include "render/run/input.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "render/run/failure.h"

namespace vexil::render {

Input::Input(const InputSettings& in, unsigned threads, const Namer& name, RunStats* stats)
    : path_(in.path), stats_(stats) {
    PhaseTimer reading(stats_, Phase::read);
    std::optional<molecule::Format> format;
    if (!in.format.empty()) {
        format = molecule::format_from_word(in.format);
        if (!format)
            fail(ErrorKind::usage, name("format") + ": unknown format '" + in.format + "': vexil reads " +
                                       molecule::format_words());
    }
    struct stat st;
    if (path_ != "-" && ::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        fail(ErrorKind::file, "cannot read " + path_ + ": " + std::strerror(EISDIR), EISDIR);
    try {
        file_.emplace(path_, format);
    } catch (const molecule::CannotOpen& e) {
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
    read_.threads = threads;
}

molecule::Molecule Input::read_frame(long frame) {
    started_ = true;
    return molecule::read_frame(file_->stream(), path_, file_->format(), frame, read_);
}

molecule::FrameReader& Input::start() {
    PhaseTimer reading(stats_, Phase::read);
    reader_.reset();
    if (started_ && !file_->rewind()) fail(ErrorKind::input, "cannot read " + path_ + " a second time: it cannot seek");
    started_ = true;
    reader_ = std::make_unique<molecule::FrameReader>(file_->stream(), path_, file_->format(), read_);
    return *reader_;
}

}  // namespace vexil::render
