#include "render/camera.h"

#include <algorithm>
#include <cmath>

#include "render/eigen.h"

namespace vexil::render {

Rotation then(const Rotation& a, const Rotation& b) {
    Rotation r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = b.m[i][0] * a.m[0][j] + b.m[i][1] * a.m[1][j] + b.m[i][2] * a.m[2][j];
    return r;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

Rotation about(int axis, double degrees) {
    const double c = std::cos(degrees * kPi / 180.0), s = std::sin(degrees * kPi / 180.0);
    Rotation r;
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    r.m[i][i] = c;
    r.m[i][j] = -s;
    r.m[j][i] = s;
    r.m[j][j] = c;
    return r;
}

}  // namespace

Rotation rotation_xyz(double x_deg, double y_deg, double z_deg) {
    return then(then(about(0, x_deg), about(1, y_deg)), about(2, z_deg));
}

Rotation principal_axes(const std::vector<molecule::Atom>& atoms) {
    Rotation r;
    if (atoms.empty()) return r;
    Vec mean{};
    for (const auto& a : atoms) mean = mean + Vec{a.x, a.y, a.z};
    mean = (1.0 / static_cast<double>(atoms.size())) * mean;
    double cov[3][3] = {};
    for (const auto& a : atoms) {
        const double d[3] = {a.x - mean.x, a.y - mean.y, a.z - mean.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) cov[i][j] += d[i] * d[j];
    }
    const Eigen3 e = symmetric_eigen(cov);
    Vec axis[2];
    for (int k = 0; k < 2; ++k) {
        Vec u{e.vectors[k][0], e.vectors[k][1], e.vectors[k][2]};
        double third = 0.0;
        for (const auto& a : atoms) {
            const double s = dot(u, Vec{a.x - mean.x, a.y - mean.y, a.z - mean.z});
            third += s * s * s;
        }
        // A symmetric molecule has no third moment worth the name: then the
        // largest component of the axis points to +.
        const double spread = std::sqrt(std::max(e.values[k], 0.0));
        if (std::fabs(third) <= 1e-9 * spread * spread * spread) {
            const double c[3] = {u.x, u.y, u.z};
            int big = 0;
            for (int i = 1; i < 3; ++i)
                if (std::fabs(c[i]) > std::fabs(c[big]) + 1e-12) big = i;
            third = c[big];
        }
        axis[k] = third < 0.0 ? -1.0 * u : u;
    }
    const Vec z = cross(axis[0], axis[1]);
    const Vec rows[3] = {axis[0], axis[1], z};
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = rows[i].x;
        r.m[i][1] = rows[i].y;
        r.m[i][2] = rows[i].z;
    }
    return r;
}

namespace {

// The tangents of the margin planes' half-angles: the field of view spans
// the smaller side; the margin takes kMargin of it off each edge.
void margin_tangents(int width, int height, double tan_half, double& tx, double& ty) {
    const double s = std::min(width, height);
    tx = tan_half * (width / 2.0 - kMargin * s) / (s / 2.0);
    ty = tan_half * (height / 2.0 - kMargin * s) / (s / 2.0);
}

}  // namespace

View frame_view(const std::vector<Ball>& balls, int width, int height, double fov_deg, bool ortho,
                double zoom) {
    View v;
    v.width = width;
    v.height = height;
    v.ortho = ortho;
    const double s = std::min(width, height);
    if (ortho) {
        // Pixel size such that the farthest reach in x and in y fits the
        // picture less its margins.
        double px = 0.0, front = 0.0;
        for (const Ball& b : balls) {
            px = std::max(px, (std::fabs(b.x) + b.r) / (width / 2.0 - kMargin * s));
            px = std::max(px, (std::fabs(b.y) + b.r) / (height / 2.0 - kMargin * s));
            front = std::max(front, b.z + b.r);
        }
        if (!(px > 0.0)) px = 1.0 / s;
        v.pixel = px / zoom;
        v.near_z = front + 1.0;
        return v;
    }
    const double tan_half = std::tan(fov_deg * 3.14159265358979323846 / 360.0);
    double tx, ty;
    margin_tangents(width, height, tan_half, tx, ty);
    const double sx = std::sqrt(1.0 + tx * tx), sy = std::sqrt(1.0 + ty * ty);
    // A ball lies inside the plane x = tx (D - z) through the eye when its
    // centre is at least r from it: D >= z + (|x| + r sqrt(1 + tx^2)) / tx.
    double eye = 0.0;
    bool first = true;
    for (const Ball& b : balls) {
        const double dx = b.z + (std::fabs(b.x) + b.r * sx) / tx;
        const double dy = b.z + (std::fabs(b.y) + b.r * sy) / ty;
        const double d = std::max(dx, dy);
        if (first || d > eye) eye = d;
        first = false;
    }
    v.eye_z = eye;
    v.pixel = tan_half / (s / 2.0) / zoom;
    return v;
}

double margin_clearance(const View& view, const Ball& b) {
    const double s = std::min(view.width, view.height);
    if (view.ortho) {
        const double hx = view.pixel * (view.width / 2.0 - kMargin * s);
        const double hy = view.pixel * (view.height / 2.0 - kMargin * s);
        return std::min(hx - std::fabs(b.x), hy - std::fabs(b.y)) - b.r;
    }
    const double tx = view.pixel * (view.width / 2.0 - kMargin * s);
    const double ty = view.pixel * (view.height / 2.0 - kMargin * s);
    const double depth = view.eye_z - b.z;
    const double cx = (tx * depth - std::fabs(b.x)) / std::sqrt(1.0 + tx * tx);
    const double cy = (ty * depth - std::fabs(b.y)) / std::sqrt(1.0 + ty * ty);
    return std::min(cx, cy) - b.r;
}

}  // namespace vexil::render
