/*
 * Turns the words of a spin, rock or normal mode into what one picture shows. A turn is parsed
 * into degrees and an axis, the axis and pivot are fixed once for the run as a Turntable, and each
 * picture then gets its own rotation about them, joined to its shot. A mode instead moves the
 * atoms themselves, by an amount that depends on the copy's number.
 */
#include "render/run/animation.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "molecule/text.h"
#include "render/run/chemistry_settings.h"
#include "render/run/failure.h"

namespace vexil::render {

namespace {

// The most degrees a run turns: a hundred whole turns.
constexpr double kMostDegrees = 36000.0;

// One letter gives a unit vector, of the picture for x, y, z and of the cell for a, b, c: "b" is
// at index 4, so it sets cell and v = {0, 1, 0}. Three numbers are taken along the cell's vectors.
TurnAxis parse_axis(std::string_view word, const std::string& bad) {
    TurnAxis a;
    if (word.size() == 1 && std::string_view("xyzabc").find(word[0]) != std::string_view::npos) {
        const std::size_t k = std::string_view("xyzabc").find(word[0]);
        a.cell = k >= 3;
        a.v = {0, 0, 0};
        a.v[k % 3] = 1.0;
        return a;
    }
    std::size_t start = 0;
    for (int k = 0; k < 3; ++k) {
        const std::size_t comma = word.find(',', start);
        // The first two numbers must be followed by a comma and the third must not, so both "1,0"
        // and "1,0,0,0" are refused.
        if ((k < 2) == (comma == std::string_view::npos)) throw std::invalid_argument(bad);
        const auto v = molecule::to_double(word.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (!v || std::fabs(*v) > 1e6) throw std::invalid_argument(bad);
        a.v[k] = *v;
        start = comma + 1;
    }
    if (a.v[0] == 0.0 && a.v[1] == 0.0 && a.v[2] == 0.0) throw std::invalid_argument(bad);
    a.cell = true;
    return a;
}

}  // namespace

TurnWords parse_turn(std::string_view text, std::string_view option) {
    const std::string bad = std::string(option) + " wants DEG or DEG:AXIS (AXIS x, y, z, a, b, c or U,V,W), not '" +
                            molecule::escaped(text) + "'";
    TurnWords t;
    const std::size_t colon = text.find(':');
    // Without a colon, substr takes the whole text as degrees and the axis keeps its default.
    const auto degrees = molecule::to_double(text.substr(0, colon));
    if (!degrees) throw std::invalid_argument(bad);
    if (std::fabs(*degrees) > kMostDegrees)
        throw std::invalid_argument(std::string(option) + ": at most " + std::to_string(static_cast<long>(kMostDegrees)) +
                                    " degrees, not " + molecule::escaped(text.substr(0, colon)));
    t.degrees = *degrees;
    if (colon != std::string_view::npos) t.axis = parse_axis(text.substr(colon + 1), bad);
    return t;
}

bool turns(const AnimationSettings& a) { return a.spin != 0.0 || a.rock != 0.0; }

long copies_of(const AnimationSettings& a) {
    if (a.copies > 0) return a.copies;
    return a.mode.empty() ? 0 : kModeCopies;
}

// The displacement is added to the positions in place, so each call needs the atoms at rest, not
// those of the copy before.
void move_along_mode(const AnimationSettings& a, long copy, long copies, molecule::Molecule& m) {
    if (a.mode.empty()) return;
    // Digits alone name a numbered mode, "7" being the columns of "mode7"; other words are taken
    // as the vector's own name.
    const bool number = a.mode.find_first_not_of("0123456789") == std::string::npos;
    const std::string name = number ? "mode" + a.mode : a.mode;
    const auto c = vector_columns(m.fields, name);
    if (!c[0]) {
        std::string modes;
        // Lists the modes there are by cutting "mode" and "_x" off the column names: "mode12_x"
        // gives "12".
        for (const auto& col : m.fields.numeric)
            if (col.name.rfind("mode", 0) == 0 && col.name.size() > 2 && col.name.substr(col.name.size() - 2) == "_x")
                modes += (modes.empty() ? "" : ", ") + col.name.substr(4, col.name.size() - 6);
        fail(ErrorKind::input, number ? "mode " + a.mode + ": the file gives no such normal mode (" +
                                            (modes.empty() ? "it gives none" : "its modes: " + modes) + ")"
                                      : "mode " + a.mode + ": the frame has no per-atom vector of that name");
    }
    double most = 0.0;
    for (std::size_t i = 0; i < m.atoms.size(); ++i)
        most = std::max(most, std::sqrt((*c[0])[i] * (*c[0])[i] + (*c[1])[i] * (*c[1])[i] + (*c[2])[i] * (*c[2])[i]));
    if (!(most > 0.0)) return;  // a mode that moves nothing
    // Dividing by the longest vector makes the atom that moves most swing by exactly the
    // amplitude. Of 20 copies, copy 0 is at rest, copy 5 at the full amplitude, copy 10 at rest
    // again and copy 15 at the opposite end; copy 20 would repeat copy 0, so the run loops.
    const double swing = a.amplitude * std::sin(2.0 * kPi * static_cast<double>(copy) / static_cast<double>(copies)) / most;
    for (std::size_t i = 0; i < m.atoms.size(); ++i) {
        m.atoms[i].x += swing * (*c[0])[i];
        m.atoms[i].y += swing * (*c[1])[i];
        m.atoms[i].z += swing * (*c[2])[i];
    }
}

Rotation picture_turn(const AnimationSettings& a, const Vec& u, long p, long pictures) {
    // The share stays below 1 for the run's pictures, so a loop doesn't show its first picture
    // twice: a spin of 360 over 36 pictures ends at 350 degrees. A rock of 30 over 4 pictures goes
    // 0, 30, 0, -30. Spin wins when both are set.
    const double share = pictures > 0 ? static_cast<double>(p) / static_cast<double>(pictures) : 0.0;
    const double degrees = a.spin != 0.0 ? a.spin * share : a.rock * std::sin(2.0 * kPi * share);
    // Rotation about an axis by Rodrigues' formula. It holds for a u of length one alone; with
    // another length the matrix would distort as well as turn.
    const double t = degrees * kPi / 180.0, c = std::cos(t), s = std::sin(t), k = 1.0 - c;
    Rotation r;
    const double v[3] = {u.x, u.y, u.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = (i == j ? c : 0.0) + k * v[i] * v[j];
    // the cross-product part: counter-clockwise seen from the axis' tip
    r.m[0][1] -= s * u.z;
    r.m[0][2] += s * u.y;
    r.m[1][0] += s * u.z;
    r.m[1][2] -= s * u.x;
    r.m[2][0] -= s * u.y;
    r.m[2][1] += s * u.x;
    return r;
}

Vec atoms_centre(const molecule::Molecule& m, const std::vector<bool>& shown) {
    // The box starts inside out, so the first shown atom sets both corners. If none is shown it
    // stays so, and the test at the end returns the origin instead of an infinite centre.
    Vec lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (std::size_t i = 0; i < m.atoms.size(); ++i)
        if (shown.empty() || shown[i]) {
            const molecule::Atom& a = m.atoms[i];
            lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
            hi = {std::max(hi.x, a.x), std::max(hi.y, a.y), std::max(hi.z, a.z)};
        }
    return lo.x <= hi.x ? 0.5 * (lo + hi) : Vec{};
}

Turntable turntable_of(const Settings& o, const Vec& centre, const std::optional<molecule::Cell>& cell,
                       const Rotation& turn, long pictures) {
    Turntable t;
    t.pictures = pictures;
    // The pivot is kept as it lies after the run's own turn, because each picture's spin is
    // applied after that turn.
    t.pivot = turn.apply(centre);
    const TurnAxis& axis = o.animation.axis;
    Vec u{axis.v[0], axis.v[1], axis.v[2]};
    if (axis.cell) {
        if (!cell)
            fail(ErrorKind::usage, std::string(o.animation.spin != 0.0 ? "--spin" : "--rock") +
                                       " about a cell direction: " + o.input.path + " gives no cell");
        const auto& c = cell->vectors;
        Vec d{};
        for (int k = 0; k < 3; ++k) d = d + axis.v[k] * Vec{c[k][0], c[k][1], c[k][2]};
        // A cell direction turns with the molecule, whereas x, y and z stay the picture's own and
        // skip this step.
        u = turn.apply(d);
        // The negated test refuses NaN as well as zero, neither of which could be made a unit
        // vector.
        if (!(length(u) > 0.0) || !std::isfinite(length(u)))
            fail(ErrorKind::usage, "the cell direction to turn about has no length in " + o.input.path + "'s cell");
    }
    t.axis = unit(u);
    return t;
}

// Turning about the pivot equals turning about the origin and then adding this shift. For a pivot
// of (2, 0, 0) and a half turn about z, the spin gives (-2, 0, 0) and the shift is (4, 0, 0),
// which puts the pivot back in place.
Vec turntable_shift(const Turntable& t, const Rotation& spin) { return t.pivot - spin.apply(t.pivot); }

Shot picture_shot(const Settings& o, const Survey& s, const molecule::Molecule& m, long picture) {
    if (!s.turntable) return s.each ? shoot(o, m, s) : static_cast<const Shot&>(s);
    const Rotation spin = picture_turn(o.animation, s.turntable->axis, picture, s.turntable->pictures);
    if (s.each) return shoot(o, m, s, &spin);
    Shot shot = s;
    // The run's turn comes first and the spin second: the turntable's axis is given in the already
    // turned picture.
    shot.turn = then(s.turn, spin);
    // The balls go round the turntable's point: as far as they move, the
    // camera's centre moves back, and so does the box the looks scale by.
    const Vec shift = turntable_shift(*s.turntable, spin);
    shot.centre = s.centre - shift;
    shot.lo = s.lo - shift;
    shot.hi = s.hi - shift;
    // This is a lone z coordinate, so just the shift's z part applies to it.
    shot.back_front_z -= shift.z;
    return shot;
}

}  // namespace vexil::render
