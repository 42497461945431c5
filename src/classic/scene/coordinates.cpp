// The coordinate file: "atomic-number x y z" records read with formatted
// input, and each atom's element radius and colour.
#include <cstdio>

#include "base/formatted_input.h"
#include "classic/scene/read_checks.h"
#include "classic/scene/scene.h"

namespace vexil {

// Clears every atom before reading, because atomic number 0 marks the end of the list: where the
// file stops, the cleared entries end it.
bool get_sphere_vals(std::FILE* out) {
    for (Sphere& s : scene.spherray) {
        s.atomic_number = 0;
        s.center = {0.0, 0.0, 0.0};
    }
    const char* name = settings.filename1.c_str();
    std::FILE* f = std::fopen(name, "r");
    if (!f) {
        std::fprintf(out, "cannot open %s !\n", name);
        std::fprintf(out, "\nMAKE SURE THE FILE SPECIFIED IS IN THE PRESENT");
        std::fprintf(out, " DIRECTORY.....\n");
        scene.filehere = 0;
        return false;
    }
    FormattedInput in(f);
    bool in_list = true;  // records after the list's end are read but never used
    for (int i = 0; i < kMaxAtoms; ++i) {
        long number = 0;
        double x = 0.0, y = 0.0, z = 0.0;
        int got = in.scan("dfff", {&number, &x, &y, &z});
        if (got == EOF) break;
        Sphere& s = scene.spherray[i];
        // Checked before the narrowing below, and only while the list is open, so that text after
        // its end cannot stop the run.
        if (in_list && got >= 1 && !fits_int16(number)) {
            std::fclose(f);
            std::fprintf(out, "record %d of %s: the atomic number %ld does not fit in 16 bits\n", i + 1, name, number);
            return false;
        }
        // got tells how many values were converted, and the rest keep their cleared 0: a record
        // that yields only 6 and 1.5 is an atom at (1.5, 0, 0). One without a readable number
        // keeps atomic number 0 and so ends the list.
        if (got >= 1) s.atomic_number = static_cast<int16_t>(number);
        if (got >= 2) s.center.x = x;
        if (got >= 3) s.center.y = y;
        if (got >= 4) s.center.z = z;
        if (s.atomic_number == 0) in_list = false;
        if (in_list && !all_finite({s.center.x, s.center.y, s.center.z})) {
            std::fclose(f);
            std::fprintf(out, "record %d of %s: a coordinate is not a finite number\n", i + 1, name);
            return false;
        }
    }
    std::fclose(f);
    return true;
}

// Counts atoms up to the first atomic number 0 or the table's capacity, and looks up each one's
// colour and radius in the element table, which must therefore hold its final values by now. An
// atom that matches no element keeps the colour and radius already in its entry.
void load_pointers() {
    int i = 0;
    while (i < kMaxAtoms && scene.spherray[i].atomic_number != 0) {
        Sphere& s = scene.spherray[i];
        for (const Element& e : scene.elements) {
            if (e.atomic_number == s.atomic_number) {
                s.color = e.color;
                scene.sph_radius[i] = e.radius;
            }
        }
        scene.kd_ptr[i] = &s.color;
        ++i;
    }
    scene.num_spheres = static_cast<int16_t>(i);
}

}  // namespace vexil
