// How crystals are drawn: which pairs of elements bond, and what the picture
// is framed on.  Defaults here; the parser's checks in crystal_options.cpp.
#pragma once

#include <string>

#include "molecule/bond_rules.h"

namespace vexil::render {

// What the camera frames: the atoms, or the drawn cell; automatic: the cell
// when it is drawn and within kFitCellShare x the atoms' box (along every
// axis of the view), else the atoms, so that a slab with vacuum fills the
// picture.  Atoms less than kFitThinnest Å across (a layer seen edge on, a
// lone atom) count as that wide.
enum class Fit { automatic, atoms, cell };
inline constexpr double kFitCellShare = 2.0, kFitThinnest = 3.0;

// Whether atoms on the cell's faces, edges and corners are drawn on each
// of them (molecule/boundary.h); automatic: for a crystal CIF's cell.
enum class Boundary { automatic, on, off };

struct CrystalSettings {
    molecule::BondRules bond_rules;  // --bond-rule, --bond-pair, --no-bond
    Fit fit = Fit::automatic;        // --fit
    Boundary boundary = Boundary::automatic;  // --boundary
    bool bond_stubs = false;                  // --bond-stubs: the half sticks that leave the cell kept
    std::string polyhedra;                    // --polyhedra SEL: the centres; empty: none
    double polyhedra_opacity = 0.5;           // --polyhedra-opacity
    bool axes = false;                        // --axes: the cell's a, b, c as a triad in a corner
};

}  // namespace vexil::render
