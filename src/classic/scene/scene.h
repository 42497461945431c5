// The scene: element table, render settings, atoms, bonds and the
// per-object tables.  Everything is fixed-size and filled before the pixel
// loop; `reset_scene` restores the built-in state of a fresh run.
#pragma once

#include <cstdio>
#include <string>

#include "classic/scene/elements.h"
#include "classic/scene/types.h"

namespace vexil {

struct SceneTables {
    // Element table (hydrogen, carbon, nitrogen, oxygen, phosphorus, sulfur).
    std::array<Element, kNumElements> elements;

    // Render settings.
    Point viewer_record;  // first record of the render attribute file; never used
    Color ambient_l;
    std::array<Point, kMaxLights> light_s;
    std::array<Color, kMaxLights> light_i;
    std::array<double, kMaxLights> ff;
    int16_t num_lights;
    Color background;
    int16_t inscreen;
    double cyl_radius;
    Color cyl_colors;
    double dist_threshold;

    // Atoms.
    std::array<Sphere, kMaxAtoms> spherray;
    int16_t num_spheres;
    std::array<double, kMaxAtoms> sph_radius;
    std::array<const Point*, kMaxAtoms> sph_cptr;
    int16_t filehere;

    // Bonds.
    std::array<Bond, kMaxBonds> bondarray;
    int16_t num_bonds;

    // Per-object tables, indexed by object index.
    std::array<const Color*, kMaxObjects> kd_ptr;
    std::array<double, kMaxObjects> ks;
    std::array<double, kMaxObjects> n;

    // Placement.
    double multk;
    Point viewer;
};

extern SceneTables scene;

// The command-line settings the scene is built from.
struct Settings {
    std::string filename1;  // coordinate file
    std::string filename3;  // image file
    std::string height1, width1, xrot, yrot, zrot;  // values as typed
    double height;
    double width;
    std::array<int16_t, 3> xyz_rotation;
    int16_t lockout;
};

extern Settings settings;

void reset_scene();     // built-in element table, render settings, empty tables
void reset_settings();  // built-in command-line settings

// The readers and the preparation print to the stream they are handed (the
// driver's console); those returning bool return false when the run cannot
// go on, their message printed.

// Coordinate input: false also when the file cannot be opened.
bool get_sphere_vals(std::FILE* out);
void load_pointers();

// Attribute files (the whole switch text, slash and letter included).
bool read_atom_data(std::FILE* out, const char* arg);
bool load_attribute_data(std::FILE* out, const char* arg);
void load_n_ks();
void compute_num_lights();

// Placement.
bool get_multk(std::FILE* out);
void mov_spheres();
Sphere rotate_point(Sphere s);
void do_ctm(double* v, const double* m);

// Bonds.
bool get_bonds(std::FILE* out);
void load_cyl_pointers();
void adjust_lengths();
void rotate_bonds();
void translate_bonds();

}  // namespace vexil
