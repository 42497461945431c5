// The whole `vexil render` command (reading, bonds, BVH, tracing, PNG) on
// scenes of 5 000, 100 000 and 1 000 000 atoms, 2000 x 2000, one sample per
// pixel, all cores.  The scenes are made here: copies of caffeine, each
// turned its own way, on a lattice far enough apart that no bond forms
// between copies; written as XYZ files into a scratch folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "render/cli/command.h"

namespace {

struct Atom {
    const char* symbol;
    double x, y, z;
};

const Atom kCaffeine[] = {
    {"C", 1.0433, -0.6680, 0}, {"N", -0.1690, -1.3390, 0}, {"C", -1.3700, -0.6460, 0},
    {"N", -1.3210, 0.7180, 0}, {"C", -0.0770, 1.3140, 0},  {"C", 1.0860, 0.6940, 0},
    {"N", 2.1960, 1.4460, 0},  {"C", 1.7000, 2.6610, 0},   {"N", 0.3390, 2.6440, 0},
    {"O", -2.4250, -1.2700, 0}, {"O", 2.0840, -1.3100, 0}, {"C", -0.2090, -2.8000, 0},
    {"C", -2.5500, 1.5090, 0}, {"C", -0.5560, 3.7920, 0},  {"H", 2.2700, 3.5800, 0},
    {"H", 0.8020, -3.2150, 0}, {"H", -0.7340, -3.1640, 0.885}, {"H", -0.7340, -3.1640, -0.885},
    {"H", -3.4270, 0.8620, 0}, {"H", -2.5680, 2.1530, 0.885}, {"H", -2.5680, 2.1530, -0.885},
    {"H", -1.5990, 3.4700, 0}, {"H", -0.3650, 4.4030, 0.885}, {"H", -0.3650, 4.4030, -0.885},
};

class Scratch {
  public:
    Scratch() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/vexil_render_bench_XXXXXX";
        if (mkdtemp(pattern.data())) dir_ = pattern;
    }
    ~Scratch() {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // The scene of about `atoms` atoms, made on first use; with several
    // frames, a trajectory in which every copy turns a little each frame.
    std::string scene(long atoms, long frames = 1) {
        auto it = files_.find({atoms, frames});
        if (it != files_.end()) return it->second;
        const long copies = (atoms + 23) / 24;
        const long side = static_cast<long>(std::ceil(std::cbrt(static_cast<double>(copies))));
        const std::string path = dir_ + "/scene" + std::to_string(atoms) + "x" + std::to_string(frames) + ".xyz";
        std::ofstream out(path);
        for (long f = 0; f < frames; ++f) write_frame(out, copies, side, 0.02 * static_cast<double>(f));
        return files_[{atoms, frames}] = path;
    }
    const std::string& dir() const { return dir_; }

  private:
    static void write_frame(std::ofstream& out, long copies, long side, double turn) {
        out << copies * 24 << "\ncaffeine lattice\n";
        unsigned seed = 7;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) / 16777216.0;
        };
        char line[96];
        for (long c = 0; c < copies; ++c) {
            const double a = 6.2831853 * next() + turn, b = 6.2831853 * next(), g = 6.2831853 * next();
            const double ox = 12.0 * (c % side), oy = 12.0 * (c / side % side), oz = 12.0 * (c / side / side);
            for (const Atom& at : kCaffeine) {
                // About z by a, then y by b, then x by g.
                double x = at.x * std::cos(a) - at.y * std::sin(a), y = at.x * std::sin(a) + at.y * std::cos(a), z = at.z;
                const double x2 = x * std::cos(b) + z * std::sin(b), z2 = -x * std::sin(b) + z * std::cos(b);
                const double y3 = y * std::cos(g) - z2 * std::sin(g), z3 = y * std::sin(g) + z2 * std::cos(g);
                std::snprintf(line, sizeof line, "%s %.4f %.4f %.4f\n", at.symbol, ox + x2, oy + y3, oz + z3);
                out << line;
            }
        }
    }

    std::string dir_;
    std::map<std::pair<long, long>, std::string> files_;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return vexil::render::run_render(static_cast<int>(argv.size()), argv.data(), stdout, stderr);
}

