// What the colour and emphasis options make of each frame: which atoms are
// drawn, each one's colour, and which are set back behind a highlight.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/color.h"
#include "molecule/molecule.h"
#include "molecule/select.h"
#include "render/run/settings.h"
#include "render/scene/colormap.h"

namespace vexil::render {

// An atom the file gives no value of the property for.
inline constexpr Color kMissingColor{0.5, 0.5, 0.5};

// The least and greatest value coloured by, over the frames seen.
struct ValueRange {
    double lo = INFINITY, hi = -INFINITY;
};

// A frame's looks for its scene, atom by atom, for the atoms drawn.
struct FrameLooks {
    std::vector<Color> colors;      // empty: by element
    std::vector<uint8_t> set_back;  // empty: no highlight
    std::string note;               // what the file lacks, for a note; empty: nothing
    std::vector<bool> shown;        // the atoms kept of the frame as it was; empty: all
    // Whether each selection's words picked an atom, in SelectionTally's
    // order: highlight, only, hide, then each colour rule.
    std::vector<bool> picked;
};

// Whether some atom of the frame has a value of the property `by`.
bool has_property(const molecule::Molecule& m, const std::string& by);
// The properties some atom of the frame has a value of, element and index first.
std::vector<std::string> properties_of(const molecule::Molecule& m);

class AtomLooks {
  public:
    // The selections were checked with the settings.
    AtomLooks(const ColorSettings& colors, const SelectionSettings& selections, double bond_tolerance);

    bool numeric() const;  // colours by a number on a scale
    // The atoms --only and --hide leave (all when neither is given).
    std::vector<bool> shown(const molecule::Molecule& m) const;
    // Widens `range` by the values of the shown atoms (numeric colouring;
    // `shown` empty: every atom).
    void widen(const molecule::Molecule& m, const std::vector<bool>& shown, ValueRange& range) const;
    // The looks of a frame whose bonds are found, with `range` the run's;
    // the atoms not shown are left out of `m`.
    FrameLooks apply(molecule::Molecule& m, ValueRange range) const;

  private:
    // A selection's words parsed, or the indices of the atoms picked.
    struct Pick {
        std::optional<molecule::Selection> selection;
        const std::vector<uint32_t>* indices = nullptr;
        explicit operator bool() const { return selection || indices; }
    };
    static Pick pick_of(const AtomPick& p);
    std::vector<bool> select(const Pick& p, const molecule::Molecule& m) const;
    std::vector<bool> select(const molecule::Selection& s, const molecule::Molecule& m) const;
    std::vector<double> numbers(const molecule::Molecule& m, std::string& note) const;
    std::vector<Color> colours(const molecule::Molecule& m, ValueRange range, std::string& note) const;

    const ColorSettings& o_;
    double bond_tolerance_;
    Pick highlight_, only_, hide_;
    std::vector<std::pair<molecule::Selection, Color>> colors_;
};

}  // namespace vexil::render
