// Embree 3's primary rays on the spheres and sticks `vexil render` draws of
// a molecule file: the same scene (read, bonded and framed by vexil's own
// code, eye at the origin), one rtcIntersect1 a pixel at the pixel's
// centre, medium build quality, the half sticks as round linear curves,
// and one Lambert light, so the hits are used.  Prints the build and trace
// seconds (the best and the median of the runs) on one line:
//
//   embree_trace FILE WxH THREADS [RUNS]
//   -> atoms 100001 sticks 101753 build_s 0.040 trace_best_s 0.185 trace_median_s 0.192 hits 1309206 ...
//
// A benchmark only: nothing of vexil depends on Embree.
#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "render/cli/options.h"
#include "render/run/cell_frames.h"
#include "render/run/frame_plan.h"
#include "render/run/input.h"
#include "render/run/survey.h"
#include "render/pipeline/picture.h"
#include "render/scene/primitives.h"

namespace {

using namespace vexil::render;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The frame as `vexil render FILE --size WxH --aa 1` prepares it.
PreparedFrame prepare(const std::string& file, const std::string& size, int threads) {
    std::vector<std::string> words{"render", file, "--size", size, "--aa", "1", "--threads", std::to_string(threads),
                                   "-q"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    Parsed parsed = parse_options(static_cast<int>(argv.size()), argv.data(), stdout, stderr);
    if (!parsed.settings) std::exit(2);
    const Settings& o = *parsed.settings;
    Input input(o.input, static_cast<unsigned>(threads));
    Survey s = survey(o, input, stderr);
    if (!s.only) {
        std::fprintf(stderr, "embree_trace: %s: one frame wanted\n", file.c_str());
        std::exit(1);
    }
    if (!s.only_unbonded) frame_bonds(o, *s.only, threads);
    return prepare_frame(o, s, *s.only, false, threads);
}

void fail_on_error(RTCDevice device, const char* what) {
    if (rtcGetDeviceError(device) != RTC_ERROR_NONE) {
        std::fprintf(stderr, "embree_trace: %s failed\n", what);
        std::exit(1);
    }
}

// The balls as points of their radius, every half stick as one round
// linear curve segment of the bond's radius.
RTCScene embree_scene(RTCDevice device, const Scene& s) {
    RTCScene scene = rtcNewScene(device);
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_MEDIUM);
    RTCGeometry balls = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_SPHERE_POINT);
    auto* points = static_cast<float*>(
        rtcSetNewGeometryBuffer(balls, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4, 4 * sizeof(float), s.balls.size()));
    for (size_t i = 0; i < s.balls.size(); ++i) {
        const auto& b = s.balls[i];
        points[4 * i] = static_cast<float>(b.x);
        points[4 * i + 1] = static_cast<float>(b.y);
        points[4 * i + 2] = static_cast<float>(b.z);
        points[4 * i + 3] = static_cast<float>(b.r);
    }
    rtcCommitGeometry(balls);
    rtcAttachGeometry(scene, balls);
    rtcReleaseGeometry(balls);

    std::vector<HalfAxis> halves;
    for (uint32_t k = 0; k < s.sticks.size(); ++k)
        for (int side = 0; side < 2; ++side) {
            const HalfAxis h = half_axis(s, part_of(s, half_stick_number(s, k, side)));
            if (h.length > 0.0) halves.push_back(h);
        }
    if (!halves.empty()) {
        RTCGeometry tubes = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_ROUND_LINEAR_CURVE);
        auto* ends = static_cast<float*>(rtcSetNewGeometryBuffer(tubes, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4,
                                                                 4 * sizeof(float), 2 * halves.size()));
        auto* starts = static_cast<unsigned*>(
            rtcSetNewGeometryBuffer(tubes, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT, sizeof(unsigned), halves.size()));
        const auto r = static_cast<float>(s.bond_radius);
        for (size_t i = 0; i < halves.size(); ++i) {
            const HalfAxis& h = halves[i];
            const vexil::Vec to = h.from + h.length * h.u;
            const float v[8] = {float(h.from.x), float(h.from.y), float(h.from.z), r, float(to.x), float(to.y),
                                float(to.z), r};
            std::copy(v, v + 8, ends + 8 * i);
            starts[i] = static_cast<unsigned>(2 * i);
        }
        rtcCommitGeometry(tubes);
        rtcAttachGeometry(scene, tubes);
        rtcReleaseGeometry(tubes);
    }
    rtcCommitScene(scene);
    fail_on_error(device, "building the scene");
    return scene;
}

// One ray a pixel, rows dealt out to the threads; returns the pixels hit
// and adds up their Lambert light (so nothing is left out as unused).
long trace(RTCScene scene, const View& view, int threads, double& light) {
    std::atomic<int> next_row{0};
    std::atomic<long> hits{0};
    std::vector<double> sums(threads, 0.0);
    const float lx = -0.48f, ly = 0.58f, lz = 0.66f;  // toward the light
    auto work = [&](int t) {
        long mine = 0;
        double sum = 0.0;
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        for (int y; (y = next_row.fetch_add(1)) < view.height;) {
            for (int x = 0; x < view.width; ++x) {
                const Ray ray = view_ray(view, x + 0.5, y + 0.5);
                RTCRayHit rh{};
                rh.ray.org_x = static_cast<float>(ray.o.x);
                rh.ray.org_y = static_cast<float>(ray.o.y);
                rh.ray.org_z = static_cast<float>(ray.o.z);
                rh.ray.dir_x = static_cast<float>(ray.d.x);
                rh.ray.dir_y = static_cast<float>(ray.d.y);
                rh.ray.dir_z = static_cast<float>(ray.d.z);
                rh.ray.tnear = 0.0f;
                rh.ray.tfar = INFINITY;
                rh.ray.mask = ~0u;
                rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                rtcIntersect1(scene, &context, &rh);
                if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
                ++mine;
                const float n = std::sqrt(rh.hit.Ng_x * rh.hit.Ng_x + rh.hit.Ng_y * rh.hit.Ng_y +
                                          rh.hit.Ng_z * rh.hit.Ng_z);
                const float c = (rh.hit.Ng_x * lx + rh.hit.Ng_y * ly + rh.hit.Ng_z * lz) / n;
                sum += c > 0.0f ? c : 0.0f;
            }
        }
        hits += mine;
        sums[t] = sum;
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    for (auto& th : pool) th.join();
    light = 0.0;
    for (double s : sums) light += s;
    return hits.load();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: embree_trace FILE WxH THREADS [RUNS]\n");
        return 2;
    }
    const int threads = std::max(1, std::atoi(argv[3]));
    const int runs = argc == 5 ? std::max(1, std::atoi(argv[4])) : 5;
    const PreparedFrame f = prepare(argv[1], argv[2], threads);
    if (f.view.ortho) return 2;

    const std::string config = "threads=" + std::to_string(threads);
    RTCDevice device = rtcNewDevice(config.c_str());
    fail_on_error(device, "making the device");
    const double t0 = now();
    RTCScene scene = embree_scene(device, f.scene);
    const double build = now() - t0;

    std::vector<double> times;
    long hits = 0;
    double light = 0.0;
    for (int r = 0; r < runs; ++r) {
        const double start = now();
        hits = trace(scene, f.view, threads, light);
        times.push_back(now() - start);
    }
    std::sort(times.begin(), times.end());
    std::printf("atoms %zu sticks %zu build_s %.4f trace_best_s %.4f trace_median_s %.4f hits %ld light %.1f\n",
                f.scene.balls.size(), f.scene.sticks.size(), build, times.front(), times[times.size() / 2], hits,
                light);
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
    return 0;
}
