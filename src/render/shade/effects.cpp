#include "render/shade/effects.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace vexil::shade {

double fog_fraction(const Fog& fog, double depth) {
    if (!(fog.amount > 0.0) || !(fog.far > fog.near)) return 0.0;
    double f = (depth - fog.near) / (fog.far - fog.near);
    if (!(f > 0.0)) return 0.0;  // also a NaN depth
    if (f > 1.0) f = 1.0;
    return fog.amount * f;
}

Fog depth_cue(double amount, double front, double back, double width) {
    return {amount, front, front + std::max(back - front, width)};
}

namespace {

// c + t (bg - c) rounds monotonically in t, but at t = 1 it may miss the
// background by an ulp (0.236 towards 0.024 gives 0.023999999999999994):
// full fog is the background itself.
double blend(double c, double bg, double t) {
    if (t >= 1.0) return bg;
    return c + t * (bg - c);
}

}  // namespace

Color apply_fog(const Fog& fog, double depth, const Color& color, const Color& background) {
    double t = fog_fraction(fog, depth);
    if (t == 0.0) return color;
    return {blend(color.r, background.r, t), blend(color.g, background.g, t), blend(color.b, background.b, t)};
}

double scene_scale(const Point& box_min, const Point& box_max) {
    double s = 0.0;
    for (double v : {box_min.x, box_min.y, box_min.z, box_max.x, box_max.y, box_max.z}) {
        double a = std::fabs(v);
        if (a > s) s = a;
    }
    return s;
}

Point secondary_origin(const Point& hit, const Point& normal, const Point& ray_direction, double scale) {
    double facing = normal.x * ray_direction.x + normal.y * ray_direction.y + normal.z * ray_direction.z;
    double offset = kRayOffset * scale;
    if (facing > 0.0) offset = -offset;
    return {hit.x + normal.x * offset, hit.y + normal.y * offset, hit.z + normal.z * offset};
}

}  // namespace vexil::shade
