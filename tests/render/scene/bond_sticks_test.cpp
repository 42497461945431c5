// The sticks of double, triple and aromatic bonds: how many, where, and that
// no two of one bond meet or come closer than a tenth of the thinner's
// radius (two surfaces that touch would speckle where they cross).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "molecule/bond_orders.h"
#include "molecule/kekule.h"
#include "render/scene/bond_sticks.h"
#include "render/scene/scene.h"

namespace vexil::render {
namespace {

namespace vm = molecule;

// The nearest distance between the segments p0-p1 and q0-q1.
double segment_distance(Vec p0, Vec p1, Vec q0, Vec q1) {
    const Vec d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r), c = dot(d1, r), b = dot(d1, d2);
    const double den = a * e - b * b;
    double s = den > 1e-12 ? std::clamp((b * f - c * e) / den, 0.0, 1.0) : 0.0;
    double t = (b * s + f) / e;
    if (t < 0.0) t = 0.0, s = std::clamp(-c / a, 0.0, 1.0);
    else if (t > 1.0) t = 1.0, s = std::clamp((b - c) / a, 0.0, 1.0);
    const Vec gap = (p0 + s * d1) - (q0 + t * d2);
    return std::sqrt(dot(gap, gap));
}

// A flat hexagonal ring of carbons 0..5 (1.4 Å) in the z = 0 plane, each
// with a hydrogen outward, then whatever the case adds.
vm::Molecule ring() {
    vm::Molecule m;
    for (int i = 0; i < 6; ++i) {
        const double a = i * M_PI / 3;
        m.atoms.push_back({6, 1.4 * std::cos(a), 1.4 * std::sin(a), 0});
    }
    for (int i = 0; i < 6; ++i) {
        const double a = i * M_PI / 3;
        m.atoms.push_back({1, 2.48 * std::cos(a), 2.48 * std::sin(a), 0});
    }
    for (uint32_t i = 0; i < 6; ++i) {
        m.bonds.push_back({i, (i + 1) % 6});
        m.bonds.push_back({i, i + 6});
    }
    return m;
}

struct Line {  // one stick of a bond, both its halves or all its dashes
    Vec from, to;
    double r;
    Vec offset;  // from the bond's axis
};

// The sticks of bond k: its own stick when shown and the tubes along it,
// gathered into lines by their offset from the axis.
std::vector<Line> lines_of(const Scene& s, std::size_t k) {
    const Stick& st = s.sticks[k];
    const Vec a{s.balls[st.a].x, s.balls[st.a].y, s.balls[st.a].z}, b{s.balls[st.b].x, s.balls[st.b].y, s.balls[st.b].z};
    const Vec u = unit(b - a);
    std::vector<Line> lines;
    if (st.half > 0) lines.push_back({a, b, s.bond_radius, {0, 0, 0}});
    for (const Tube& t : s.tubes) {
        const Vec w = t.from - a;
        const Vec offset = w - dot(w, u) * u;
        if (std::fabs(std::fabs(dot(t.u, u)) - 1) > 1e-9 || dot(offset, offset) > 1.0) continue;  // another bond's
        if (t.atom != st.a && t.atom != st.b) continue;
        const Vec end = t.from + t.length * t.u;
        auto same = std::find_if(lines.begin(), lines.end(), [&](const Line& l) {
            return length(l.offset - offset) < 1e-9;
        });
        if (same == lines.end()) {
            lines.push_back({t.from, end, t.r, offset});
            continue;
        }
        // Widen the line to both ends' reach along u.
        for (Vec p : {t.from, end}) {
            if (dot(p - a, u) < dot(same->from - a, u)) same->from = p;
            if (dot(p - a, u) > dot(same->to - a, u)) same->to = p;
        }
    }
    return lines;
}

void expect_apart(const std::vector<Line>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const double d = segment_distance(lines[i].from, lines[i].to, lines[j].from, lines[j].to);
            const double need = lines[i].r + lines[j].r + 0.1 * std::min(lines[i].r, lines[j].r);
            EXPECT_GE(d, need) << "sticks " << j << " and " << i;
        }
}

