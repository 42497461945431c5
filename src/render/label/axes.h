// The crystal's axes as a small triad in the picture's bottom-left corner:
// the cell vectors a, b and c as the view turns them, each an arrow in its
// own colour (a red, b green, c blue) with its letter at the tip.  Drawn in
// the picture's own pixels after the molecule is traced, so every thread
// count paints the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/color.h"
#include "base/vec.h"
#include "render/label/text.h"

namespace vexil::label {

inline const std::array<Color, 3> kAxisColors{Color{0.85, 0.10, 0.10}, Color{0.10, 0.60, 0.10},
                                              Color{0.15, 0.25, 0.90}};

class AxesTriad {
  public:
    // `axes`: a, b and c already turned into view space (x right, y up, z
    // toward the eye), for a picture of width x height pixels.
    AxesTriad(const Font& font, const std::array<Vec, 3>& axes, int width, int height);

    // The square the triad takes: its side and its top-left pixel.
    int side() const { return side_; }
    int left() const { return left_; }
    int top() const { return top_; }
    // Paints the triad over picture row `y` (RGB, or RGBA with `alpha`),
    // which starts at `row`.
    void paint(int y, uint8_t* row, bool alpha) const;

  private:
    int width_ = 0, side_ = 0, left_ = 0, top_ = 0;
    // Per pixel of the square: the coverage (0 to 1) and the colour painted.
    std::vector<double> cover_;
    std::vector<Color> color_;
};

}  // namespace vexil::label
