/*
 * Centres the atoms, checks that their coordinates survive being written as text, and produces
 * that text. One function turns a double into characters, so the check tests the same digits that
 * are written later. The check has to run after centring, which changes the numbers, and before
 * the text is made, since coordinate_text does no checking of its own.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/formatted_input.h"
#include "import/import.h"
#include "molecule/read.h"

namespace vexil::import {

// Uses the middle of the extremes, not the mean, so a crowd of atoms on one side does not pull the
// centre: x values 1, 1 and 5 have the middle 3 and become -2, -2 and 2.
void center(std::vector<Atom>& atoms) {
    if (atoms.empty()) return;
    Atom lo = atoms.front(), hi = atoms.front();
    for (const Atom& a : atoms) {
        lo.x = std::min(lo.x, a.x), hi.x = std::max(hi.x, a.x);
        lo.y = std::min(lo.y, a.y), hi.y = std::max(hi.y, a.y);
        lo.z = std::min(lo.z, a.z), hi.z = std::max(hi.z, a.z);
    }
    // For coordinates near the limit of a double the sum or the later subtraction can overflow.
    // The result stays in the atoms, and check_writable is what reports it.
    const double cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2, cz = (lo.z + hi.z) / 2;
    for (Atom& a : atoms) a.x -= cx, a.y -= cy, a.z -= cz;
}

namespace {

// Fixed notation: the longest finite double (the smallest subnormal) takes
// some 330 characters.
std::string number_text(double v) {
    if (v == 0) v = 0;  // no "-0"
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

void append(std::string& out, double v) { out += number_text(v); }

// The renderer takes only finite numbers, and reads the text written for the
// number back as the same double.
bool reads_back(double v) {
    if (!std::isfinite(v)) return false;
    double back = 0;
    if (FormattedInput(number_text(v) + " ").scan("f", {&back}) != 1) return false;
    // Compares bits, so the match must be exact. Zero is let through apart, because number_text
    // drops the sign of a negative zero and its bits then differ.
    return std::memcmp(&back, &v, sizeof v) == 0 || (v == 0 && back == 0);
}

}  // namespace

void check_writable(const std::vector<Atom>& atoms, const std::string& name) {
    static const char* const axes[] = {"x", "y", "z"};
    for (const Atom& a : atoms) {
        const double values[] = {a.x, a.y, a.z};
        for (int i = 0; i < 3; ++i) {
            if (reads_back(values[i])) continue;
            // Only centring makes a number that is not finite: the readers take none.
            throw molecule::InputError(name, 0,
                             std::isfinite(values[i])
                                 ? std::string(axes[i]) + " coordinate " + number_text(values[i]) +
                                       " would not read back as the same number"
                                 : "centring makes the " + std::string(axes[i]) + " coordinate " +
                                       number_text(values[i]) + ": the atoms lie too far apart");
        }
    }
}

std::string coordinate_text(const std::vector<Atom>& atoms) {
    std::string out;
    for (const Atom& a : atoms) {
        out += std::to_string(a.number);
        out += ' ';
        append(out, a.x);
        out += ' ';
        append(out, a.y);
        out += ' ';
        append(out, a.z);
        out += '\n';
    }
    return out;
}

}  // namespace vexil::import