Rotation tilted() {
    Rotation r;
    const double a = 0.7, b = 0.4;  // about x, then about y
    const double m[3][3] = {{std::cos(b), std::sin(b) * std::sin(a), std::sin(b) * std::cos(a)},
                            {0, std::cos(a), -std::sin(a)},
                            {-std::sin(b), std::cos(b) * std::sin(a), std::cos(b) * std::cos(a)}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][j];
    return r;
}

}  // namespace

TEST(BondOrderSticks, CountPlaceAndGapsOverTheCases) {
    struct Case {
        const char* name;
        uint8_t order;
        bool exocyclic;  // the bond is C0 to a new atom 12 outward, not C0-C1 in the ring
        bool dashed;
        std::size_t lines;
        bool own_stick;
    };
    const Case cases[] = {
        {"ring double", vm::kDouble, false, false, 2, true},
        {"ring aromatic, dashed", vm::kAromatic, false, true, 2, true},
        {"exocyclic double", vm::kDouble, true, false, 2, false},
        {"triple", vm::kTriple, true, false, 3, false},
    };
    for (const Case& c : cases) {
        for (double radius : {0.15, 0.04, 0.3}) {
            SCOPED_TRACE(std::string(c.name) + " at bond radius " + std::to_string(radius));
            vm::Molecule m = ring();
            m.bonds.erase(m.bonds.begin() + 1);  // C0 loses its hydrogen
            if (c.exocyclic) {
                m.atoms.push_back({8, 2.6, 0, 0});
                m.bonds.push_back({0, 12});
            }
            std::sort(m.bonds.begin(), m.bonds.end(),
                      [](const vm::Bond& p, const vm::Bond& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; });
            m.bond_orders.assign(m.bonds.size(), vm::kSingle);
            const vm::Bond want = c.exocyclic ? vm::Bond{0, 12} : vm::Bond{0, 1};
            std::size_t bond = 0;
            while (m.bonds[bond].a != want.a || m.bonds[bond].b != want.b) ++bond;
            m.bond_orders[bond] = c.order;
            SceneSettings settings;
            settings.bond_radius = radius;
            settings.aromatic_dashed = c.dashed;
            const Scene s = build_scene(m, tilted(), settings);
            const std::vector<Line> lines = lines_of(s, bond);
            ASSERT_EQ(lines.size(), c.lines);
            EXPECT_EQ(s.sticks[bond].half > 0, c.own_stick);
            expect_apart(lines);
            // In the plane of the neighbours: the ring's plane, turned.
            const Vec normal = tilted().apply(Vec{0, 0, 1});
            for (const Line& l : lines) EXPECT_NEAR(dot(l.offset, normal), 0.0, 1e-12);
            if (!c.exocyclic) {
                // The inner stick toward the ring's centre, shorter than the bond.
                const Ball& a = s.balls[0];
                const Ball& b = s.balls[1];
                Vec ring_centre{0, 0, 0};
                for (int i = 0; i < 6; ++i) ring_centre = ring_centre + Vec{s.balls[i].x, s.balls[i].y, s.balls[i].z};
                ring_centre = (1.0 / 6) * ring_centre;
                const Vec mid{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
                EXPECT_GT(dot(lines[1].offset, ring_centre - mid), 0.0);
                EXPECT_LT(length(lines[1].to - lines[1].from), 0.8 * 1.4);
            }
        }
    }
}

TEST(BondOrderSticks, TheSameTubesOnAnyThreadCount) {
    // 1500 rings, 18 000 bonds: several chunks of bonds.
    vm::Molecule m;
    for (uint32_t r = 0; r < 1500; ++r) {
        vm::Molecule one = ring();
        const uint32_t base = static_cast<uint32_t>(m.atoms.size());
        for (vm::Atom a : one.atoms) m.atoms.push_back({a.number, a.x + 6.0 * (r % 40), a.y + 6.0 * (r / 40), 0.1 * r});
        for (const vm::Bond& b : one.bonds) {
            m.bonds.push_back({b.a + base, b.b + base});
            m.bond_orders.push_back(b.b == b.a + 6 ? vm::kSingle : vm::kAromatic);
        }
    }
    vm::sort_bonds(m.bonds, m.bond_orders);
    for (bool dashed : {false, true}) {
        SceneSettings settings;
        settings.aromatic_dashed = dashed;
        const Scene one = build_scene(m, tilted(), settings, 1), many = build_scene(m, tilted(), settings, 7);
        ASSERT_EQ(one.tubes.size(), many.tubes.size());
        ASSERT_GE(one.tubes.size(), 9000u);
        for (std::size_t k = 0; k < one.tubes.size(); ++k) {
            const Tube &p = one.tubes[k], &q = many.tubes[k];
            ASSERT_TRUE(p.from.x == q.from.x && p.from.y == q.from.y && p.from.z == q.from.z && p.u.x == q.u.x &&
                        p.length == q.length && p.r == q.r && p.atom == q.atom && p.caps == q.caps)
                << k;
        }
    }
}

TEST(BondOrderSticks, DashesAreEvenAndCentred) {
    Scene s;
    s.balls = {{0, 0, 0, 0.1}, {3.0, 0, 0, 0.1}};
    add_dashes(s, Vec{0, 0, 0}, Vec{3.0, 0, 0}, 0.05, 0.3, 0.2, 0, 1, Paint::dash);
    ASSERT_EQ(s.tubes.size(), 6u);  // 6 dashes and 5 gaps make 2.8 Å
    for (std::size_t i = 0; i < s.tubes.size(); ++i) {
        EXPECT_DOUBLE_EQ(s.tubes[i].length, 0.3);
        EXPECT_NEAR(s.tubes[i].from.x, 0.1 + 0.5 * static_cast<double>(i), 1e-12);
        EXPECT_EQ(s.tubes[i].atom, i < 3 ? 0u : 1u);
        EXPECT_EQ(s.tubes[i].paint, Paint::dash);
    }
}

TEST(Kekule, EveryAtomThatWantsADoubleBondGetsOne) {
    // benzene, pyrrole (its N-H gives its lone pair), pyridine: aromatic marks
    struct Ring {
        std::vector<int> elements;  // the ring's atoms; each also bonded to a hydrogen
        std::size_t doubles;
        int no_double;  // the ring atom left without one, or -1
    };
    const Ring rings[] = {{{6, 6, 6, 6, 6, 6}, 3, -1}, {{7, 6, 6, 6, 6}, 2, 0}, {{7, 6, 6, 6, 6, 6}, 3, -1}};
    for (const Ring& r : rings) {
        vm::Molecule m;
        const uint32_t n = static_cast<uint32_t>(r.elements.size());
        for (uint32_t i = 0; i < n; ++i) m.atoms.push_back({r.elements[i], std::cos(i * 2 * M_PI / n), std::sin(i * 2 * M_PI / n), 0});
        for (uint32_t i = 0; i < n; ++i) {
            m.bonds.push_back({std::min(i, (i + 1) % n), std::max(i, (i + 1) % n)});
            m.bond_orders.push_back(vm::kAromatic);
            // pyridine's nitrogen has no hydrogen
            if (!(n == 6 && r.elements[i] == 7)) {
                m.atoms.push_back({1, 2 * std::cos(i * 2 * M_PI / n), 2 * std::sin(i * 2 * M_PI / n), 0});
                m.bonds.push_back({i, static_cast<uint32_t>(m.atoms.size() - 1)});
                m.bond_orders.push_back(vm::kSingle);
            }
        }
        vm::sort_bonds(m.bonds, m.bond_orders);
        const std::vector<uint8_t> k = vm::kekule_orders(m);
        std::vector<int> doubles(m.atoms.size(), 0);
        std::size_t count = 0;
        for (std::size_t b = 0; b < k.size(); ++b) {
            ASSERT_NE(k[b], vm::kAromatic);
            if (k[b] == vm::kDouble) ++doubles[m.bonds[b].a], ++doubles[m.bonds[b].b], ++count;
        }
        EXPECT_EQ(count, r.doubles);
        for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(doubles[i], static_cast<int>(i) == r.no_double ? 0 : 1) << i;
    }
}

}  // namespace vexil::render
