// What the tracer sees: atoms as balls in view space and each bond as two
// half sticks, one from each atom to the bond's middle.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/color.h"
#include "base/unset_vector.h"
#include "molecule/molecule.h"
#include "render/scene/camera.h"
#include "render/scene/field.h"

namespace vexil::render {

struct Stick {
    uint32_t a, b;       // atom indices; half 0 starts at a, half 1 at b
    double ux, uy, uz;   // unit axis from a to b
    double half;         // half the bond's length; -1 for two atoms in one place
};

// A flat face of a coordination polyhedron: corners a, b, c (counter-
// clockwise seen from outside), drawn in the colour of its centre atom, its
// edges kFaceLineShade as bright.
inline constexpr double kFaceLineShade = 0.45;

struct Triangle {
    Vec a, b, c;
    uint32_t atom;
};

// A cell edge: a tube from `from` along `u` (unit) for `length`.
struct Edge {
    Vec from, u;
    double length;
};

// A tube with rounded ends where `caps` says (1: at `from`, 2: at the far
// end): a stick of a double or triple bond, a dash, an arrow's shaft.  Its
// colour is its atom's (or the bonds' colour), or the scene's colour of
// its kind.
enum class Paint : uint8_t { atom, dash, arrow };
struct Tube {
    Vec from, u;  // u of unit length
    double length, r;
    uint32_t atom;  // whose colour, set-back and tree group it shares
    uint8_t caps;
    Paint paint;
};

// A cone from a disk of radius r around `from` to its apex at from +
// length u, the disk closed: an arrow's head.
struct Cone {
    Vec from, u;
    double length, r;
    uint32_t atom;
};

struct SceneSettings {
    double atom_scale = 0.25;   // x van der Waals radius
    std::optional<double> atom_radius;  // every atom this size instead (sticks, wireframe)
    double bond_radius = 0.15;  // ångströms
    std::optional<Color> bond_color;  // none: each half in its atom's colour
    double cell_radius = 0.03;        // the cell's edges, ångströms; 0 draws none
    Color cell_color{0.25, 0.25, 0.25};
    // Aromatic bonds as a full stick and a dashed inner one, rather than
    // the alternating single and double bonds of one Kekule structure.
    bool aromatic_dashed = false;
};

struct Scene {
    // Filled on every thread at once (base/unset_vector.h).
    UnsetVector<Ball> balls;
    UnsetVector<uint8_t> element;  // atomic number per ball
    UnsetVector<Stick> sticks;
    double bond_radius = 0.15;
    std::optional<Color> bond_color;
    // The drawn cell's twelve edges, or none.
    std::vector<Edge> edges;
    double edge_radius = 0.0;
    Color edge_color;
    // Tubes and cones beyond the half sticks: bonds' second and third
    // sticks, dashes, arrows.
    std::vector<Tube> tubes;
    std::vector<Cone> cones;
    Color dash_color{0.35, 0.35, 0.35}, arrow_color{0.9, 0.6, 0.0};
    // Per atom, when the run asks for more than element colours: its colour
    // (empty: by element), and whether it is set back behind a highlight
    // (empty: none is).  Set-back atoms are blended toward the background by
    // `fade` after shading, or drawn with `opacity`; their half sticks too.
    std::vector<Color> colors;
    std::vector<uint8_t> set_back;
    double fade = 0.0, opacity = 1.0;

    // Per atom, for a site shared by species (--disorder split): each
    // species' colour and its share, the ball drawn in sectors around the
    // view's axis by them; empty: none.
    std::vector<std::vector<std::pair<Color, double>>> sectors;
    // The coordination polyhedra's faces, drawn with `face_opacity`, and
    // the width of the dark line along their edges.
    std::vector<Triangle> faces;
    double face_opacity = 1.0, face_line = 0.0;  // ångströms

    // Scalar fields drawn as isosurfaces (render/scene/field.h), and their
    // bricks that reach a level.
    std::vector<SceneField> fields;
    std::vector<IsoBrick> bricks;
    std::vector<BrickCells> brick_cells;

    // Whether some primitive is seen through: set-back atoms drawn with an
    // opacity, faces or a field's surface.
    bool translucent() const {
        if ((!set_back.empty() && opacity < 1.0) || (!faces.empty() && face_opacity < 1.0)) return true;
        for (const SceneField& f : fields)
            if (f.params.opacity < 1.0) return true;
        return false;
    }

    // Primitives, numbered as render/primitives.h says.
    uint64_t primitives() const { return first_brick() + bricks.size(); }
    uint64_t first_brick() const {
        return balls.size() + 2 * sticks.size() + edges.size() + tubes.size() + cones.size() + faces.size();
    }
};

// The sphere of an atom turned by `turn`, not yet centred.
Ball turned_ball(const molecule::Atom& a, const Rotation& turn, const SceneSettings& settings);

// Turns the atoms by `turn`, moves them so that `centre` (default: the
// middle of their spheres' bounding box) is at the origin and makes the
// sticks, on up to `threads` threads; a bond to an image gets the sticks
// from each atom towards the other's image, and the molecule's cell, if it
// has one, its edges.
Scene build_scene(const molecule::Molecule& m, const Rotation& turn, const SceneSettings& settings,
                  int threads = 1, std::optional<Vec> centre = std::nullopt);

// Moves a perspective view's eye to the origin, the scene with it, so that
// every primary ray starts at (0, 0, 0) and the box tests save a subtraction
// per plane.  An orthographic view is left as it is.
void move_eye_to_origin(Scene& s, View& view, int threads = 1);  // the balls moved on `threads`

// The colour of an element, 0..1.
Color element_color(int number);

}  // namespace vexil::render
