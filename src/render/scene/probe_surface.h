// What a probe sphere rolled over a set of atoms' spheres defines: the
// accessible surface its centre can reach (the atoms' spheres grown by the
// probe's radius) and the excluded surface its front touches (the atoms'
// own spheres where the probe meets one, a torus where it touches two, its
// own sphere where it rests on three).  The areas, and the arcs of the
// accessible surface along which the probe touches two atoms, from which
// the excluded surface's field is made (surface_field.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/vec.h"

namespace vexil::render {

struct Sphere {
    Vec c;
    double r;
};

// The atoms' spheres grown by the probe, each with those that overlap it,
// nearest first.
class ProbeSpheres {
  public:
    ProbeSpheres(std::vector<Sphere> atoms, double probe, int threads);

    std::size_t size() const { return atoms_.size(); }
    const Sphere& atom(std::size_t i) const { return atoms_[i]; }
    Vec centre(std::size_t i) const { return atoms_[i].c; }
    double grown(std::size_t i) const { return atoms_[i].r + probe_; }
    double probe() const { return probe_; }
    const uint32_t* neighbours_begin(std::size_t i) const { return order_.data() + start_[i]; }
    const uint32_t* neighbours_end(std::size_t i) const { return order_.data() + start_[i + 1]; }
    // Whether q, a point of grown sphere i, lies inside another grown
    // sphere than i, `skip` and `skip2`.
    bool buried(std::size_t i, Vec q, uint32_t skip = UINT32_MAX, uint32_t skip2 = UINT32_MAX) const;

  private:
    std::vector<Sphere> atoms_;
    double probe_;
    std::vector<uint64_t> start_;
    std::vector<uint32_t> order_;
};

// An arc of the circle where grown spheres a and b meet, inside no other:
// the points centre + rho (cos t e1 + sin t e2), t from `from` to `from` +
// `span` (2 pi: the whole circle), u the unit axis from a to b.
struct ProbeArc {
    uint32_t a, b;
    Vec centre, u, e1, e2;
    double rho, from, span;
    Vec at(double t) const { return centre + rho * std::cos(t) * e1 + rho * std::sin(t) * e2; }
};

struct ProbeSurface {
    std::vector<double> accessible;  // per atom: its part of the accessible area, Å²
    double accessible_area = 0.0;
    // The excluded surface, when asked: its parts on the atoms, on the tori
    // and on the probe's spheres where it rests on three atoms.
    double contact_area = 0.0, torus_area = 0.0, cusp_area = 0.0;
    // Per atom, the part of it nearer the atom than any other: its contact
    // part, a torus up to where the other atom is as near, a third of each
    // spherical part.
    std::vector<double> excluded;
    std::vector<ProbeArc> arcs;
    double excluded_area() const { return contact_area + torus_area + cusp_area; }
};

// The points each atom's accessible part is counted with.
inline constexpr int kSpherePoints = 700;

// The accessible surface's areas (numerically, over kSpherePoints points
// a sphere), and with `excluded` the excluded surface's (its toroidal and
// spherical parts exactly, from the arcs) and the arcs.  The same on any
// number of threads.
ProbeSurface probe_surface(const ProbeSpheres& s, bool excluded, int threads);

}  // namespace vexil::render
