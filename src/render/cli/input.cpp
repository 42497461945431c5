/*
 * Opens the input of a run once and hands out a new frame reader for each pass. The constructor
 * settles the format, opens the file and keeps the read options that start() gives to each reader.
 * Errors leave through fail(), which throws: status 2 for a format problem, 1 for input that
 * cannot be read.
 */
#include "render/cli/input.h"

#include "render/cli/failure.h"

namespace vexil::render {

Input::Input(const Options& o, unsigned threads, std::FILE* err, RunStats* stats)
    : o_(o), err_(err), stats_(stats) {
    PhaseTimer reading(stats_, Phase::read);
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

molecule::FrameReader& Input::start() {
    PhaseTimer reading(stats_, Phase::read);
    // The old reader goes before its stream is rewound; references from an earlier start() are
    // invalid from here on.
    reader_.reset();
    // The first pass does not rewind, so input that cannot seek still serves a run of one pass.
    if (started_ && !file_->rewind()) fail(err_, 1, "cannot read " + o_.input + " a second time: it cannot seek");
    started_ = true;
    reader_ = std::make_unique<molecule::FrameReader>(file_->stream(), o_.input, file_->format(), read_);
    return *reader_;
}

}  // namespace vexil::render
