#include "render/shade/sampling.h"

#include <cmath>

namespace vexil::shade {

namespace {

// The 64-bit finaliser of splitmix64: every input bit reaches every output
// bit, and it is a bijection, so distinct keys never collide at one stage.
uint64_t mix64(uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// sin and cos of x in [-pi/4, pi/4] by their Taylor series, evaluated in a
// fixed order of IEEE operations: the library's sin and cos may differ in
// the last bit between versions, and the picture must not.  The truncation
// error is below 5e-17 on this interval.
void quarter_sin_cos(double x, double& s, double& c) {
    double x2 = x * x;
    double ps = 1.0 / 1307674368000.0;            // 1/15!
    ps = -1.0 / 6227020800.0 + x2 * ps;           // 1/13!
    ps = 1.0 / 39916800.0 + x2 * ps;              // 1/11!
    ps = -1.0 / 362880.0 + x2 * ps;               // 1/9!
    ps = 1.0 / 5040.0 + x2 * ps;                  // 1/7!
    ps = -1.0 / 120.0 + x2 * ps;                  // 1/5!
    ps = 1.0 / 6.0 + x2 * ps;                     // 1/3! (sign below)
    s = x - x * x2 * ps;
    double pc = 1.0 / 20922789888000.0;           // 1/16!
    pc = -1.0 / 87178291200.0 + x2 * pc;          // 1/14!
    pc = 1.0 / 479001600.0 + x2 * pc;             // 1/12!
    pc = -1.0 / 3628800.0 + x2 * pc;              // 1/10!
    pc = 1.0 / 40320.0 + x2 * pc;                 // 1/8!
    pc = -1.0 / 720.0 + x2 * pc;                  // 1/6!
    pc = 1.0 / 24.0 + x2 * pc;                    // 1/4!
    pc = -0.5 + x2 * pc;                          // 1/2!
    c = 1.0 + x2 * pc;
}

// The greatest common divisor, for the lattice generators.
uint32_t gcd(uint32_t a, uint32_t b) {
    while (b != 0) {
        uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The squared distance, in units of 1/N, between the nearest two points of
// the lattice with generator g on the torus.  The lattice is a group, so
// that is the distance of the nearest point to point 0.
uint64_t lattice_spacing2(uint32_t count, uint32_t g) {
    uint64_t best = UINT64_MAX;
    for (uint32_t i = 1; i < count; ++i) {
        uint64_t dx = i < count - i ? i : count - i;
        uint64_t y = (static_cast<uint64_t>(i) * g) % count;
        uint64_t dy = y < count - y ? y : count - y;
        uint64_t d2 = dx * dx + dy * dy;
        if (d2 < best) best = d2;
    }
    return best;
}

// Above this many points the exhaustive search (count^2 steps) is too slow
// for a run's start; the generator nearest count/golden ratio that is
// coprime to count is taken instead, a lattice known to spread well.
constexpr uint32_t kSearchedLatticeMax = 4096;

uint32_t lattice_generator(uint32_t count) {
    if (count <= 2) return 1;
    if (count > kSearchedLatticeMax) {
        uint32_t g = static_cast<uint32_t>(static_cast<double>(count) * 0.6180339887498949);
        while (gcd(g, count) != 1) ++g;
        return g;
    }
    uint32_t best_g = 1;
    uint64_t best = 0;
    // g and count - g give mirrored lattices: the lower half is enough.
    for (uint32_t g = 1; g <= count / 2; ++g) {
        if (gcd(g, count) != 1) continue;
        uint64_t d2 = lattice_spacing2(count, g);
        if (d2 > best) {
            best = d2;
            best_g = g;
        }
    }
    return best_g;
}

// (cell + offset) / n, offset in [0, 1), kept inside the cell: the sum may
// round up to the next cell's edge when the offset is just below 1.
double in_cell(double cell, double offset, uint32_t n) {
    double x = (cell + offset) / n;
    double end = (cell + 1.0) / n;
    return x < end ? x : std::nextafter(end, 0.0);
}

// x t + y b + z n.
Point in_basis(const Point& t, const Point& b, const Point& n, double x, double y, double z) {
    return {x * t.x + y * b.x + z * n.x, x * t.y + y * b.y + z * n.y, x * t.z + y * b.z + z * n.z};
}

}  // namespace

SampleStream::SampleStream(const SampleKey& key) {
    uint64_t pixel = (static_cast<uint64_t>(key.x) << 32) | key.y;
    uint64_t use = (static_cast<uint64_t>(key.sample) << 32) | static_cast<uint32_t>(key.purpose);
    state_ = mix64(mix64(pixel) ^ use);
}

uint64_t SampleStream::bits(uint32_t dimension) const { return mix64(state_ ^ dimension); }

double SampleStream::unit(uint32_t dimension) const {
    return static_cast<double>(bits(dimension) >> 11) * 0x1.0p-53;
}

StratifiedPattern::StratifiedPattern(uint32_t count) : count_(count < 1 ? 1 : count) {
    uint32_t n = static_cast<uint32_t>(std::sqrt(static_cast<double>(count_)));
    while (static_cast<uint64_t>(n) * n > count_) --n;
    while (static_cast<uint64_t>(n + 1) * (n + 1) <= count_) ++n;
    if (static_cast<uint64_t>(n) * n == count_) {
        side_ = n;
    } else {
        generator_ = lattice_generator(count_);
    }
}

Sample2 StratifiedPattern::point(uint32_t index, const SampleStream& stream) const {
    index %= count_;
    if (side_ != 0) {
        double cx = static_cast<double>(index % side_);
        double cy = static_cast<double>(index / side_);
        return {in_cell(cx, stream.unit(2 * index), side_), in_cell(cy, stream.unit(2 * index + 1), side_)};
    }
    // The shift is a whole number of 1/2^53 steps, the lattice coordinates
    // are exact fractions of count: their sum wraps into [0, 1) below.
    double lu = static_cast<double>(index) / count_;
    double lv = static_cast<double>((static_cast<uint64_t>(index) * generator_) % count_) / count_;
    double u = lu + stream.unit(0);
    double v = lv + stream.unit(1);
    if (u >= 1.0) u -= 1.0;
    if (v >= 1.0) v -= 1.0;
    return {u, v};
}

void orthonormal_basis(const Point& n, Point& t, Point& b) {
    double sign = std::copysign(1.0, n.z);
    double a = -1.0 / (sign + n.z);
    double k = n.x * n.y * a;
    t = {1.0 + sign * n.x * n.x * a, sign * k, -sign * n.x};
    b = {k, sign + n.y * n.y * a, -n.y};
}

Point concentric_disc(Sample2 s) {
    double a = 2.0 * s.u - 1.0;
    double b = 2.0 * s.v - 1.0;
    if (a == 0.0 && b == 0.0) return {};
    double sn, cs;
    if (std::fabs(a) > std::fabs(b)) {
        quarter_sin_cos(kPi / 4.0 * (b / a), sn, cs);
        return {a * cs, a * sn, 0.0};
    }
    // The angle pi/2 - (pi/4)(a/b): cosine and sine swap.
    quarter_sin_cos(kPi / 4.0 * (a / b), sn, cs);
    return {b * sn, b * cs, 0.0};
}

Point cosine_hemisphere(const Point& n, Sample2 s) {
    Point d = concentric_disc(s);
    double z2 = 1.0 - d.x * d.x - d.y * d.y;
    double z = z2 > 0.0 ? std::sqrt(z2) : 0.0;
    Point t, b;
    orthonormal_basis(n, t, b);
    return in_basis(t, b, n, d.x, d.y, z);
}

Point disc_light_point(const Point& center, double radius, const Point& from, Sample2 s) {
    Point w = from - center;
    double distance = length(w);
    if (distance == 0.0) return center;
    w = (1.0 / distance) * w;
    Point t, b;
    orthonormal_basis(w, t, b);
    Point d = concentric_disc(s);
    return center + in_basis(t, b, w, radius * d.x, radius * d.y, 0.0);
}

Point sphere_light_point(const Point& center, double radius, const Point& from, Sample2 s) {
    Point w = center - from;
    double distance = length(w);
    if (distance <= radius) return center;
    w = (1.0 / distance) * w;
    // cos theta uniform in [cos theta_max, 1] is uniform in solid angle; the
    // disc point's squared radius is uniform in [0, 1] and carries it, its
    // direction the azimuth.  1 - cos theta_max is written so that it keeps
    // its digits for a small, far light.
    double sin_max2 = (radius / distance) * (radius / distance);
    double one_minus_cos_max = sin_max2 / (1.0 + std::sqrt(1.0 - sin_max2));
    Point d = concentric_disc(s);
    double r2 = d.x * d.x + d.y * d.y;
    double one_minus_cos = r2 * one_minus_cos_max;
    double cos_theta = 1.0 - one_minus_cos;
    double sin_theta = std::sqrt(one_minus_cos * (2.0 - one_minus_cos));
    double r = std::sqrt(r2);
    double cx = r > 0.0 ? d.x / r : 0.0;
    double cy = r > 0.0 ? d.y / r : 0.0;
    Point t, b;
    orthonormal_basis(w, t, b);
    Point dir = in_basis(t, b, w, sin_theta * cx, sin_theta * cy, cos_theta);
    // The nearer root of |from + s dir - center| = radius.
    double along = distance * cos_theta;
    double h2 = radius * radius - distance * distance * sin_theta * sin_theta;
    double s_hit = along - std::sqrt(h2 > 0.0 ? h2 : 0.0);
    return from + s_hit * dir;
}

}  // namespace vexil::shade
