#include "render/accel/tracer.h"

#include <algorithm>
#include <cmath>

#include "render/accel/walk.h"
#include "render/scene/field_trace.h"
#include "render/scene/primitives.h"

namespace vexil::render {

using namespace walk;

namespace {

// Any primitive at 0 < t < limit for which `stop(prim)` holds ends the
// search: a shadow or occlusion ray asks only whether it is blocked, not by
// what, so the order does not matter.
constexpr auto kAnyStops = [](uint32_t) { return true; };
template <class Count = NoCount, class Stop = decltype(kAnyStops)>
bool blocked(const Scene& s, const Bvh& bvh, const Ray& ray, double limit, Count count = {}, Stop stop = kAnyStops) {
    const Slabs slabs = slabs_of(ray);
    const float far = float_above(limit);
    uint32_t stack[256];
    int top = 0;
    uint32_t at = 0;
    for (;;) {
        const Node& node = bvh.nodes[at];
        count.node();
        alignas(16) float t[kWidth];
        // The walk goes straight on into an inner side met, the others
        // waiting on the stack.
        uint32_t next = 0;  // the root is no one's child
        for (unsigned met = box_entries<false>(node, slabs, far, t); met != 0; met &= met - 1) {
            const Child& child = node.child[__builtin_ctz(met)];
            if (child.count == 0) {
                if (next != 0) stack[top++] = next;
                next = at + child.index;
                continue;
            }
            for (uint32_t i = child.index; i < child.index + child.count; ++i) {
                count.test();
                const double r = primitive_root(s, bvh.prims[i], ray);
                if (r > 0.0 && r < limit && stop(bvh.prims[i])) return true;
            }
        }
        if (next != 0) {
            at = next;
        } else {
            if (top == 0) return false;
            at = stack[--top];
        }
    }
}

}  // namespace

bool any_hit(const Scene& s, const Bvh& bvh, const Ray& ray, double limit) {
    if (bvh.node_count == 0) return false;
    return blocked(s, bvh, ray, limit);
}

bool closest_hit(const Scene& s, const Bvh& bvh, const Ray& ray, Hit& hit) {
    if (bvh.node_count == 0) return false;
    if (ray.o.x == 0.0 && ray.o.y == 0.0 && ray.o.z == 0.0) return search<true>(s, bvh, ray, hit);
    return search<false>(s, bvh, ray, hit);
}

bool closest_hit(const Scene& s, const Bvh& bvh, const Ray& ray, Hit& hit, WalkCount& count) {
    if (bvh.node_count == 0) return false;
    return search<false>(s, bvh, ray, hit, Counting{count});
}

bool any_hit(const Scene& s, const Bvh& bvh, const Ray& ray, double limit, WalkCount& count) {
    if (bvh.node_count == 0) return false;
    return blocked(s, bvh, ray, limit, Counting{count});
}

bool next_hit(const Scene& s, const Bvh& bvh, const Ray& ray, const Hit& after, Hit& hit) {
    if (bvh.node_count == 0) return false;
    return search<false>(
        s, bvh, ray, hit, NoCount{},
        [&](double r, uint32_t prim) { return r > after.t || (r == after.t && prim > after.prim); }, after.t);
}

void layers_until_opaque(const Scene& s, const Bvh& bvh, const Ray& ray, std::vector<Hit>& out) {
    out.clear();
    if (bvh.node_count == 0) return;
    // One walk for the nearest opaque primitive, the translucent ones met
    // on the way noted; those beyond it (or as near, numbered after it) are
    // left out afterwards.
    Hit opaque;
    const bool solid = search<false>(s, bvh, ray, opaque, NoCount{}, [&](double r, uint32_t prim) {
        if (!(r > 0.0)) return false;
        if (opacity_of(s, prim) >= 1.0) return true;
        out.push_back({r, prim});
        return false;
    });
    const auto before = [](const Hit& a, const Hit& b) { return a.t != b.t ? a.t < b.t : a.prim < b.prim; };
    if (solid) {
        out.erase(std::remove_if(out.begin(), out.end(), [&](const Hit& h) { return !before(h, opaque); }), out.end());
        out.push_back(opaque);
    }
    std::sort(out.begin(), out.end(), before);
}

double transmission(const Scene& s, const Bvh& bvh, const Ray& ray, double limit) {
    if (bvh.node_count == 0) return 1.0;
    if (!s.translucent()) return blocked(s, bvh, ray, limit) ? 0.0 : 1.0;
    // translucent primitives passed through, of the atoms' opacity and the faces'
    // and a field's surface at each of its crossings
    long atoms = 0, faces = 0;
    double surfaces = 1.0;
    const bool opaque = blocked(s, bvh, ray, limit, NoCount{}, [&](uint32_t prim) {
        const Part p = part_of(s, prim);
        if (p.face && s.face_opacity < 1.0) return ++faces, false;
        if (p.brick) {
            const double opacity = s.fields[s.bricks[p.stick].field].params.opacity;
            if (!(opacity < 1.0)) return true;
            const long layers = brick_crossings(s, p.stick, ray.o, ray.d, 0.0, limit);
            for (long k = 0; k < layers; ++k) surfaces *= 1.0 - opacity;
            return false;
        }
        if (!set_back(s, prim) || !(s.opacity < 1.0)) return true;
        ++atoms;
        return false;
    });
    if (opaque) return 0.0;
    double share = 1.0;
    for (long k = 0; k < atoms; ++k) share *= 1.0 - s.opacity;
    for (long k = 0; k < faces; ++k) share *= 1.0 - s.face_opacity;
    return share * surfaces;
}

namespace {

// A shared site's colour where its ball faces `normal`: the sector, counted
// counter-clockwise from +x around the view's axis, whose share holds it.
Color sector_color(const std::vector<std::pair<Color, double>>& sectors, Vec normal) {
    double turn = std::atan2(normal.y, normal.x) / (2 * kPi);
    if (turn < 0.0) turn += 1.0;
    double total = 0.0;
    for (const auto& [c, share] : sectors) total += share;
    double upto = 0.0;
    for (const auto& [c, share] : sectors) {
        upto += share / total;
        if (turn < upto) return c;
    }
    return sectors.back().first;
}

// The distance from p to the segment a b.
double to_segment(Vec p, Vec a, Vec b) {
    const Vec ab = b - a;
    const double t = std::clamp(dot(p - a, ab) / dot(ab, ab), 0.0, 1.0);
    const Vec q = a + t * ab - p;
    return std::sqrt(dot(q, q));
}

// A polyhedron's face, lit on the side the ray comes from, in its centre
// atom's colour and darker along its edges.
Surface face_surface(const Scene& s, const Ray& ray, Vec p, const Part& part) {
    const Triangle& f = s.faces[part.stick];
    Vec normal = unit(cross(f.b - f.a, f.c - f.a));
    if (dot(normal, ray.d) > 0.0) normal = -1.0 * normal;
    Color base = s.colors.empty() ? element_color(s.element[part.atom]) : s.colors[part.atom];
    if (std::min({to_segment(p, f.a, f.b), to_segment(p, f.b, f.c), to_segment(p, f.c, f.a)}) < s.face_line)
        base = {base.r * kFaceLineShade, base.g * kFaceLineShade, base.b * kFaceLineShade};
    return {p, normal, base};
}

}  // namespace

Surface surface_at(const Scene& s, const Ray& ray, const Hit& hit) {
    const Vec p = ray.o + hit.t * ray.d;
    const Part part = part_of(s, hit.prim);
    if (part.face) return face_surface(s, ray, p, part);
    Vec normal;
    Color base;
    if (part.brick) {
        brick_surface(s, part.stick, p, ray.d, normal, base);
    } else if (part.ball) {
        const Ball& b = s.balls[part.atom];
        normal = unit(p - Vec{b.x, b.y, b.z});
        base = s.colors.empty() ? element_color(s.element[part.atom]) : s.colors[part.atom];
        if (!s.sectors.empty() && !s.sectors[part.atom].empty()) base = sector_color(s.sectors[part.atom], normal);
    } else if (part.tube || part.cone) {
        const HalfAxis axis = half_axis(s, part);
        const Vec w = p - axis.from;
        const double along = dot(w, axis.u);
        const Vec radial = w - along * axis.u;
        if (part.cone) {
            const Cone& c = s.cones[part.stick];
            // the disk, else the slope: radial out and up by r / length
            normal = along <= 0.0 || dot(radial, radial) == 0.0 ? -1.0 * axis.u
                                                                 : unit(unit(radial) + (c.r / c.length) * axis.u);
        } else {
            normal = along < 0.0              ? unit(w)
                     : along > axis.length    ? unit(p - (axis.from + axis.length * axis.u))
                                              : unit(radial);
        }
        const Paint paint = part.tube ? s.tubes[part.stick].paint : Paint::arrow;
        base = paint == Paint::dash    ? s.dash_color
               : paint == Paint::arrow ? s.arrow_color
               : s.bond_color          ? *s.bond_color
               : s.colors.empty()      ? element_color(s.element[part.atom])
                                       : s.colors[part.atom];
    } else {
        // The axis's direction does not matter: w - (w.u) u is the same
        // for u and -u, to the last bit.
        const HalfAxis axis = half_axis(s, part);
        const Vec w = p - axis.from;
        normal = unit(w - dot(w, axis.u) * axis.u);
        base = part.edge             ? s.edge_color
               : s.bond_color        ? *s.bond_color
               : s.colors.empty() ? element_color(s.element[part.atom])
                                  : s.colors[part.atom];
    }
    return {p, normal, base};
}

}  // namespace vexil::render
