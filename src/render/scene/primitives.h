// The numbering of the scene's primitives, the one the tree, the tracer and
// the shading share: ball i is primitive i, half stick `side` of stick k
// (side 0 starts at its atom a, side 1 at b) is primitive n + 2k + side, n
// the number of balls, cell edge e is primitive n + 2 sticks + e, tube t
// follows the edges, cone c the tubes, polyhedron face f the cones and a
// field's brick b (render/scene/field.h) the faces.  Among equally near
// hits the lowest number wins.
#pragma once

#include <cstdint>

#include "render/scene/scene.h"

namespace vexil::render {

// What a primitive number stands for.
struct Part {
    bool ball;
    uint32_t atom;   // the ball, or the atom the half stick, tube or cone belongs to; none for an edge
    uint32_t stick;  // half stick: its stick; cell edge, tube, cone: its index among them
    int side;        // half stick: 0 from atom a, 1 from atom b
    bool edge = false;
    bool tube = false, cone = false;
    bool face = false;  // a polyhedron's face: `stick` is its face, `atom` its centre
    bool brick = false;  // a field's brick: `stick` is its index in Scene::bricks
};

inline Part part_of(const Scene& s, uint32_t prim) {
    const uint32_t n = static_cast<uint32_t>(s.balls.size());
    if (prim < n) return Part{true, prim, 0, 0};
    const uint32_t h = prim - n;
    if (h >= 2 * s.sticks.size()) {
        uint32_t k = h - static_cast<uint32_t>(2 * s.sticks.size());
        if (k < s.edges.size()) return Part{false, UINT32_MAX, k, 0, true};
        k -= static_cast<uint32_t>(s.edges.size());
        if (k < s.tubes.size()) return Part{false, s.tubes[k].atom, k, 0, false, true};
        k -= static_cast<uint32_t>(s.tubes.size());
        if (k < s.cones.size()) return Part{false, s.cones[k].atom, k, 0, false, false, true};
        k -= static_cast<uint32_t>(s.cones.size());
        if (k < s.faces.size()) return Part{false, s.faces[k].atom, k, 0, false, false, false, true};
        k -= static_cast<uint32_t>(s.faces.size());
        return Part{false, UINT32_MAX, k, 0, false, false, false, false, true};
    }
    const Stick& st = s.sticks[h >> 1];
    const int side = static_cast<int>(h & 1);
    return Part{false, side ? st.b : st.a, h >> 1, side};
}

inline uint32_t half_stick_number(const Scene& s, uint32_t stick, int side) {
    return static_cast<uint32_t>(s.balls.size()) + 2 * stick + static_cast<uint32_t>(side);
}

inline uint32_t tube_number(const Scene& s, uint32_t tube) {
    return static_cast<uint32_t>(s.balls.size() + 2 * s.sticks.size() + s.edges.size()) + tube;
}

inline uint32_t cone_number(const Scene& s, uint32_t cone) { return tube_number(s, 0) + uint32_t(s.tubes.size()) + cone; }

inline uint32_t face_number(const Scene& s, uint32_t face) { return cone_number(s, 0) + uint32_t(s.cones.size()) + face; }

// A half stick's axis: from its atom's centre along `u` (unit) for
// `length`; a stick between two atoms in one place has a negative length
// and is never met.
struct HalfAxis {
    Vec from, u;
    double length;
};

inline HalfAxis half_axis(const Scene& s, const Part& p) {
    if (p.tube) {
        const Tube& t = s.tubes[p.stick];
        return HalfAxis{t.from, t.u, t.length};
    }
    if (p.cone) {
        const Cone& c = s.cones[p.stick];
        return HalfAxis{c.from, c.u, c.length};
    }
    if (p.edge) {
        const Edge& e = s.edges[p.stick];
        return HalfAxis{e.from, e.u, e.length};
    }
    const Stick& st = s.sticks[p.stick];
    const Ball& from = s.balls[p.atom];
    const Vec u = p.side ? Vec{-st.ux, -st.uy, -st.uz} : Vec{st.ux, st.uy, st.uz};
    return HalfAxis{Vec{from.x, from.y, from.z}, u, st.half};
}

// The tube's radius of a half stick or edge.
inline double tube_radius(const Scene& s, const Part& p) {
    return p.tube ? s.tubes[p.stick].r : p.cone ? s.cones[p.stick].r : p.edge ? s.edge_radius : s.bond_radius;
}

// Whether a primitive is set back behind a highlight (s.set_back given):
// its atom's; a cell edge, a face or a brick never is.
inline bool set_back(const Scene& s, uint32_t prim) {
    const Part p = part_of(s, prim);
    return !p.edge && !p.face && !p.brick && !s.set_back.empty() && s.set_back[p.atom];
}

inline bool is_brick(const Scene& s, uint32_t prim) { return prim >= s.first_brick(); }

// The share of light a primitive stops: below 1 for a translucent one (an
// atom set back with the scene's opacity, a polyhedron's face, a brick of a
// field seen through, at each crossing of its surface).
inline double opacity_of(const Scene& s, uint32_t prim) {
    const Part p = part_of(s, prim);
    if (p.face) return s.face_opacity;
    if (p.brick) return s.fields[s.bricks[p.stick].field].params.opacity;
    return set_back(s, prim) ? s.opacity : 1.0;
}

}  // namespace vexil::render
