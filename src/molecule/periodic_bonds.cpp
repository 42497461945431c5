// Bonds in a periodic cell.  The atoms are put into the cell and binned by
// their fractional coordinates, so that the bins beyond a face are those at
// the other side, moved by a cell vector.  The reach in bins along each
// vector follows from the distance between the cell's faces across it, so a
// skewed cell is searched in full, and a cell thinner than the reach is one
// bin deep along that vector, visited at every translation within reach.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "molecule/bond_grid.h"
#include "molecule/bond_orders.h"
#include "molecule/bond_search.h"
#include "molecule/cell.h"
#include "molecule/element_data.h"
#include "molecule/elements.h"

namespace vexil::molecule::bond_grid {

namespace {

bool positive(const int32_t t[3]) {
    for (int k = 0; k < 3; ++k)
        if (t[k] != 0) return t[k] > 0;
    return false;
}

bool zero(const int32_t t[3]) { return t[0] == 0 && t[1] == 0 && t[2] == 0; }

// Atom a and the image of atom b moved by t, as ImageBond orders them.
struct PeriodicPair {
    uint32_t a, b;
    int32_t t[3];
};

// An atom and an image of another (or of itself): tested from the lower
// index on a tie, or from the atom whose partner lies at the positive
// translation when both are one atom.
struct Periodic {
    using Pair = PeriodicPair;
    const Atom* at;
    const Lattice& lattice;

    static PeriodicPair oriented(uint32_t i, uint32_t j, const int32_t t[3]) {
        if (i < j || (i == j && positive(t))) return {i, j, {t[0], t[1], t[2]}};
        return {j, i, {-t[0], -t[1], -t[2]}};
    }
    static bool after(uint32_t j, Home, uint32_t i) { return j > i; }
    static bool after(uint32_t j, const Image& s, uint32_t i) { return j > i || (j == i && positive(s.t)); }
    static Pair pair(uint32_t i, uint32_t j, Home) { return {std::min(i, j), std::max(i, j), {0, 0, 0}}; }
    static Pair pair(uint32_t i, uint32_t j, const Image& s) { return oriented(i, j, s.t); }
    static Rank rank_at(double d2, uint32_t j, Home) { return {d2, j, {0, 0, 0}}; }
    static Rank rank_at(double d2, uint32_t j, const Image& s) { return {d2, j, {s.t[0], s.t[1], s.t[2]}}; }
    static bool less(const Pair& p, const Pair& q) {
        if (p.a != q.a) return p.a < q.a;
        if (p.b != q.b) return p.b < q.b;
        return std::lexicographical_compare(p.t, p.t + 3, q.t, q.t + 3);
    }

    // From atom i to the image of j at t, as the grid measures it.
    double d2(uint32_t i, uint32_t j, const int32_t t[3]) const {
        if (zero(t)) return distance2(at[i], at[j], Home{});
        const Vec3 d = lattice.translation(t[0], t[1], t[2]);
        return distance2(at[i], at[j], Image{d[0], d[1], d[2], {t[0], t[1], t[2]}});
    }
    Rank rank(uint32_t i, const Pair& p) const {
        if (p.a == i) return {d2(i, p.b, p.t), p.b, {p.t[0], p.t[1], p.t[2]}};
        return rank_back(p);
    }
    Rank rank_back(const Pair& p) const {
        const int32_t back[3] = {-p.t[0], -p.t[1], -p.t[2]};
        return {d2(p.b, p.a, back), p.a, {back[0], back[1], back[2]}};
    }
    Pair pair_of(uint32_t i, const Rank& r) const { return oriented(i, r.j, r.t); }
};

int64_t floor_div(int64_t v, int64_t n) { return v >= 0 ? v / n : -((-v + n - 1) / n); }

// How many bins around an atom to look along each vector.
struct Reach {
    int64_t m[3];
};

// The bins around an atom, beyond the faces along the periodic vectors at
// the other side, each with the translation that brings its atoms here.
struct PeriodicGrid {
    const Bins& bins;
    const Lattice& lattice;

    template <class F>
    void run(int64_t z, int64_t y, int64_t x0, int64_t x1, const int64_t t[3], F& visit) const {
        const auto [first, last] = bins.range(z, y, x0, x1);
        if (first == last) return;
        if (t[0] == 0 && t[1] == 0 && t[2] == 0) return visit(first, last, Home{});
        const Vec3 d = lattice.translation(double(t[0]), double(t[1]), double(t[2]));
        visit(first, last, Image{d[0], d[1], d[2], {int32_t(t[0]), int32_t(t[1]), int32_t(t[2])}});
    }

    // Bin b along vector k, folded into the grid: false when it lies
    // outside along a vector that does not repeat.
    bool fold(int k, int64_t b, int64_t& bin, int64_t& t) const {
        const int64_t n = bins.count(k);
        if ((b >= 0 && b < n) || !lattice.periodic(k)) {  // most bins, without a division
            bin = b;
            t = 0;
            return b >= 0 && b < n;
        }
        t = floor_div(b, n);
        bin = b - t * n;
        return true;
    }

