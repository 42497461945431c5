#include "classic/cull/candidates.h"

#include <algorithm>
#include <cmath>

namespace vexil {

namespace {

// The pixel box of the sphere (c, r) as seen from the viewer, or false when
// the sphere reaches the viewer's depth (or is not a finite sphere).
bool project(const Point& v, double width, double height, const Point& c, double r, CullTables::Box* out) {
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
    auto clamp_pixel = [](double p, double size) { return static_cast<int>(std::clamp(p, -1.0, size)); };
    out->x0 = clamp_pixel(std::floor(lo_x) - 1.0, width);
    out->x1 = clamp_pixel(std::ceil(hi_x) + 1.0, width);
    out->y0 = clamp_pixel(std::floor(lo_y) - 1.0, height);
    out->y1 = clamp_pixel(std::ceil(hi_y) + 1.0, height);
    return true;
}

}  // namespace

CullTables build_culling(const SceneTables& scene, double width, double height) {
    CullTables k;
    k.viewer_x = scene.viewer.x;
    auto add = [&](int o, const Point& c, double r, const Quads& q) {
        for (int p = 0; p < 5; ++p)
            if (shares_quadrant(q, kPatternQuads[p])) k.gate[p].add(o);
        CullTables::Box b;
        if (!project(scene.viewer, width, height, c, r, &b)) {
            k.everywhere.add(o);
            return;
        }
        if (b.x0 > b.x1 || b.y0 > b.y1) return;
        k.box[o] = b;
        k.events[k.num_events++] = {b.x0, static_cast<int16_t>(o), true};
        k.events[k.num_events++] = {b.x1 + 1, static_cast<int16_t>(o), false};
    };
    for (int i = 0; i < scene.num_spheres; ++i) {
        const Sphere& s = scene.spherray[i];
        add(i, s.center, scene.sph_radius[i], s.quads);
    }
    for (int j = 0; j < scene.num_bonds; ++j) {
        const Bond& b = scene.bondarray[j];
        add(kBondBase + j, b.bound_center, b.bound_radius, b.quads);
    }
    // Events at one x may come in any order: an object's box ends after it starts.
    std::sort(k.events.begin(), k.events.begin() + k.num_events,
              [](const SweepEvent& a, const SweepEvent& b) { return a.x < b.x; });
    return k;
}

int pixel_pattern(const Point& viewer, int16_t x, int16_t y) {
    const double vx = viewer.x, vy = viewer.y;
    const double px = x, py = y;
    if (px > vx && py > vy) return 1;
    if (px > vx && py < vy) return 3;
    if (px < vx && py > vy) return 0;
    if (px < vx && py < vy) return 2;
    return 4;
}

void RowSweep::start_row(const CullTables& cull, int y) {
    if (&cull != cull_ || y < rows_from_ || y >= rows_to_) {
        // The events of the boxes that span row y, and the rows around it
        // whose list is the same.
        cull_ = &cull;
        rows_from_ = 0;
        rows_to_ = 1 << 30;
        num_events_ = 0;
        for (int i = 0; i < cull.num_events; ++i) {
            const SweepEvent& e = cull.events[i];
            const CullTables::Box& b = cull.box[e.object];
            if (b.y0 <= y && y <= b.y1) {
                events_[num_events_++] = e;
                rows_from_ = std::max(rows_from_, b.y0);
                rows_to_ = std::min(rows_to_, b.y1 + 1);
            } else if (b.y0 > y) {
                rows_to_ = std::min(rows_to_, b.y0);
            } else {
                rows_from_ = std::max(rows_from_, b.y1 + 1);
            }
        }
    }
    cursor_ = 0;
    active_ = cull.everywhere;
}

ObjectSet RowSweep::at(const CullTables& cull, int x, int pattern, int* run_end) {
    while (cursor_ < num_events_ && events_[cursor_].x <= x) {
        const SweepEvent& e = events_[cursor_++];
        if (e.start) active_.add(e.object);
        else active_.remove(e.object);
    }
    // The set changes at the next event, and where the pixel's quadrant
    // changes at the vertical line through the viewer.
    int end = cursor_ < num_events_ ? events_[cursor_].x : 1 << 30;
    const double vx = cull.viewer_x;
    if (x < vx) end = std::min(end, static_cast<int>(std::ceil(vx)));
    else if (x == vx) end = std::min(end, x + 1);
    *run_end = end;
    return active_ & cull.gate[pattern];
}

}  // namespace vexil
