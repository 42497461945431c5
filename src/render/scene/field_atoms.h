// The atoms a molecular surface wraps, for what each point of it shows:
// the colour of its nearest atom (by the distance to the atom's sphere, so
// that patches meet in sharp borders), and whether it is drawn at all (a
// surface cut to the patches of some atoms).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/color.h"
#include "render/scene/point_cells.h"
#include "render/scene/probe_surface.h"

namespace vexil::render {

class FieldAtoms {
  public:
    // `spheres` in the molecule's ångströms; `atom`: each one's ball in the
    // scene; `drawn`: per sphere, whether its patches are drawn (empty: all
    // are); `color`: one colour for the whole surface (none: the atoms').
    FieldAtoms(std::vector<Sphere> spheres, std::vector<uint32_t> atom, std::vector<uint8_t> drawn,
               std::optional<Color> color);

    // The sphere nearest p: the least |p - c| - r, the lowest index among
    // equals.
    uint32_t nearest(Vec p) const;
    uint32_t atom(uint32_t sphere) const { return atom_[sphere]; }
    bool cut() const { return !drawn_.empty(); }
    bool drawn(Vec p) const { return drawn_.empty() || drawn_[nearest(p)]; }
    const std::optional<Color>& color() const { return color_; }

  private:
    std::vector<Sphere> spheres_;
    std::vector<uint32_t> atom_;
    std::vector<uint8_t> drawn_;
    std::optional<Color> color_;
    PointCells cells_;
    double most_r_ = 0.0;
    uint64_t id_;
};

}  // namespace vexil::render
