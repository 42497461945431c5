#include "render/scene/surface_field.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "base/threads.h"

namespace vexil::render {

namespace {

constexpr uint32_t B = volume::Grid::kBlock;
constexpr uint32_t kPoints = B * B * B;
// The most blocks a surface's box is cut into; a wider box gets a
// coarser grid.
constexpr double kMostBlocks = double(1 << 24);
// A Gaussian's share below which it is left out of the sum.
constexpr double kGaussianCut = 10.0;

// What reaches the points near it: its centre and how far (a sphere's
// radius), and the half sides of its box when that is no cube.
struct Reach {
    Vec c;
    double r;
    Vec half{-1.0, -1.0, -1.0};
    double along(int k) const {
        const double h = k == 0 ? half.x : k == 1 ? half.y : half.z;
        return h >= 0.0 ? h : r;
    }
};

// The points of the grid, and for each block the items that reach into it.
struct Layout {
    Vec origin;
    double h = 0.5;
    uint32_t n[3] = {0, 0, 0}, nb[3] = {0, 0, 0};
    uint64_t blocks() const { return uint64_t(nb[0]) * nb[1] * nb[2]; }
    Vec point(uint32_t i, uint32_t j, uint32_t k) const {
        return {origin.x + h * i, origin.y + h * j, origin.z + h * k};
    }
    // The points' index range along axis k within r of c's coordinate v.
    bool range(double v, double r, int k, uint32_t& lo, uint32_t& hi) const {
        const double o = k == 0 ? origin.x : k == 1 ? origin.y : origin.z;
        const double a = std::ceil((v - r - o) / h), b = std::floor((v + r - o) / h);
        if (b < 0.0 || a > double(n[k]) - 1.0 || a > b) return false;
        lo = uint32_t(std::max(a, 0.0));
        hi = uint32_t(std::min(b, double(n[k]) - 1.0));
        return true;
    }
};

Layout lay_out(const std::vector<Reach>& reach, double spacing) {
    Layout l;
    Vec lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const Reach& r : reach) {
        lo = {std::min(lo.x, r.c.x - r.along(0)), std::min(lo.y, r.c.y - r.along(1)), std::min(lo.z, r.c.z - r.along(2))};
        hi = {std::max(hi.x, r.c.x + r.along(0)), std::max(hi.y, r.c.y + r.along(1)), std::max(hi.z, r.c.z + r.along(2))};
    }
    l.h = spacing;
    for (;;) {
        l.origin = lo;
        const double span[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
        double blocks = 1.0;
        for (int k = 0; k < 3; ++k) blocks *= std::ceil((span[k] / l.h + 2.0) / B);
        if (blocks <= kMostBlocks) {
            for (int k = 0; k < 3; ++k) {
                l.n[k] = uint32_t(std::ceil(span[k] / l.h)) + 2;
                l.nb[k] = (l.n[k] + B - 1) / B;
            }
            return l;
        }
        l.h *= 1.25;
    }
}

// Per block, the items (by index) that reach one of its points, in order.
struct Binned {
    std::vector<uint64_t> start;
    std::vector<uint32_t> items;
};

template <class Each>
void blocks_reached(const Layout& l, const Reach& r, Each&& each) {
    uint32_t lo[3], hi[3];
    const double v[3] = {r.c.x, r.c.y, r.c.z};
    for (int k = 0; k < 3; ++k)
        if (!l.range(v[k], r.along(k), k, lo[k], hi[k])) return;
    for (uint32_t c = lo[2] / B; c <= hi[2] / B; ++c)
        for (uint32_t b = lo[1] / B; b <= hi[1] / B; ++b)
            for (uint32_t a = lo[0] / B; a <= hi[0] / B; ++a) each(a + l.nb[0] * (b + uint64_t(l.nb[1]) * c));
}

Binned bin(const Layout& l, const std::vector<Reach>& reach) {
    Binned out;
    out.start.assign(l.blocks() + 1, 0);
    for (const Reach& r : reach) blocks_reached(l, r, [&](uint64_t b) { ++out.start[b + 1]; });
    for (uint64_t b = 1; b < out.start.size(); ++b) out.start[b] += out.start[b - 1];
    out.items.resize(out.start.back());
    std::vector<uint64_t> next(out.start.begin(), out.start.end() - 1);
    for (std::size_t i = 0; i < reach.size(); ++i)
        blocks_reached(l, reach[i], [&](uint64_t b) { out.items[next[b]++] = uint32_t(i); });
    return out;
}

// A block's points: its first point's indices, and a value per point
// (i fastest); room for the work on them.
struct Block {
    uint32_t o[3];
    std::array<float, kPoints> v;
    std::array<double, kPoints> work;
    std::array<uint32_t, kPoints> deepest;
};

// Calls f(p, x) for the block's points p within the item's reach, x the
// point.
template <class F>
void points_reached(const Layout& l, const Block& blk, const Reach& r, F&& f) {
    uint32_t lo[3], hi[3];
    const double v[3] = {r.c.x, r.c.y, r.c.z};
    for (int k = 0; k < 3; ++k) {
        if (!l.range(v[k], r.along(k), k, lo[k], hi[k])) return;
        lo[k] = std::max(lo[k], blk.o[k]);
        hi[k] = std::min(hi[k], blk.o[k] + B - 1);
        if (lo[k] > hi[k]) return;
    }
    for (uint32_t k = lo[2]; k <= hi[2]; ++k)
        for (uint32_t j = lo[1]; j <= hi[1]; ++j)
            for (uint32_t i = lo[0]; i <= hi[0]; ++i)
                f((i - blk.o[0]) + B * ((j - blk.o[1]) + B * (k - blk.o[2])), l.point(i, j, k));
}

// An arc made ready for distances: its ends' directions and points.
struct ArcEnds {
    Vec s0, s1;  // unit directions from the centre to the ends, in the circle's plane
    Vec p0, p1;  // the ends
    bool whole, wide;  // a whole circle; more than half of one
};

ArcEnds arc_ends(const ProbeArc& a) {
    ArcEnds e;
    e.whole = a.span >= 2.0 * kPi;
    e.wide = a.span > kPi;
    e.s0 = std::cos(a.from) * a.e1 + std::sin(a.from) * a.e2;
    e.s1 = std::cos(a.from + a.span) * a.e1 + std::sin(a.from + a.span) * a.e2;
    e.p0 = a.centre + a.rho * e.s0;
    e.p1 = a.centre + a.rho * e.s1;
    return e;
}

// The distance from x to the arc: to the circle where x's direction about
// its axis falls within the arc, else to the nearer end.
double arc_distance(const ProbeArc& a, const ArcEnds& e, Vec x) {
    const Vec w = x - a.centre;
    const double along = dot(w, a.u);
    const Vec radial = w - along * a.u;
    const double r = length(radial);
    if (r == 0.0) return std::sqrt(along * along + a.rho * a.rho);
    // Within the arc: turned from its start toward its end by at most its
    // span, which the signs of two cross products tell.
    const double from_start = dot(cross(e.s0, radial), a.u), to_end = dot(cross(radial, e.s1), a.u);
    const bool within = e.whole || (e.wide ? !(from_start < 0.0 && to_end < 0.0) : (from_start >= 0.0 && to_end >= 0.0));
    if (within) return std::sqrt(along * along + (r - a.rho) * (r - a.rho));
    return std::min(length(x - e.p0), length(x - e.p1));
}

// The box of the arc's points, grown by `by`.
Reach arc_reach(const ProbeArc& a, double by) {
    Vec lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    const int steps = 8;
    for (int s = 0; s <= steps; ++s) {
        const Vec p = a.at(a.from + a.span * s / steps);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // The arc bulges past its chords by at most rho (1 - cos(step / 2)).
    const double grow = by + a.rho * (1.0 - std::cos(a.span / steps / 2.0));
    Reach r{0.5 * (lo + hi), 0.0};
    r.half = 0.5 * (hi - lo) + Vec{grow, grow, grow};
    r.r = std::max({r.half.x, r.half.y, r.half.z});
    return r;
}

// The arcs cut into pieces of at most a sixth of a turn, whose boxes hold
// few points beyond the pieces' reach.
std::vector<ProbeArc> arc_pieces(const std::vector<ProbeArc>& arcs) {
    std::vector<ProbeArc> out;
    for (const ProbeArc& a : arcs) {
        const int n = std::max(1, int(std::ceil(a.span / (kPi / 3.0))));
        for (int k = 0; k < n; ++k) {
            ProbeArc piece = a;
            piece.from = a.from + a.span * k / n;
            piece.span = a.span / n;
            out.push_back(piece);
        }
    }
    return out;
}

// The fields, each with what reaches a point and how a block's values are
// found.
struct Field {
    Layout layout;
    float fill[2];
    std::vector<Reach> reach;  // the atoms'
    Binned atoms;
};

// The grid from the blocks' values: blocks of one fill held by none.
template <class Values>
std::shared_ptr<volume::Grid> sample(const Field& f, int threads, Values&& values) {
    const Layout& l = f.layout;
    const uint64_t nblocks = l.blocks();
    std::vector<std::vector<float>> held(nblocks);
    std::vector<uint32_t> kind(nblocks, volume::Grid::kOutside);
    const int parts = static_cast<int>(std::clamp<uint64_t>(nblocks / 16, 1, uint64_t(std::max(threads, 1))));
    in_parts(parts, [&](int t) {
        Block blk;
        for (uint64_t b = uint64_t(t); b < nblocks; b += uint64_t(parts)) {
            if (f.atoms.start[b] == f.atoms.start[b + 1]) continue;  // no atom reaches it: outside
            blk.o[0] = uint32_t(b % l.nb[0]) * B;
            blk.o[1] = uint32_t((b / l.nb[0]) % l.nb[1]) * B;
            blk.o[2] = uint32_t(b / (uint64_t(l.nb[0]) * l.nb[1])) * B;
            values(b, blk);
            const bool out = std::all_of(blk.v.begin(), blk.v.end(), [&](float x) { return x == f.fill[0]; });
            const bool in = std::all_of(blk.v.begin(), blk.v.end(), [&](float x) { return x == f.fill[1]; });
            if (out || in) {
                kind[b] = out ? volume::Grid::kOutside : volume::Grid::kInside;
                continue;
            }
            kind[b] = 0;
            held[b].assign(blk.v.begin(), blk.v.end());
        }
    });
    auto g = std::make_shared<volume::Grid>();
    for (int k = 0; k < 3; ++k) {
        g->n[k] = l.n[k];
        g->step[k] = {0.0, 0.0, 0.0};
        g->step[k][k] = l.h;
    }
    g->origin = {l.origin.x, l.origin.y, l.origin.z};
    g->fill[0] = f.fill[0];
    g->fill[1] = f.fill[1];
    g->what = "molecular surface";
    g->blocks.resize(nblocks);
    uint64_t count = 0;
    for (uint64_t b = 0; b < nblocks; ++b) count += kind[b] == 0;
    g->values.reserve(count * kPoints);
    uint32_t next = 0;
    for (uint64_t b = 0; b < nblocks; ++b) {
        if (kind[b] != 0) {
            g->blocks[b] = kind[b];
            continue;
        }
        g->blocks[b] = next++;
        g->values.insert(g->values.end(), held[b].begin(), held[b].end());
        std::vector<float>().swap(held[b]);
    }
    return g;
}

// The points' depth inside the spheres of `f.reach` grown by `grow` (the
// reach less it), into blk.work; -inf where none reaches.
void depths(const Field& f, uint64_t b, Block& blk, double grow) {
    blk.work.fill(-INFINITY);
    for (uint64_t q = f.atoms.start[b]; q < f.atoms.start[b + 1]; ++q) {
        const Reach& r = f.reach[f.atoms.items[q]];
        const double R = r.r - grow, most = r.r * r.r;
        points_reached(f.layout, blk, r, [&](uint32_t p, Vec x) {
            const Vec d = x - r.c;
            const double d2 = dot(d, d);
            if (d2 < most) blk.work[p] = std::max(blk.work[p], R - std::sqrt(d2));
        });
    }
}

std::shared_ptr<volume::Grid> accessible_field(const std::vector<Sphere>& atoms, const SurfaceShape& shape,
                                               int threads) {
    Field f;
    const double cap = 2.5 * shape.spacing;
    for (const Sphere& s : atoms) f.reach.push_back({s.c, s.r + shape.probe + cap});
    f.layout = lay_out(f.reach, shape.spacing);
    const double c = 2.5 * f.layout.h;
    f.fill[0] = float(-c);
    f.fill[1] = float(c);
    f.atoms = bin(f.layout, f.reach);
    return sample(f, threads, [&](uint64_t b, Block& blk) {
        depths(f, b, blk, cap);
        for (uint32_t p = 0; p < kPoints; ++p) blk.v[p] = float(std::clamp(blk.work[p], -c, c));
    });
}

std::shared_ptr<volume::Grid> excluded_field(const ProbeSpheres& s, const ProbeSurface& surface,
                                             const SurfaceShape& shape, int threads) {
    Field f;
    const double probe = shape.probe, cap = 2.5 * shape.spacing;
    // Past the grown spheres the field is the depth less the probe, wanted
    // out to the cap.
    const double past = std::max(0.0, cap - probe);
    for (std::size_t i = 0; i < s.size(); ++i) f.reach.push_back({s.centre(i), s.grown(i) + past});
    f.layout = lay_out(f.reach, shape.spacing);
    const double c = 2.5 * f.layout.h;
    f.fill[0] = float(-c);
    f.fill[1] = float(c);
    f.atoms = bin(f.layout, f.reach);
    const std::vector<ProbeArc> pieces = arc_pieces(surface.arcs);
    std::vector<Reach> arc_reach_of;
    arc_reach_of.reserve(pieces.size());
    for (const ProbeArc& a : pieces) arc_reach_of.push_back(arc_reach(a, probe + c));
    const Binned arcs = bin(f.layout, arc_reach_of);
    std::vector<ArcEnds> ends;
    ends.reserve(pieces.size());
    for (const ProbeArc& a : pieces) ends.push_back(arc_ends(a));
    return sample(f, threads, [&](uint64_t b, Block& blk) {
        // The depth inside the grown spheres, and the sphere each point is
        // deepest in (the first of equals).
        std::array<double, kPoints>& d = blk.work;
        d.fill(-INFINITY);
        auto& deepest = blk.deepest;
        for (uint64_t q = f.atoms.start[b]; q < f.atoms.start[b + 1]; ++q) {
            const uint32_t atom = f.atoms.items[q];
            const Reach& r = f.reach[atom];
            const double R = s.grown(atom), most = r.r * r.r;
            points_reached(f.layout, blk, r, [&](uint32_t p, Vec x) {
                const Vec w = x - r.c;
                const double d2 = dot(w, w);
                if (!(d2 < most)) return;
                const double depth = R - std::sqrt(d2);
                if (depth > d[p]) {
                    d[p] = depth;
                    deepest[p] = atom;
                }
            });
        }
        // The distance to the outside of the grown spheres where it decides
        // the value: to a sphere's own surface where the point of it
        // nearest is outside the others, and to the arcs.
        std::array<bool, kPoints> band;
        bool any = false;
        for (uint32_t p = 0; p < kPoints; ++p) {
            band[p] = d[p] > 0.0 && d[p] < probe + c;
            any = any || band[p];
        }
        if (any) {
            std::array<double, kPoints> nearest;
            nearest.fill(INFINITY);
            // The nearest point of a sphere the point is inside, but the
            // deepest, is nearer than the depth and so inside the deepest:
            // only the deepest's can be outside the others.
            for (uint32_t p = 0; p < kPoints; ++p) {
                if (!band[p]) continue;
                const uint32_t i = p % B, j = (p / B) % B, k = p / (B * B);
                const Vec x = f.layout.point(blk.o[0] + i, blk.o[1] + j, blk.o[2] + k);
                const uint32_t atom = deepest[p];
                const Vec w = x - s.centre(atom);
                const double dw = length(w);
                if (dw > 0.0 && !s.buried(atom, s.centre(atom) + (s.grown(atom) / dw) * w)) nearest[p] = d[p];
            }
            for (uint64_t q = arcs.start[b]; q < arcs.start[b + 1]; ++q) {
                const uint32_t k = arcs.items[q];
                points_reached(f.layout, blk, arc_reach_of[k], [&](uint32_t p, Vec x) {
                    if (band[p]) nearest[p] = std::min(nearest[p], arc_distance(pieces[k], ends[k], x));
                });
            }
            for (uint32_t p = 0; p < kPoints; ++p)
                if (band[p]) d[p] = std::min(nearest[p], probe + c);
        }
        for (uint32_t p = 0; p < kPoints; ++p) {
            const double v = d[p] >= probe + c ? c : d[p] - probe;
            blk.v[p] = float(std::clamp(v, -c, c));
        }
    });
}

std::shared_ptr<volume::Grid> gaussian_field(const std::vector<Sphere>& atoms, const SurfaceShape& shape,
                                             int threads) {
    Field f;
    const double sigma = 0.5 * shape.resolution, two_s2 = 2.0 * sigma * sigma;
    double most_r = 0.0;
    for (const Sphere& s : atoms) {
        f.reach.push_back({s.c, std::sqrt(s.r * s.r + two_s2 * kGaussianCut)});
        most_r = std::max(most_r, s.r);
    }
    f.layout = lay_out(f.reach, shape.spacing);
    const double c = 2.5 * f.layout.h;
    f.fill[0] = float(-c);
    f.fill[1] = float(c);
    f.atoms = bin(f.layout, f.reach);
    // The sum s of the Gaussians exp((r^2 - d^2) / 2 sigma^2) is 1 at the
    // level; r0 - sqrt(r0^2 - 2 sigma^2 ln s), r0 the largest radius, is 0
    // there too but grows about as the depth does (an atom of radius r0
    // alone: r0 - d), which the grid's interpolation follows far better
    // than the sum or its log.
    const double r0 = most_r;
    return sample(f, threads, [&](uint64_t b, Block& blk) {
        blk.work.fill(0.0);
        for (uint64_t q = f.atoms.start[b]; q < f.atoms.start[b + 1]; ++q) {
            const uint32_t a = f.atoms.items[q];
            const Reach& r = f.reach[a];
            const double r2 = atoms[a].r * atoms[a].r, most = r.r * r.r;
            points_reached(f.layout, blk, r, [&](uint32_t p, Vec x) {
                const Vec d = x - r.c;
                const double d2 = dot(d, d);
                if (d2 < most) blk.work[p] += std::exp((r2 - d2) / two_s2);
            });
        }
        for (uint32_t p = 0; p < kPoints; ++p) {
            const double under = r0 * r0 - two_s2 * std::log(blk.work[p]);  // +inf where no Gaussian reaches
            const double v = under > 0.0 ? r0 - std::sqrt(under) : r0;
            blk.v[p] = float(std::clamp(v, -c, c));
        }
    });
}

// The area of the level 0 of the trilinear interpolant of corners v
// (v[x + 2 y + 4 z]) in a cell of side h: the triangles it cuts from the
// six tetrahedra of each of kSplit^3 parts of the cell, linear in each.
constexpr int kSplit = 3;
double cell_area(const double v[8], double h, const int (&tets)[6][4]) {
    constexpr int S = kSplit;
    double at[S + 1][S + 1][S + 1];
    for (int k = 0; k <= S; ++k)
        for (int j = 0; j <= S; ++j)
            for (int i = 0; i <= S; ++i) {
                const double u = double(i) / S, w = double(j) / S, z = double(k) / S;
                const double x00 = v[0] + u * (v[1] - v[0]), x10 = v[2] + u * (v[3] - v[2]);
                const double x01 = v[4] + u * (v[5] - v[4]), x11 = v[6] + u * (v[7] - v[6]);
                const double y0 = x00 + w * (x10 - x00), y1 = x01 + w * (x11 - x01);
                at[k][j][i] = y0 + z * (y1 - y0);
            }
    const double s = h / S;
    double sum = 0.0;
    for (int k = 0; k < S; ++k)
        for (int j = 0; j < S; ++j)
            for (int i = 0; i < S; ++i) {
                double c[8];
                Vec p[8];
                bool lo = false, hi = false;
                for (int q = 0; q < 8; ++q) {
                    c[q] = at[k + (q >> 2)][j + ((q >> 1) & 1)][i + (q & 1)];
                    p[q] = {s * (q & 1), s * ((q >> 1) & 1), s * (q >> 2)};
                    lo = lo || c[q] < 0.0;
                    hi = hi || c[q] >= 0.0;
                }
                if (!(lo && hi)) continue;
                for (const auto& t : tets) {
                    Vec cut[4];
                    int n = 0;
                    for (int e0 = 0; e0 < 4; ++e0)
                        for (int e1 = e0 + 1; e1 < 4; ++e1) {
                            const double a = c[t[e0]], b = c[t[e1]];
                            if ((a < 0.0) == (b < 0.0)) continue;
                            cut[n++] = p[t[e0]] + (a / (a - b)) * (p[t[e1]] - p[t[e0]]);
                        }
                    if (n == 3) {
                        sum += 0.5 * length(cross(cut[1] - cut[0], cut[2] - cut[0]));
                    } else if (n == 4) {
                        // A quadrilateral, its corners in the order 0, 1, 3, 2.
                        sum += 0.5 * length(cross(cut[1] - cut[0], cut[3] - cut[0])) +
                               0.5 * length(cross(cut[3] - cut[0], cut[2] - cut[0]));
                    }
                }
            }
    return sum;
}

// The area of the level 0 of the grid's trilinear field: cell_area over
// the cells it passes.
double level_area(const volume::Grid& g, int threads) {
    const uint32_t nb[3] = {g.blocks_along(0), g.blocks_along(1), g.blocks_along(2)};
    const uint64_t nblocks = uint64_t(nb[0]) * nb[1] * nb[2];
    std::vector<double> per(nblocks, 0.0);
    const double h = g.step[0][0];
    // The six tetrahedra of a cube along its diagonal from corner 0 to 7.
    static const int tets[6][4] = {{0, 1, 3, 7}, {0, 3, 2, 7}, {0, 2, 6, 7}, {0, 6, 4, 7}, {0, 4, 5, 7}, {0, 5, 1, 7}};
    const int parts = static_cast<int>(std::clamp<uint64_t>(nblocks / 16, 1, uint64_t(std::max(threads, 1))));
    in_parts(parts, [&](int t) {
        for (uint64_t b = uint64_t(t); b < nblocks; b += uint64_t(parts)) {
            const uint32_t o[3] = {uint32_t(b % nb[0]) * B, uint32_t((b / nb[0]) % nb[1]) * B,
                                   uint32_t(b / (uint64_t(nb[0]) * nb[1])) * B};
            bool near = false;  // a held block here or beside it, past its last point
            for (int q = 0; q < 8 && !near; ++q) {
                const uint32_t a = o[0] / B + (q & 1), bb = o[1] / B + ((q >> 1) & 1), c = o[2] / B + (q >> 2);
                if (a >= nb[0] || bb >= nb[1] || c >= nb[2]) continue;
                near = g.blocks[a + nb[0] * (bb + uint64_t(nb[1]) * c)] < volume::Grid::kInside;
            }
            if (!near) continue;
            double sum = 0.0;
            for (uint32_t k = o[2]; k < std::min(o[2] + B, g.n[2] - 1); ++k)
                for (uint32_t j = o[1]; j < std::min(o[1] + B, g.n[1] - 1); ++j)
                    for (uint32_t i = o[0]; i < std::min(o[0] + B, g.n[0] - 1); ++i) {
                        double v[8];
                        bool lo = false, hi = false;
                        for (int q = 0; q < 8; ++q) {
                            const uint32_t x = i + (q & 1), y = j + ((q >> 1) & 1), z = k + (q >> 2);
                            v[q] = g.at(x, y, z);
                            lo = lo || v[q] < 0.0;
                            hi = hi || v[q] >= 0.0;
                        }
                        if (!(lo && hi)) continue;
                        sum += cell_area(v, h, tets);
                    }
            per[b] = sum;
        }
    });
    double area = 0.0;
    for (double a : per) area += a;
    return area;
}

// The spheres in their order, each after the first of its centre and
// radius left out; `kept`: the index of each one kept.
std::vector<Sphere> without_repeats(const std::vector<Sphere>& atoms, std::vector<uint32_t>& kept) {
    std::vector<uint32_t> order(atoms.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto key = [&](uint32_t i) { return std::tuple(atoms[i].c.x, atoms[i].c.y, atoms[i].c.z, atoms[i].r); };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b) || (key(a) == key(b) && a < b); });
    std::vector<bool> keep(atoms.size(), true);
    for (std::size_t k = 1; k < order.size(); ++k) keep[order[k]] = key(order[k]) != key(order[k - 1]);
    std::vector<Sphere> out;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        if (keep[i]) {
            out.push_back(atoms[i]);
            kept.push_back(uint32_t(i));
        }
    return out;
}

}  // namespace

