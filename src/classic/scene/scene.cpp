/*
 * Holds the scene and settings shared by the readers, the preparation and the driver, and puts
 * both back to their built-in values.
 */
#include "classic/scene/scene.h"

namespace vexil {

SceneTables scene;
Settings settings;

void reset_scene() {
    // Replacing the whole table also clears the atoms, counts and pointers of an earlier run; the
    // lines below set only what must not start at zero.
    scene = SceneTables{};
    scene.elements = kBuiltinElements;
    scene.ambient_l = {0.277, 0.277, 0.277};
    scene.light_s = {{{0, 0, 1000}, {1000, 0, 1100}, {0, 0, 1000}, {0, 0, 1000}, {0, 0, 1000}}};
    for (Color& c : scene.light_i) c = {1.0, 1.0, 1.0};
    scene.ff = {0.44, 0.0, 0.0, 0.0, 0.0};
    scene.num_lights = 1;
    scene.background = {1.0, 1.0, 1.0};
    scene.inscreen = 800;
    scene.cyl_radius = 0.24;
    scene.cyl_colors = {0.882, 0.416, 0.569};
    scene.dist_threshold = 1.6;
    scene.filehere = 1;
    scene.ks[0] = 0.9;
    scene.n[0] = 20.0;
}

void reset_settings() {
    settings = Settings{};
    settings.height = 400.0;
    settings.width = 400.0;
    settings.xyz_rotation = {0, 0, 0};
    settings.lockout = 0;
}

}  // namespace vexil