    template <class F>
    void around(std::size_t i, const Reach& r, F&& visit) const {
        const BinKey c = bins.key(i);
        const int64_t nx = bins.count(0), ny = bins.count(1), nz = bins.count(2);
        // Most atoms lie farther from every face than they look: their bins
        // as in a molecule, none moved.
        if (c.x - r.m[0] >= 0 && c.x + r.m[0] < nx && c.y - r.m[1] >= 0 && c.y + r.m[1] < ny && c.z - r.m[2] >= 0 &&
            c.z + r.m[2] < nz) {
            for (int64_t z = c.z - r.m[2]; z <= c.z + r.m[2]; ++z)
                for (int64_t y = c.y - r.m[1]; y <= c.y + r.m[1]; ++y) {
                    const auto [first, last] = bins.range(z, y, c.x - r.m[0], c.x + r.m[0]);
                    visit(first, last, Home{});
                }
            return;
        }
        int64_t t[3], zb, yb;
        for (int64_t z = c.z - r.m[2]; z <= c.z + r.m[2]; ++z) {
            if (!fold(2, z, zb, t[2])) continue;
            for (int64_t y = c.y - r.m[1]; y <= c.y + r.m[1]; ++y) {
                if (!fold(1, y, yb, t[1])) continue;
                int64_t x = c.x - r.m[0], end = c.x + r.m[0];
                if (!lattice.periodic(0) || (x >= 0 && end < nx)) {
                    t[0] = 0;
                    run(zb, yb, std::max<int64_t>(x, 0), std::min(end, nx - 1), t, visit);
                    continue;
                }
                // the run of bins cut where it crosses the faces
                while (x <= end) {
                    t[0] = floor_div(x, nx);
                    const int64_t last = std::min(end, (t[0] + 1) * nx - 1);
                    run(zb, yb, x - t[0] * nx, last - t[0] * nx, t, visit);
                    x = last + 1;
                }
            }
        }
    }
};

// At most 2^50 bins along a vector, so that bin numbers and their
// neighbours' stay far inside 64 bits.
constexpr double kMaxBins = 0x1p50;

// The bins along one vector: in the cell for a periodic one, else over the
// atoms' fractional range, cut at multiples of the bin from 0.
struct Along {
    double per_unit;  // bins per unit of the fractional coordinate
    double first;     // the lowest atom's bin (0 when periodic)
    int64_t count;
    double width;     // ångströms between a bin's faces
    int64_t of(double f) const {
        const double b = std::floor(f * per_unit) - first;
        return b < 0 ? 0 : b >= static_cast<double>(count) ? count - 1 : static_cast<int64_t>(b);
    }
};

}  // namespace

std::size_t add_periodic_bonds(Molecule& m, double tolerance, unsigned threads, const PairTable* table) {
    const std::size_t n = m.atoms.size();
    if (const auto problem = periodic_problem(m, tolerance)) throw std::invalid_argument(*problem);
    if (!sort_listed(m)) return 0;
    Crew crew(crew_size(threads, n));  // made once for every part of the search
    const Radii radii = radii_of(m.atoms, crew);
    if (!(2 * radii.max + tolerance >= kMinDistance)) return 0;
    const Lattice lattice(*m.cell);

    // Each atom moved into the cell by whole vectors: `wrapped` and its
    // fractional coordinates, `moved` the vectors it was moved by; filled
    // on threads without being zeroed first.
    std::unique_ptr<Atom[]> wrapped(new Atom[n]);
    std::unique_ptr<Vec3[]> frac(new Vec3[n]), moved(new Vec3[n]);
    const unsigned parts = n < 16384 ? 1 : static_cast<unsigned>(crew.size());
    in_parts(crew, parts, [&](unsigned t) {
        for (std::size_t i = n * t / parts; i < n * (t + 1) / parts; ++i) {
            const Atom& a = m.atoms[i];
            Vec3 f = lattice.fractional(a.x, a.y, a.z), s{};
            for (int k = 0; k < 3; ++k)
                if (lattice.periodic(k)) {
                    s[k] = std::floor(f[k]);
                    f[k] = std::clamp(f[k] - s[k], 0.0, 1.0);
                }
            if (s[0] == 0 && s[1] == 0 && s[2] == 0) {
                wrapped[i] = a;  // in the cell already, as most atoms are
            } else {
                const Vec3 d = lattice.translation(-s[0], -s[1], -s[2]);
                wrapped[i] = {a.number, a.x + d[0], a.y + d[1], a.z + d[2]};
            }
            frac[i] = f;
            moved[i] = s;
        }
    });
    double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    for (int k = 0; k < 3; ++k)
        if (!lattice.periodic(k)) {
            lo[k] = INFINITY, hi[k] = -INFINITY;
            for (std::size_t i = 0; i < n; ++i) lo[k] = std::min(lo[k], frac[i][k]), hi[k] = std::max(hi[k], frac[i][k]);
        }

    const double fitting = std::max(2 * radii.common + tolerance, kMinDistance) * kCellMargin;
    Along along[3];
    auto layout = [&](double size) {
        double bins = 1;
        for (int k = 0; k < 3; ++k) {
            const double thick = lattice.thickness(k);
            Along& a = along[k];
            if (lattice.periodic(k)) {
                const double count = std::clamp(std::floor(thick / size), 1.0, kMaxBins);
                a = {count, 0.0, static_cast<int64_t>(count), thick / count};
            } else {
                const double per_unit = std::min(thick / size, kMaxBins / std::max(hi[k] / 2 - lo[k] / 2, 1.0) / 2);
                const double first = std::floor(lo[k] * per_unit);
                const double count = std::min(std::floor(hi[k] * per_unit) - first + 1, kMaxBins);
                a = {per_unit, first, static_cast<int64_t>(count), thick / per_unit};
            }
            bins *= static_cast<double>(a.count);
        }
        return bins;
    };
    const double limit = dense_limit(n);
    layout(bin_size(fitting, limit, layout));
    const bool dense = static_cast<double>(along[0].count) * along[1].count * along[2].count <= limit;
    const int64_t count[3] = {along[0].count, along[1].count, along[2].count};
    const Bins bins(n, count, dense, [&](std::size_t i) {
        return BinKey{along[2].of(frac[i][2]), along[1].of(frac[i][1]), along[0].of(frac[i][0])};
    }, wrapped.get(), radii.radius, crew);
    frac.reset();

    // The bins within `span` of an atom along each vector; a bin number is
    // off by a few units in its last place, at most those of the farthest.
    double per_width[3], drift[3];
    for (int k = 0; k < 3; ++k) {
        per_width[k] = kReachMargin / along[k].width;
        drift[k] = (static_cast<double>(along[k].count) + std::fabs(along[k].first)) * 0x1p-48;
    }
    auto reach_for = [&](std::size_t, double span) {
        Reach r;
        for (int k = 0; k < 3; ++k) r.m[k] = static_cast<int64_t>(std::max(std::ceil(span * per_width[k] + drift[k]), 1.0));
        return r;
    };
    // an atom's own reach follows from its radius, so from its element
    Reach own[elements::kCount + 1];
    for (int z = 0; z <= elements::kCount; ++z) own[z] = reach_for(0, 2 * elements::properties(z).covalent_radius + tolerance);
    auto reach_own = [&](std::size_t i) {
        const int z = m.atoms[i].number;
        return own[z >= 1 && z <= elements::kCount ? z : 0];  // 0: as properties() takes any other
    };
    auto reach_all = [&](std::size_t i) { return reach_for(i, radii.radius[i] + radii.max + tolerance); };
    const PeriodicGrid grid{bins, lattice};
    const Atoms atoms{wrapped.get(), n, radii.radius, m.bonds_listed, table};
    std::vector<PeriodicPair> pairs;
    const std::size_t dropped =
        pairs_on(Periodic{wrapped.get(), lattice}, atoms, tolerance, grid, reach_own, reach_all, crew, pairs);

    // The translations back to the atoms as they lie: b's image at t from a
    // among the wrapped atoms is at t + moved[a] - moved[b] among those.  In
    // runs of pairs, one a thread, joined in order.
    const std::size_t many = pairs.size();
    const unsigned chunks = many < 65536 ? 1 : static_cast<unsigned>(crew.size());
    std::vector<std::vector<Bond>> found_in(chunks);
    std::vector<std::vector<ImageBond>> images_in(chunks);
    in_parts(crew, chunks, [&](unsigned c) {
        std::vector<Bond>& found = found_in[c];
        std::vector<ImageBond>& images = images_in[c];
        found.reserve(many / chunks + 1);
        for (std::size_t k = many * c / chunks; k < many * (c + 1) / chunks; ++k) {
            const PeriodicPair& p = pairs[k];
            ImageBond b{p.a, p.b, {p.t[0], p.t[1], p.t[2]}};
            if (moved[p.a] != moved[p.b]) {  // most atoms lay in the cell already
                bool fits = true;
                for (int a = 0; a < 3; ++a) {
                    const double t = p.t[a] + (moved[p.a][a] - moved[p.b][a]);  // 0 for one atom, however far moved
                    fits = fits && std::fabs(t) < 0x1p31;
                    b.shift[a] = fits ? static_cast<int32_t>(t) : 0;
                }
                if (!fits) continue;  // atoms 2^31 cells apart: no picture shows that bond
            }
            if (zero(b.shift)) found.push_back({b.a, b.b});
            else images.push_back(b);
        }
    });
    std::vector<Bond> found = std::move(found_in[0]);
    std::vector<ImageBond> images = std::move(images_in[0]);
    for (unsigned c = 1; c < chunks; ++c) {
        found.insert(found.end(), found_in[c].begin(), found_in[c].end());
        images.insert(images.end(), images_in[c].begin(), images_in[c].end());
    }
    merge_bonds_with_orders(m.bonds, m.bond_orders, std::move(found));
    m.image_bonds = std::move(images);
    return dropped;
}

}  // namespace vexil::molecule::bond_grid
