// The colour bar: the colour map from its low end (bottom) to its high end
// (top), three to five round values beside it and the property's name
// along its outer side, in a strip at the right of the picture that the
// molecule's framing leaves free.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/color.h"
#include "render/label/text.h"

namespace vexil::label {

// A colour map: the colour of a value scaled to 0 (the range's low end)
// to 1 (its high end).
using ColorMap = std::function<Color(double)>;

struct ColorBarLook {
    std::string name;  // the property's
    double lo = 0.0, hi = 1.0;  // the range the map spans, lo < hi
    ColorMap map;
    double em = 16.0;  // pixels to the em of the text
    Color ink{0.0, 0.0, 0.0};  // text, ticks and the bar's frame
    Color background{1.0, 1.0, 1.0};
    bool alpha = false;  // rows of RGBA, the strip's background transparent
};

// Round values within [lo, hi] (lo < hi), three to five of them: the
// multiples of 1, 2 or 5 times a power of ten, the finest step that gives
// at most five; the two ends and the middle when no step gives three (the
// two ends alone when the middle is one of them).
struct Ticks {
    std::vector<double> values;
    double step = 1.0;
};
Ticks round_ticks(double lo, double hi);

// A tick's value as written: as many decimals as the step needs.
std::string tick_text(double value, double step);

// A colour bar that cannot be drawn as asked: a usage error.
struct ColorBarError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

class ColorBar {
  public:
    // Laid out for a picture of width x height; throws ColorBarError when
    // the picture is too small for it.
    ColorBar(const Font& font, const ColorBarLook& look, int width, int height);

    // The strip's width in pixels, taken off the right of the picture.
    int strip() const { return strip_; }
    // The bar's rows, top and bottom included, and its columns within the
    // strip.
    int top() const { return top_; }
    int bottom() const { return bottom_; }
    int left() const { return left_; }
    int right() const { return right_; }
    // The bytes of row `y` of the strip (RGB or RGBA, as `look` asks).
    const uint8_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * strip_ * channels_; }

  private:
    int strip_ = 0, channels_ = 3;
    int top_ = 0, bottom_ = 0, left_ = 0, right_ = 0;
    std::vector<uint8_t> pixels_;
};

}  // namespace vexil::label
