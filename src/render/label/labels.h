// Labels of atoms, set once per picture and handed out row by row of
// samples, so the pixel loop composites them sample by sample: under a
// label's antialiased edge each sample keeps what its own ray met, and a
// label is hidden wherever an atom in front of its atom covers it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <span>
#include <vector>

#include "base/color.h"
#include "base/vec.h"
#include "render/label/text.h"
#include "render/scene/camera.h"

namespace vexil::label {

struct LabelStyle {
    double em = 16.0;  // pixels to the em
    int aa = 3;        // samples per pixel side: the text is set at em x aa cells to the em
    Color ink{0.0, 0.0, 0.0};
    Color halo{1.0, 1.0, 1.0};  // the thin rim around each letter
    bool on_top = false;        // over everything, hidden by nothing
};

// The halo's width, as a share of the em (at least a sample): about the
// letters' own stroke, so small text still reads as dark on light.
inline constexpr double kHaloShare = 0.07;

// Atom `atom` (an index into the scene's balls) is labelled `text`.
struct AtomLabel {
    uint32_t atom;
    std::string text;
};

// The labels of the atoms `kept` keeps, renumbered as the atoms are when
// the others are left out.
void keep_labels(std::vector<AtomLabel>& labels, const std::vector<bool>& kept);

// What the labels put on one sample: the coverage of the halo and of the
// letters, 0 to 255, and the depth (as the samples measure it) before which
// anything a ray meets hides them.
struct Mark {
    int x;  // sample column
    uint8_t halo, ink;
    double depth;
};

// How far along its ray a point in view space lies, the way the pixel loop
// measures a sample's depth.
using DepthOf = std::function<double(const Vec&)>;

class LabelLayer {
  public:
    LabelLayer() = default;  // no labels
    // Each label centred on its atom's projection into `view` (already the
    // view of `balls`, the eye at its place), its depth the front of the
    // atom's ball pushed a little toward the eye.
    LabelLayer(const Font& font, const std::vector<AtomLabel>& labels, std::span<const render::Ball> balls,
               const render::View& view, const LabelStyle& style, const DepthOf& depth);

    bool empty() const { return placed_.empty(); }
    const LabelStyle& style() const { return style_; }
    // The marks on sample row `row`, farther labels before nearer ones, so
    // that compositing them in order puts the nearer on top.
    void marks(int row, std::vector<Mark>& out) const;

  private:
    // A glyph set with its halo: two coverages on one grid, cell (0, 0)
    // `left` cells right of the pen and `top` above the baseline.
    struct Shape {
        int width = 0, height = 0, left = 0, top = 0;
        std::vector<uint8_t> halo, ink;
    };
    // A glyph of a label, its pen `dx` cells along the line.
    struct Piece {
        uint32_t shape;
        int dx;
    };
    struct Placed {
        uint32_t first, count;  // its pieces
        int pen, baseline;      // the sample where the line starts, on the baseline
        int top, bottom;        // the sample rows its glyphs span, bottom excluded
        double depth;
        uint32_t order;  // painting order: farther first
    };
    // A glyph's coverage and its halo, `radius` cells wide.
    static Shape shape(const Coverage& ink, int radius);
    // The marks of one label's glyphs on a row: their halos, or their letters.
    void glyph_marks(const Placed& p, int row, bool ink, std::vector<Mark>& out) const;

    LabelStyle style_;
    std::vector<Shape> shapes_;
    std::vector<Piece> pieces_;
    std::vector<Placed> placed_;  // by top
    int tallest_ = 0;
    int columns_ = 0;  // samples a row
};

// The halo: the letters' coverage spread by `radius` cells over a disc (the
// most of any cell within it), on a grid `radius` wider on every side.
std::vector<uint8_t> spread(const Coverage& ink, int radius);

}  // namespace vexil::label
