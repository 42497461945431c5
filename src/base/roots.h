// Where a ray meets a sphere or the outside of an open cylinder: pure
// functions of the ray and the shape.  The sphere's root serves both
// commands; the classic command's cylinder keeps its own form (see
// classic/trace/trace.h).
#pragma once

#include <cmath>

#include "base/vec.h"

namespace vexil {

// The nearer root of the ray-sphere quadratic in half-b form, or -1.0; the
// root is returned as computed, also when it is 0 or negative.
inline double sphere_root(double a, double b, double c) {
    double disc = b * b - a * c;
    if (disc < 0.0) return -1.0;
    if (disc == 0.0) return -b / a;
    return (-b - std::sqrt(disc)) / a;
}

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

}  // namespace vexil
