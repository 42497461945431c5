// Whole renders of fixed scenes, in-process, written to /dev/null: seconds,
// million pixels per second, and sphere and cylinder tests per pixel.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/run.h"
#include "trace/trace.h"

namespace {

struct SceneFile {
    const char* name;
    std::string path;
};

std::vector<SceneFile> scenes() {
    std::vector<SceneFile> list = {
        {"bucky", std::string(VEXIL_EXAMPLES) + "/bucky.coo"},
        {"flake200", std::string(VEXIL_BENCH_SCENES) + "/flake200.coo"},
    };
    // The peers' benchmark helix, where the checkout has it beside it.
    std::string helix = std::string(VEXIL_SHARED_BENCH) + "/helix200.coo";
    struct stat st;
    if (stat(helix.c_str(), &st) == 0) list.push_back({"helix200", helix});
    return list;
}

void render(benchmark::State& state, const std::string& coordinates) {
    const int size = static_cast<int>(state.range(0));
    std::string in = "/i" + coordinates, out = "/t/dev/null", w = "/w" + std::to_string(size),
                h = "/h" + std::to_string(size), lock = "/l";
    char* argv[] = {const_cast<char*>("vexil"), in.data(), out.data(), w.data(), h.data(), lock.data()};
    std::FILE* quiet = std::fopen("/dev/null", "w");
    vexil::console = quiet;
    uint64_t spheres = 0, cylinders = 0;
    for (auto _ : state) {
        if (vexil::run(6, argv) != 0) state.SkipWithError("the render failed");
        spheres += vexil::trace.sphere_tests;
        cylinders += vexil::trace.cylinder_tests;
    }
    vexil::console = stdout;
    std::fclose(quiet);
    const double pixels = double(size) * size;
    const double renders = static_cast<double>(state.iterations());
    state.counters["Mpx/s"] = benchmark::Counter(pixels * renders / 1e6, benchmark::Counter::kIsRate);
    state.counters["spheres/px"] = spheres / (pixels * renders);
    state.counters["cylinders/px"] = cylinders / (pixels * renders);
}

const bool registered = [] {
    for (const SceneFile& s : scenes()) {
        benchmark::RegisterBenchmark(s.name, [path = s.path](benchmark::State& st) { render(st, path); })
            ->Arg(400)
            ->Arg(1000)
            ->Arg(2000)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
