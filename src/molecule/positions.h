// Trajectories whose frames hold positions and a cell but not what the
// atoms are (XTC, TRR, DCD, Amber NetCDF), read frame by frame.  A
// topology's atoms are moved by them (FrameReader's topology constructor).
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "molecule/molecule.h"
#include "molecule/text.h"

namespace vexil::molecule {

struct Positions {
    std::vector<double> xyz;  // x y z of each atom in turn, ångströms
    std::optional<Cell> cell;  // the frame's box, when the file gives one
};

class PositionSource {
  public:
    virtual ~PositionSource() = default;
    // The next frame into `out` (null: passed over); false at the end of
    // the file.  Throws InputError on bad input.
    virtual bool next(Positions* out) = 0;
    // Where the next frame starts and reading on from there, as
    // FrameSource's place() and go_to(); none: this file is read through.
    virtual std::optional<LinePlace> place() { return std::nullopt; }
    virtual void go_to(const LinePlace& /*at*/, long /*frame*/) {}
};

// GROMACS's compressed trajectory (XDR words; positions stored as integers
// in units of 1 / precision nm, packed in bits) and full-precision one.
std::unique_ptr<PositionSource> xtc_positions(std::istream& in, const std::string& name);
std::unique_ptr<PositionSource> trr_positions(std::istream& in, const std::string& name);
// CHARMM and NAMD DCD: Fortran records of either byte order, fixed atoms,
// a unit cell per frame when the header says so.
std::unique_ptr<PositionSource> dcd_positions(std::istream& in, const std::string& name);
// Amber's NetCDF trajectory (a file: libnetcdf reads it by path).
std::unique_ptr<PositionSource> netcdf_positions(const std::string& path, const std::string& name);

// A box given as lengths (ångströms) and angles (degrees), as a simulation's
// box: drawn and bonded across only when asked.  None for an absent box
// (all lengths zero) or one that cannot be.
std::optional<Cell> simulation_box(double a, double b, double c, double alpha, double beta, double gamma);
// A box given as three vectors (ångströms, rows); none when all are zero.
std::optional<Cell> simulation_box(const double v[9]);

}  // namespace vexil::molecule
