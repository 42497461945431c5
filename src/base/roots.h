// Ray tests of the modern front end's two shapes, pure functions of the ray
// and the shape.  The sphere uses the classic core's root.
#pragma once

#include "render/vec.h"
#include "trace/trace.h"

namespace vexil::render {

// The ray o + t d meets the sphere: the nearer root t, or -1.0.
inline double ball_root(Vec o, Vec d, Vec centre, double r) {
    const Vec oc = o - centre;
    return sphere_root(dot(d, d), dot(oc, d), dot(oc, oc) - r * r);
}

// The ray meets the open cylinder of radius r around base + s u, 0 <= s <=
// length (u of unit length), on its outside: the nearer root t, or -1.0.
// Seen from outside, the far root would be the inside of the tube, which
// the atom at either end hides.
inline double stick_root(Vec o, Vec d, Vec base, Vec u, double length, double r) {
    const Vec w = o - base;
    const double du = dot(d, u), wu = dot(w, u);
    const Vec dp = d - du * u, wp = w - wu * u;
    const double a = dot(dp, dp);
    if (a == 0.0) return -1.0;  // along the axis: the ends are hidden
    const double t = sphere_root(a, dot(wp, dp), dot(wp, wp) - r * r);
    if (!(t > 0.0)) return -1.0;
    const double s = wu + t * du;
    return s >= 0.0 && s <= length ? t : -1.0;
}

}  // namespace vexil::render
