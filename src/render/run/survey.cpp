/*
 * Walks the selected frames once before drawing, gathers what their pictures share in a Survey,
 * and decides which problems end the run and which only shorten it. survey_frames is given two
 * callbacks: pass walks the file and turns a reading error into an early end, check refuses a
 * frame without atoms or one that breaks the --bonds first rule. Both callbacks and the messages
 * after them share the counters f and first_atoms and the Survey.
 */
#include "render/run/survey.h"

#include <string>

#include "render/run/failure.h"
#include "render/run/settings_check.h"

namespace vexil::render {

namespace {

// "no atoms to draw", and why when the options left every atom out.
std::string nothing_to_draw(const Settings& o, const molecule::LeftOut& left, bool one, long frame) {
    std::string text = o.input.path + ": no atoms to draw" + (one ? "" : " in frame " + std::to_string(frame));
    const long all = left.water + left.hydrogens;
    if (all == 0) return text;
    const std::string atoms = std::to_string(all) + (all == 1 ? " atom" : " atoms");
    // With 12 waters and no hydrogens left out, the text ends in "only water was there (--no-water
    // left out its 12 atoms)".
    if (left.hydrogens == 0) return text + ": only water was there (--no-water left out its " + atoms + ")";
    if (left.water == 0) return text + ": only hydrogens were there (--no-hydrogens left out " + atoms + ")";
    return text + ": only water and hydrogens were there (--no-water and --no-hydrogens left out " + atoms + ")";
}

}  // namespace

// The first pass over the input file; a bad frame ends the selection there.
Survey survey(const Settings& o, Input& input, std::FILE* err, RunStats* stats,
              std::shared_ptr<const VolumeRun> volume) {
    Survey s;
    s.volume = std::move(volume);
    const bool one = o.frames.slice.at_most_one();
    long f = 0, first_atoms = -1;
    auto pass = [&](const FrameVisitor& use) {
        try {
            walk(input.start(), o.input.path, o.frames.slice, s.end, f, [](long g) { return g; }, use, stats);
        } catch (const molecule::InputError& e) {
            // The error is kept instead of thrown on, so the frames before f stay usable; a later
            // walk would stop at the same s.end.
            s.end = f;
            s.error = e.what();
        }
    };
    auto check = [&](long frame, const molecule::Molecule& m) {
        if (m.atoms.empty()) fail(ErrorKind::input, nothing_to_draw(o, input.reader().left_out(), one, frame));
        // Only the number of atoms is compared. first_atoms is -1 until a frame has passed, so the
        // first one sets the measure.
        if (o.frames.bonds_first && first_atoms >= 0 && static_cast<long>(m.atoms.size()) != first_atoms)
            fail(ErrorKind::input, o.input.path + ": frame " + std::to_string(frame) + " has " + std::to_string(m.atoms.size()) +
                             " atoms, the first has " + std::to_string(first_atoms) +
                             ": --bonds first needs the same atoms in every frame");
        if (first_atoms < 0) first_atoms = static_cast<long>(m.atoms.size());
    };
    try {
        survey_frames(o, one, pass, check, s, stats);
    } catch (const molecule::InputError& e) {  // framing the one frame: nothing of it is drawn
        fail(ErrorKind::input, e.what());
    }
    // With s.error set, a selection of 0 frames goes back to the caller along with that error, not
    // reported here as frames the file lacks.
    if (s.selected == 0 && s.error.empty()) {
        if (one)
            fail(ErrorKind::input, o.input.path + ": there is no frame " + std::to_string(o.frames.slice.start) + ": the file has " +
                             std::to_string(f) + (f == 1 ? " frame" : " frames") + " (counted from 0)");
        fail(ErrorKind::input, o.input.path + ": the selected frames are not in the file: it has " + std::to_string(f) +
                         (f == 1 ? " frame" : " frames") + " (counted from 0)");
    }
    if (!o.quiet)
        for (const std::string& note : input.notes()) std::fprintf(err, "vexil: note: %s\n", note.c_str());
    return s;
}

}  // namespace vexil::render
