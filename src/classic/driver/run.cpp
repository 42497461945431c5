/*
 * Carries one run from the arguments to a committed Targa image. run resets the shared scene and
 * settings, processes the arguments and calls render, which creates the image file, reads the
 * atoms, prepares and freezes the scene, and passes finished rows to the writer. Failures come
 * back as false or status 1, and run turns the exceptions it catches into an exit status.
 */
#include "classic/driver/run.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <new>

#include "base/keyboard.h"
#include "base/output_file.h"
#include "classic/cull/quadrants.h"
#include "classic/driver/commandline.h"
#include "classic/driver/console.h"
#include "classic/driver/row_pipeline.h"
#include "classic/scene/scene.h"
#include "classic/trace/prepared.h"
#include "image/targa.h"

namespace vexil {

void reset_all() {
    reset_scene();
    reset_settings();
}

// load_pointers comes first because it counts the atoms. get_bonds must see the centres as read,
// since its threshold is in the file's units, and get_multk must set the scale before mov_spheres
// and adjust_lengths apply it. rotate_bonds and translate_bonds need the moved centres.
bool prepare_scene() {
    load_pointers();
    if (!get_bonds(console)) return false;
    load_cyl_pointers();
    if (!get_multk(console)) return false;
    mov_spheres();
    adjust_lengths();
    load_n_ks();
    rotate_bonds();
    translate_bonds();
    get_bounds();
    compute_num_lights();
    fill_sphere_quads();
    fill_bound_quads();
    return true;
}

namespace {

// The progress bar: a star where the row number is a whole multiple of a
// fiftieth of the height.
bool earns_star(int y, double height) {
    double whole;
    // At height 400 the step is 8, so rows 0, 8, 16 and so on earn a star, 50 in all. At height 25
    // the step is 0.5 and every row earns one, 25 in all.
    return std::modf(y / (height / 50), &whole) == 0.0;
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
    // The eye sits over the middle of the picture at z 1000; it must be set before freeze_scene is
    // handed the scene.
    scene.viewer = {settings.width / 2, settings.height / 2, 1000.0};
    if (!get_sphere_vals(console) || !prepare_scene()) return 1;
    const PreparedScene prepared = freeze_scene(scene, settings.width, settings.height);
    say("generating image file %s\n", settings.filename3.c_str());
    say("\n%% Complete\n");
    say("0    |    |    |    |    |    |    |    |    |    100\n");
    KeyWatch keys;
    keys.start(settings.lockout != 0);
    const double height = settings.height;
    const bool complete = render_rows(
        prepared, worker_count(), [&] { return keys.pressed(); },
        [&](int y, const uint8_t* bytes, std::size_t size) {
            if (earns_star(y, height)) {
                say("*");
                say_flush();
            }
            out.put_row(bytes, size);
        },
        nullptr);
    keys.stop();
    // A key press leaves here before commit, which is reached only once every row has been
    // written.
    if (!complete) {
        say("\nProgram Terminated....key press\n");
        return 1;
    }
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
    } catch (const std::bad_alloc&) {
        say_flush();
        std::fputs("vexil: out of memory\n", stderr);
        return 1;
    } catch (const std::exception& e) {
        say_flush();
        std::fprintf(stderr, "vexil: %s\n", e.what());
        return 1;
    }
}

}  // namespace vexil
