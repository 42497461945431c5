// Views that hide less: the count of hidden atoms against a plain search,
// and --orient's choice on two molecules whose view down the smallest axis
// hides the central atom (S behind F in SF6, Sn behind Cl in tributyltin
// chloride) while a tilted view hides none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "molecule/read.h"
#include "render/scene/camera.h"
#include "render/scene/view_choice.h"

namespace vexil::render {
namespace {

// Every pair: ball i is hidden when some other ball's surface lies in front
// of i's front along the line of sight through i's centre.
std::vector<bool> hidden_by_every_pair(const std::vector<Ball>& balls) {
    std::vector<bool> hidden(balls.size(), false);
    for (size_t i = 0; i < balls.size(); ++i)
        for (size_t j = 0; j < balls.size() && !hidden[i]; ++j) {
            const double dx = balls[i].x - balls[j].x, dy = balls[i].y - balls[j].y, r = balls[j].r;
            if (j == i || dx * dx + dy * dy >= r * r) continue;
            hidden[i] = balls[j].z + std::sqrt(r * r - dx * dx - dy * dy) > balls[i].z + balls[i].r;
        }
    return hidden;
}

size_t count(const std::vector<bool>& hidden) {
    return static_cast<size_t>(std::count(hidden.begin(), hidden.end(), true));
}

TEST(HiddenBalls, CountsAsEveryPairWould) {
    uint64_t state = 99;
    auto next = [&state](double lo, double hi) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + (hi - lo) * static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    for (const int n : {0, 1, 2, 30, 400}) {
        std::vector<Ball> balls;
        for (int i = 0; i < n; ++i) balls.push_back({next(-6, 6), next(-6, 6), next(-6, 6), next(0.2, 1.0)});
        EXPECT_EQ(hidden_balls(balls), count(hidden_by_every_pair(balls))) << n << " balls";
    }
    // One ball straight behind another of the same size, and beside it.
    EXPECT_EQ(hidden_balls({{0, 0, 0, 1}, {0, 0, -3, 1}}), 1u);
    EXPECT_EQ(hidden_balls({{0, 0, 0, 1}, {2.5, 0, -3, 1}}), 0u);
}

struct Fixture {
    const char* file;
    int central;  // the atom the view down the smallest axis hides
};

TEST(ViewChoice, HidesNoAtomWhereAViewWithoutOneExists) {
    for (const Fixture f : {Fixture{"sf6.xyz", 0}, Fixture{"tributyltin_chloride.xyz", 0}}) {
        SCOPED_TRACE(f.file);
        std::ifstream in(std::string(VEXIL_MOLECULE_DATA) + "/" + f.file);
        const molecule::Molecule m = molecule::read_frame(in, f.file, molecule::Format::xyz);
        const SceneSettings settings;
        const auto seen = [&](const Rotation& turn) {
            std::vector<Ball> balls;
            for (const auto& a : m.atoms) balls.push_back(turned_ball(a, turn, settings));
            return balls;
        };
        const Rotation axes = principal_axes(m.atoms);
        EXPECT_TRUE(hidden_by_every_pair(seen(axes))[f.central]);
        ViewChoice choice(axes, settings);
        choice.add(m.atoms);
        EXPECT_EQ(count(hidden_by_every_pair(seen(choice.best()))), 0u);
    }
}

TEST(ViewChoice, KeepsTheViewDownTheSmallestAxisWhenItHidesNothing) {
    // A flat ring seen face on hides nothing: the turn is the principal
    // axes' own, bit for bit.
    std::vector<molecule::Atom> ring;
    for (int i = 0; i < 6; ++i) ring.push_back({6, 1.4 * std::cos(i * kPi / 3), 1.4 * std::sin(i * kPi / 3), 0.0});
    const Rotation axes = principal_axes(ring);
    ViewChoice choice(axes, SceneSettings{});
    choice.add(ring);
    const Rotation best = choice.best();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(best.m[i][j], axes.m[i][j]);
}

}  // namespace
}  // namespace vexil::render
