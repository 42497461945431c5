#include "render/label/colorbar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace vexil::label {

namespace {

// Pixels of the strip, premultiplied by their coverage.
class Canvas {
  public:
    Canvas(int width, int height, const ColorBarLook& look)
        : width_(width), height_(height), alpha_(look.alpha), background_(look.background),
          c_(static_cast<size_t>(width) * height, look.alpha ? Color{} : look.background),
          a_(c_.size(), look.alpha ? 0.0 : 1.0) {}

    // Lays a colour over the pixel with coverage `a`; `over` is not premultiplied. White at 0.5 on
    // an empty pixel stores colour 0.5 and coverage 0.5, which bytes() divides back to white.
    // Pixels outside the canvas are dropped, so text may run over the edge.
    void cover(int x, int y, const Color& over, double a) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || a <= 0.0) return;
        const size_t k = static_cast<size_t>(y) * width_ + x;
        Color& c = c_[k];
        c = {a * over.r + (1.0 - a) * c.r, a * over.g + (1.0 - a) * c.g, a * over.b + (1.0 - a) * c.b};
        a_[k] = a + (1.0 - a) * a_[k];
    }
    void fill(int x0, int y0, int x1, int y1, const Color& c) {  // x1, y1 excluded
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) cover(x, y, c, 1.0);
    }
    // Text coverage with its cell (0, 0) at pixel (x0, y0).
    void text(const Coverage& t, int x0, int y0, const Color& ink) {
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x) cover(x0 + x, y0 + y, ink, t.at(x, y) / 255.0);
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        out.reserve(c_.size() * (alpha_ ? 4 : 3));
        for (size_t k = 0; k < c_.size(); ++k) {
            Color c = c_[k];
            // A pixel nothing has covered cannot be divided by its coverage; it takes the
            // background colour with alpha 0.
            if (alpha_) c = a_[k] > 0.0 ? Color{c.r / a_[k], c.g / a_[k], c.b / a_[k]} : background_;
            out.insert(out.end(), {to_byte(c.r), to_byte(c.g), to_byte(c.b)});
            if (alpha_) out.push_back(to_byte(a_[k]));
        }
        return out;
    }

  private:
    int width_, height_;
    bool alpha_;
    Color background_;
    // Declared before a_, whose initializer asks for the size of c_.
    std::vector<Color> c_;
    std::vector<double> a_;
};

int at_least(int least, double x) { return std::max(least, static_cast<int>(std::lround(x))); }

}  // namespace

Ticks round_ticks(double lo, double hi) {
    // Halves first: the span of two finite values may be beyond a double.
    const double half = hi / 2.0 - lo / 2.0, span = 2.0 * half, slack = 1e-9 * span;
    Ticks t;
    // Steps from a fiftieth of the span up, 1, 2 and 5 times each power of
    // ten: the first that gives at most five values, if it gives three
    // (coarser ones give fewer still).  Counted as integers, and only where
    // neighbouring multiples of the step are apart in a double: a span of a
    // few units in the last place has no round values within it.
    const double lowest = std::floor(std::log10(span / 5.0)) - 1.0;
    for (int k = 0; k < 12 && std::isfinite(span); ++k) {
        const double step = (k % 3 == 0 ? 1.0 : k % 3 == 1 ? 2.0 : 5.0) * std::pow(10.0, lowest + k / 3);
        const double first = std::ceil((lo - slack) / step), last = std::floor((hi + slack) / step);
        if (!(std::fabs(first) < 0x1p52 && std::fabs(last) < 0x1p52)) continue;
        const double count = last - first + 1.0;
        if (count > 5.0) continue;
        if (count < 3.0) break;
        t.step = step;
        for (int i = 0; i < static_cast<int>(count); ++i) {
            const double v = first + i;
            t.values.push_back(v == 0.0 ? 0.0 : v * step);
        }
        return t;
    }
    t.step = std::max(half, std::numeric_limits<double>::denorm_min());
    t.values = {lo, lo / 2.0 + hi / 2.0, hi};
    t.values.erase(std::unique(t.values.begin(), t.values.end()), t.values.end());
    return t;
}

