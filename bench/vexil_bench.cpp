// Renders of fixed scenes, in-process, on one worker and on every core:
// milliseconds, million pixels per second, and sphere and cylinder tests per
// pixel.  The scene is read and prepared once; each iteration builds the
// pixel loop's tables and renders every row, writing them to /dev/null.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "classic/driver/commandline.h"
#include "classic/driver/console.h"
#include "classic/driver/row_pipeline.h"
#include "classic/driver/run.h"
#include "classic/scene/scene.h"
#include "classic/trace/prepared.h"
#include "classic/trace/trace.h"
#include "image/targa.h"

namespace {

// The name points at a string literal and is not owned; it becomes the first part of the
// benchmark's name.
struct SceneFile {
    const char* name;
    std::string path;
};

std::vector<SceneFile> scenes() {
    std::vector<SceneFile> list = {
        {"bucky", std::string(VEXIL_EXAMPLES) + "/bucky.coo"},
        {"flake200", std::string(VEXIL_BENCH_SCENES) + "/flake200.coo"},
    };
    // The peers' benchmark scenes, where the checkout has them beside it.
    for (const char* name : {"helix200", "c60"}) {
        std::string path = std::string(VEXIL_SHARED_BENCH) + "/" + name + ".coo";
        struct stat st;
        // Only these two are checked on disk, so the set of benchmarks depends on the checkout;
        // the first two are listed whether or not they exist.
        if (stat(path.c_str(), &st) == 0) list.push_back({name, path});
    }
    return list;
}

void render(benchmark::State& state, const std::string& coordinates, bool all_cores) {
    const int size = static_cast<int>(state.range(0));
    const int workers = all_cores ? vexil::worker_count() : 1;
    // One handle takes both the console text and the picture bytes.
    std::FILE* quiet = std::fopen("/dev/null", "w");
    vexil::console = quiet;
    vexil::reset_all();
    for (const std::string& a : {"/i" + coordinates, "/w" + std::to_string(size), "/h" + std::to_string(size)})
        vexil::process_commandline(a.c_str());
    // Reads the width and height the arguments have just set, so it must come after them: 400 x
    // 400 puts the viewer at 200, 200.
    vexil::scene.viewer = {vexil::settings.width / 2, vexil::settings.height / 2, 1000.0};
    vexil::get_sphere_vals(vexil::console);
    vexil::prepare_scene();
    // Kept outside the loop because the per-pixel counters below divide by pixels times
    // iterations.
    vexil::RowTotals totals;
    for (auto _ : state) {
        const vexil::PreparedScene p = vexil::freeze_scene(vexil::scene, size, size);
        vexil::TargaWriter out(quiet);
        vexil::render_rows(
            p, workers, [] { return false; },
            [&](int, const uint8_t* bytes, std::size_t n) { out.put_row(bytes, n); }, &totals);
    }
    // The global console must leave this handle before it is closed, or later output would go to a
    // closed file.
    vexil::console = stdout;
    std::fclose(quiet);
    const double pixels = double(size) * size;
    const double renders = static_cast<double>(state.iterations());
    state.counters["workers"] = workers;
    // kIsRate divides by the elapsed time: 10 renders of 1000 x 1000 are 10 million pixels, which
    // in 2 s gives 5 Mpx/s.
    state.counters["Mpx/s"] = benchmark::Counter(pixels * renders / 1e6, benchmark::Counter::kIsRate);
    state.counters["spheres/px"] = totals.sphere_tests / (pixels * renders);
    state.counters["cylinders/px"] = totals.cylinder_tests / (pixels * renders);
}

// This initializer runs before main, so the benchmarks are registered by the time the library
// looks for them. Each scene gives six: two worker settings times three sizes, named like
// bucky/one_core/400.
const bool registered = [] {
    for (const SceneFile& s : scenes()) {
        for (bool all : {false, true}) {
            const std::string name = std::string(s.name) + (all ? "/all_cores" : "/one_core");
            // The path is captured by value because the scene list is gone when the benchmark
            // runs. Wall time is used since the main thread's CPU time would miss work done on
            // other threads.
            benchmark::RegisterBenchmark(name.c_str(), [path = s.path, all](benchmark::State& st) { render(st, path, all); })
                ->Arg(400)
                ->Arg(1000)
                ->Arg(2000)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
