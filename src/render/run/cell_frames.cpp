/*
 * Prepares a frame's cell, atoms and bonds for drawing, and works out how far the view must reach
 * beyond the atoms. ready_frame settles the cell first, then wraps, repeats and checks, and calls
 * frame_bonds when bonds are asked for or the cell repeats. The turning and framing functions read
 * the frame afterwards and do not check its cell again. Frames are changed in place, and a cell
 * that cannot serve throws an error with the frame's number.
 */
#include "render/run/cell_frames.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "molecule/bonds.h"
#include "molecule/boundary.h"
#include "molecule/cell.h"
#include "molecule/read.h"
#include "render/run/chemistry_settings.h"
#include "render/scene/scene_limits.h"

namespace vexil::render {

namespace {

bool repeats(const molecule::Cell& c) { return c.periodic[0] || c.periodic[1] || c.periodic[2]; }

[[noreturn]] void fail(const Settings& o, long frame, const std::string& what) {
    throw molecule::InputError(o.input.path, 0, "frame " + std::to_string(frame) + ": " + what);
}

// --cell: the file's cell kept when it is used, and checked then.
void choose_cell(const Settings& o, molecule::Molecule& m, long frame) {
    if (!m.cell) return;
    // "on" takes a cell even if it repeats along no axis, while "automatic" wants one used by
    // default that repeats. An unused cell is removed, so later code need only test m.cell.
    const bool used = o.cell.use == CellUse::on ||
                      (o.cell.use == CellUse::automatic && m.cell->used_by_default && repeats(*m.cell));
    if (!used) {
        m.cell.reset();
        return;
    }
    if (const auto problem = molecule::cell_problem(*m.cell)) fail(o, frame, "its cell cannot be used: " + *problem);
}

Vec vec(const molecule::Vec3& v) { return {v[0], v[1], v[2]}; }

// --boundary: on, or by default for a crystal CIF's cell (an mmCIF's is a
// macromolecule's, used only when asked).
bool boundary(const Settings& o, const molecule::Molecule& m) {
    if (!m.cell || !repeats(*m.cell) || o.crystal.boundary == Boundary::off) return false;
    if (o.crystal.boundary == Boundary::on) return true;
    // A format named in the settings decides before the file's name does.
    const auto format = o.input.format.empty() ? molecule::format_from_name(o.input.path)
                                                 : molecule::format_from_word(o.input.format);
    return format == molecule::Format::mmcif && m.cell->used_by_default;
}

}  // namespace

std::optional<std::size_t> ready_frame(const Settings& o, molecule::Molecule& m, long frame, int threads,
                                       bool bonds, RunStats* stats) {
    choose_cell(o, m, frame);
    const bool some = o.cell.supercell != std::array<int, 3>{1, 1, 1};
    // Past this check, wrapping, repeating and view_along can dereference m.cell. The message
    // names the first option in effect, in the order tested.
    if (!m.cell && (o.cell.wrap || o.cell.whole || some || o.camera.view_along))
        fail(o, frame, std::string(o.cell.wrap ? "--wrap" : o.cell.whole ? "--whole" : some ? "--supercell" : "--view-along") +
                           " needs a cell, and the frame has none in use (--cell on uses any the file gives)");
    if (o.cell.wrap) molecule::wrap_into_cell(m);
    if (some) {
        static const char* kName[3] = {"a", "b", "c"};
        // An axis repeated once needs no periodicity: {1, 1, 2} passes on a cell that repeats
        // along c alone.
        for (int k = 0; k < 3; ++k)
            if (o.cell.supercell[k] > 1 && !m.cell->periodic[k])
                fail(o, frame, std::string("--supercell repeats the cell along ") + kName[k] + ", which does not repeat");
        // Atom indices are 32-bit, so the count is checked before anything is copied. A million
        // atoms repeated 20 x 20 x 20 would make 8e9 and is refused.
        if (m.atoms.size() * o.cell.supercell[0] * o.cell.supercell[1] * o.cell.supercell[2] > UINT32_MAX)
            fail(o, frame, "--supercell: more than 2^32 atoms");
        molecule::repeat_cell(m, o.cell.supercell);
    }
    if (m.cell) {  // within the renderer's reach, as every atom is
        for (const auto& edge : molecule::cell_edges(*m.cell))
            for (const auto& end : edge)
                for (double v : end)
                    if (!(std::fabs(v) <= kMostReach))
                        fail(o, frame, "its cell reaches beyond ±1e+30 Å, farther out than vexil render draws");
        // Wrapping and repeating change the atoms' positions, so they are checked after both.
        if (o.cell.wrap || some) check_reach(m, o.input.path, frame);
    }
    // With a repeating cell the bonds are found even if not asked for, since framing needs those
    // that cross it.
    if (!bonds && !(m.cell && repeats(*m.cell))) return std::nullopt;
    if (m.cell && repeats(*m.cell))
        if (const auto problem =
                molecule::periodic_problem(m, molecule::search_tolerance(m, o.style.bond_tolerance, o.crystal.bond_rules)))
            fail(o, frame, *problem);
    return frame_bonds(o, m, threads, stats);
}

std::size_t frame_bonds(const Settings& o, molecule::Molecule& m, int threads, RunStats* stats) {
    // The timer lives to the end of the function, so the steps after the bond search count in this
    // phase too.
    PhaseTimer timer(stats, Phase::bonds);
    // The order matters: making molecules whole needs the bonds, boundary atoms are added to the
    // molecules as then placed, and bond orders come last, over the final set of atoms and bonds.
    const std::size_t dropped = molecule::add_distance_bonds(m, o.style.bond_tolerance, static_cast<unsigned>(threads),
                                                                o.crystal.bond_rules);
    if (o.cell.whole) molecule::make_whole(m);
    if (boundary(o, m)) molecule::add_boundary_atoms(m, o.crystal.bond_stubs);
    apply_bond_orders(o.chemistry, m);
    return dropped;
}

// Both m.cell and view_along must be set. The rows of the result are the picture's axes, so the
// lattice direction ends up along z, towards the eye.
Rotation view_along_turn(const Settings& o, const molecule::Molecule& m) {
    const Vec z = unit(vec(molecule::lattice_direction(*m.cell, *o.camera.view_along)));
    Vec x{};
    for (const auto& v : m.cell->vectors) {
        const Vec a = vec(v);
        const Vec across = a - dot(a, z) * z;
        // A vector along the view leaves only rounding error across it, hence a limit relative to
        // its length. Looking along c of a right-angled cell with a = (5, 0, 0), x becomes (1, 0,
        // 0) and y (0, 1, 0).
        if (length(across) > 1e-9 * length(a)) {
            x = unit(across);
            break;
        }
    }
    const Vec y = cross(z, x);
    Rotation r;
    const Vec rows[3] = {x, y, z};
    for (int k = 0; k < 3; ++k) r.m[k][0] = rows[k].x, r.m[k][1] = rows[k].y, r.m[k][2] = rows[k].z;
    return r;
}

bool fits_cell(const Settings& o, const molecule::Molecule& m, const std::vector<bool>& shown, const Rotation& turn) {
    if (!m.cell || !(o.style.scene.cell_radius > 0.0) || o.crystal.fit == Fit::atoms) return false;
    if (o.crystal.fit == Fit::cell) return true;
    // across the view: the drawn atoms' extent and the cell's
    double lo[2][2] = {{INFINITY, INFINITY}, {INFINITY, INFINITY}};
    // The extents start inverted, so with no atom shown the atoms' width is minus infinity and
    // kFitThinnest stands in for it below.
    double hi[2][2] = {{-INFINITY, -INFINITY}, {-INFINITY, -INFINITY}};
    auto add = [&](int which, const Ball& b) {
        lo[which][0] = std::min(lo[which][0], b.x - b.r), hi[which][0] = std::max(hi[which][0], b.x + b.r);
        lo[which][1] = std::min(lo[which][1], b.y - b.r), hi[which][1] = std::max(hi[which][1], b.y + b.r);
    };
    for (std::size_t i = 0; i < m.atoms.size(); ++i)
        if (shown.empty() || shown[i]) add(0, turned_ball(m.atoms[i], turn, o.style.scene));
    for (const auto& edge : molecule::cell_edges(*m.cell))
        for (const auto& end : edge) {
            const Vec q = turn.apply(vec(end));
            add(1, Ball{q.x, q.y, q.z, 0.0});
        }
    // a layer seen edge on, or a lone atom, counts as a few ångströms across
    for (int k = 0; k < 2; ++k)
        if (hi[1][k] - lo[1][k] > kFitCellShare * std::max(hi[0][k] - lo[0][k], kFitThinnest)) return false;
    return true;
}

void for_each_cell_ball(const Settings& o, const molecule::Molecule& m, const std::vector<bool>& shown,
                        const Rotation& turn, const std::function<void(const Ball&)>& use) {
    auto ball = [&](Vec p, double r) {
        const Vec q = turn.apply(p);
        use(Ball{q.x, q.y, q.z, r});
    };
    if (fits_cell(o, m, shown, turn))
        for (const auto& edge : molecule::cell_edges(*m.cell))
            for (const auto& end : edge) ball(vec(end), o.style.scene.cell_radius);
    // Leaving here without image bonds matters, as a frame without a cell has no lattice to build.
    if (m.image_bonds.empty() || !(o.style.scene.bond_radius > 0.0)) return;
    const molecule::Lattice lattice(*m.cell);
    for (const auto& b : m.image_bonds) {
        // A half stick is drawn for a bond with both its atoms shown, so one hidden end drops it.
        if (!shown.empty() && !(shown[b.a] && shown[b.b])) continue;
        const Vec t = vec(lattice.translation(b.shift[0], b.shift[1], b.shift[2]));
        const auto& p = m.atoms[b.a];
        const auto& q = m.atoms[b.b];
        const Vec mid = 0.5 * (Vec{p.x, p.y, p.z} + Vec{q.x, q.y, q.z});
        // The half sticks end midway to the partner's image, one on each side. Along a cell of 10
        // with atoms at 1 and 9, mid is 5 and t is 10 or -10, giving ends at 0 and 10 for either
        // sign.
        ball(mid + 0.5 * t, o.style.scene.bond_radius);
        ball(mid - 0.5 * t, o.style.scene.bond_radius);
    }
}

}  // namespace vexil::render
