/*
 * Builds a cell's vectors from its lengths and angles, judges whether a cell can be used, and
 * converts between Cartesian positions and shares of the cell's vectors. Lattice divides by the
 * determinant of the vectors, so cell_problem has to pass first, as periodic_problem arranges
 * before reach_problem builds one. The checks and Lattice fill in zero vectors through the same
 * helper. Wrapping and repeating then change a molecule in place through a Lattice, while
 * lattice_direction and cell_edges work on the raw vectors.
 */
#include "molecule/cell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "molecule/element_data.h"

namespace vexil::molecule {

namespace {

constexpr const char* kName[3] = {"a", "b", "c"};

Vec3 cross(const Vec3& p, const Vec3& q) {
    return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}
double dot(const Vec3& p, const Vec3& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }
double norm(const Vec3& p) { return std::sqrt(dot(p, p)); }
Vec3 unit(const Vec3& p) {
    const double n = norm(p);
    return {p[0] / n, p[1] / n, p[2] / n};
}
// Exact on purpose: a tiny but nonzero vector counts as given, and cell_problem then judges its
// length.
bool zero(const Vec3& p) { return p[0] == 0.0 && p[1] == 0.0 && p[2] == 0.0; }
// The length, scaled first so that no square underflows or overflows.
double length(const Vec3& p) {
    const double m = std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
    if (m == 0.0) return 0.0;
    // For (3e200, 4e200, 0), m is 4e200 and the scaled norm 1.25, which gives 5e200 where squaring
    // 4e200 would overflow.
    return m * norm({p[0] / m, p[1] / m, p[2] / m});
}

// The vectors with those of zero length completed (they are along
// directions that do not repeat, or the cell has a problem).
void completed(const Cell& cell, Vec3 v[3]) {
    int zeros = 0, given = -1;
    for (int k = 0; k < 3; ++k) {
        v[k] = cell.vectors[k];
        if (zero(v[k])) ++zeros;
        else given = k;
    }
    // The cyclic order keeps the determinant positive, and the new vector is 1 Å long and square
    // to the others, so a share along it is a distance in Å. Parallel given vectors have a zero
    // cross product and yield NaN here.
    if (zeros == 1) {
        for (int k = 0; k < 3; ++k)
            if (zero(v[k])) v[k] = unit(cross(v[(k + 1) % 3], v[(k + 2) % 3]));
    } else if (zeros == 2) {
        const Vec3& g = v[given];
        // the coordinate axis least along g, made square to it
        int least = 0;
        // The least axis is never parallel to g, so the cross product below cannot vanish. For g =
        // (0, 0, 5) it is x, and the two new vectors are (0, 1, 0) and (-1, 0, 0).
        for (int k = 1; k < 3; ++k)
            if (std::fabs(g[k]) < std::fabs(g[least])) least = k;
        Vec3 axis{};
        axis[least] = 1.0;
        const Vec3 e = unit(cross(g, axis));
        v[(given + 1) % 3] = e;
        v[(given + 2) % 3] = unit(cross(g, e));
    }
}

}  // namespace

std::optional<Cell> cell_from_parameters(double a, double b, double c, double alpha, double beta, double gamma) {
    // Written as a negated test so that NaN is refused too; lengths of 1, 1, 1 count as no cell at
    // all.
    if (!(a > 0 && b > 0 && c > 0) || (a == 1 && b == 1 && c == 1)) return std::nullopt;
    for (double angle : {alpha, beta, gamma})
        if (!(angle > 0 && angle < 180)) return std::nullopt;
    const double degree = std::acos(-1.0) / 180;
    const double ca = std::cos(alpha * degree), cb = std::cos(beta * degree), cg = std::cos(gamma * degree);
    const double sg = std::sin(gamma * degree);
    // Puts a along x and b in the xy plane; cy then follows from b · c = |b| |c| cos(alpha), and
    // the height from what is left of c's length.
    const double cx = c * cb, cy = c * (ca - cb * cg) / sg;
    const double cz2 = c * c - cx * cx - cy * cy;
    // Three angles can each be valid yet not meet in a corner: 60, 60 and 150 degrees leave a
    // negative square here.
    if (!(cz2 > 0)) return std::nullopt;
    Cell cell;
    cell.vectors = {{{a, 0, 0}, {b * cg, b * sg, 0}, {cx, cy, std::sqrt(cz2)}}};
    return cell;
}

std::optional<std::string> cell_problem(const Cell& cell) {
    for (const auto& v : cell.vectors)
        for (double x : v) {
            // Has to come before the size test, which a NaN would pass because it compares false.
            if (!std::isfinite(x)) return std::string("the cell has a number that is not finite");
            // whose squares and volume would overflow
            if (std::fabs(x) > kLongestCell) return std::string("a cell vector reaches beyond 1e100 A");
        }
    bool any = false;
    for (int k = 0; k < 3; ++k) {
        if (!zero(cell.vectors[k])) any = true;
        else if (cell.periodic[k])
            return std::string("the cell's ") + kName[k] + " vector is zero, yet the cell repeats along it";
    }
    if (!any) return std::string("the cell's vectors are all zero");
    // The shape from unit vectors, the size from the lengths: no product of
    // tiny or huge lengths underflows to a cell that passes.
    double lengths[3];
    Cell shape = cell;
    for (int k = 0; k < 3; ++k) {
        lengths[k] = length(cell.vectors[k]);
        if (lengths[k] == 0.0) continue;
        // Holds for directions that do not repeat as well; only a vector of exactly zero length is
        // let through, to be completed.
        if (lengths[k] < kShortestCellVector) {
            char text[160];
            std::snprintf(text, sizeof text, "the cell's %s vector is %.3g A long, shorter than the %g A a cell vector must be",
                          kName[k], lengths[k], kShortestCellVector);
            return std::string(text);
        }
        for (double& x : shape.vectors[k]) x /= lengths[k];
    }
    Vec3 u[3];
    completed(shape, u);
    const double volume = std::fabs(dot(u[0], cross(u[1], u[2])));  // of the unit vectors' cell
    // The negated comparison also catches the NaN that completing two parallel vectors produces.
    if (!(volume > 1e-9)) return std::string("the cell's vectors are coplanar: they enclose no volume");
    for (int k = 0; k < 3; ++k) {
        // The distance between the two faces that vector k joins, not the vector's length: with a
        // and b 10 Å long at 30 degrees and c square to both, it is 10 * 0.5 = 5 Å across a.
        const double thickness = lengths[k] * volume / norm(cross(u[(k + 1) % 3], u[(k + 2) % 3]));
        if (cell.periodic[k] && thickness < kThinnestCell) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "the cell is %.3g A thick across its %s vector; a periodic cell needs at least %g A",
                          thickness, kName[k], kThinnestCell);
            return std::string(text);
        }
    }
    return std::nullopt;
}

