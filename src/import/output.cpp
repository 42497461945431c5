#include <algorithm>
#include <charconv>

#include "import/import.h"

namespace vexil::import {

void center(std::vector<Atom>& atoms) {
    if (atoms.empty()) return;
    Atom lo = atoms.front(), hi = atoms.front();
    for (const Atom& a : atoms) {
        lo.x = std::min(lo.x, a.x), hi.x = std::max(hi.x, a.x);
        lo.y = std::min(lo.y, a.y), hi.y = std::max(hi.y, a.y);
        lo.z = std::min(lo.z, a.z), hi.z = std::max(hi.z, a.z);
    }
    const double cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2, cz = (lo.z + hi.z) / 2;
    for (Atom& a : atoms) a.x -= cx, a.y -= cy, a.z -= cz;
}

namespace {

void append(std::string& out, double v) {
    if (v == 0) v = 0;  // no "-0"
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    out.append(buf, ec == std::errc() ? end : buf);
}

}  // namespace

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
