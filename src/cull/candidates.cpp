#include "cull/candidates.h"

#include <algorithm>
#include <cmath>

#include "scene/scene.h"

namespace vexil {

namespace {

struct Box {
    int x0, x1, y0, y1;  // inclusive pixel ranges; x0 > x1 when never met
};

struct Event {
    int x;
    int16_t object;
    bool start;
};

struct Culling {
    bool built = false;
    std::array<Box, kMaxObjects> box{};
    ObjectSet boxed;       // objects with a box
    ObjectSet everywhere;  // objects kept for every pixel
    std::array<ObjectSet, 5> gate;

    // Row sweep state.
    int rows_from = 0, rows_to = 0;  // rows for which `events` is valid
    std::array<Event, 2 * kMaxObjects> events{};
    int num_events = 0;
    int sweep_row = -1, sweep_x = -1, cursor = 0;
    ObjectSet active;
};

Culling culling;

// The pixel box of the sphere (c, r) as seen from the viewer, or false when
// the sphere reaches the viewer's depth (or is not a finite sphere).
bool project(const Point& c, double r, Box* out) {
    const Point& v = scene.viewer;
    r = std::fabs(r);
    // The primary rays start at the truncated viewer (less than a unit off in
    // x and y) and the tests round: widen the sphere well beyond both.
    const double far = std::fabs(c.x - v.x) + std::fabs(c.y - v.y) + std::fabs(c.z - v.z);
    const double grown = r + 2.0 + 1e-6 * (far + r);
    if (!(c.z + grown < v.z - 1.0)) return false;
    double lo_x = HUGE_VAL, hi_x = -HUGE_VAL, lo_y = HUGE_VAL, hi_y = -HUGE_VAL;
    for (int corner = 0; corner < 8; ++corner) {
        const double qx = c.x + (corner & 1 ? grown : -grown);
        const double qy = c.y + (corner & 2 ? grown : -grown);
        const double qz = c.z + (corner & 4 ? grown : -grown);
        const double lambda = v.z / (v.z - qz);
        const double px = v.x + (qx - v.x) * lambda;
        const double py = v.y + (qy - v.y) * lambda;
        lo_x = std::min(lo_x, px);
        hi_x = std::max(hi_x, px);
        lo_y = std::min(lo_y, py);
        hi_y = std::max(hi_y, py);
    }
    if (!(std::isfinite(lo_x) && std::isfinite(hi_x) && std::isfinite(lo_y) && std::isfinite(hi_y)))
        return false;
    const double w = settings.width, h = settings.height;
    auto clamp_pixel = [](double p, double size) {
        return static_cast<int>(std::clamp(p, -1.0, size));
    };
    out->x0 = clamp_pixel(std::floor(lo_x) - 1.0, w);
    out->x1 = clamp_pixel(std::ceil(hi_x) + 1.0, w);
    out->y0 = clamp_pixel(std::floor(lo_y) - 1.0, h);
    out->y1 = clamp_pixel(std::ceil(hi_y) + 1.0, h);
    return true;
}

void add_object(int o, const Point& c, double r, const Quads& q) {
    for (int p = 0; p < 5; ++p)
        if (shares_quadrant(q, kPatternQuads[p])) culling.gate[p].add(o);
    Box b;
    if (!project(c, r, &b)) {
        culling.everywhere.add(o);
        return;
    }
    if (b.x0 > b.x1 || b.y0 > b.y1) return;
    culling.box[o] = b;
    culling.boxed.add(o);
}

// Collects the x events of the objects whose box spans row y, and the rows
// for which that list stays the same.
void build_row_events(int y) {
    Culling& k = culling;
    k.rows_from = 0;
    k.rows_to = 1 << 30;
    k.num_events = 0;
    k.boxed.for_each([&](int o) {
        const Box& b = k.box[o];
        if (b.y0 <= y && y <= b.y1) {
            k.events[k.num_events++] = {b.x0, static_cast<int16_t>(o), true};
            k.events[k.num_events++] = {b.x1 + 1, static_cast<int16_t>(o), false};
            k.rows_from = std::max(k.rows_from, b.y0);
            k.rows_to = std::min(k.rows_to, b.y1 + 1);
        } else if (b.y0 > y) {
            k.rows_to = std::min(k.rows_to, b.y0);
        } else {
            k.rows_from = std::max(k.rows_from, b.y1 + 1);
        }
    });
    std::sort(k.events.begin(), k.events.begin() + k.num_events,
              [](const Event& a, const Event& b) { return a.x < b.x; });
}

}  // namespace

void build_candidates() {
    culling = Culling{};
    for (int i = 0; i < scene.num_spheres; ++i) {
        const Sphere& s = scene.spherray[i];
        add_object(i, s.center, scene.sph_radius[i], s.quads);
    }
    for (int j = 0; j < scene.num_bonds; ++j) {
        const Bond& b = scene.bondarray[j];
        add_object(kBondBase + j, b.bound_center, b.bound_radius, b.quads);
    }
    culling.built = true;
}

int pixel_pattern(int16_t x, int16_t y) {
    const double vx = scene.viewer.x, vy = scene.viewer.y;
    const double px = x, py = y;
    if (px > vx && py > vy) return 1;
    if (px > vx && py < vy) return 3;
    if (px < vx && py > vy) return 0;
    if (px < vx && py < vy) return 2;
    return 4;
}

const ObjectSet& gate_set(int pattern) {
    if (!culling.built) build_candidates();
    return culling.gate[pattern];
}

ObjectSet primary_candidates(int16_t x, int16_t y, int pattern, int* run_end) {
    Culling& k = culling;
    if (!k.built) build_candidates();
    if (y < k.rows_from || y >= k.rows_to || k.sweep_row < 0) {
        build_row_events(y);
        k.sweep_row = -1;
    }
    if (y != k.sweep_row || x < k.sweep_x) {
        k.sweep_row = y;
        k.cursor = 0;
        k.active = k.everywhere;
    }
    while (k.cursor < k.num_events && k.events[k.cursor].x <= x) {
        const Event& e = k.events[k.cursor++];
        if (e.start) k.active.add(e.object);
        else k.active.remove(e.object);
    }
    k.sweep_x = x;
    // The set changes at the next event, and where the pixel's quadrant
    // changes at the vertical line through the viewer.
    int end = k.cursor < k.num_events ? k.events[k.cursor].x : 1 << 30;
    const double vx = scene.viewer.x;
    if (x < vx) end = std::min(end, static_cast<int>(std::ceil(vx)));
    else if (x == vx) end = std::min(end, x + 1);
    *run_end = end;
    return k.active & k.gate[pattern];
}

}  // namespace vexil
