/*
 * Settles a frame's bond orders, gathers and draws its dashed lines, and draws vectors as arrows
 * on its atoms. frame_dashes works in the indices of the whole frame, and add_frame_dashes
 * translates them to the scene's once hidden atoms are gone. Likewise for_each_arrow_tip reads the
 * uncut frame for framing while add_frame_arrows reads the cut one; both go through drawn_vectors
 * and scale_of, so the arrows framed are those drawn.
 */
#include "render/run/chemistry_settings.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "molecule/contacts.h"
#include "molecule/perceive.h"
#include "molecule/select.h"
#include "render/run/failure.h"
#include "render/scene/arrows.h"
#include "render/scene/bond_sticks.h"

namespace vexil::render {

BondOrderSource bond_order_source(const std::string& word) {
    // The position of a word is cast to the enum, so kBondOrderWords must keep the enum's order.
    // An unknown word falls back to automatic.
    for (int k = 0; k < 4; ++k)
        if (word == kBondOrderWords[k]) return static_cast<BondOrderSource>(k);
    return BondOrderSource::automatic;
}

void apply_bond_orders(const ChemistrySettings& c, molecule::Molecule& m) {
    if (c.bond_orders == BondOrderSource::off) m.bond_orders.clear();
    // Orders the frame already has are kept; perception fills in where there are none.
    if (c.bond_orders == BondOrderSource::perceive && m.bond_orders.empty())
        molecule::perceive_bond_orders(m, c.total_charge);
}

FrameDashes frame_dashes(const ChemistrySettings& c, const molecule::Molecule& m) {
    FrameDashes d;
    const std::size_t n = m.atoms.size();
    if (c.hbonds) {
        const std::vector<bool> in = *c.hbonds == "all" ? std::vector<bool>{} : molecule::Selection(*c.hbonds).evaluate(m);
        d.pairs = molecule::hydrogen_bonds(m, in);
        // Counted now, before contacts and given dashes join the same list.
        d.hydrogen_bonds = static_cast<long>(d.pairs.size());
    }
    for (const ContactRule& r : c.contacts) {
        const auto found = molecule::close_pairs(m, molecule::Selection(r.first).evaluate(m),
                                                 molecule::Selection(r.second).evaluate(m), r.reach);
        d.pairs.insert(d.pairs.end(), found.begin(), found.end());
    }
    for (const auto& [i, j] : c.dashes) {
        // Indices start at 0 here and at 1 in the message. They are checked per frame, as frames
        // may differ in size.
        if (i >= n || j >= n)
            fail(ErrorKind::input, "--dash " + std::to_string(i + 1) + "-" + std::to_string(j + 1) +
                                       ": the frame has " + std::to_string(n) + " atoms");
        // A pair of an atom with itself is dropped, and the rest are stored smaller index first: 7
        // and 2 become {2, 7}.
        if (i != j) d.pairs.push_back({std::min(i, j), std::max(i, j)});
    }
    return d;
}

void add_frame_dashes(Scene& s, const ChemistrySettings& c, const molecule::Molecule& m, const FrameDashes& d,
                      const std::vector<bool>& shown) {
    // The colour and the metal bonds are handled before the early return, because they apply even
    // when the frame has no pairs.
    if (c.dash_color) s.dash_color = *c.dash_color;
    if (c.coordination) dash_metal_bonds(s, m, c.dash_radius);
    if (d.pairs.empty()) return;
    std::vector<molecule::Bond> pairs;
    if (shown.empty()) {
        pairs = d.pairs;
    } else {  // the frame's indices to the drawn atoms', pairs with an atom left out dropped
        // For shown {1, 0, 1, 1} the places are 0, none, 1, 2: the pair 0-3 becomes 0-2, and 0-1
        // is dropped.
        std::vector<uint32_t> place(shown.size(), UINT32_MAX);
        uint32_t next = 0;
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i]) place[i] = next++;
        for (const molecule::Bond& p : d.pairs)
            if (place[p.a] != UINT32_MAX && place[p.b] != UINT32_MAX) pairs.push_back({place[p.a], place[p.b]});
    }
    add_dash_lines(s, pairs, c.dash_radius);
}

// Suffix sets are tried in turn, and one counts only if its three columns exist: "force" matches
// force_0, force_1, force_2 before force_x and its fellows. Otherwise the three pointers are null
// together, so testing the first is enough. They point into f and hold while its columns stay put.
std::array<const std::vector<double>*, 3> vector_columns(const molecule::AtomFields& f, std::string name) {
    if (name == "velocities" || name == "velocity") name = "v";
    for (const auto& suffixes : {std::array<const char*, 3>{"_0", "_1", "_2"}, std::array<const char*, 3>{"_x", "_y", "_z"},
                                 std::array<const char*, 3>{"x", "y", "z"}}) {
        std::array<const std::vector<double>*, 3> c{};
        for (int k = 0; k < 3; ++k) c[k] = f.find_number(name + suffixes[k]);
        if (c[0] && c[1] && c[2]) return c;
    }
    return {nullptr, nullptr, nullptr};
}

