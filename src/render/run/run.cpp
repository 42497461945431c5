/*
 * Carries one run from its settings to its exit code. The output is planned before the input is
 * opened, so a usage mistake stops the run early; the survey then tells how many frames are
 * selected, and the run plan picks those to draw. A run of at most one frame draws the molecule
 * the survey kept, while the others go over the input again in draw_frames(). Missed selections
 * and an input error found by the survey are reported last, when the good pictures are already
 * written.
 */
#include "render/run/run.h"
#include "render/run/volume_run.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <sys/stat.h>

#include "render/run/cell_frames.h"
#include "render/run/draw.h"
#include "render/run/failure.h"
#include "render/run/frame_plan.h"
#include "render/run/input.h"
#include "render/run/run_plan.h"
#include "render/run/schedule.h"
#include "render/run/survey.h"
#include "render/run/survey_file.h"

namespace vexil::render {

namespace {

// Follows links and counts anything there, a directory too; a path that cannot be looked up counts
// as absent.
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A picture written over the molecule file read would lose it (and, in a
// trajectory, the frames still to come): refused, whatever name reaches it.
void refuse_the_input(const std::string& input, const RunPlan& plan) {
    struct stat in {};
    if (input == "-" || ::stat(input.c_str(), &in) != 0) return;
    for (const long frame : plan.drawn) {
        const std::string output = plan.name(frame);
        struct stat out {};
        // An output not there yet cannot be the input, and a device or pipe holds no molecule file
        // to lose.
        if (output == "-" || ::stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) continue;
        // Device and inode together identify a file, so "./a.pdb", a hard link or a symbolic link
        // to a.pdb is caught as well.
        if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            fail(ErrorKind::usage, "-o " + output + " is the molecule file being read: give another name");
    }
}

}  // namespace

int run_pictures(const Settings& o, std::FILE* err) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<OutputPlan> output;
    try {
        output.emplace(plan_output(o));
    } catch (const std::invalid_argument& e) {
        fail(ErrorKind::usage, e.what());
    }
    const int threads = render_threads(o);
    std::optional<RunStats> timed;
    if (o.stats.print) timed.emplace();
    // Null unless statistics were asked for; the steps below all take it as it is.
    RunStats* const stats = timed ? &*timed : nullptr;
    Input input(o.input, static_cast<unsigned>(threads), command_name, stats, o.animation);

    check_survey_settings(o);
    auto volume = load_volume(o, threads, nullptr, stats);
    // Only one arm runs, so the volume is moved from once.
    Survey s = o.frames.survey.empty() ? survey(o, input, err, stats, std::move(volume)) : read_survey(o, std::move(volume));
    if (!o.frames.survey_out.empty()) write_survey(o, s);
    const double first_pass = seconds_since(start);
    const RunPlan plan = plan_run(o, std::move(*output), s.selected, exists);
    // Has to come after the plan, which names the pictures, and before the first one is written.
    refuse_the_input(o.input.path, plan);
    if (plan.segment && plan.segment->first == plan.segment->end && !o.quiet)
        std::fprintf(err, "vexil: note: shard %ld/%ld has none of the movie's keyframe groups (%ld pictures): no segment "
                          "written, and vexil concat joins the others without it\n",
                     plan.segment->part, plan.segment->parts, plan.segment->total);
    const long first = o.frames.slice.start;
    if (plan.one) {
        // Nothing is drawn when the survey kept no frame, when another shard has it, or when its
        // picture is already there and is to be skipped.
        if (s.only && plan.draws(first)) {
            molecule::Molecule& m = *s.only;
            // Tests whether a count is held, not its value: a stored 0 means the bonds are known,
            // and they are not sought again.
            const std::size_t unbonded = s.only_unbonded ? *s.only_unbonded : frame_bonds(o, m, threads, stats);
            // --disorder all keeps atoms in one place: their crowd is the file's, not absurd input
            if (o.input.disorder != molecule::DisorderMode::all) note_unbonded(unbonded, o.input.path, err);
            const std::string line = draw(o, s, m, plan.name(first), plan.output.format, threads, err, start, stats);
            if (!o.quiet) std::fputs(line.c_str(), err);
        }
    } else {
        const auto second = std::chrono::steady_clock::now();
        double reading = 0.0;
        const long drawn = draw_frames(o, plan, s, input, threads, err, reading, stats);
        // Drawing is what the second pass took beyond reading: 10 s with 4 s of reading shows as 6
        // s.
        if (!o.quiet)
            std::fprintf(err, "%ld of %ld frames drawn in %.2f s: first pass %.2f s, reading and bonds %.2f s, drawing %.2f s\n",
                         drawn, s.selected, seconds_since(start), first_pass, reading,
                         seconds_since(second) - reading);
    }
    if (stats) std::fputs(stats->report(seconds_since(start)).c_str(), err);
    if (s.tally) {
        const std::vector<std::string> misses = s.tally->misses(command_name);
        // Under --strict the first miss ends the run with an error, though its pictures are kept.
        if (o.strict && !misses.empty()) fail(ErrorKind::usage, misses.front());
        if (!o.quiet)
            for (const std::string& miss : misses) std::fprintf(err, "vexil: note: %s\n", miss.c_str());
    }
    if (!s.error.empty()) {
        std::fprintf(err, "vexil: %s\n%s", s.error.c_str(), kHelpPointer);
        return 1;
    }
    return 0;
}

}  // namespace vexil::render