MolecularSurface molecular_surface(const std::vector<Sphere>& atoms, const SurfaceShape& shape, int threads) {
    MolecularSurface out;
    if (atoms.empty()) return out;
    if (shape.kind == SurfaceKind::gaussian) {
        out.grid = gaussian_field(atoms, shape, threads);
        out.area = level_area(*out.grid, threads);
        return out;
    }
    // Two atoms in one place and of one size make one sphere: counted
    // twice, each would leave the other's surface uncovered.
    std::vector<uint32_t> kept;
    const std::vector<Sphere> distinct = without_repeats(atoms, kept);
    const ProbeSpheres spheres(distinct, shape.probe, threads);
    const bool excluded = shape.kind == SurfaceKind::ses;
    const ProbeSurface surface = probe_surface(spheres, excluded, threads);
    if (excluded) {
        out.grid = excluded_field(spheres, surface, shape, threads);
        out.area = surface.excluded_area();
    } else {
        out.grid = accessible_field(distinct, shape, threads);
        out.area = surface.accessible_area;
    }
    const std::vector<double>& part = excluded ? surface.excluded : surface.accessible;
    out.parts.assign(atoms.size(), 0.0);
    for (std::size_t k = 0; k < kept.size(); ++k) out.parts[kept[k]] = part[k];
    return out;
}

}  // namespace vexil::render
