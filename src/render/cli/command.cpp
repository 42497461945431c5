#include "render/cli/command.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <malloc.h>
#include <sys/stat.h>

#include "render/cli/cell_frames.h"
#include "render/cli/draw.h"
#include "render/cli/failure.h"
#include "render/cli/frame_plan.h"
#include "render/cli/input.h"
#include "render/cli/options.h"
#include "render/cli/run_plan.h"
#include "render/cli/schedule.h"
#include "render/cli/survey.h"
#include "render/cli/volume_run.h"
#include "render/label/colorbar.h"
#include "render/label/text.h"

namespace vexil::render {

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

int render(const Options& o, std::FILE* err) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<OutputPlan> output;
    try {
        output.emplace(plan_output(o));
    } catch (const std::invalid_argument& e) {
        fail(err, 2, e.what());
    }
    const int threads = render_threads(o);
    std::optional<RunStats> timed;
    if (o.stats.print) timed.emplace();
    RunStats* const stats = timed ? &*timed : nullptr;
    Input input(o, static_cast<unsigned>(threads), err, stats);

    std::shared_ptr<const VolumeRun> volume;
    try {
        volume = load_volume(o, threads);
    } catch (const std::invalid_argument& e) {
        fail(err, 2, e.what());
    } catch (const molecule::InputError& e) {
        fail(err, 1, e.what());
    }
    Survey s = survey(o, input, err, stats, volume);
    const double first_pass = seconds_since(start);
    const RunPlan plan = plan_run(o, std::move(*output), s.selected, exists);
    if (plan.one) {
        if (s.only && plan.draws(o.frames.start)) {
            molecule::Molecule& m = *s.only;
            note_unbonded(s.only_unbonded ? *s.only_unbonded : frame_bonds(o, m, threads, stats), o.input, err);
            const std::string line = draw(o, s, m, plan.output.pattern.name(o.frames.start), plan.output.format,
                                          threads, err, start, stats);
            if (!o.quiet) std::fputs(line.c_str(), err);
        }
    } else {
        const auto second = std::chrono::steady_clock::now();
        double reading = 0.0;
        const long drawn = draw_frames(o, plan, s, input, threads, err, reading, stats);
        if (!o.quiet)
            std::fprintf(err, "%ld of %ld frames drawn in %.2f s: first pass %.2f s, reading and bonds %.2f s, drawing %.2f s\n",
                         drawn, s.selected, seconds_since(start), first_pass, reading,
                         seconds_since(second) - reading);
    }
    if (stats) std::fputs(stats->report(seconds_since(start)).c_str(), err);
    if (!s.error.empty()) {
        std::fprintf(err, "vexil: %s\n%s", s.error.c_str(), kHelpPointer);
        return 1;
    }
    return 0;
}

}  // namespace

int run_render(int argc, char** argv, std::FILE* out, std::FILE* err) {
    // Large blocks straight from the system, and back to it when freed: the
    // reading, the scene and the tree each free what the next step would
    // otherwise find still held, since the allocator raises its own
    // threshold as large blocks are freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    Parsed parsed = parse_options(argc, argv, out, err);
    if (!parsed.options) return parsed.status;
    try {
        return render(*parsed.options, err);
    } catch (const Failure& f) {
        return f.status;
    } catch (const label::FontError& e) {
        std::fprintf(err, "vexil: %s\n%s", e.what(), kHelpPointer);
        return 1;
    } catch (const label::ColorBarError& e) {
        std::fprintf(err, "vexil: %s\n%s", e.what(), kHelpPointer);
        return 2;
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "vexil: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(err, "vexil: %s\n", e.what());
        return 1;
    }
}

void print_overview(std::FILE* out) {
    std::fputs(
        "vexil draws ball-and-stick pictures of molecules.\n"
        "\n"
        "Usage:\n"
        "  vexil render [OPTIONS] INPUT [-o OUTPUT]   molecule file (XYZ, PDB, mmCIF, MOL/SDF, MOL2, GRO, PDBQT,\n"
        "                                             .coo, also gzip-compressed) to PNG, Targa or PPM\n"
        "  vexil import [OPTIONS] FILE                molecule file to a coordinate file (as vexil-import)\n"
        "  vexil /iFILE /tFILE [/hN /wN ...]          the classic command; run vexil alone for its switches\n"
        "  vexil --help | -h | --version\n"
        "\n"
        "Run 'vexil render --help' for the options of render.\n",
        out);
}

void print_version(std::FILE* out) { std::fputs("vexil 2.00\n", out); }

}  // namespace vexil::render
