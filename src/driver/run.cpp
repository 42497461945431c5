/*
 * Carries one run from the command line to a committed image file: state is reset, the arguments
 * are applied, the atoms are read and prepared, and the pixels are written row by row. The stages
 * pass their results through the global scene, settings and scratch tables instead of arguments,
 * so the order of the calls is part of the design. Failures come back as a status of 1, or as a
 * RunEnd exception that run turns into its exit status.
 */
#include "driver/run.h"

#include <cmath>

#include "cull/quadrants.h"
#include "driver/commandline.h"
#include "driver/console.h"
#include "driver/keyboard.h"
#include "image/targa.h"
#include "output/output_file.h"
#include "scene/scene.h"
#include "shade/illumination.h"
#include "trace/trace.h"

namespace vexil {

void reset_all() {
    reset_scene();
    reset_settings();
    quads = QuadScratch{};
    trace = TraceScratch{};
    shade = ShadeTables{};
}

// The steps take no arguments and return nothing, so the compiler will not notice a call moved
// ahead of one whose tables it reads.
void prepare_scene() {
    load_pointers();
    get_bonds();
    load_cyl_pointers();
    get_multk();
    mov_spheres();
    adjust_lengths();
    load_n_ks();
    rotate_bonds();
    translate_bonds();
    get_bounds();
    compute_num_lights();
    fill_sphere_quads();
    fill_bound_quads();
    build_candidates();
    prepare_primary_rays();
    load_light_pointers();
}

namespace {

// Returns false when a key press ended the loop.
bool pixel_loop(TargaWriter& out, const KeyWatch& keys) {
    const double width = settings.width, height = settings.height;
    // A star is printed when row / s is whole. A height of 400 gives s = 8 and 50 stars; a height
    // of 75 gives s = 1.5, which is met on every third row, so 25 stars.
    const double s = height / 50;
    const Bgr background = pixel_bytes(scene.background);
    for (double row = 0.0; row < height; row += 1.0) {
        double whole;
        if (std::modf(row / s, &whole) == 0.0) {
            say("*");
            say_flush();
        }
        for (double column = 0.0; column < width; column += 1.0) {
            if (keys.pressed()) return false;
            const int16_t x = static_cast<int16_t>(column), y = static_cast<int16_t>(row);
            get_ray_quads(x, y);
            if (quads.candidates.empty()) {
                // Nothing can be met here or in the rest of the run: the trace
                // would return the background.
                trace.inted = kNoObject;
                out.put(background);
                // run_end is one past the last column of the run. With x = 10 and run_end = 14,
                // rest starts at 3 and columns 11 to 13 are filled; the outer loop then steps to
                // 14.
                for (int rest = quads.run_end - x - 1; rest > 0 && column + 1.0 < width; --rest) {
                    if (keys.pressed()) return false;
                    column += 1.0;
                    out.put(background);
                }
                continue;
            }
            Ray ray = get_ray(x, y, 0);
            out.write_zeb_file(ray_trace(ray, 0));
        }
    }
    return true;
}

int render() {
    OutputFile image;
    if (!image.create(settings.filename3)) {
        say("error opening file %s \n", settings.filename3.c_str());
        say_cause(settings.filename3.c_str(), image.reason().c_str());
        return 1;
    }
    TargaWriter out(image.stream());
    out.put_targa_header(settings.width, settings.height);
    scene.viewer = {settings.width / 2, settings.height / 2, 1000.0};
    get_sphere_vals();
    // With no scene read, the run ends before any preparation and without a commit.
    if (scene.filehere == 0) return 1;
    prepare_scene();
    say("generating image file %s\n", settings.filename3.c_str());
    say("\n%% Complete\n");
    say("0    |    |    |    |    |    |    |    |    |    100\n");
    KeyWatch keys;
    keys.start(settings.lockout != 0);
    if (!pixel_loop(out, keys)) {
        keys.stop();
        say("\nProgram Terminated....key press\n");
        return 1;
    }
    keys.stop();
    // The writer's own buffer must reach the stream before the commit; its destructor would flush
    // only when the function returns.
    out.flush();
    if (!image.commit()) {
        say("error writing file %s \n", settings.filename3.c_str());
        say_cause(settings.filename3.c_str(), image.reason().c_str());
        return 1;
    }
    say("\n\nThe Targa image file %s has been created  \n", settings.filename3.c_str());
    return 0;
}

}  // namespace

// A RunEnd thrown while arguments are processed or the picture is rendered lands here, so code
// further down can end the run without leaving the process.
int run(int argc, char** argv) {
    reset_all();
    try {
        if (argc <= 1) {
            display_description();
            return 0;
        }
        // A picture sent to standard output must not get the console text.
        if (console == stdout && names_standard_output(picture_name(argc, argv))) console = stderr;
        display_opening();
        for (int i = 1; i < argc; ++i) process_commandline(argv[i]);
        return render();
    } catch (const RunEnd& end) {
        return end.status;
    }
}

}  // namespace vexil
