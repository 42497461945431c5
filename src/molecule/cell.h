// A periodic cell's geometry: from its six parameters, as PDB CRYST1, mmCIF
// and crystal CIF _cell and MOL2 CRYSIN give it, its checks and fractional
// coordinates; and what the cell options do with a molecule: atoms put
// inside the cell, the cell repeated, molecules made whole.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "molecule/molecule.h"

namespace vexil::molecule {

using Vec3 = std::array<double, 3>;

// Lengths in ångströms, angles in degrees; a along x, b in the xy plane.
// None for a cell that cannot be (a length or angle out of range) or the
// 1 x 1 x 1 placeholder that files without a cell carry.
std::optional<Cell> cell_from_parameters(double a, double b, double c, double alpha, double beta, double gamma);

// Why a file's cell cannot be used, or nothing: a number that is not
// finite or beyond kLongestCell, a zero vector along a periodic direction, a
// vector shorter than kShortestCellVector (yet not zero), coplanar vectors,
// a periodic direction thinner than kThinnestCell between its faces.
inline constexpr double kThinnestCell = 0.1, kShortestCellVector = 1e-6, kLongestCell = 1e100;  // ångströms
std::optional<std::string> cell_problem(const Cell& cell);

// Why bonds `reach` ångströms long cannot be searched across the cell, or
// nothing: more than kMostImages images of each atom would lie within reach
// (a cell far thinner than the bonds), which no picture shows apart.
inline constexpr double kMostImages = 1 << 21;
std::optional<std::string> reach_problem(const Cell& cell, double reach);

// Why the bonds of m cannot be found across its cell (which repeats): the
// cell's problem, else the reach's for its largest atoms and `tolerance`.
std::optional<std::string> periodic_problem(const Molecule& m, double tolerance);

// A cell's vectors with their inverse.  A zero vector along a direction
// that does not repeat (a slab written without its third vector) is
// completed by a unit vector square to the others, for the arithmetic only.
class Lattice {
  public:
    explicit Lattice(const Cell& cell);  // a cell without a cell_problem

    // f such that the point is f0 a + f1 b + f2 c.
    Vec3 fractional(double x, double y, double z) const;
    // t0 a + t1 b + t2 c, the same bits for -t as for t but negated.
    Vec3 translation(double t0, double t1, double t2) const;
    // The distance between the two faces across vector k.
    double thickness(int k) const { return thickness_[k]; }
    const Vec3& vector(int k) const { return v_[k]; }
    bool periodic(int k) const { return periodic_[k]; }

  private:
    Vec3 v_[3];
    Vec3 inverse_[3];  // rows: fractional coordinate k = inverse_[k] . r
    double thickness_[3];
    bool periodic_[3];
};

// The direction u a + v b + w c of the molecule's cell.
Vec3 lattice_direction(const Cell& cell, const Vec3& uvw);

// The cell's twelve edges, each from corner to corner.
std::array<std::array<Vec3, 2>, 12> cell_edges(const Cell& cell);

// Moves each atom by whole cell vectors, along the periodic directions,
// into the cell (fractional coordinates in [0, 1)).  Needs m.cell.
void wrap_into_cell(Molecule& m);

// Repeats the atoms times[k] times along vector k (the copies in the order
// of the cell's translations, c fastest), with their fields and the bonds
// the file lists; the cell becomes the repeated one.  Needs m.cell, and no
// bond to an image yet.
void repeat_cell(Molecule& m, const std::array<int, 3>& times);

// Moves atoms by whole cell vectors so that every bonded molecule is in one
// piece: each bond to an image becomes a plain bond where that is possible.
// A network that closes on itself across the cell (a crystal, a polymer
// through the boundary) is left where it is.  Returns the atoms moved.
std::size_t make_whole(Molecule& m);

}  // namespace vexil::molecule