std::optional<std::string> reach_problem(const Cell& cell, double reach) {
    const Lattice lattice(cell);
    double images = 1;
    // Each periodic direction counts the images on both sides plus the home cell: a reach of 4.5 Å
    // over a thickness of 1 Å makes 2 * 5 + 1 = 11, or 1331 for three such directions.
    for (int k = 0; k < 3; ++k)
        if (cell.periodic[k]) images *= 2 * std::ceil(reach / lattice.thickness(k)) + 1;
    if (images <= kMostImages) return std::nullopt;
    char text[200];
    std::snprintf(text, sizeof text,
                  "bonds up to %.3g A long reach %.3g images of each atom across a cell this thin, more than the "
                  "%.0f searched: a smaller --bond-tolerance, or --cell off",
                  reach, images, kMostImages);
    return std::string(text);
}

// Needs m.cell. The longest bond possible is between two atoms of the largest radius present, so
// the answer depends on the molecule as well as the cell.
std::optional<std::string> periodic_problem(const Molecule& m, double tolerance) {
    if (auto problem = cell_problem(*m.cell)) return problem;
    double largest = 0;
    for (const Atom& a : m.atoms) largest = std::max(largest, elements::properties(a.number).covalent_radius);
    return reach_problem(*m.cell, 2 * largest + tolerance);
}

Lattice::Lattice(const Cell& cell) {
    completed(cell, v_);
    const double det = dot(v_[0], cross(v_[1], v_[2]));
    // The cross products over the determinant are the rows of the inverse matrix. The signed
    // determinant keeps the shares right for a left-handed cell, while the thickness takes its
    // absolute value.
    for (int k = 0; k < 3; ++k) {
        const Vec3 c = cross(v_[(k + 1) % 3], v_[(k + 2) % 3]);
        inverse_[k] = {c[0] / det, c[1] / det, c[2] / det};
        thickness_[k] = std::fabs(det) / norm(c);
        periodic_[k] = cell.periodic[k];
    }
}

Vec3 Lattice::fractional(double x, double y, double z) const {
    const Vec3 r{x, y, z};
    return {dot(inverse_[0], r), dot(inverse_[1], r), dot(inverse_[2], r)};
}

Vec3 Lattice::translation(double t0, double t1, double t2) const {
    Vec3 out;
    for (int k = 0; k < 3; ++k) out[k] = t0 * v_[0][k] + t1 * v_[1][k] + t2 * v_[2][k];
    return out;
}

