#include "render/tracer.h"

#include <cmath>

#include "render/geometry.h"

namespace vexil::render {

namespace {

// What the box test needs of a ray: its origin, the inverse of its
// direction, and for each axis whether it runs toward lower values.
struct Slabs {
    double o[3], inv[3];
    bool negative[3];
};

// The entry distance of the ray into the box, or a negative value when it
// misses or the box lies beyond `limit`.  A NaN (an origin on the slab of
// an axis the ray runs along) fails every comparison and keeps the box.
inline double box_entry(const Box& b, const Slabs& r, double limit) {
    double near = 0.0, far = limit;
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        const double t0 = ((r.negative[k] ? b.hi[k] : b.lo[k]) - r.o[k]) * r.inv[k];
        const double t1 = ((r.negative[k] ? b.lo[k] : b.hi[k]) - r.o[k]) * r.inv[k];
        if (t0 > near) near = t0;
        if (t1 < far) far = t1;
    }
    return near > far ? -1.0 : near;
}

inline double primitive_root(const Scene& s, uint32_t prim, const Ray& ray) {
    const uint32_t n = static_cast<uint32_t>(s.balls.size());
    if (prim < n) {
        const Ball& b = s.balls[prim];
        return ball_root(ray.o, ray.d, Vec{b.x, b.y, b.z}, b.r);
    }
    const uint32_t h = prim - n;
    const Stick& st = s.sticks[h >> 1];
    const Ball& from = s.balls[(h & 1) ? st.b : st.a];
    const Vec u = (h & 1) ? Vec{-st.ux, -st.uy, -st.uz} : Vec{st.ux, st.uy, st.uz};
    return stick_root(ray.o, ray.d, Vec{from.x, from.y, from.z}, u, st.half, s.bond_radius);
}

}  // namespace

bool closest_hit(const Scene& s, const Bvh& bvh, const Ray& ray, Hit& hit) {
    if (bvh.node_count == 0) return false;
    const Slabs slabs{{ray.o.x, ray.o.y, ray.o.z},
                      {1.0 / ray.d.x, 1.0 / ray.d.y, 1.0 / ray.d.z},
                      {ray.d.x < 0.0, ray.d.y < 0.0, ray.d.z < 0.0}};
    double best = INFINITY;
    uint32_t best_prim = 0;
    uint32_t stack[128];
    double entry[128];  // where the ray enters each stacked node
    int top = 0;
    uint32_t at = 0;
    for (;;) {
        const Node& node = bvh.nodes[at];
        const double t[2] = {box_entry(node.box[0], slabs, best), box_entry(node.box[1], slabs, best)};
        // The side the ray enters first is searched first: a hit there
        // often rules the other out.
        const int first = t[1] >= 0.0 && (t[0] < 0.0 || t[1] < t[0]) ? 1 : 0;
        int inner[2], inners = 0;
        for (int c : {first, 1 - first}) {
            if (t[c] < 0.0 || t[c] > best) continue;
            const Child& child = node.child[c];
            if (child.count == 0) {
                inner[inners++] = c;
                continue;
            }
            for (uint32_t i = child.index; i < child.index + child.count; ++i) {
                const uint32_t prim = bvh.prims[i];
                const double r = primitive_root(s, prim, ray);
                if (r > 0.0 && (r < best || (r == best && prim < best_prim))) {
                    best = r;
                    best_prim = prim;
                }
            }
        }
        // The nearer inner child goes on the stack last, to come off first.
        while (inners > 0) {
            const int c = inner[--inners];
            stack[top] = at + node.child[c].index;
            entry[top++] = t[c];
        }
        // A node entered beyond the nearest hit found since it was stacked
        // holds nothing nearer.
        do {
            if (top == 0) goto done;
            --top;
        } while (entry[top] > best);
        at = stack[top];
    }
done:
    if (best == INFINITY) return false;
    hit.t = best;
    hit.prim = best_prim;
    return true;
}

Rgb surface_color(const Scene& s, const Lighting& lighting, const Ray& ray, const Hit& hit) {
    const Vec p = ray.o + hit.t * ray.d;
    const uint32_t n = static_cast<uint32_t>(s.balls.size());
    Vec normal;
    Rgb base;
    if (hit.prim < n) {
        const Ball& b = s.balls[hit.prim];
        normal = unit(p - Vec{b.x, b.y, b.z});
        base = element_color(s.element[hit.prim]);
    } else {
        const uint32_t h = hit.prim - n;
        const Stick& st = s.sticks[h >> 1];
        const uint32_t atom = (h & 1) ? st.b : st.a;
        const Ball& from = s.balls[atom];
        const Vec u{st.ux, st.uy, st.uz};
        const Vec w = p - Vec{from.x, from.y, from.z};
        normal = unit(w - dot(w, u) * u);
        base = s.bond_color ? *s.bond_color : element_color(s.element[atom]);
    }
    return shade(lighting, base, normal, unit(-1.0 * ray.d));
}

}  // namespace vexil::render
