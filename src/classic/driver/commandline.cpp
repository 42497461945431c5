/*
 * Turns one slash switch per call into a change of the shared settings, echoing names and numbers
 * to the console. Sizes and rotations pass through one range-checked reader: text without a number
 * keeps the earlier value, a number out of range ends the run. Switches take effect at once, so a
 * repeated one overrides the value before it. Fatal cases leave by throwing RunEnd, while
 * picture_name scans the arguments separately and changes no settings.
 */
#include "classic/driver/commandline.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "base/formatted_input.h"
#include "classic/driver/console.h"
#include "classic/scene/read_checks.h"
#include "classic/scene/scene.h"

namespace vexil {

namespace {

const char* const kTitle[] = {
    "                       Quillion \n",
    "                             Corvane      \n",
    "                       ************************* \n",
};

// Reads a whole number from a switch value the way "%d" does.  Returns false
// when the text holds no number; a number outside [low, high] ends the run.
bool read_number(const std::string& text, const char* what, long low, long high, long* out) {
    long v = 0;
    if (FormattedInput(text).scan("d", {&v}) != 1) return false;
    // Checked while still a long, so the callers' narrowing cannot change the value: /h40000 ends
    // the run here with status 1.
    if (v < low || v > high) {
        say("the %s %s is out of range: give a whole number from %ld to %ld\n", what, text.c_str(), low, high);
        end_run(1);
    }
    *out = v;
    return true;
}

void get_size(const char* arg, std::string& text, double& size, const char* what) {
    // The text is replaced even when no number can be read from it; only size then keeps its
    // earlier value.
    text = arg + 2;
    say("the %s is %s\n", what, text.c_str());
    long v;
    if (read_number(text, what, 0, 32767, &v)) size = static_cast<double>(v);
}

void get_rotation(const char* arg, std::string& text, int axis) {
    static const char* const echo[] = {"the x rotaion is %s\n", "the y rotaion is %s\n", "the z rotaion is %s\n"};
    static const char* const what[] = {"x rotation", "y rotation", "z rotation"};
    text = arg + 2;
    say(echo[axis], text.c_str());
    long v;
    // The limits are those of int16_t, so the cast is exact: /x20 stores 20 in xyz_rotation[0].
    if (read_number(text, what[axis], -32768, 32767, &v))
        settings.xyz_rotation[axis] = static_cast<int16_t>(v);
}

}  // namespace

// An exception rather than an exit, so the frames between here and the driver unwind and their
// locals are destroyed.
void end_run(int status) { throw RunEnd{status}; }

void display_description() {
    for (const char* line : kTitle) say("%s", line);
    say("\nCommand-Line parameters:\n\n");
    say("     /i<input_file_name> - coordinate input file.\n");
    say("     /t<output_targa_file_name> - Targa image output file name.\n");
    say("     /h<image_height> - integer. Height in pixels\n");
    say("     /w<image_width> - integer. Width in pixels\n");
    say("     /x<#> - x_rotation. \n");
    say("     /y<#> - y_rotation. \n");
    say("     /z<#> - z_rotation. \n");
    say("     /f<Atomic attribute file> - see atomic.def \n");
    say("         format:  Atomic_Symbol radius(angstroms) red green blue \n");
    say("     /c<Image render attribute filename> - see valid.qzl \n");
    say("     /l - lockout keyboard interruption. \n");
    say("Example::\n\n");
    say("vexil /ibucky.coo /tbucky.tga /h400 /w400 /x20 /fatomic.def /cvalid.qzl\n");
}

void display_opening() {
    say("\n\n\n");
    for (const char* line : kTitle) say("%s", line);
    say("\n\n           ************* VERSION   2.00 *************\n");
    say("\t\t\t   Limited to first 200 atoms and 300 bonds.\n");
}

std::string picture_name(int argc, char** argv) {
    std::string name;
    // Stops at the first argument without a slash, an empty one included, and lets a later /t
    // replace an earlier one.
    for (int i = 1; i < argc && argv[i][0] == '/'; ++i)
        if (std::tolower(static_cast<unsigned char>(argv[i][1])) == 't') name = argv[i] + 2;
    return name;
}

void process_commandline(const char* arg) {
    if (arg[0] != '/') {
        say("invalid parameter on command line");
        end_run(1);
    }
    // The cast keeps tolower defined for characters that are negative as char. A lone slash has
    // the terminator as its letter and falls to the default, so arg + 2 is not used for it.
    switch (std::tolower(static_cast<unsigned char>(arg[1]))) {
        case 'i':
            settings.filename1 = arg + 2;
            say("the input file name is %s\n", settings.filename1.c_str());
            break;
        case 't':
            settings.filename3 = arg + 2;
            say("the targa output file name is %s\n", settings.filename3.c_str());
            break;
        case 'h': get_size(arg, settings.height1, settings.height, "height"); break;
        case 'w': get_size(arg, settings.width1, settings.width, "width"); break;
        case 'x': get_rotation(arg, settings.xrot, 0); break;
        case 'y': get_rotation(arg, settings.yrot, 1); break;
        case 'z': get_rotation(arg, settings.zrot, 2); break;
        case 'f':
            // The loader gets the whole argument, switch letter included, and runs immediately; a
            // false result ends the run with status 1.
            if (!read_atom_data(console, arg)) end_run(1);
            break;
        case 'c':
            if (!load_attribute_data(console, arg)) end_run(1);
            break;
        case 'l': settings.lockout = 1; break;
        // An unknown letter is only reported and the run goes on, unlike an argument without a
        // slash.
        default: say("invalid switch. \n"); break;
    }
}

}  // namespace vexil
