// What the tree costs a ray on crowded atoms: 50 001 carbons all in one
// place, a millionth or a billionth of an ångström apart, and spread on a
// lattice 4 Å apart for comparison.  Counted over the 100 x 100 primary
// rays of a framed picture (nodes whose boxes a ray is tested against,
// primitives it is tested against), and timed.
#include <benchmark/benchmark.h>

#include <random>

#include "render/accel/bvh.h"
#include "render/scene/camera.h"
#include "render/pipeline/picture.h"
#include "render/scene/scene.h"
#include "render/accel/tracer.h"

namespace {

using namespace vexil::render;

constexpr int kAtoms = 50001;
constexpr int kRays = 100;

vexil::molecule::Molecule crowded(double apart) {
    vexil::molecule::Molecule m;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> jitter(-apart, apart);
    for (int i = 0; i < kAtoms; ++i) m.atoms.push_back({6, 1.0 + jitter(random), 2.0 + jitter(random), 3.0 + jitter(random)});
    return m;
}

vexil::molecule::Molecule lattice() {
    vexil::molecule::Molecule m;
    for (int i = 0; i < kAtoms; ++i) m.atoms.push_back({6, 4.0 * (i % 37), 4.0 * (i / 37 % 37), 4.0 * (i / 37 / 37)});
    return m;
}

void Crowded(benchmark::State& state, vexil::molecule::Molecule m) {
    Scene s = build_scene(m, vexil::Rotation{}, SceneSettings{});
    View v = frame_view(s.balls, kRays, kRays, 20.0, false, 1.0);
    move_eye_to_origin(s, v);
    const Bvh bvh = build_bvh(s, 1);
    WalkCount count;
    long rays = 0;
    for (auto _ : state)
        for (int y = 0; y < kRays; ++y)
            for (int x = 0; x < kRays; ++x) {
                Hit hit;
                benchmark::DoNotOptimize(closest_hit(s, bvh, view_ray(v, x + 0.5, y + 0.5), hit, count));
                ++rays;
            }
    state.counters["nodes/ray"] = static_cast<double>(count.nodes) / static_cast<double>(rays);
    state.counters["tests/ray"] = static_cast<double>(count.tests) / static_cast<double>(rays);
    state.counters["rays/s"] = benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(Crowded, one_point, crowded(0.0))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Crowded, 1e-9_apart, crowded(1e-9))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Crowded, 1e-6_apart, crowded(1e-6))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Crowded, lattice_4A, lattice())->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
