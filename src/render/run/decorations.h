// What a run draws over its molecules: the labels of atoms, the colour
// bar and the cell's axes.  The font is read and the selections are parsed once for the run;
// each frame's labels are then set on its own atoms.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "base/rotation.h"
#include "molecule/molecule.h"
#include "molecule/select.h"
#include "render/run/atom_looks.h"
#include "render/run/settings.h"
#include "render/label/axes.h"
#include "render/label/colorbar.h"
#include "render/label/labels.h"
#include "render/label/text.h"
#include "render/pipeline/picture.h"

namespace vexil::render {

class Decorations {
  public:
    // Throws label::FontError when the font cannot be read.
    // `dpi`: the picture's, which the labels' size counts points at (0: none).
    Decorations(const LabelSettings& labels, long dpi);

    // The labels of `m`'s atoms by the rules, a later rule relabelling what
    // it selects; atoms the file says nothing of for a rule keep an earlier
    // rule's label.
    // `picked`, when given: whether each rule picked an atom.
    std::vector<label::AtomLabel> atom_labels(const molecule::Molecule& m, std::vector<bool>* picked = nullptr) const;
    // The labels set in the font over the scene's balls as `view` sees them
    // and `p` draws them.
    std::unique_ptr<label::LabelLayer> layer(const std::vector<label::AtomLabel>& labels,
                                             std::span<const Ball> balls, const View& view,
                                             const PictureSettings& p) const;

    // The colour bar of the values in `range` (coloured by) for pictures of
    // width x height, its rows with or without alpha; null when no atom has
    // a value.  Throws label::ColorBarError when the options colour by no
    // number or the picture is too small.
    std::shared_ptr<const label::ColorBar> bar(const ColorSettings& colors, const Color& background, const AtomLooks& looks, ValueRange range, int width,
                                               int height, bool alpha) const;
    // The bar of a field's colouring grid (--color-volume), named `name`.
    std::shared_ptr<const label::ColorBar> field_bar(const FieldColoring& coloring, const std::string& name,
                                                     const Color& background, int width, int height, bool alpha) const;

    // The triad of `cell`'s axes turned by `turn`, in the bottom-left corner
    // of a picture of width x height.
    std::unique_ptr<label::AxesTriad> axes(const molecule::Cell& cell, const Rotation& turn, int width,
                                           int height) const;

  private:
    // `look`, its name and range given, finished in the map, the labels'
    // size and ink, and made into a bar.
    std::shared_ptr<const label::ColorBar> made_bar(label::ColorBarLook look, Colormap map, const Color& background,
                                                    int width, int height, bool alpha) const;

    LabelSettings labels_;
    long dpi_;
    label::Font font_;
    std::vector<molecule::Selection> selections_;  // one per rule
};

}  // namespace vexil::render
