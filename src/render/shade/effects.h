// Small rules the pixel loop applies after a hit is found: depth cueing,
// and where a shadow or occlusion ray starts.
#pragma once

#include "base/color.h"
#include "base/vec.h"

namespace vexil::shade {

// Depth cueing: a hit at `depth` is blended towards the background by
// amount * (depth - near) / (far - near), the fraction clamped to [0, 1];
// near and far are the depths where the cue starts and where it is full
// (depth_cue below), amount is in [0, 1] (0: none).  A hit at or before near keeps its colour exactly;
// at or beyond far it is colour + amount * (background - colour), the
// background itself when amount is 1.  The result never moves away from the
// background as depth grows.  When far <= near there is no depth range and
// no fog.
struct Fog {
    double amount = 0.0;
    double near = 0.0;
    double far = 0.0;
};

double fog_fraction(const Fog& fog, double depth);

// The depth cue of a picture: from the nearest surface at depth `front` to
// the front of the farthest atom at `back`, reaching `amount` there only
// when that depth is at least the molecule's `width` across the view, so
// a flat molecule seen face on is hardly fogged while the back of a round
// one fades: the fraction at depth d is amount (d - front) / max(back -
// front, width).
Fog depth_cue(double amount, double front, double back, double width);

Color apply_fog(const Fog& fog, double depth, const Color& color, const Color& background);

// Where a secondary ray (shadow, occlusion) starts: the hit moved off the
// surface by kRayOffset times the scene scale, along the unit normal turned to
// the side the primary ray came from (the inside of an open cylinder is lit
// from the inside).  The scene scale is the largest magnitude of any
// coordinate of the scene's bounding box, which bounds both the rounding
// error of a hit point (relative to its coordinates) and the scene's size;
// 1e-7 of it is far beyond the error of a grazing hit in doubles (about
// 1.5e-8 of the radius) and far below a pixel of any picture.
inline constexpr double kRayOffset = 1e-7;

double scene_scale(const Point& box_min, const Point& box_max);
Point secondary_origin(const Point& hit, const Point& normal, const Point& ray_direction, double scene_scale);

}  // namespace vexil::shade
