#include "render/scene/field_trace.h"

#include <algorithm>
#include <cmath>

#include "render/scene/field_atoms.h"
#include "render/scene/field_samples.h"

namespace vexil::render {

namespace {

constexpr int kMostLevels = 8;

// The cubic c[0] + c[1] s + c[2] s^2 + c[3] s^3.
double cubic(const double c[4], double s) { return ((c[3] * s + c[2]) * s + c[1]) * s + c[0]; }

// The root of the cubic in [a, b] where it goes from ya to yb of opposite
// signs (as ya >= 0 and yb >= 0 tell them), the bracket kept by the
// Illinois rule.
double bracketed_root(const double c[4], double a, double b, double ya, double yb) {
    if (ya == 0.0) return a;
    int side = 0;
    for (int i = 0; i < 60 && b - a > 1e-14 * (1.0 + std::fabs(a)); ++i) {
        double m = (a * yb - b * ya) / (yb - ya);
        if (!(m > a && m < b)) m = 0.5 * (a + b);
        const double ym = cubic(c, m);
        if (ym == 0.0) return m;
        if ((ym >= 0.0) == (ya >= 0.0)) {
            a = m;
            ya = ym;
            if (side == -1) yb *= 0.5;
            side = -1;
        } else {
            b = m;
            yb = ym;
            if (side == 1) ya *= 0.5;
            side = 1;
        }
    }
    return 0.5 * (a + b);
}

// Where the derivative of the cubic vanishes in (0, h), in order.
int turning_points(const double c[4], double h, double out[2]) {
    const double a = 3.0 * c[3], b = 2.0 * c[2], k = c[1];
    int n = 0;
    if (a == 0.0) {
        if (b != 0.0) {
            const double s = -k / b;
            if (s > 0.0 && s < h) out[n++] = s;
        }
        return n;
    }
    const double disc = b * b - 4.0 * a * k;
    if (disc < 0.0) return 0;
    const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    double r[2] = {q / a, q != 0.0 ? k / q : -b / (2.0 * a)};
    if (r[0] > r[1]) std::swap(r[0], r[1]);
    for (double s : r)
        if (s > 0.0 && s < h && (n == 0 || s > out[n - 1])) out[n++] = s;
    return n;
}

struct BrickRay {
    const SceneField& f;
    const IsoBrick& brick;
    FieldSamples samples;
    Vec o, d;  // in grid indices
    double inv[3];
};

// The interpolant of cell `c` at t, from the point computed one way
// everywhere, so that the cells on either side of a face agree on it.
double value_at(const BrickRay& r, const int64_t c[3], const double corners[8], double t) {
    const double p[3] = {r.o.x + t * r.d.x, r.o.y + t * r.d.y, r.o.z + t * r.d.z};
    return trilinear(corners, p[0] - double(c[0]), p[1] - double(c[1]), p[2] - double(c[2]));
}

bool on_mesh(const BrickRay& r, double t) {
    const double p[3] = {r.o.x + t * r.d.x, r.o.y + t * r.d.y, r.o.z + t * r.d.z};
    for (double v : p)
        if (std::fabs(v - std::nearbyint(v)) < r.f.mesh_half_width) return true;
    return false;
}

// Walks the brick's cells along the ray from `after` to `limit`, calling
// met(t) for each crossing of a level in order of t, until it returns
// true.
template <class Met>
void walk_cells(const Scene& s, uint32_t b, Vec o, Vec d, double after, double limit, Met met) {
    const IsoBrick& brick = s.bricks[b];
    const SceneField& f = s.fields[brick.field];
    const BrickCells& cells = s.brick_cells[brick.cells];
    BrickRay r{f, brick, FieldSamples(*f.params.grid), f.to_index.apply(o), f.to_index.linear(d), {}};
    const double dir[3] = {r.d.x, r.d.y, r.d.z}, org[3] = {r.o.x, r.o.y, r.o.z};
    // A step of a millionth of a cell past `after`: a ray from a surface
    // point does not meet that surface again.
    const double most = std::max({std::fabs(dir[0]), std::fabs(dir[1]), std::fabs(dir[2])});
    if (!(most > 0.0)) return;
    double t0 = after + 1e-6 / most, t1 = limit;
    int entry_axis = -1;
    for (int k = 0; k < 3; ++k) {
        r.inv[k] = 1.0 / dir[k];
        const double lo = brick.lo[k], hi = brick.lo[k] + brick.size[k];
        if (dir[k] == 0.0) {
            if (org[k] < lo || org[k] > hi) return;
            continue;
        }
        const double ta = (lo - org[k]) * r.inv[k], tb = (hi - org[k]) * r.inv[k];
        const double near = std::min(ta, tb), far = std::max(ta, tb);
        if (near > t0) {
            t0 = near;
            entry_axis = k;
        }
        t1 = std::min(t1, far);
    }
    if (!(t0 < t1)) return;
    const int nlev = std::min<int>(kMostLevels, static_cast<int>(f.params.levels.size()));
    double level[kMostLevels];
    for (int l = 0; l < nlev; ++l) level[l] = f.params.levels[l].value;
    int64_t c[3];
    for (int k = 0; k < 3; ++k) {
        const double p = org[k] + t0 * dir[k];
        c[k] = static_cast<int64_t>(std::floor(p));
        c[k] = std::clamp<int64_t>(c[k], brick.lo[k], brick.lo[k] + brick.size[k] - 1);
    }
    // The side of each level the ray is on as it enters: from the cell it
    // leaves, when it comes from one of the grid's.
    int8_t side[kMostLevels];
    std::fill(side, side + kMostLevels, int8_t(-2));  // none known
    double corners[8];
    if (entry_axis >= 0) {
        int64_t prev[3] = {c[0], c[1], c[2]};
        prev[entry_axis] += dir[entry_axis] > 0.0 ? -1 : 1;
        const volume::Grid& g = *f.params.grid;
        const int64_t image = int64_t(g.cells(entry_axis)) * f.params.repeat[entry_axis];
        if (g.periodic || (prev[entry_axis] >= 0 && prev[entry_axis] < image)) {
            r.samples.corners(prev[0], prev[1], prev[2], corners);
            const double v = value_at(r, prev, corners, t0);
            for (int l = 0; l < nlev; ++l) side[l] = v >= level[l] ? 1 : -1;
        }
    }
    double ta = t0;
    for (;;) {
        // Where the ray leaves the cell.
        double tb = t1;
        int axis = -1;
        for (int k = 0; k < 3; ++k) {
            if (dir[k] == 0.0) continue;
            const double plane = dir[k] > 0.0 ? double(c[k] + 1) : double(c[k]);
            const double t = (plane - org[k]) * r.inv[k];
            if (t < tb) {
                tb = t;
                axis = k;
            }
        }
        if (tb < ta) tb = ta;
        const int bit = int(c[0] - brick.lo[0]) + brick.size[0] * int(c[1] - brick.lo[1] + brick.size[1] * (c[2] - brick.lo[2]));
        if (!cells.has(bit)) {
            // No level in the cell: its faces are on the side of its
            // corners, as the cells beside it see them.
            std::fill(side, side + nlev, int8_t(-2));
            if (axis < 0 || tb >= t1) return;
            c[axis] += dir[axis] > 0.0 ? 1 : -1;
            if (c[axis] < brick.lo[axis] || c[axis] >= brick.lo[axis] + brick.size[axis]) return;
            ta = tb;
            continue;
        }
        r.samples.corners(c[0], c[1], c[2], corners);
        const double lo = *std::min_element(corners, corners + 8), hi = *std::max_element(corners, corners + 8);
        double found[4 * kMostLevels];
        int nfound = 0;
        double at_a = NAN, at_b = NAN;  // the interpolant where the ray enters and leaves, once needed
        for (int l = 0; l < nlev; ++l) {
            const double L = level[l];
            if (lo > L || hi < L) {
                // The whole cell on one side: a crossing only at its entry.
                const int8_t now = lo > L ? 1 : (hi < L ? -1 : 0);
                if (side[l] != -2 && now != side[l]) found[nfound++] = ta;
                side[l] = now;
                continue;
            }
            if (std::isnan(at_a)) {
                at_a = value_at(r, c, corners, ta);
                at_b = value_at(r, c, corners, tb);
            }
            const double ya = at_a - L;
            if (side[l] != -2 && (ya >= 0.0 ? 1 : -1) != side[l]) found[nfound++] = ta;
            const double yb = at_b - L;
            side[l] = yb >= 0.0 ? 1 : -1;
            const double h = tb - ta;
            if (!(h > 0.0)) continue;
            // The interpolant along the ray as a cubic in s = t - ta.
            const double p[3] = {org[0] + ta * dir[0] - double(c[0]), org[1] + ta * dir[1] - double(c[1]),
                                 org[2] + ta * dir[2] - double(c[2])};
            double k[4] = {-L, 0.0, 0.0, 0.0};
            for (int q = 0; q < 8; ++q) {
                const double a0 = (q & 1) ? p[0] : 1.0 - p[0], a1 = (q & 1) ? dir[0] : -dir[0];
                const double b0 = (q & 2) ? p[1] : 1.0 - p[1], b1 = (q & 2) ? dir[1] : -dir[1];
                const double c0 = (q & 4) ? p[2] : 1.0 - p[2], c1 = (q & 4) ? dir[2] : -dir[2];
                const double v = corners[q];
                k[0] += v * (a0 * b0 * c0);
                k[1] += v * (a1 * b0 * c0 + a0 * b1 * c0 + a0 * b0 * c1);
                k[2] += v * (a1 * b1 * c0 + a1 * b0 * c1 + a0 * b1 * c1);
                k[3] += v * (a1 * b1 * c1);
            }
            if ((ya >= 0.0) == (yb >= 0.0)) {
                // The cubic lies in the hull of its Bernstein coefficients
                // over [0, h]: when they are all on one side, so is it.
                const double b1 = k[0] + k[1] * h / 3.0;
                const double b2 = k[0] + 2.0 * k[1] * h / 3.0 + k[2] * h * h / 3.0;
                const bool up = ya >= 0.0;
                if ((b1 >= 0.0) == up && (b2 >= 0.0) == up) continue;
            }
            double split[4] = {0.0};
            int ns = 1;
            double turn[2];
            const int nt = turning_points(k, h, turn);
            for (int i = 0; i < nt; ++i) split[ns++] = turn[i];
            split[ns++] = h;
            double y0 = ya;
            for (int i = 0; i + 1 < ns; ++i) {
                const double y1 = i + 2 == ns ? yb : cubic(k, split[i + 1]);
                if ((y0 >= 0.0) != (y1 >= 0.0)) {
                    const double root = bracketed_root(k, split[i], split[i + 1], y0, y1);
                    found[nfound++] = ta + root;
                }
                y0 = y1;
            }
        }
        if (nfound > 0) {
            std::sort(found, found + nfound);
            for (int i = 0; i < nfound; ++i) {
                const double t = found[i];
                if (!(t > after) || !(t < limit)) continue;
                if (f.params.style == IsoStyle::mesh && !on_mesh(r, t)) continue;
                if (f.params.atoms && f.params.atoms->cut() && !f.params.atoms->drawn(f.to_molecule.apply(o + t * d)))
                    continue;
                if (met(t)) return;
            }
        }
        if (axis < 0 || tb >= t1) return;
        c[axis] += dir[axis] > 0.0 ? 1 : -1;
        if (c[axis] < brick.lo[axis] || c[axis] >= brick.lo[axis] + brick.size[axis]) return;
        ta = tb;
    }
}

}  // namespace

double brick_root(const Scene& s, uint32_t b, Vec o, Vec d, double after, double within) {
    double root = -1.0;
    walk_cells(s, b, o, d, after, within, [&](double t) {
        root = t;
        return true;
    });
    return root;
}

long brick_crossings(const Scene& s, uint32_t b, Vec o, Vec d, double after, double limit) {
    long n = 0;
    walk_cells(s, b, o, d, after, limit, [&](double) {
        ++n;
        return false;
    });
    return n;
}

void brick_bounds(const Scene& s, uint32_t b, double lo[3], double hi[3]) {
    const IsoBrick& brick = s.bricks[b];
    const Affine& to_view = s.fields[brick.field].to_view;
    for (int k = 0; k < 3; ++k) {
        lo[k] = INFINITY;
        hi[k] = -INFINITY;
    }
    for (int q = 0; q < 8; ++q) {
        const Vec corner{double(brick.lo[0] + ((q & 1) ? brick.size[0] : 0)),
                         double(brick.lo[1] + ((q & 2) ? brick.size[1] : 0)),
                         double(brick.lo[2] + ((q & 4) ? brick.size[2] : 0))};
        const Vec p = to_view.apply(corner);
        const double v[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    }
    // The rounding of the corners' arithmetic, outward.
    for (int k = 0; k < 3; ++k) {
        const double pad = 1e-9 * (std::fabs(lo[k]) + std::fabs(hi[k]) + 1.0);
        lo[k] -= pad;
        hi[k] += pad;
    }
}

namespace {

// The cell of index point q, kept within [lo, lo + size), and q's place in it.
void locate(const IsoBrick* brick, const volume::Grid& g, const Vec& q, int64_t c[3], double u[3]) {
    const double p[3] = {q.x, q.y, q.z};
    for (int k = 0; k < 3; ++k) {
        c[k] = static_cast<int64_t>(std::floor(p[k]));
        if (brick)
            c[k] = std::clamp<int64_t>(c[k], brick->lo[k], brick->lo[k] + brick->size[k] - 1);
        else if (!g.periodic)
            c[k] = std::clamp<int64_t>(c[k], 0, int64_t(g.n[k]) - 2);
        u[k] = std::clamp(p[k] - double(c[k]), 0.0, 1.0);
    }
}

double grid_value(const volume::Grid& g, const Vec& q) {
    int64_t c[3];
    double u[3], corners[8];
    locate(nullptr, g, q, c, u);
    FieldSamples(g).corners(c[0], c[1], c[2], corners);
    return trilinear(corners, u[0], u[1], u[2]);
}

}  // namespace

double field_value(const SceneField& f, Vec p) { return grid_value(*f.params.grid, f.to_index.apply(p)); }

void brick_surface(const Scene& s, uint32_t b, Vec p, Vec d, Vec& normal, Color& color) {
    const IsoBrick& brick = s.bricks[b];
    const SceneField& f = s.fields[brick.field];
    const volume::Grid& g = *f.params.grid;
    const FieldSamples samples(g);
    int64_t c[3];
    double u[3], corners[8];
    locate(&brick, g, f.to_index.apply(p), c, u);
    samples.corners(c[0], c[1], c[2], corners);
    const double value = trilinear(corners, u[0], u[1], u[2]);
    // The central differences at the corners, from the 4 x 4 x 4 points
    // around the cell, interpolated.
    double block[64];
    samples.block(c[0] - 1, c[1] - 1, c[2] - 1, block);
    double gx[8], gy[8], gz[8];
    double* g_axis[3] = {gx, gy, gz};
    for (int q = 0; q < 8; ++q) {
        const int at[3] = {1 + (q & 1), 1 + ((q >> 1) & 1), 1 + (q >> 2)};
        for (int a = 0; a < 3; ++a) {
            int lo[3] = {at[0], at[1], at[2]}, hi[3] = {at[0], at[1], at[2]};
            const int64_t p = c[a] + at[a] - 1;
            // One-sided at the edge of a grid that does not repeat.
            const bool first = !g.periodic && p <= 0, last = !g.periodic && p >= int64_t(g.n[a]) - 1;
            if (!first) lo[a] -= 1;
            if (!last) hi[a] += 1;
            const double span = hi[a] - lo[a];
            g_axis[a][q] = span > 0.0 ? (block[hi[0] + 4 * (hi[1] + 4 * hi[2])] - block[lo[0] + 4 * (lo[1] + 4 * lo[2])]) /
                                            span
                                      : 0.0;
        }
    }
    const Vec gi{trilinear(gx, u[0], u[1], u[2]), trilinear(gy, u[0], u[1], u[2]), trilinear(gz, u[0], u[1], u[2])};
    // A gradient in index units to view space: the transpose of the map.
    const auto& m = f.to_index.m;
    const Vec gv{m[0][0] * gi.x + m[1][0] * gi.y + m[2][0] * gi.z, m[0][1] * gi.x + m[1][1] * gi.y + m[2][1] * gi.z,
                 m[0][2] * gi.x + m[1][2] * gi.y + m[2][2] * gi.z};
    // The level met: the one nearest the value there.
    std::size_t level = 0;
    for (std::size_t l = 1; l < f.params.levels.size(); ++l)
        if (std::fabs(value - f.params.levels[l].value) < std::fabs(value - f.params.levels[level].value)) level = l;
    // Outward: toward lower values for a positive level, higher for a negative one.
    normal = unit(f.params.levels[level].value < 0.0 ? gv : -1.0 * gv);
    if (dot(normal, d) > 0.0) normal = -1.0 * normal;
    if (f.params.atoms) {
        const FieldAtoms& a = *f.params.atoms;
        if (a.color()) {
            color = *a.color();
        } else {
            const uint32_t atom = a.atom(a.nearest(f.to_molecule.apply(p)));
            color = s.colors.empty() ? element_color(s.element[atom]) : s.colors[atom];
        }
    } else if (f.params.coloring) {
        const FieldColoring& k = *f.params.coloring;
        const double v = grid_value(*k.grid, f.color_index.apply(p));
        const double span = k.hi - k.lo;
        color = colormap_at(k.map, span > 0.0 ? (v - k.lo) / span : 0.5);
    } else {
        color = f.params.levels[level].color;
    }
}

}  // namespace vexil::render
