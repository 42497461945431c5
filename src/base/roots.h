// Where a ray meets a sphere, the outside of an open or capped cylinder, a
// cone or a triangle: pure
// functions of the ray and the shape.  The sphere's root serves both
// commands; the classic command's cylinder keeps its own form (see
// classic/trace/trace.h).
#pragma once

#include <cmath>
#include <utility>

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

// The ray o + t d meets the triangle a, b, c (from either side): t, or
// -1.0.  Watertight: the ray is sheared so that it runs along an axis, and
// each edge's test is the same products, with the sign flipped, for the two
// triangles that share it, so no ray passes between neighbours.
inline double triangle_root(Vec o, Vec d, Vec a, Vec b, Vec c) {
    const double dv[3] = {d.x, d.y, d.z};
    const double ad[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
    const int kz = ad[0] >= ad[1] ? (ad[0] >= ad[2] ? 0 : 2) : (ad[1] >= ad[2] ? 1 : 2);
    int kx = (kz + 1) % 3, ky = (kx + 1) % 3;
    if (dv[kz] < 0.0) std::swap(kx, ky);  // keeps the winding
    const double sx = dv[kx] / dv[kz], sy = dv[ky] / dv[kz], sz = 1.0 / dv[kz];
    auto shear = [&](Vec p, double& x, double& y, double& z) {
        const double q[3] = {p.x - o.x, p.y - o.y, p.z - o.z};
        x = q[kx] - sx * q[kz];
        y = q[ky] - sy * q[kz];
        z = sz * q[kz];
    };
    double ax, ay, az, bx, by, bz, cx, cy, cz;
    shear(a, ax, ay, az);
    shear(b, bx, by, bz);
    shear(c, cx, cy, cz);
    const double u = cx * by - cy * bx, v = ax * cy - ay * cx, w = bx * ay - by * ax;
    if ((u < 0.0 || v < 0.0 || w < 0.0) && (u > 0.0 || v > 0.0 || w > 0.0)) return -1.0;
    const double det = u + v + w;
    if (det == 0.0) return -1.0;  // seen edge on
    return (u * az + v * bz + w * cz) / det;
}

// The ray meets the tube of radius r around base + s u, 0 <= s <= length,
// with a hemisphere closing it at base when caps & 1 and at the far end
// when caps & 2: the nearest root t > 0 of its outside, or -1.0.
inline double capsule_root(Vec o, Vec d, Vec base, Vec u, double length, double r, int caps) {
    double best = stick_root(o, d, base, u, length, r);
    // A cap is met where its sphere's nearer root lies beyond the tube's end.
    const auto cap = [&](Vec centre, bool far) {
        const double t = ball_root(o, d, centre, r);
        if (!(t > 0.0) || (best > 0.0 && t >= best)) return;
        const double s = dot(o + t * d - base, u);
        if (far ? s > length : s < 0.0) best = t;
    };
    if (caps & 1) cap(base, false);
    if (caps & 2) cap(base + length * u, true);
    return best;
}

// The ray meets the cone from the disk of radius r around base (normal u,
// of unit length) to its apex at base + length u, or the disk: the nearest
// root t > 0, or -1.0.
inline double cone_root(Vec o, Vec d, Vec base, Vec u, double length, double r) {
    const Vec w = o - base;
    const double du = dot(d, u), wu = dot(w, u);
    const Vec dp = d - du * u, wp = w - wu * u;
    const double k2 = (r / length) * (r / length);
    // |wp + t dp| = (r / length) (length - s), s = wu + t du along the axis
    const double q0 = length - wu, q1 = -du;
    const double a = dot(dp, dp) - k2 * q1 * q1, b = dot(wp, dp) - k2 * q0 * q1, c = dot(wp, wp) - k2 * q0 * q0;
    double best = -1.0;
    const auto take = [&](double t) {
        if (!(t > 0.0) || (best > 0.0 && t >= best)) return;
        const double s = wu + t * du;
        if (s >= 0.0 && s <= length) best = t;
    };
    if (a != 0.0) {
        const double disc = b * b - a * c;
        if (disc >= 0.0) {
            const double root = std::sqrt(disc);
            take((-b - root) / a);
            take((-b + root) / a);
        }
    } else if (b != 0.0) {
        take(-c / (2.0 * b));
    }
    if (du != 0.0) {  // the base disk
        const double t = -wu / du;
        const Vec q = wp + t * dp;
        if (t > 0.0 && (best < 0.0 || t < best) && dot(q, q) <= r * r) best = t;
    }
    return best;
}

}  // namespace vexil