void WholeCommand(benchmark::State& state) {
    const std::string input = scratch().scene(state.range(0));
    const std::string output = scratch().dir() + "/out.png";
    std::vector<std::string> args = {"render", input, "--size", "2000x2000", "--aa", "1", "-q", "-o", output};
    for (auto _ : state)
        if (run(args) != 0) state.SkipWithError("render failed");
    state.counters["atoms"] = static_cast<double>(state.range(0));
}

BENCHMARK(WholeCommand)->Arg(5000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

// Pixels of a 2000 x 2000 picture, one sample each, that meet an atom: the
// ones not in a background colour no lit atom has.
long covered_pixels(const std::string& input) {
    const std::string ppm = scratch().dir() + "/cover.ppm";
    if (run({"render", input, "--size", "2000x2000", "--aa", "1", "-q", "--background", "#ff00ff", "-o", ppm}) != 0)
        return -1;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    long covered = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) covered += !(rgb[i] == 255 && rgb[i + 1] == 0 && rgb[i + 2] == 255);
    return covered;
}

// The looks for figures on the whole command, 2000 x 2000, one sample per
// pixel: hard shadows (one ray per light toward each lit point, at most two
// per hit), and 16 occlusion rays per hit counted in Mrays/s (primary rays
// plus 16 per pixel that meets an atom).
void Looks(benchmark::State& state, std::vector<std::string> look, int occlusion_rays) {
    const std::string input = scratch().scene(state.range(0));
    const std::string output = scratch().dir() + "/out.png";
    std::vector<std::string> args = {"render", input, "--size", "2000x2000", "--aa", "1", "-q", "-o", output};
    args.insert(args.end(), look.begin(), look.end());
    for (auto _ : state)
        if (run(args) != 0) state.SkipWithError("render failed");
    if (occlusion_rays > 0) {
        const double rays = 2000.0 * 2000.0 + static_cast<double>(occlusion_rays) * covered_pixels(input);
        state.counters["Mrays/s"] =
            benchmark::Counter(rays / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
    }
    state.counters["atoms"] = static_cast<double>(state.range(0));
}

BENCHMARK_CAPTURE(Looks, shadows, {"--shadows"}, 0)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(Looks, ao16, {"--ao", "16"}, 16)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

// A trajectory of 200 frames of 5 000 atoms to 1280 x 720 pictures, two by
// two samples, one process on all cores: frames per second, and from the
// command's summary line how the time splits between the first pass (which
// only reads), reading the frames drawn and drawing them.
void Trajectory(benchmark::State& state) {
    const long frames = state.range(1);
    const std::string input = scratch().scene(state.range(0), frames);
    const std::string output = scratch().dir() + "/frame%05d.png";
    std::vector<std::string> args = {"render", input, "--frames", "all", "--size", "1280x720", "--aa", "2", "-o", output};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    double first = 0.0, reading = 0.0, drawing = 0.0;
    for (auto _ : state) {
        std::FILE* log = std::tmpfile();
        if (!log || vexil::render::run_render(static_cast<int>(argv.size()), argv.data(), stdout, log) != 0) {
            state.SkipWithError("render failed");
            break;
        }
        std::rewind(log);
        char line[512];
        double f = 0, r = 0, d = 0;
        while (std::fgets(line, sizeof line, log))
            std::sscanf(line, "%*d of %*d frames drawn in %*f s: first pass %lf s, reading and bonds %lf s, drawing %lf s", &f, &r, &d);
        std::fclose(log);
        first += f;
        reading += r;
        drawing += d;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames) * runs, benchmark::Counter::kIsRate);
    state.counters["first_pass_s"] = first / runs;
    state.counters["reading_bonds_s"] = reading / runs;
    state.counters["drawing_s"] = drawing / runs;
    for (long f = 0; f < frames; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%05ld.png", f);
        std::filesystem::remove(scratch().dir() + name);
    }
}

BENCHMARK(Trajectory)->Args({5000, 200})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