namespace {

// The vectors of the atoms drawn, in their order: of m's own columns, or
// the values given for the frame's atoms; `shown` the atoms of the frame
// kept (empty: all), m the frame already cut to them when `cut`.
std::vector<Vec> drawn_vectors(const ChemistrySettings& c, const molecule::Molecule& m, const std::vector<bool>& shown,
                               bool cut) {
    // shown keeps the size of the frame before cutting, so given values are counted against that:
    // four atoms need 12 numbers even if two are hidden.
    const std::size_t frame = shown.empty() ? m.atoms.size() : shown.size();
    std::vector<Vec> v;
    if (!c.arrow_values.empty()) {
        if (c.arrow_values.size() != 3 * frame)
            fail(ErrorKind::input, "arrows: want x, y, z for each of the frame's " + std::to_string(frame) +
                                       " atoms, not " + std::to_string(c.arrow_values.size()) + " numbers");
        for (std::size_t i = 0; i < frame; ++i)
            if (shown.empty() || shown[i])
                v.push_back(Vec{c.arrow_values[3 * i], c.arrow_values[3 * i + 1], c.arrow_values[3 * i + 2]});
        return v;
    }
    const auto columns = vector_columns(m.fields, c.arrows);
    if (!columns[0]) {
        std::string have;
        for (const auto& col : m.fields.numeric) have += (have.empty() ? "" : ", ") + col.name;
        fail(ErrorKind::input, "--arrows " + c.arrows + ": the frame has no vector of that name (its numbers: " +
                                   (have.empty() ? "none" : have) + ")");
    }
    // Once m is cut, its columns are in the order of the drawn atoms while shown still has the old
    // indices, so the mask must not be applied again.
    for (std::size_t i = 0; i < m.atoms.size(); ++i)
        if (cut || shown.empty() || shown[i]) v.push_back(Vec{(*columns[0])[i], (*columns[1])[i], (*columns[2])[i]});
    return v;
}

double scale_of(const ChemistrySettings& c, const std::vector<Vec>& v) {
    return c.arrow_scale ? *c.arrow_scale : automatic_arrow_scale(v);
}

}  // namespace

bool draws_arrows(const ChemistrySettings& c) { return !c.arrows.empty() || !c.arrow_values.empty(); }

void add_frame_arrows(Scene& s, const ChemistrySettings& c, const molecule::Molecule& m,
                      const std::vector<bool>& shown, const Rotation& turn) {
    if (!draws_arrows(c)) return;
    std::vector<Vec> v = drawn_vectors(c, m, shown, true);
    // The automatic scale is taken from the drawn vectors alone; turning them afterwards leaves
    // their lengths as they were.
    const double scale = scale_of(c, v);
    for (Vec& x : v) x = turn.apply(x);
    if (c.arrow_color) s.arrow_color = *c.arrow_color;
    add_arrows(s, v, scale);
}

void for_each_arrow_tip(const ChemistrySettings& c, const molecule::Molecule& m, const std::vector<bool>& shown,
                        const Rotation& turn, const SceneSettings& scene, const std::function<void(const Ball&)>& use) {
    if (!draws_arrows(c)) return;
    const std::vector<Vec> v = drawn_vectors(c, m, shown, false);
    const double scale = scale_of(c, v);
    // Counts drawn atoms, as v has no entries for hidden ones.
    std::size_t k = 0;
    for (std::size_t i = 0; i < m.atoms.size(); ++i) {
        if (!shown.empty() && !shown[i]) continue;
        const Vec x = v[k++];
        const double norm = std::sqrt(dot(x, x));
        // Zero, NaN and overflowing vectors have no usable tip. k has already moved on, so the
        // next atom still gets its own vector.
        if (!(norm > 0.0) || !std::isfinite(norm * scale)) continue;
        const Ball b = turned_ball(m.atoms[i], turn, scene);
        // The length is measured from the ball's surface: radius 0.4, norm 2 and scale 0.5 put the
        // tip 1.4 from the centre. The head's radius leaves room around it.
        const Vec tip = Vec{b.x, b.y, b.z} + (b.r + norm * scale) * unit(turn.apply(x));
        use(Ball{tip.x, tip.y, tip.z, kHeadRadius});
    }
}

}  // namespace vexil::render
