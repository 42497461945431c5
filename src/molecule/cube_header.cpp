/*
 * Parses the text header of a cube file into a CubeHeader and passes the atoms to the frame
 * builder when there is one. Lines are taken strictly in order from the shared `lines`, which is
 * left just after the header. Each numeric line goes through numbers(), and each value that must
 * be an integer through whole(); both report bad input with lines.fail. Signs act as flags, so
 * they are looked at before std::labs strips them.
 */
#include "molecule/cube_header.h"

#include <cmath>
#include <string>

#include "molecule/elements.h"

namespace vexil::molecule {

namespace {

// The line's first `least` words as numbers, and the rest after them.
std::vector<double> numbers(Lines& lines, const std::string& line, std::size_t least, const std::string& what) {
    // Once `least` numbers are in hand, the first word that is not a number ends the list quietly:
    // with `least` 4, "3 0 0 0 note 7" gives 3, 0, 0, 0. The result may be longer than `least` but
    // not shorter.
    std::vector<std::string_view> words;
    split_words(line, words);
    if (words.size() < least) lines.fail("expected " + what + ", found " + quoted(trim(line)));
    std::vector<double> out;
    for (auto w : words) {
        const auto v = to_double(w);
        if (!v) {
            if (out.size() < least) lines.fail("expected " + what + ", found " + quoted(w));
            break;
        }
        out.push_back(*v);
    }
    return out;
}

long whole(Lines& lines, double v, const std::string& what) {
    // NaN fails the first test because it is unequal to itself. The 1e9 bound stops infinity and
    // lets callers narrow the result to int.
    if (v != std::floor(v) || std::fabs(v) > 1e9) lines.fail(what + " must be a whole number");
    return static_cast<long>(v);
}

}  // namespace

CubeHeader read_cube_header(Lines& lines, FrameBuilder* frame) {
    CubeHeader h;
    std::string skip;
    if (!lines.next(skip)) lines.fail_after("the file is empty: a cube file starts with two comment lines");
    lines.need("the second comment line");
    const std::vector<double> first =
        numbers(lines, lines.need("the atom count and origin"), 4, "the atom count and the origin (four numbers)");
    const long atoms = whole(lines, first[0], "the atom count");
    if (first.size() >= 5) h.values_per_point = whole(lines, first[4], "the values per point");
    if (h.values_per_point < 1) lines.fail("the values per point must be at least 1");
    bool angstrom = false;
    for (int k = 0; k < 3; ++k) {
        const std::vector<double> axis =
            numbers(lines, lines.need("the grid's axis " + std::to_string(k + 1)), 4,
                    "the point count and step of axis " + std::to_string(k + 1) + " (four numbers)");
        if (k == 0) h.counts_line = lines.number();
        const long count = whole(lines, axis[0], "a point count");
        // Only the first axis decides the unit; a minus sign on the other two is simply dropped.
        if (k == 0) angstrom = count < 0;
        h.counts[k] = std::labs(count);
        const double unit = angstrom ? 1.0 : kBohr;
        for (int c = 0; c < 3; ++c) h.step[k][c] = axis[1 + c] * unit;
    }
    // The origin is read before the axes, but its unit is known only after the first axis, so it
    // is converted here. An origin of 1.0 stays 1.0 after a first count of -40 and becomes
    // 0.529177210903 after 40.
    const double unit = angstrom ? 1.0 : kBohr;
    for (int c = 0; c < 3; ++c) h.origin[c] = first[1 + c] * unit;
    const long count = std::labs(atoms);
    if (frame) frame->expect(count);
    for (long i = 0; i < count; ++i) {
        const std::string& line = lines.need("atom " + std::to_string(i + 1) + " of " + std::to_string(count));
        const std::vector<double> a =
            numbers(lines, line, 5, "an atom: its number, charge and position (five numbers)");
        const long z = whole(lines, a[0], "an atomic number");
        if (z < 0 || z > elements::kCount) lines.fail("no element has atomic number " + std::to_string(z));
        double p[3];
        for (int c = 0; c < 3; ++c) {
            p[c] = a[2 + c] * unit;
            if (!std::isfinite(p[c]) || std::fabs(p[c]) > 1e12) lines.fail("the atom's position is out of range");
        }
        // Number 0: a ghost or a point charge, not an atom to draw.
        if (frame && z > 0) frame->atom(static_cast<int>(z), p[0], p[1], p[2]);
    }
    if (atoms < 0) {
        std::vector<double> listed = numbers(lines, lines.need("the list of orbitals"), 1, "the count of orbitals");
        const long m = whole(lines, listed[0], "the count of orbitals");
        if (m < 1) lines.fail("the count of orbitals must be at least 1");
        // The count must go before sizes are compared with m. For "3 5 6" and then "7", m is 3, 5
        // and 6 are listed, and one more line is read. Each further line must give at least one
        // number, so the loop advances.
        listed.erase(listed.begin());
        while (static_cast<long>(listed.size()) < m) {
            const std::vector<double> more =
                numbers(lines, lines.need("the rest of the list of orbitals"), 1, "orbital numbers");
            listed.insert(listed.end(), more.begin(), more.end());
        }
        if (static_cast<long>(listed.size()) > m) lines.fail("more orbital numbers than their count says");
        for (double v : listed) h.orbitals.push_back(static_cast<int>(whole(lines, v, "an orbital number")));
        h.values_per_point = m;
    }
    return h;
}

}  // namespace vexil::molecule
