#include "render/scene/camera.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "render/scene/eigen.h"

namespace vexil::render {

namespace {

// The classic command's turn about one axis, with pi in full.
Rotation about(int axis, double degrees) {
    double m[16];
    rotation_matrix(axis, degrees * kPi / 180.0, m);
    Rotation r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[4 * i + j];
    return r;
}

}  // namespace

Rotation rotation_xyz(double x_deg, double y_deg, double z_deg) {
    return then(then(about(0, x_deg), about(1, y_deg)), about(2, z_deg));
}

Rotation principal_axes(const std::vector<molecule::Atom>& atoms) {
    AxisSums sums;
    for (const auto& a : atoms) sums.add(a);
    return sums.axes();
}

void AxisSums::add(const molecule::Atom& a) {
    if (n_ == 0.0) shift_ = Vec{a.x, a.y, a.z};
    const double d[3] = {a.x - shift_.x, a.y - shift_.y, a.z - shift_.z};
    n_ += 1.0;
    for (int i = 0; i < 3; ++i) {
        s1_[i] += d[i];
        for (int j = 0; j < 3; ++j) {
            s2_[i][j] += d[i] * d[j];
            for (int k = 0; k < 3; ++k) s3_[i][j][k] += d[i] * d[j] * d[k];
        }
    }
}

Rotation AxisSums::axes() const {
    Rotation r;
    if (n_ == 0.0) return r;
    double cov[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) cov[i][j] = s2_[i][j] - s1_[i] * s1_[j] / n_;
    const Eigen3 e = symmetric_eigen(cov);
    Vec axis[2];
    for (int k = 0; k < 2; ++k) {
        Vec u{e.vectors[k][0], e.vectors[k][1], e.vectors[k][2]};
        const double c[3] = {u.x, u.y, u.z};
        // The third moment along u about the mean, from the moments about the
        // shift: sum (p - m)^3 with p = u . d and m the mean of p.
        double p1 = 0.0, p2 = 0.0, p3 = 0.0;
        for (int i = 0; i < 3; ++i) {
            p1 += c[i] * s1_[i];
            for (int j = 0; j < 3; ++j) {
                p2 += c[i] * c[j] * s2_[i][j];
                for (int l = 0; l < 3; ++l) p3 += c[i] * c[j] * c[l] * s3_[i][j][l];
            }
        }
        const double m = p1 / n_;
        double third = p3 - 3.0 * m * p2 + 3.0 * m * m * p1 - n_ * m * m * m;
        // A symmetric molecule has no third moment worth the name: then the
        // largest component of the axis points to +.
        const double spread = std::sqrt(std::max(e.values[k], 0.0));
        if (std::fabs(third) <= 1e-9 * spread * spread * spread) {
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

View frame_view(std::span<const Ball> balls, int width, int height, double fov_deg, bool ortho,
                double zoom) {
    Framer framer(width, height, fov_deg, ortho, zoom);
    for (const Ball& b : balls) framer.add(b);
    return framer.view(Vec{0.0, 0.0, 0.0});
}

Framer::Framer(int width, int height, double fov_deg, bool ortho, double zoom)
    : zoom_(zoom), tan_half_(std::tan(fov_deg * kPi / 360.0)) {
    base_.width = width;
    base_.height = height;
    base_.ortho = ortho;
    if (!ortho) {
        margin_tangents(width, height, tan_half_, tx_, ty_);
        sx_ = std::sqrt(1.0 + tx_ * tx_);
        sy_ = std::sqrt(1.0 + ty_ * ty_);
    }
    for (int k = 0; k < 3; ++k) {
        lo_[k] = INFINITY;
        hi_[k] = -INFINITY;
    }
    for (double& s : side_) s = -INFINITY;
}

void Framer::add(const Ball& b) {
    any_ = true;
    const double c[3] = {b.x, b.y, b.z};
    for (int k = 0; k < 3; ++k) {
        lo_[k] = std::min(lo_[k], c[k] - b.r);
        hi_[k] = std::max(hi_[k], c[k] + b.r);
    }
    if (base_.ortho) return;
    // A ball lies inside the plane x = tx (D - z) through the eye when its
    // centre is at least r from it: D >= z + (|x| + r sqrt(1 + tx^2)) / tx.
    side_[0] = std::max(side_[0], b.z + (b.x + b.r * sx_) / tx_);
    side_[1] = std::max(side_[1], b.z + (-b.x + b.r * sx_) / tx_);
    side_[2] = std::max(side_[2], b.z + (b.y + b.r * sy_) / ty_);
    side_[3] = std::max(side_[3], b.z + (-b.y + b.r * sy_) / ty_);
}

void Framer::add(const Framer& other) {
    if (!other.any_) return;
    any_ = true;
    for (int k = 0; k < 3; ++k) {
        lo_[k] = std::min(lo_[k], other.lo_[k]);
        hi_[k] = std::max(hi_[k], other.hi_[k]);
    }
    for (int k = 0; k < 4; ++k) side_[k] = std::max(side_[k], other.side_[k]);
}

Vec Framer::centre() const {
    if (!any_) return Vec{0.0, 0.0, 0.0};
    return Vec{(lo_[0] + hi_[0]) / 2.0, (lo_[1] + hi_[1]) / 2.0, (lo_[2] + hi_[2]) / 2.0};
}

View Framer::view(Vec c) const {
    View v = base_;
    const double s = std::min(v.width, v.height);
    if (v.ortho) {
        // Pixel size such that the farthest reach in x and in y fits the
        // picture less its margins.
        double px = 0.0, front = 0.0;
        if (any_) {
            px = std::max(hi_[0] - c.x, c.x - lo_[0]) / (v.width / 2.0 - kMargin * s);
            px = std::max(px, std::max(hi_[1] - c.y, c.y - lo_[1]) / (v.height / 2.0 - kMargin * s));
            front = std::max(0.0, hi_[2] - c.z);
        }
        if (!(px > 0.0)) px = 1.0 / s;
        v.pixel = px / zoom_;
        v.near_z = front + 1.0;
        return v;
    }
    // Moving the balls by -c moves each plane's reach by -c.z -+ c.x / tx.
    if (any_)
        v.eye_z = std::max(std::max(side_[0] - c.z - c.x / tx_, side_[1] - c.z + c.x / tx_),
                           std::max(side_[2] - c.z - c.y / ty_, side_[3] - c.z + c.y / ty_));
    v.pixel = tan_half_ / (s / 2.0) / zoom_;
    return v;
}

void FramingFront::climb(Stair& stair, double across, const Ball& b) {
    auto at = stair.lower_bound(b.z);
    if (at != stair.end() && at->second.first >= across) return;  // passed by one as far in front
    if (at != stair.end() && at->first == b.z) {
        at = stair.erase(at);
        --size_;
    }
    while (at != stair.begin() && std::prev(at)->second.first <= across) {
        stair.erase(std::prev(at));
        --size_;
    }
    stair.emplace_hint(at, b.z, std::make_pair(across, b));
    ++size_;
}

void FramingFront::add(const Ball& b) {
    const double c[3] = {b.x, b.y, b.z};
    if (!any_) extreme_.fill(b);
    any_ = true;
    for (int k = 0; k < 3; ++k) {
        const Ball& lo = extreme_[2 * k];
        const Ball& hi = extreme_[2 * k + 1];
        const double lo_c[3] = {lo.x, lo.y, lo.z}, hi_c[3] = {hi.x, hi.y, hi.z};
        if (c[k] - b.r < lo_c[k] - lo.r) extreme_[2 * k] = b;
        if (c[k] + b.r > hi_c[k] + hi.r) extreme_[2 * k + 1] = b;
    }
    std::array<Stair, 4>& stairs = stairs_[b.r];
    climb(stairs[0], b.x, b);
    climb(stairs[1], -b.x, b);
    climb(stairs[2], b.y, b);
    climb(stairs[3], -b.y, b);
}

void FramingFront::into(Framer& framer) const {
    if (!any_) return;
    for (const Ball& b : extreme_) framer.add(b);
    for (const auto& [r, stairs] : stairs_)
        for (const Stair& stair : stairs)
            for (const auto& [z, kept] : stair) framer.add(kept.second);
}

}  // namespace vexil::render
