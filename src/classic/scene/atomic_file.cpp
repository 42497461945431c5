// The atomic attribute file: six records "symbol radius red green blue" in
// the fixed order H, C, N, O, P, S.  A record's position alone decides which
// element it sets; the symbol is read and never looked at.
#include <cstdio>

#include "base/formatted_input.h"
#include "classic/scene/read_checks.h"
#include "classic/scene/scene.h"

namespace vexil {

bool read_atom_data(std::FILE* out, const char* arg) {
    const char* name = arg + 2;
    std::FILE* f = std::fopen(name, "r");
    if (!f) {
        std::fprintf(out, "cannot open %s !\n", name);
        std::fprintf(out, "\nTHE ATOMIC DATA FILE IS NOT IN THE PRESENT");
        std::fprintf(out, " DIRECTORY.....\n");
        std::fprintf(out, "....Using the default radius and color values \n");
        return true;
    }
    std::fprintf(out, "%s is opened for radius and color attributes !\n", name);
    FormattedInput in(f);
    for (int record = 0; record < kNumElements; ++record) {
        char symbol = 0;
        double v[4] = {0.0, 0.0, 0.0, 0.0};
        int got = in.scan("cffff ", {&symbol, &v[0], &v[1], &v[2], &v[3]});
        int numbers = got - 1;  // values converted after the symbol
        for (int k = 0; k < numbers; ++k) {
            if (!all_finite({v[k]})) {
                std::fclose(f);
                std::fprintf(out, "record %d of %s: a value is not a finite number\n", record + 1, name);
                return false;
            }
        }
        Element& e = scene.elements[record];
        double* fields[4] = {&e.radius, &e.color.r, &e.color.g, &e.color.b};
        for (int k = 0; k < numbers; ++k) *fields[k] = v[k];
    }
    std::fclose(f);
    return true;
}

}  // namespace vexil
