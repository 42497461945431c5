#include "render/scene/probe_surface.h"

#include <algorithm>
#include <cmath>

#include "base/threads.h"
#include "render/scene/point_cells.h"

namespace vexil::render {

namespace {

// Items 0 .. n - 1 dealt round the threads, each written to its own place.
template <class F>
void each_item(std::size_t n, int threads, F&& f) {
    const int parts = static_cast<int>(std::clamp<std::size_t>(n / 64, 1, std::size_t(std::max(threads, 1))));
    in_parts(parts, [&](int t) {
        for (std::size_t i = std::size_t(t); i < n; i += std::size_t(parts)) f(i);
    });
}

// Points spread evenly over the unit sphere (a golden-angle spiral).
const std::vector<Vec>& sphere_points() {
    static const std::vector<Vec> points = [] {
        std::vector<Vec> p(kSpherePoints);
        const double turn = kPi * (3.0 - std::sqrt(5.0));
        for (int k = 0; k < kSpherePoints; ++k) {
            const double z = 1.0 - (2.0 * k + 1.0) / kSpherePoints, r = std::sqrt(1.0 - z * z);
            p[k] = {r * std::cos(turn * k), r * std::sin(turn * k), z};
        }
        return p;
    }();
    return points;
}

// A unit vector at right angles to unit u.
Vec across(Vec u) {
    const Vec axis = std::fabs(u.x) < 0.6 ? Vec{1, 0, 0} : std::fabs(u.y) < 0.6 ? Vec{0, 1, 0} : Vec{0, 0, 1};
    return unit(cross(u, axis));
}

// The area per radian around the axis of the torus the probe sweeps
// between atoms a and b: the probe's centre rho from the axis, x0 along it
// from a's centre, b's centre d from a's.  Where the probe reaches past the
// axis (rho < probe) the part beyond it is inside the probe's other places.
// It is shared between the two atoms where a point of it is as near the
// one's sphere as the other's (ra, rb their radii): a's part first.
struct Band {
    double a, b;
};
Band torus_band(double rho, double x0, double d, double p, double ra, double rb) {
    const double ta = std::atan2(-x0, rho), tb = std::atan2(d - x0, rho);
    const auto integral = [&](double t0, double t1) { return p * (rho * (t1 - t0) - p * (std::sin(t1) - std::sin(t0))); };
    const auto part = [&](double t0, double t1) {
        double area = integral(t0, t1);
        if (rho < p) {
            const double tc = std::acos(rho / p), lo = std::max(t0, -tc), hi = std::min(t1, tc);
            if (lo < hi) area -= integral(lo, hi);
        }
        return area;
    };
    // The probe's point at angle t, in (along the axis, from it); nearer
    // a's sphere than b's at ta, b's at tb.
    const auto closer_to_b = [&](double t) {
        const double u = x0 + p * std::sin(t), v = rho - p * std::cos(t);
        return std::hypot(u, v) - ra > std::hypot(u - d, v) - rb;
    };
    double lo = ta, hi = tb;
    for (int i = 0; i < 60 && hi - lo > 1e-12; ++i) {
        const double mid = 0.5 * (lo + hi);
        (closer_to_b(mid) ? hi : lo) = mid;
    }
    const double border = 0.5 * (lo + hi);
    return {part(ta, border), part(border, tb)};
}

// The area of the spherical triangle of unit vectors a, b, c on the unit
// sphere.
double spherical_triangle(Vec a, Vec b, Vec c) {
    const double triple = std::fabs(dot(a, cross(b, c)));
    const double below = 1.0 + dot(a, b) + dot(b, c) + dot(c, a);
    return 2.0 * std::atan2(triple, below);
}

// A stretch of the circle hidden by another sphere: angles s .. e, the
// spheres whose surfaces end it at s and at e.
struct Cover {
    double s, e;
    uint32_t ks, ke;
};

struct PairResult {
    std::vector<ProbeArc> arcs;
    double torus = 0.0, cusp = 0.0;
    std::vector<std::pair<uint32_t, double>> shares;  // the atoms' parts of them, in order
};

// The arcs of the circle where grown spheres a and b meet, and the areas
// they and their ends give the excluded surface.
void pair_arcs(const ProbeSpheres& s, uint32_t a, uint32_t b, PairResult& out) {
    const Vec ca = s.centre(a), cb = s.centre(b);
    const double Ra = s.grown(a), Rb = s.grown(b);
    const Vec ab = cb - ca;
    const double d = length(ab);
    if (!(d < Ra + Rb) || !(d > std::fabs(Ra - Rb))) return;
    const Vec u = (1.0 / d) * ab;
    const double x0 = (d * d + Ra * Ra - Rb * Rb) / (2.0 * d);
    const double rho2 = Ra * Ra - x0 * x0;
    if (!(rho2 > 0.0)) return;
    const double rho = std::sqrt(rho2);
    const Vec centre = ca + x0 * u, e1 = across(u), e2 = cross(u, e1);
    std::vector<Cover> covers;
    for (const uint32_t* k = s.neighbours_begin(a); k != s.neighbours_end(a); ++k) {
        if (*k == b) continue;
        const Vec w = s.centre(*k) - centre;
        const double Rk = s.grown(*k);
        const double w1 = dot(w, e1), w2 = dot(w, e2), m = std::sqrt(w1 * w1 + w2 * w2);
        const double reach = (dot(w, w) + rho2 - Rk * Rk) / (2.0 * rho);
        if (m == 0.0 || reach <= -m) {
            if (reach < 0.0) return;  // the whole circle inside sphere k
            continue;
        }
        if (reach >= m) continue;
        const double half = std::acos(reach / m);
        double mid = std::atan2(w2, w1);
        double from = mid - half;
        if (from < 0.0) from += 2.0 * kPi;
        covers.push_back({from, from + 2.0 * half, *k, *k});
    }
    const Band shared = torus_band(rho, x0, d, s.probe(), s.atom(a).r, s.atom(b).r);
    const double band = shared.a + shared.b;
    const auto turn = [&](double angle) {
        out.torus += angle * band;
        out.shares.push_back({a, angle * shared.a});
        out.shares.push_back({b, angle * shared.b});
    };
    const double p2 = s.probe() * s.probe();
    auto arc = [&](double from, double span) { out.arcs.push_back({a, b, centre, u, e1, e2, rho, from, span}); };
    if (covers.empty()) {
        arc(0.0, 2.0 * kPi);
        turn(2.0 * kPi);
        return;
    }
    std::sort(covers.begin(), covers.end(), [](const Cover& x, const Cover& y) { return x.s < y.s; });
    std::vector<Cover> merged;
    for (const Cover& c : covers) {
        if (!merged.empty() && c.s <= merged.back().e) {
            if (c.e > merged.back().e) {
                merged.back().e = c.e;
                merged.back().ke = c.ke;
            }
        } else {
            merged.push_back(c);
        }
    }
    // What the last stretch covers past a full turn, over the first ones.
    const double tail = merged.back().e - 2.0 * kPi;
    const auto cusp = [&](double t, uint32_t k) {
        // Each end is where three spheres meet; it is counted on the circle
        // of the two lowest of them.
        if (k < b) return;
        const Vec v = centre + rho * std::cos(t) * e1 + rho * std::sin(t) * e2;
        // Shared in thirds among the three.
        const double area = p2 * spherical_triangle(unit(ca - v), unit(cb - v), unit(s.centre(k) - v));
        out.cusp += area;
        for (uint32_t atom : {a, b, k}) out.shares.push_back({atom, area / 3.0});
    };
    for (std::size_t i = 0; i < merged.size(); ++i) {
        double g0 = merged[i].e;
        uint32_t k0 = merged[i].ke;
        const bool last = i + 1 == merged.size();
        const double g1 = last ? merged[0].s + 2.0 * kPi : merged[i + 1].s;
        const uint32_t k1 = last ? merged[0].ks : merged[i + 1].ks;
        if (!last && tail > g0) {
            g0 = tail;
            k0 = merged.back().ke;
        }
        if (!(g1 > g0)) continue;
        arc(g0, g1 - g0);
        turn(g1 - g0);
        cusp(g0, k0);
        cusp(g1, k1);
    }
}

}  // namespace

ProbeSpheres::ProbeSpheres(std::vector<Sphere> atoms, double probe, int threads)
    : atoms_(std::move(atoms)), probe_(probe) {
    double most = 0.0;
    std::vector<Vec> centres(atoms_.size());
    for (std::size_t i = 0; i < atoms_.size(); ++i) {
        most = std::max(most, atoms_[i].r + probe_);
        centres[i] = atoms_[i].c;
    }
    const PointCells cells(centres, std::max(2.0 * most, 1e-3));
    std::vector<std::vector<std::pair<double, uint32_t>>> found(atoms_.size());
    each_item(atoms_.size(), threads, [&](std::size_t i) {
        const int64_t reach = int64_t(std::ceil(2.0 * most / cells.cell()));
        cells.near(atoms_[i].c, reach, [&](uint32_t j) {
            if (j == i) return;
            const Vec d = atoms_[j].c - atoms_[i].c;
            const double r = grown(i) + grown(j), d2 = dot(d, d);
            if (d2 < r * r) found[i].push_back({d2, j});
        });
        std::sort(found[i].begin(), found[i].end());
    });
    start_.assign(atoms_.size() + 1, 0);
    for (std::size_t i = 0; i < atoms_.size(); ++i) start_[i + 1] = start_[i] + found[i].size();
    order_.resize(start_.back());
    for (std::size_t i = 0; i < atoms_.size(); ++i)
        for (std::size_t k = 0; k < found[i].size(); ++k) order_[start_[i] + k] = found[i][k].second;
}

bool ProbeSpheres::buried(std::size_t i, Vec q, uint32_t skip, uint32_t skip2) const {
    for (const uint32_t* k = neighbours_begin(i); k != neighbours_end(i); ++k) {
        if (*k == skip || *k == skip2) continue;
        const Vec d = q - atoms_[*k].c;
        const double R = grown(*k);
        if (dot(d, d) < R * R) return true;
    }
    return false;
}

ProbeSurface probe_surface(const ProbeSpheres& s, bool excluded, int threads) {
    ProbeSurface out;
    const std::size_t n = s.size();
    out.accessible.assign(n, 0.0);
    const std::vector<Vec>& points = sphere_points();
    each_item(n, threads, [&](std::size_t i) {
        const double R = s.grown(i);
        const Vec c = s.centre(i);
        long open = 0;
        uint32_t last = UINT32_MAX;  // the sphere that hid the point before, tried first
        for (const Vec& u : points) {
            const Vec q = c + R * u;
            if (last != UINT32_MAX) {
                const Vec d = q - s.centre(last);
                if (dot(d, d) < s.grown(last) * s.grown(last)) continue;
            }
            bool hidden = false;
            for (const uint32_t* k = s.neighbours_begin(i); k != s.neighbours_end(i) && !hidden; ++k) {
                const Vec d = q - s.centre(*k);
                if (dot(d, d) < s.grown(*k) * s.grown(*k)) {
                    hidden = true;
                    last = *k;
                }
            }
            if (!hidden) ++open;
        }
        out.accessible[i] = 4.0 * kPi * R * R * double(open) / double(points.size());
    });
    for (double a : out.accessible) out.accessible_area += a;
    if (!excluded) return out;
    out.excluded.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double k = s.atom(i).r / s.grown(i);
        out.excluded[i] = k * k * out.accessible[i];
        out.contact_area += out.excluded[i];
    }
    std::vector<PairResult> pairs(n);
    each_item(n, threads, [&](std::size_t a) {
        for (const uint32_t* b = s.neighbours_begin(a); b != s.neighbours_end(a); ++b)
            if (*b > a) pair_arcs(s, uint32_t(a), *b, pairs[a]);
    });
    for (PairResult& p : pairs) {
        out.torus_area += p.torus;
        out.cusp_area += p.cusp;
        for (const auto& [atom, area] : p.shares) out.excluded[atom] += area;
        out.arcs.insert(out.arcs.end(), p.arcs.begin(), p.arcs.end());
    }
    return out;
}

}  // namespace vexil::render
