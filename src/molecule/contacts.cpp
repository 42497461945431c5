/*
 * Finds atom pairs by distance without testing all against all: one set of atoms is binned in
 * cubes, and each query atom looks through its own cube and the 26 around it. The two searches
 * then reject candidates by bonds and angle. A pair can turn up from both its ends, so it is
 * stored smaller index first and sorted_once drops the repeat. Distances are between coordinates
 * as stored, not images across a cell.
 */
#include "molecule/contacts.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "molecule/kekule.h"

namespace vexil::molecule {

namespace {

double distance2(const Atom& p, const Atom& q) {
    const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    return dx * dx + dy * dy + dz * dz;
}

// The atoms `pick`ed, binned in cubes of side `reach`, so that every pair
// within reach lies in neighbouring cubes.
class Cubes {
  public:
    // Holds a reference to m, which must outlive the cubes; reach must be above zero, as
    // coordinates are divided by it.
    Cubes(const Molecule& m, const std::vector<uint32_t>& atoms, double reach) : m_(m), reach_(reach) {
        for (uint32_t i : atoms) cells_[key(m.atoms[i])].push_back(i);
    }

    // f(j) for every binned atom j within reach of atom i (i itself included).
    template <class F>
    void near(uint32_t i, F&& f) const {
        const Atom& a = m_.atoms[i];
        const int64_t c[3] = {cell(a.x), cell(a.y), cell(a.z)};
        // One cube each way is enough: with reach 3.5, x = 3.4 lies in cube 0 and x = 6.9, just
        // within reach, in cube 1.
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const auto it = cells_.find(pack(c[0] + dx, c[1] + dy, c[2] + dz));
                    if (it == cells_.end()) continue;
                    for (uint32_t j : it->second)
                        if (distance2(a, m_.atoms[j]) <= reach_ * reach_) f(j);
                }
    }

  private:
    // Clamped far inside int64's range; cubes that share a key only cost time.
    int64_t cell(double v) const { return static_cast<int64_t>(std::clamp(std::floor(v / reach_), -0x1p40, 0x1p40)); }
    static uint64_t pack(int64_t x, int64_t y, int64_t z) {
        // Three parts of 21 bits fill 63 bits of the key; the mask turns -1 into 0x1fffff, so
        // negative cubes need no offset.
        const auto part = [](int64_t v) { return static_cast<uint64_t>(v) & 0x1fffff; };
        return part(x) | part(y) << 21 | part(z) << 42;
    }
    uint64_t key(const Atom& a) const { return pack(cell(a.x), cell(a.y), cell(a.z)); }

    const Molecule& m_;
    double reach_;
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
};

// Whether j is within three bonds of i.
bool near_in_bonds(const Neighbours& nb, uint32_t i, uint32_t j) {
    // Goes outwards one bond a round, with `seen` stopping rings from being walked again. In a
    // chain N-C-C-O the O is met in the third round, so that pair counts as near.
    std::vector<uint32_t> level{i}, next, seen{i};
    for (int depth = 0; depth < 3; ++depth) {
        next.clear();
        for (uint32_t a : level)
            for (uint32_t k = nb.start[a]; k < nb.start[a + 1]; ++k) {
                const uint32_t b = nb.to[k].first;
                if (b == j) return true;
                if (std::find(seen.begin(), seen.end(), b) != seen.end()) continue;
                seen.push_back(b);
                next.push_back(b);
            }
        level.swap(next);
    }
    return false;
}

// std::unique drops adjacent repeats alone, so the sort must come first.
std::vector<Bond> sorted_once(std::vector<Bond> pairs) {
    std::sort(pairs.begin(), pairs.end(), [](const Bond& p, const Bond& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; });
    pairs.erase(std::unique(pairs.begin(), pairs.end(), [](const Bond& p, const Bond& q) { return p.a == q.a && p.b == q.b; }),
                pairs.end());
    return pairs;
}

}  // namespace

std::vector<Bond> hydrogen_bonds(const Molecule& m, const std::vector<bool>& in) {
    const std::size_t n = m.atoms.size();
    const auto polar = [&](uint32_t i) {
        const int z = m.atoms[i].number;
        return (z == 7 || z == 8) && (in.empty() || in[i]);
    };
    std::vector<uint32_t> atoms;
    bool hydrogens = false;
    for (uint32_t i = 0; i < n; ++i) {
        if (polar(i)) atoms.push_back(i);
        // Looked for in the whole molecule, not just in `in`: one hydrogen anywhere turns the
        // angle test on, and an N or O without its own hydrogen then donates nothing.
        hydrogens = hydrogens || m.atoms[i].number == 1;
    }
    const Neighbours nb(m);
    const Cubes cubes(m, atoms, kHydrogenBondReach);
    const double cos_min = std::cos(kHydrogenBondAngle * M_PI / 180.0);
    std::vector<Bond> found;
    for (uint32_t d : atoms) {
        cubes.near(d, [&](uint32_t a) {
            if (a == d || near_in_bonds(nb, d, a)) return;
            if (!hydrogens) {
                if (d < a) found.push_back({d, a});
                return;
            }
            // d donates through one of its hydrogens: the angle at it wide enough
            for (uint32_t k = nb.start[d]; k < nb.start[d + 1]; ++k) {
                const Atom& h = m.atoms[nb.to[k].first];
                if (h.number != 1) continue;
                const Atom& p = m.atoms[d];
                const Atom& q = m.atoms[a];
                const double ux = p.x - h.x, uy = p.y - h.y, uz = p.z - h.z, vx = q.x - h.x, vy = q.y - h.y, vz = q.z - h.z;
                const double nu = std::sqrt(ux * ux + uy * uy + uz * uz), nv = std::sqrt(vx * vx + vy * vy + vz * vz);
                // The cosine falls as the angle grows, so 120 degrees or more means at most -0.5:
                // a straight line gives -1 and passes, a right angle gives 0 and fails.
                if (nu > 0.0 && nv > 0.0 && (ux * vx + uy * vy + uz * vz) / (nu * nv) <= cos_min) {
                    found.push_back({std::min(d, a), std::max(d, a)});
                    return;
                }
            }
        });
    }
    return sorted_once(std::move(found));
}

// Both masks need an entry for each atom; an empty one does not stand for all, as it does in
// hydrogen_bonds.
std::vector<Bond> close_pairs(const Molecule& m, const std::vector<bool>& a, const std::vector<bool>& b, double reach) {
    std::vector<uint32_t> second;
    for (uint32_t j = 0; j < m.atoms.size(); ++j)
        if (b[j]) second.push_back(j);
    // Written so that NaN is turned away too, before Cubes divides by reach.
    if (!(reach > 0.0)) return {};
    const Cubes cubes(m, second, reach);
    const Neighbours nb(m);
    std::vector<Bond> found;
    for (uint32_t i = 0; i < m.atoms.size(); ++i) {
        if (!a[i]) continue;
        cubes.near(i, [&](uint32_t j) {
            if (j == i) return;
            // Direct bonds alone rule a pair out; atoms two bonds apart still count.
            for (uint32_t k = nb.start[i]; k < nb.start[i + 1]; ++k)
                if (nb.to[k].first == j) return;
            found.push_back({std::min(i, j), std::max(i, j)});
        });
    }
    return sorted_once(std::move(found));
}

}  // namespace vexil::molecule
