// Views that hide less: among the views down each principal axis and small
// tilts of them, the one whose picture hides the fewest atoms behind others.
#pragma once

#include <cstddef>
#include <vector>

#include "base/rotation.h"
#include "molecule/molecule.h"
#include "render/scene/camera.h"
#include "render/scene/scene.h"

namespace vexil::render {

// The balls whose centre, seen along -z, lies behind another ball's
// surface: the surface there is nearer than the ball's own front.
size_t hidden_balls(const std::vector<Ball>& balls);

// The views tried, each a turn after the principal axes, in the order of
// preference: the view down the smallest axis (as --orient gives it
// untilted), then that view tilted by 10 and 20 degrees about the picture's
// x and y axes, then the views down the middle and the longest axis with
// the same tilts.
std::vector<Rotation> candidate_views();

class ViewChoice {
  public:
    ViewChoice(const Rotation& axes, const SceneSettings& settings);
    // The atoms of a frame: each view's hidden atoms are counted.  Above
    // kCountedAtoms, an even share of them stands for all.
    void add(const std::vector<molecule::Atom>& atoms);
    // The principal axes, then the first view that hides the fewest.
    Rotation best() const;

    static constexpr size_t kCountedAtoms = 50000;

  private:
    Rotation axes_;
    SceneSettings settings_;
    std::vector<Rotation> views_;
    std::vector<size_t> hidden_;
};

}  // namespace vexil::render
