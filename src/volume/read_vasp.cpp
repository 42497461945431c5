// VASP's grid files (CHGCAR, CHG, PARCHG, AECCAR, LOCPOT, ELFCAR): a POSCAR,
// a blank line, the point counts along the three cell vectors, the values
// with the first axis fastest; in a CHGCAR the augmentation occupancies
// follow, and in a spin-polarised file a second grid (the magnetisation)
// after them, with the same counts.  The grid spans the cell and repeats
// with it.
#include <cmath>

#include "molecule/frame_source.h"
#include "volume/grid_text.h"
#include "volume/readers.h"

namespace vexil::volume {

namespace {

// Three whole numbers, the line's only words.
bool counts_line(const std::string& line, uint64_t out[3]) {
    std::vector<std::string_view> words;
    molecule::split_words(line, words);
    if (words.size() != 3) return false;
    for (int k = 0; k < 3; ++k) {
        const auto v = molecule::to_long(words[k]);
        if (!v) return false;
        out[k] = *v < 0 ? UINT64_MAX : static_cast<uint64_t>(*v);
    }
    return true;
}

}  // namespace

Grid read_vasp_grid(std::istream& in, const std::string& name, const VolumeOptions& options, uint64_t most_values,
                    bool charge) {
    molecule::Lines lines(in, name);
    molecule::Molecule m;
    molecule::ReadOptions read;
    if (!molecule::poscar_source(lines)->next(&m, read) || !m.cell)
        throw molecule::InputError(name, lines.number(), "the file starts with no POSCAR");
    if (options.block != 1 && options.block != 2)
        throw molecule::InputError(name, 0, "a VASP grid file holds grid 1 and, spin-polarised, grid 2");
    if (!lines.can_take()) throw molecule::InputError(name, lines.number(), "the POSCAR reads on");
    GridText text(in, name, lines.number(), options.threads);
    std::string line;
    uint64_t n[3];
    const auto find_counts = [&](bool first) {
        while (text.next(line)) {
            if (counts_line(line, n)) return true;
            if (first && !molecule::trim(line).empty())
                text.fail(text.line(), "expected the grid's point counts (three whole numbers), found " +
                                           molecule::quoted(molecule::trim(line)));
        }
        return false;
    };
    if (!find_counts(true)) text.fail(text.line(), "the file ends before the grid's point counts");
    Grid g;
    g.periodic = true;
    const auto& v = m.cell->vectors;
    for (int k = 0; k < 3; ++k) {
        if (n[k] > UINT32_MAX || n[k] == 0) text.fail(text.line(), "a point count must be from 1 to 4294967295");
        g.n[k] = static_cast<uint32_t>(n[k]);
        for (int c = 0; c < 3; ++c) g.step[k][c] = v[k][c] / static_cast<double>(n[k]);
    }
    const long counts_at = text.line();
    if (options.block == 2) {
        // Past the first grid and what follows it, to the second's counts.
        text.numbers(g.points(), "values", [](uint64_t, float) {});
        uint64_t again[3];
        bool found = false;
        while (text.next(line))
            if (counts_line(line, again)) {
                found = true;
                break;
            }
        if (!found) text.fail(text.line(), "the file holds one grid: --volume-block 2 needs a spin-polarised file");
        for (int k = 0; k < 3; ++k)
            if (again[k] != n[k]) text.fail(text.line(), "the second grid's counts differ from the first's");
    }
    g.what = charge ? (options.block == 2 ? "magnetisation density" : "charge density")
                    : "grid " + std::to_string(options.block);
    check_and_size(g, name, counts_at, g.points(), most_values);
    const double volume = std::fabs(v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) -
                                    v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
                                    v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0]));
    float* out = g.values.data();
    if (charge) {
        text.numbers(g.points(), "values", [&](uint64_t r, float x) { out[r] = static_cast<float>(x / volume); });
    } else {
        text.numbers(g.points(), "values", [&](uint64_t r, float x) { out[r] = x; });
    }
    return g;
}

}  // namespace vexil::volume
