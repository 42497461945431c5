#include "render/run/draw.h"
#include "render/run/volume_run.h"

#include <cstdlib>
#include <new>

#include "molecule/bonds.h"
#include "render/run/failure.h"
#include "render/pipeline/picture_file.h"
#include "render/pipeline/progress.h"

namespace vexil::render {

std::string counted(uint64_t n, const char* thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

namespace {

// The summary line of one picture, naming the bonding rule when it is not
// the covalent one.
std::string summary(const Shot& s, const std::string& output, uint64_t atoms, uint64_t bonds, bool ionic,
                    const std::string& surface, double seconds) {
    char line[160];
    std::snprintf(line, sizeof line, ": %d x %d, %s, %s%s", s.width, s.height, counted(atoms, "atom").c_str(),
                  counted(bonds, "bond").c_str(), ionic ? " (ionic rule)" : "");
    char time[40];
    std::snprintf(time, sizeof time, ", %.2f s\n", seconds);
    return output + line + (s.volume ? s.volume->summary : std::string()) + surface + time;
}

// The surface's kind and area for the summary: ", ses surface 1234.5 Å²".
std::string surface_words(const Settings& o, const std::optional<double>& area) {
    if (!area) return {};
    char words[80];
    std::snprintf(words, sizeof words, ", %s surface %.1f \u00c5\u00b2",
                  kSurfaceKindWords[static_cast<int>(o.surface.shape.kind)], *area);
    return words;
}

bool ionic(const Settings& o, const molecule::Molecule& m) {
    return molecule::rule_for(o.crystal.bond_rules, m) == molecule::BondRule::ionic;
}

// Traces one frame with the run's camera onto `out`, row by row as the rows
// are done; false when a write fails.  `bar`: the progress bar while
// standard error is a terminal.  `atoms`, `bonds`: what is drawn, for the
// summary.
bool trace(const Settings& o, const Shot& survey, molecule::Molecule& m, image::Format format, int threads,
           bool bar, std::FILE* out, std::FILE* err, uint64_t& atoms, uint64_t& bonds, std::string& surface,
           RunStats* stats) {
    const image::Shape shape = picture_shape(o, survey, o.output.transparent && format != image::Format::ppm);
    const PreparedFrame frame = prepare_frame(o, survey, m, shape.alpha, threads, stats);
    atoms = frame.atoms;
    bonds = frame.bonds;
    surface = surface_words(o, frame.surface_area);
    if (!frame.note.empty()) std::fprintf(err, "vexil: note: %s: %s\n", o.input.path.c_str(), frame.note.c_str());
    auto writer = image::make_row_writer(format, out, shape);
    Progress progress(err, survey.height, bar);
    bool ok = trace_frame(frame, threads, *writer, [&](int rows) { progress.update(rows); }, nullptr, stats);
    PhaseTimer write(stats, Phase::write);
    ok = writer->finish() && ok;
    writer.reset();
    progress.done();
    return ok;
}

}  // namespace

// One frame straight into its picture file; returns the summary line.
std::string draw(const Settings& o, const Shot& survey, molecule::Molecule& m, const std::string& output,
                 image::Format format, int threads, std::FILE* err, std::chrono::steady_clock::time_point start,
                 RunStats* stats) {
    uint64_t atoms = 0, bonds = 0;
    std::string surface;
    const bool by_ions = ionic(o, m);  // before the frame gives its atoms to the scene
    PictureFile file;
    if (!file.open(output)) cannot_write(output, file.reason());
    const bool ok = trace(o, survey, m, format, threads, true, file.stream(), err, atoms, bonds, surface, stats);
    PhaseTimer write(stats, Phase::write);
    if (!ok || !file.commit()) cannot_write(output, file.reason());
    write.finish();
    return summary(survey, output, atoms, bonds, by_ions, surface, seconds_since(start));
}

Traced trace_in_memory(const Settings& o, const Shot& survey, molecule::Molecule& m, image::Format format,
                       int threads, std::FILE* err, RunStats* stats) {
    const auto start = std::chrono::steady_clock::now();
    Traced t;
    t.ionic = ionic(o, m);
    char* data = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&data, &size);
    if (!memory) throw std::bad_alloc();
    bool ok = trace(o, survey, m, format, threads, false, memory, err, t.atoms, t.bonds, t.surface, stats);
    ok = std::fclose(memory) == 0 && ok;
    if (ok) t.bytes.assign(data, size);
    std::free(data);
    if (!ok) throw std::bad_alloc();  // a memory stream fails only for want of memory
    t.seconds = seconds_since(start);
    return t;
}

std::string write_traced(const Shot& survey, const Traced& t, const std::string& output,
                         RunStats* stats) {
    const auto start = std::chrono::steady_clock::now();
    PhaseTimer write(stats, Phase::write);
    PictureFile file;
    if (!file.open(output)) cannot_write(output, file.reason());
    const bool ok = std::fwrite(t.bytes.data(), 1, t.bytes.size(), file.stream()) == t.bytes.size();
    if (!ok || !file.commit()) cannot_write(output, file.reason());
    write.finish();
    return summary(survey, output, t.atoms, t.bonds, t.ionic, t.surface, t.seconds + seconds_since(start));
}

void note_unbonded(std::size_t dropped, const std::string& where, std::FILE* err) {
    if (dropped > 0) std::fprintf(err, "vexil: note: %s: %s\n", where.c_str(), unbonded_note(dropped).c_str());
}

}  // namespace vexil::render