Vec3 lattice_direction(const Cell& cell, const Vec3& uvw) {
    Vec3 out;
    for (int k = 0; k < 3; ++k)
        out[k] = uvw[0] * cell.vectors[0][k] + uvw[1] * cell.vectors[1][k] + uvw[2] * cell.vectors[2][k];
    return out;
}

std::array<std::array<Vec3, 2>, 12> cell_edges(const Cell& cell) {
    auto corner = [&](int bits) {
        return lattice_direction(cell, {double(bits & 1), double((bits >> 1) & 1), double((bits >> 2) & 1)});
    };
    std::array<std::array<Vec3, 2>, 12> out;
    int e = 0;
    // Bit k of a corner says whether vector k is added. Taking an edge only from the end that
    // lacks its bit lists it once: 8 corners * 3 directions / 2 = 12.
    for (int bits = 0; bits < 8; ++bits)
        for (int k = 0; k < 3; ++k)
            if (!(bits & (1 << k))) out[e++] = {corner(bits), corner(bits | (1 << k))};
    return out;
}

// Moves atoms but no bonds, so shifts in m.image_bonds found beforehand would no longer match the
// positions.
void wrap_into_cell(Molecule& m) {
    const Lattice lattice(*m.cell);
    for (Atom& a : m.atoms) {
        const Vec3 f = lattice.fractional(a.x, a.y, a.z);
        double t[3];
        // A share of -0.25 moves by +1 to 0.75, and one of exactly 1 moves to 0. Inside the cell
        // this gives -0.0, which still equals 0.0 in the test below.
        for (int k = 0; k < 3; ++k) t[k] = lattice.periodic(k) ? -std::floor(f[k]) : 0.0;
        if (t[0] == 0.0 && t[1] == 0.0 && t[2] == 0.0) continue;  // inside already: left to the bit
        const Vec3 d = lattice.translation(t[0], t[1], t[2]);
        a.x += d[0];
        a.y += d[1];
        a.z += d[2];
    }
}

namespace {

// A column repeated `copies` times over.
template <class T>
void repeat(std::vector<T>& column, std::size_t copies) {
    std::vector<T> out;
    out.reserve(column.size() * copies);
    // Whole blocks, one after another, match the atom order of repeat_cell: row i of copy c lands
    // at c * n + i. An empty column stays empty.
    for (std::size_t c = 0; c < copies; ++c) out.insert(out.end(), column.begin(), column.end());
    column = std::move(out);
}

void repeat_fields(AtomFields& f, std::size_t copies) {
    f.each_column([&](auto& column) { repeat(column, copies); });
}

}  // namespace

// Leaves m.image_bonds as it is, with shifts counted in the old cell, so this belongs before the
// search that fills it.
void repeat_cell(Molecule& m, const std::array<int, 3>& times) {
    const std::size_t copies = static_cast<std::size_t>(times[0]) * times[1] * times[2];
    if (copies == 1) return;
    const std::size_t n = m.atoms.size();
    // Bonds hold 32-bit atom indices, so this guards the narrowing of `base` below.
    if (n * copies > UINT32_MAX) throw std::length_error("a supercell of more than 2^32 atoms");
    const Lattice lattice(*m.cell);
    std::vector<Atom> atoms;
    atoms.reserve(n * copies);
    std::vector<Bond> bonds;
    bonds.reserve(m.bonds.size() * copies);
    std::size_t copy = 0;
    for (int i = 0; i < times[0]; ++i)
        for (int j = 0; j < times[1]; ++j)
            for (int k = 0; k < times[2]; ++k, ++copy) {
                const Vec3 d = lattice.translation(i, j, k);
                for (const Atom& a : m.atoms) atoms.push_back({a.number, a.x + d[0], a.y + d[1], a.z + d[2]});
                // With 3 atoms, the bond 0-1 becomes 6-7 in copy 2.
                const uint32_t base = static_cast<uint32_t>(copy * n);
                for (const Bond& b : m.bonds) bonds.push_back({b.a + base, b.b + base});
            }
    m.atoms = std::move(atoms);
    m.bonds = std::move(bonds);
    // Bonds were appended copy by copy in their old order, so repeating the orders the same way
    // keeps each beside its bond.
    repeat(m.bond_orders, copies);
    repeat(m.bonds_listed, copies);
    repeat_fields(m.fields, copies);
    // Last, once all copies are placed by the old vectors; the cell then spans the whole block and
    // still repeats correctly.
    for (int k = 0; k < 3; ++k)
        for (double& x : m.cell->vectors[k]) x *= times[k];
}

}  // namespace vexil::molecule
