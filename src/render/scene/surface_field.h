// Molecular surfaces as fields the isosurface tracer draws (field.h): the
// accessible and excluded surfaces of a probe (probe_surface.h) or a sum
// of Gaussians, each the level 0 of a field positive inside, sampled on a
// sparse grid that holds only the blocks the surface passes through.
#pragma once

#include <memory>
#include <vector>

#include "render/scene/probe_surface.h"
#include "volume/grid.h"

namespace vexil::render {

enum class SurfaceKind { gaussian, ses, sas };

struct SurfaceShape {
    SurfaceKind kind = SurfaceKind::ses;
    double probe = 1.4;       // Å, the accessible and excluded surfaces'
    double resolution = 2.0;  // Å, the Gaussian surface's: each atom a Gaussian of width (sigma) half of it
    double spacing = 0.5;     // Å between the grid's points
};

struct MolecularSurface {
    std::shared_ptr<volume::Grid> grid;  // the field, level 0; null for no atoms
    double area = 0.0;                   // Å²
    // The accessible and excluded surfaces': each atom's part of the area,
    // the part nearer it than any other atom (probe_surface.h); empty for
    // the Gaussian.
    std::vector<double> parts;
};

// The surface of the spheres (the atoms' centres and van der Waals
// radii).  The excluded surface's field is the distance to the accessible
// surface's outside less the probe's radius, found exactly from the
// spheres and the arcs where the probe touches two; the accessible
// surface's is the depth inside the grown spheres; the Gaussian's the log
// of their sum.  Each is cut off a few points from its level, so that the
// blocks inside and outside are one value each and held by none.  The
// area: the accessible and excluded ones from probe_surface; the
// Gaussian's from its field, summed over the triangles of its level in
// each cell's tetrahedra.  The same on any number of threads.
MolecularSurface molecular_surface(const std::vector<Sphere>& atoms, const SurfaceShape& shape, int threads);

}  // namespace vexil::render
