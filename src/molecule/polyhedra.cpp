/*
 * Turns an atom's bonded neighbours into the outward-facing triangles of their convex hull.
 * coordination_faces counts the neighbours of the wanted atoms, sums the counts into offsets and
 * fills one flat array, so each atom owns a contiguous slice of positions. hull then takes each
 * slice of allowed size, tries the planes through its points and appends triangles to the shared
 * result. The counting and filling passes must visit the same bonds under the same filter, or the
 * slices would overlap.
 */
#include "molecule/polyhedra.h"

#include <algorithm>
#include <cmath>

namespace vexil::molecule {

namespace {

Vec3 sub(const Vec3& p, const Vec3& q) { return {p[0] - q[0], p[1] - q[1], p[2] - q[2]}; }
Vec3 cross(const Vec3& p, const Vec3& q) {
    return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}
double dot(const Vec3& p, const Vec3& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }

// The hull's faces of the points p (at most kMostBondsPerAtom of them, so
// every plane through three is tried): each plane with all points on one
// side is a face, its polygon the points on it.
void hull(uint32_t centre, const std::vector<Vec3>& p, std::vector<Face>& out) {
    const std::size_t n = p.size();
    double size = 0;
    for (const Vec3& q : p) size = std::max(size, std::sqrt(dot(sub(q, p[0]), sub(q, p[0]))));
    // size is the greatest distance from p[0], so the tolerance scales with the polyhedron. When
    // all points coincide it is 0, every triple is skipped below and no face comes out.
    const double eps = 1e-6 * size;  // the points on a plane: within this of it
    std::vector<std::vector<uint32_t>> seen;
    std::vector<uint32_t> on;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            for (std::size_t k = j + 1; k < n; ++k) {
                Vec3 normal = cross(sub(p[j], p[i]), sub(p[k], p[i]));
                const double length = std::sqrt(dot(normal, normal));
                // The cross product's length grows with the square of size, hence eps * size and
                // not eps alone. The negated test also drops a NaN length.
                if (!(length > eps * size)) continue;  // three in a line
                for (double& v : normal) v /= length;
                bool above = false, below = false;
                on.clear();
                for (std::size_t l = 0; l < n; ++l) {
                    const double d = dot(normal, sub(p[l], p[i]));
                    if (d > eps) above = true;
                    else if (d < -eps) below = true;
                    else on.push_back(static_cast<uint32_t>(l));
                }
                // Points on both sides mean the plane cuts through the body. With none on either
                // side all points are coplanar, and the one polygon keeps the normal it has.
                if (above && below) continue;
                if (above) for (double& v : normal) v = -v;  // outward: away from the other points
                // The indices in on are ascending, so equal sets compare equal. A cube's square is
                // met by four triples of its corners, and only the first emits it.
                if (std::find(seen.begin(), seen.end(), on) != seen.end()) continue;
                seen.push_back(on);
                // the polygon's corners by angle around its middle, then a fan
                Vec3 mid{0, 0, 0};
                for (uint32_t l : on)
                    for (int d = 0; d < 3; ++d) mid[d] += p[l][d] / static_cast<double>(on.size());
                // x and y are perpendicular and equally long, so atan2 needs no unit vectors.
                // Because y is normal cross x, growing angles run counter-clockwise seen from
                // outside.
                const Vec3 x = sub(p[on[0]], mid), y = cross(normal, x);
                std::vector<std::pair<double, uint32_t>> around;
                for (uint32_t l : on) around.push_back({std::atan2(dot(sub(p[l], mid), y), dot(sub(p[l], mid), x)), l});
                std::sort(around.begin(), around.end());
                // A square gives the corner triples (0,1,2) and (0,2,3).
                for (std::size_t t = 1; t + 1 < around.size(); ++t)
                    out.push_back({centre, p[around[0].second], p[around[t].second], p[around[t + 1].second]});
            }
}

}  // namespace

std::vector<Face> coordination_faces(const Molecule& m, const std::vector<bool>& centres) {
    const std::size_t n = m.atoms.size();
    // each centre's neighbours, as positions
    std::vector<uint32_t> start(n + 1, 0);
    auto wanted = [&](uint32_t i) { return i < centres.size() && centres[i]; };
    // Counts go one place up, so that after the running sum start[i] is atom i's first slot and
    // start[i + 1] its end: counts 4, 0, 6 become 0, 4, 4, 10.
    for (const Bond& b : m.bonds) start[b.a + 1] += wanted(b.a), start[b.b + 1] += wanted(b.b);
    for (const ImageBond& b : m.image_bonds) start[b.a + 1] += wanted(b.a), start[b.b + 1] += wanted(b.b);
    for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    std::vector<Vec3> at(start[n]);
    // A moving copy of the offsets; start itself must stay unchanged for the slices cut below.
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    auto place = [&](uint32_t i, const Atom& a, const Vec3& t) {
        if (wanted(i)) at[next[i]++] = {a.x + t[0], a.y + t[1], a.z + t[2]};
    };
    for (const Bond& b : m.bonds) {
        place(b.a, m.atoms[b.b], {0, 0, 0});
        place(b.b, m.atoms[b.a], {0, 0, 0});
    }
    if (!m.image_bonds.empty()) {
        // The cell is dereferenced only here, so a molecule with image bonds must have one.
        const Lattice lattice(*m.cell);
        for (const ImageBond& b : m.image_bonds) {
            const Vec3 t = lattice.translation(b.shift[0], b.shift[1], b.shift[2]);
            place(b.a, m.atoms[b.b], t);
            // Seen from the second atom the first lies the opposite way. An atom bonded to its own
            // image thus gets two neighbours, at t and -t.
            place(b.b, m.atoms[b.a], {-t[0], -t[1], -t[2]});
        }
    }
    std::vector<Face> faces;
    std::vector<Vec3> p;
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t count = start[i + 1] - start[i];
        // Fewer than three points span no plane. At 24 points hull tries 2024 triples, each
        // against all 24.
        if (count < 3 || count > kMostCorners) continue;
        p.assign(at.begin() + start[i], at.begin() + start[i + 1]);
        hull(static_cast<uint32_t>(i), p, faces);
    }
    return faces;
}

}  // namespace vexil::molecule
