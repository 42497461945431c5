// The render attribute file: thirteen records, each a label word and its
// numbers, in a fixed order; the label is read whole and never looked at.
#include <cstdio>

#include "base/formatted_input.h"
#include "classic/scene/read_checks.h"
#include "classic/scene/scene.h"

namespace vexil {

namespace {

// Reads one record of as many doubles as `fields` holds into them; a field
// whose number is missing or unreadable keeps its value.  False for a
// number that is not finite.
bool read_doubles(std::FILE* out, FormattedInput& in, std::FILE* f, int record, const char* name,
                  std::initializer_list<double*> fields) {
    // The label has no destination and is not counted, so got is the number of values in v. At the
    // end of the file it can be negative, and then both loops below do nothing.
    double v[7] = {};
    int got = 0;
    switch (fields.size()) {
        case 1: got = in.scan("sf ", {&v[0]}); break;
        case 3: got = in.scan("sfff ", {&v[0], &v[1], &v[2]}); break;
        case 4: got = in.scan("sffff ", {&v[0], &v[1], &v[2], &v[3]}); break;
        case 7: got = in.scan("sfffffff ", {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]}); break;
    }
    // All values are checked before one is stored, so a refused record leaves its fields as they
    // were. The file is closed here, and the caller only has to return.
    for (int k = 0; k < got; ++k) {
        if (!all_finite({v[k]})) {
            std::fclose(f);
            std::fprintf(out, "record %d of %s: a value is not a finite number\n", record, name);
            return false;
        }
    }
    int k = 0;
    for (double* field : fields) {
        // Fields fill from the left: with two of three colour numbers read, red and green change
        // and blue keeps its value.
        if (k >= got) break;
        *field = v[k++];
    }
    return true;
}

}  // namespace

// Overwrites the built-in settings record by record; the name starts after the slash and the
// letter of the switch. A file that cannot be opened is no failure, and the run goes on with the
// values already set. A refused value ends the run, though earlier records have been stored by
// then.
bool load_attribute_data(std::FILE* out, const char* arg) {
    const char* name = arg + 2;
    std::FILE* f = std::fopen(name, "r");
    if (!f) {
        std::fprintf(out, "cannot open %s !\n", name);
        std::fprintf(out, "\nTHE ATTRIBUTE DATA FILE IS NOT IN THE PRESENT");
        std::fprintf(out, " DIRECTORY.....\n");
        std::fprintf(out, "....Using the default attribute values \n");
        return true;
    }
    std::fprintf(out, "%s is opened for image rendering attributes !\n", name);
    SceneTables& s = scene;
    FormattedInput in(f);
    if (!read_doubles(out, in, f, 1, name, {&s.viewer_record.x, &s.viewer_record.y, &s.viewer_record.z})) return false;
    if (!read_doubles(out, in, f, 2, name, {&s.ambient_l.r, &s.ambient_l.g, &s.ambient_l.b})) return false;
    // The five lights take records 3 to 7, so the next record is number 8.
    for (int i = 0; i < kMaxLights; ++i) {
        Point& p = s.light_s[i];
        Color& c = s.light_i[i];
        if (!read_doubles(out, in, f, 3 + i, name, {&s.ff[i], &p.x, &p.y, &p.z, &c.r, &c.g, &c.b})) return false;
    }
    // Only entry 0 of ks and n is read from the file; load_n_ks later copies it to the other
    // objects.
    if (!read_doubles(out, in, f, 8, name, {&s.ks[0]})) return false;
    if (!read_doubles(out, in, f, 9, name, {&s.n[0]})) return false;
    if (!read_doubles(out, in, f, 10, name, {&s.background.r, &s.background.g, &s.background.b})) return false;
    // Read as a long so that the range can be checked before narrowing: 40000 is refused instead
    // of wrapping to a negative depth.
    long inscreen = 0;
    if (in.scan("sd ", {&inscreen}) == 1) {
        if (!fits_int16(inscreen)) {
            std::fclose(f);
            std::fprintf(out, "record 11 of %s: the depth %ld does not fit in 16 bits\n", name, inscreen);
            return false;
        }
        s.inscreen = static_cast<int16_t>(inscreen);
    }
    // The radius is still in the molecule's units here; adjust_lengths scales it later.
    if (!read_doubles(out, in, f, 12, name, {&s.cyl_radius, &s.cyl_colors.r, &s.cyl_colors.g, &s.cyl_colors.b})) return false;
    if (!read_doubles(out, in, f, 13, name, {&s.dist_threshold})) return false;
    std::fclose(f);
    return true;
}

// Starts at 1 because entry 0 is the source. It must run after the attribute file is read, or the
// objects would get the built-in values.
void load_n_ks() {
    for (int i = 1; i < kMaxObjects; ++i) {
        scene.n[i] = scene.n[0];
        scene.ks[i] = scene.ks[0];
    }
}

// Counts afresh from 0, since reset_scene presets the count to 1. A factor of 0 or below adds
// nothing.
void compute_num_lights() {
    scene.num_lights = 0;
    for (double f : scene.ff)
        if (f > 0.0) ++scene.num_lights;
}

}  // namespace vexil