std::string tick_text(double value, double step) {
    char text[48];
    const double size = std::max(std::fabs(value), step);
    if (size >= 1e6 || step < 1e-4) {
        std::snprintf(text, sizeof text, "%.3g", value);
    } else {
        // Step 0.05 gives two decimals, step 20 none. The 1e-9 keeps rounding in the logarithm
        // from adding a digit to an exact power of ten.
        const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
        // A step of 2.5 or 0.25 wants one digit more than its power of ten.
        const double scaled = step * std::pow(10.0, decimals);
        const int more = std::fabs(scaled - std::round(scaled)) > 1e-6 ? 1 : 0;
        std::snprintf(text, sizeof text, "%.*f", decimals + more, std::fabs(value) < 1e-9 * step ? 0.0 : value);
    }
    return text;
}

ColorBar::ColorBar(const Font& font, const ColorBarLook& look, int width, int height)
    : channels_(look.alpha ? 4 : 3) {
    const double em = look.em;
    const int pad = at_least(2, 0.5 * em), bar = at_least(4, 1.2 * em), tick = at_least(2, 0.35 * em);
    const int line = at_least(1, em / 16.0), gap = at_least(1, 0.25 * em);
    const Ticks ticks = round_ticks(look.lo, look.hi);
    std::vector<std::string> texts;
    double widest = 0.0;
    for (const double v : ticks.values) {
        texts.push_back(tick_text(v, ticks.step));
        widest = std::max(widest, font.advance(texts.back(), em));
    }
    const double ascender = font.ascender(em), descender = font.descender(em);
    const int name_height = look.name.empty() ? 0 : static_cast<int>(std::ceil(ascender - descender)) + pad;
    left_ = pad + line;
    right_ = left_ + bar - 1;
    const int text_x = right_ + line + tick + gap;
    strip_ = text_x + static_cast<int>(std::ceil(widest)) + pad + name_height;
    if (strip_ > width / 2)
        throw ColorBarError("the colour bar needs " + std::to_string(strip_) + " of the picture's " +
                                    std::to_string(width) + " pixels across: draw a wider picture or smaller text");
    // 70 % of the height, less where the end values would not fit above
    // and below it.
    const int room = static_cast<int>(std::ceil(0.6 * em)) + line;
    const int tall = std::min(static_cast<int>(std::lround(0.7 * height)), height - 2 * room);
    if (tall < std::max(8.0, 2.0 * em))
        throw ColorBarError("the picture's " + std::to_string(height) +
                                    " rows are too few for the colour bar: draw a taller picture or smaller text");
    top_ = (height - tall) / 2;
    bottom_ = top_ + tall - 1;

    Canvas canvas(strip_, height, look);
    for (int y = top_; y <= bottom_; ++y)
        canvas.fill(left_, y, right_ + 1, y + 1, look.map(static_cast<double>(bottom_ - y) / (tall - 1)));
    canvas.fill(left_ - line, top_ - line, right_ + 1 + line, top_, look.ink);
    canvas.fill(left_ - line, bottom_ + 1, right_ + 1 + line, bottom_ + 1 + line, look.ink);
    canvas.fill(left_ - line, top_, left_, bottom_ + 1, look.ink);
    canvas.fill(right_ + 1, top_, right_ + 1 + line, bottom_ + 1, look.ink);
    for (size_t k = 0; k < ticks.values.size(); ++k) {
        const double t = (ticks.values[k] / 2.0 - look.lo / 2.0) / (look.hi / 2.0 - look.lo / 2.0);
        const double y = bottom_ + 0.5 - t * (tall - 1);  // the middle of the value's row
        const int y0 = static_cast<int>(std::lround(y - line / 2.0));
        canvas.fill(right_ + 1 + line, y0, right_ + 1 + line + tick, y0 + line, look.ink);
        const Coverage c = font.set(texts[k], em);
        const long baseline = std::lround(y + (ascender + descender) / 2.0);
        canvas.text(c, text_x + c.left, static_cast<int>(baseline) - c.top, look.ink);
    }
    if (!look.name.empty()) {
        // Read from bottom to top, centred on the bar; the ascender to the left.
        const Coverage c = turned(font.set(look.name, em));
        const double pen_x = text_x + std::ceil(widest) + pad + ascender;
        const double pen_y = (top_ + bottom_ + 1) / 2.0 + font.advance(look.name, em) / 2.0;
        canvas.text(c, static_cast<int>(std::lround(pen_x)) + c.left, static_cast<int>(std::lround(pen_y)) - c.top,
                    look.ink);
    }
    pixels_ = canvas.bytes();
}

}  // namespace vexil::label
