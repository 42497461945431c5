/*
 * Builds the surface around chosen atoms and adds it to a scene as a field, and separately hands
 * out one ball per atom for the room that surface takes. Both entry points choose atoms through
 * surface_atoms, so the same settings, molecule and shown flags give both the same atoms in the
 * same order. The surface is computed in the molecule's own coordinates and the turn is passed on
 * with the field, while the balls are turned here.
 */
#include "render/run/surface_run.h"

#include <algorithm>
#include <cmath>

#include "molecule/element_data.h"
#include "molecule/select.h"
#include "render/scene/field_atoms.h"
#include "render/scene/point_cells.h"

namespace vexil::render {

namespace {

// The atoms the surface wraps: the selection's, else the drawn protein
// atoms, else (a frame without protein) the drawn ones but water.
std::vector<uint32_t> surface_atoms(const SurfaceSettings& o, const molecule::Molecule& m,
                                    const std::vector<bool>& shown) {
    // An empty `shown` means that every atom is drawn. The indices come out ascending.
    const auto pick = [&](const std::string& words, bool drawn_only) {
        const std::vector<bool> picked = molecule::Selection(words).evaluate(m);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < m.atoms.size(); ++i)
            if (picked[i] && (!drawn_only || shown.empty() || shown[i])) out.push_back(i);
        return out;
    };
    // Atoms named by the caller are wrapped even where they are not drawn; only the defaults below
    // respect `shown`. Protein that is all hidden therefore counts as none.
    if (o.atoms && !o.atoms->empty()) return pick(*o.atoms, false);
    std::vector<uint32_t> protein = pick(kSurfaceProtein, true);
    return protein.empty() ? pick(kSurfaceDefault, true) : protein;
}

double vdw_radius(const molecule::Atom& a) { return elements::properties(a.number).vdw_radius; }

}  // namespace

// Returns nothing when no surface was asked for, 0 when one was but no grid came of it, and
// otherwise the area.
std::optional<double> add_frame_surface(Scene& s, const SurfaceSettings& o, const molecule::Molecule& m,
                                        const std::vector<bool>& shown, const Rotation& turn, Vec centre,
                                        int threads) {
    if (!o.atoms) return std::nullopt;
    const std::vector<uint32_t> atoms = surface_atoms(o, m, shown);
    std::vector<Sphere> spheres;
    spheres.reserve(atoms.size());
    for (uint32_t i : atoms) spheres.push_back({Vec{m.atoms[i].x, m.atoms[i].y, m.atoms[i].z}, vdw_radius(m.atoms[i])});
    const MolecularSurface surface = molecular_surface(spheres, o.shape, threads);
    if (!surface.grid) return 0.0;
    std::vector<uint8_t> drawn;
    double area = surface.area;
    if (!o.clip.empty()) {
        const std::vector<bool> clip = molecule::Selection(o.clip).evaluate(m);
        drawn.resize(atoms.size());
        // clip is indexed by the molecule's atoms, drawn by position in `atoms`. Without a clip,
        // drawn stays empty rather than all ones.
        for (std::size_t k = 0; k < atoms.size(); ++k) drawn[k] = clip[atoms[k]];
        // The patches drawn; the Gaussian's area is the whole surface's.
        if (!surface.parts.empty()) {
            // Summed afresh from the parts: 10, 20 and 30 with the middle atom clipped give 40.
            area = 0.0;
            for (std::size_t k = 0; k < atoms.size(); ++k)
                if (drawn[k]) area += surface.parts[k];
        }
    }
    FieldSpec params;
    params.grid = surface.grid;
    params.levels = {IsoLevel{0.0, o.color.value_or(Color{0.8, 0.8, 0.8})}};
    params.opacity = o.opacity;
    // The spheres and flags are moved away here, so nothing after this may read them. The colour
    // goes in as the optional, keeping "none given" distinct from the grey above.
    params.atoms = std::make_shared<const FieldAtoms>(std::move(spheres), atoms, std::move(drawn), o.color);
    add_field(s, std::move(params), turn, centre, threads);
    return area;
}

void for_each_surface_ball(const SurfaceSettings& o, const molecule::Molecule& m, const std::vector<bool>& shown,
                           const Rotation& turn, const std::function<void(const Ball&)>& use) {
    if (!o.atoms) return;
    const std::vector<uint32_t> atoms = surface_atoms(o, m, shown);
    std::vector<double> radius(atoms.size());
    // The accessible surface lies a probe's radius outside the atoms: 1.7 with a probe of 1.4
    // gives 3.1.
    for (std::size_t k = 0; k < atoms.size(); ++k)
        radius[k] = vdw_radius(m.atoms[atoms[k]]) + (o.shape.kind == SurfaceKind::sas ? o.shape.probe : 0.0);
    if (o.shape.kind == SurfaceKind::gaussian && !atoms.empty()) {
        // Where the sum of n Gaussians of the largest radius r is 1, at
        // most sqrt(r^2 + 2 sigma^2 ln n) from them: n the atoms near each.
        std::vector<Vec> centres(atoms.size());
        double most = 0.0;
        for (std::size_t k = 0; k < atoms.size(); ++k) {
            const molecule::Atom& a = m.atoms[atoms[k]];
            centres[k] = {a.x, a.y, a.z};
            most = std::max(most, radius[k]);
        }
        const double sigma = 0.5 * o.shape.resolution, reach = 2.0 * (most + 2.0 * sigma);
        const PointCells cells(centres, reach);
        for (std::size_t k = 0; k < atoms.size(); ++k) {
            long near = 0;
            cells.near(centres[k], 1, [&](uint32_t j) {
                const Vec d = centres[j] - centres[k];
                // The cells offer candidates and this test decides. The atom itself is at distance
                // 0 and counts, so n is at least 1 and its logarithm is not negative.
                near += dot(d, d) < reach * reach;
            });
            // With a largest radius of 1.7, sigma 0.5 and 10 atoms near, this is sqrt(2.89 + 0.5 *
            // 2.303), about 2.01. A lone atom gets the largest radius itself.
            radius[k] = std::max(radius[k], std::sqrt(most * most + 2.0 * sigma * sigma * std::log(double(near))));
        }
    }
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        const molecule::Atom& a = m.atoms[atoms[k]];
        // Turned about the origin only; no centre is subtracted.
        const Vec q = turn.apply(Vec{a.x, a.y, a.z});
        use(Ball{q.x, q.y, q.z, radius[k]});
    }
}

}  // namespace vexil::render
