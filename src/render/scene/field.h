// Scalar fields drawn as isosurfaces straight from their samples: no mesh.
// A ray meets the trilinear interpolant of the samples cell by cell, the
// cubic along the ray solved in each cell; the normal is the interpolated
// central-difference gradient.  The field is cut into bricks of cells, and
// each brick whose smallest and largest sample enclose a level is a
// primitive of the scene (render/scene/primitives.h), so the one tree finds
// atoms, bonds and surfaces, and shadow and sky rays see the surfaces.
//
// Adding a field from another part: fill a FieldSpec (the grid in the
// molecule's ångströms, the levels with their colours, the opacity, the
// style, a second grid to colour by if any) and call add_field() on the
// scene after build_scene, with the same turn and centre, and before
// move_eye_to_origin and build_bvh.  Bricks whose samples do not reach a
// level cost nothing but their entry in the brick table; a field sampled
// only near some atoms (a molecular surface, surface_field.h) is given as a
// sparse grid (volume/grid.h), whose blocks of one value are passed over.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/color.h"
#include "base/rotation.h"
#include "base/vec.h"
#include "render/scene/colormap.h"
#include "volume/grid.h"

namespace vexil::render {

struct IsoLevel {
    double value;
    Color color;
};

enum class IsoStyle { solid, mesh };

// Colours from another grid: its value at the surface through a map, the
// range [lo, hi] spread over the map.
struct FieldColoring {
    std::shared_ptr<const volume::Grid> grid;
    Colormap map = Colormap::coolwarm;
    double lo = 0.0, hi = 1.0;
};

class FieldAtoms;  // render/scene/field_atoms.h

struct FieldSpec {
    std::shared_ptr<const volume::Grid> grid;
    std::vector<IsoLevel> levels;
    double opacity = 1.0;  // below 1: seen through, each crossing a layer
    IsoStyle style = IsoStyle::solid;
    // A periodic grid's images along its axes (a supercell): images
    // 0 .. repeat - 1.
    std::array<int, 3> repeat{1, 1, 1};
    std::optional<FieldColoring> coloring;
    // A molecular surface's atoms: each point coloured as its nearest atom,
    // and drawn only where that atom's patches are; none for a grid's.
    std::shared_ptr<const FieldAtoms> atoms;
};

// p -> m p + t.
struct Affine {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec t{};
    Vec apply(Vec p) const { return linear(p) + t; }
    Vec linear(Vec d) const {
        return {m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z, m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
                m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z};
    }
};
Affine inverse(const Affine& a);

// A field in the scene: its parameters and the maps between view space and the
// grid's point indices.
struct SceneField {
    FieldSpec params;
    Affine to_index, to_view;
    Affine to_molecule;            // view space to the molecule's ångströms
    Affine color_index;            // the colouring grid's indices from view space
    double mesh_half_width = 0.0;  // mesh lines: index units either side of a grid plane
};

// Bricks of up to kBrick cells along each axis.
inline constexpr int kBrick = 8;

// A brick: cells lo .. lo + size - 1 along each axis, counted over the
// images (a periodic grid's cell i of image m is cell i + m n), the box of
// the cells of its 8^3 whose corners enclose a level; `cells` indexes
// Scene::brick_cells, which says which of them do.
struct IsoBrick {
    int32_t lo[3];
    uint16_t field;
    uint8_t size[3];
    uint32_t cells;
};

// Which cells of a brick enclose a level: bit (i + size0 (j + size1 k)) of
// the cell at lo + (i, j, k).  The others hold no crossing, and a ray
// passes them without reading their samples.
struct BrickCells {
    uint64_t bits[kBrick * kBrick * kBrick / 64];
    bool has(int i) const { return (bits[i >> 6] >> (i & 63)) & 1; }
};

struct Scene;

// Adds the field and its bricks that reach a level.  `turn`, `centre`: the
// scene's (view = turn(molecule) - centre).  Returns the bricks added.
std::size_t add_field(Scene& s, FieldSpec params, const Rotation& turn, Vec centre, int threads);

// Moves every field by `by` in view space (the eye moved to the origin).
void move_fields(Scene& s, Vec by);

}  // namespace vexil::render
