/*
 * Works out the turn, size and camera of the pictures from the atoms, then builds and traces
 * frames with them. survey_frames comes first and goes over the selected frames, in up to three
 * passes; a lone frame goes through shoot instead. Its result feeds prepare_frame, which builds
 * the scene, tree and settings that trace_frame renders band by band. The box gathered on the way
 * also sets the scale of shadows, occlusion and fog.
 */
#include "render/cli/frame_plan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "render/accel/bvh.h"
#include "render/scene/scene.h"
#include "render/scene/view_choice.h"
#include "image/print_size.h"
#include "molecule/bonds.h"
#include "render/shade/effects.h"

namespace vexil::render {

namespace {

// Widens the box of `s` by a turned ball.
void widen(Shot& s, const Ball& b) {
    s.lo = {std::min(s.lo.x, b.x - b.r), std::min(s.lo.y, b.y - b.r), std::min(s.lo.z, b.z - b.r)};
    s.hi = {std::max(s.hi.x, b.x + b.r), std::max(s.hi.y, b.y + b.r), std::max(s.hi.z, b.z + b.r)};
    // The front of the ball whose front lies furthest back: balls of radius 1 at z -5 and 2 give
    // -4. set_looks hands it to the fog as a depth.
    s.back_front_z = std::min(s.back_front_z, b.z + b.r);
}

// A print width without --size: the height follows the turned molecule's
// width to height.
int print_height(const Shot& s, int width) {
    const double w = s.hi.x - s.lo.x, h = s.hi.y - s.lo.y;
    // A box without width or height, or one no ball has widened, gives no ratio, so the picture
    // becomes square.
    if (!(w > 0.0) || !(h > 0.0)) return width;
    // A width of 600 for a box 20 wide and 10 high gives 300 rows; the clamp keeps at least one
    // row for very flat molecules.
    return static_cast<int>(std::clamp(std::round(width * h / w), 1.0, 32767.0));
}

// Shadows, occlusion, fog and outline, from the options and the shot's box
// as the rays see it (centred, and the eye at the origin in perspective):
// the same for every frame of a run with one camera.
void set_looks(const Options& o, const Shot& survey, PictureSettings& p) {
    SurfaceEffects& e = p.effects;
    // The box was gathered before centring, so it has to be moved here to match what the rays see.
    const Vec shift{survey.centre.x, survey.centre.y, survey.centre.z + (survey.view.ortho ? 0.0 : survey.view.eye_z)};
    const Vec lo = survey.lo - shift, hi = survey.hi - shift;
    e.scene_scale = shade::scene_scale(lo, hi);
    const Vec diagonal = hi - lo;
    const double size = std::sqrt(dot(diagonal, diagonal));
    e.shadows = o.shadows;
    e.soft = o.soft_shadows;
    // A box of no size would put the light at distance 0, hence the fallback to 1.
    e.light_distance = size > 0.0 ? size : 1.0;
    // Without --light-size the light grows with the box, which keeps its proportion to the
    // molecule.
    e.light_size = o.light_size ? *o.light_size : kLightShare * e.light_distance;
    e.occlusion = o.ao;
    e.occlusion_distance = o.ao_distance;
    if (o.fog > 0.0)
        e.fog = shade::depth_cue(o.fog, -hi.z, -(survey.back_front_z - shift.z), std::max(diagonal.x, diagonal.y));
    p.lighting = picture_lighting(o.shadows || o.ao > 0, o.gloss);
    p.outline = o.outline;
    p.outline_color = o.outline_color;
}

}  // namespace

// Frames a single molecule. The atoms are gone over twice because a print height comes from the
// turned box, and the Framer needs the final width and height before it is given its first ball.
Shot shoot(const Options& o, const molecule::Molecule& m) {
    Shot s;
    s.turn = rotation_xyz(o.rotate[0], o.rotate[1], o.rotate[2]);
    if (o.orient) {
        AxisSums sums;
        for (const auto& a : m.atoms) sums.add(a);
        ViewChoice views(sums.axes(), o.scene);
        views.add(m.atoms);
        // The chosen view is combined with the --rotate angles, not put in their place.
        s.turn = then(views.best(), s.turn);
    }
    s.width = o.width;
    s.height = o.height;
    for (const auto& a : m.atoms) widen(s, turned_ball(a, s.turn, o.scene));
    if (o.print_width && !o.size_given) s.height = print_height(s, s.width);
    Framer framer(s.width, s.height, o.fov, o.ortho, o.zoom);
    for (const auto& a : m.atoms) framer.add(turned_ball(a, s.turn, o.scene));
    s.centre = framer.centre();
    s.view = framer.view(s.centre);
    return s;
}

// Every selected frame read, the turn (--orient, a pass of its own) and the
// framing gathered over all of them; nothing kept but the sums, unless at
// most one frame can be selected.
void survey_frames(const Options& o, bool one, const FramePass& pass, const FrameVisitor& check, Survey& s) {
    s.turn = rotation_xyz(o.rotate[0], o.rotate[1], o.rotate[2]);
    // The extra passes serve a camera shared by several frames. A lone frame is kept and measured
    // by shoot, and with framing per frame there is no common view to look for.
    const bool whole_run = !one && o.framing != Framing::each;
    AxisSums sums;
    if (o.orient && whole_run) {
        // The view is chosen on the first selected frame.
        std::vector<molecule::Atom> first;
        pass([&](long, const molecule::Molecule& m) {
            // Frames without atoms leave `first` empty, so the first frame that has atoms is
            // taken. The axes still come from the sums over all frames.
            if (first.empty()) first = m.atoms;
            for (const auto& a : m.atoms) sums.add(a);
        });
        ViewChoice views(sums.axes(), o.scene);
        views.add(first);
        s.turn = then(views.best(), s.turn);
    }
    s.width = o.width;
    s.height = o.height;
    // The Framer needs the height up front, so the box takes a pass of its own. The last pass
    // widens it with the same balls again, which changes nothing.
    if (o.print_width && !o.size_given && whole_run) {
        pass([&](long, const molecule::Molecule& m) {
            for (const auto& a : m.atoms) widen(s, turned_ball(a, s.turn, o.scene));
        });
        s.height = print_height(s, s.width);
    }
    Framer framer(s.width, s.height, o.fov, o.ortho, o.zoom);
    std::vector<int> first_elements;
    bool same_elements = true;
    pass([&](long frame, molecule::Molecule& m) {
        // Runs before the frame is counted, so a frame on which `check` throws is not in
        // s.selected.
        check(frame, m);
        if (s.selected++ == 0) {
            for (const auto& a : m.atoms) first_elements.push_back(a.number);
        } else if (same_elements) {
            // Number and order of the elements must both match: O H H against H O H counts as
            // different. The sizes are compared first so that std::equal cannot run past the
            // shorter list.
            same_elements = m.atoms.size() == first_elements.size() &&
                            std::equal(first_elements.begin(), first_elements.end(), m.atoms.begin(),
                                       [](int z, const molecule::Atom& a) { return z == a.number; });
        }
        if (one) {
            s.only = std::move(m);
            // Moving leaves the contents unspecified, so the pass gets a properly empty molecule
            // back.
            m = molecule::Molecule{};
            return;
        }
        for (const auto& a : m.atoms) {
            const Ball b = turned_ball(a, s.turn, o.scene);
            framer.add(b);
            widen(s, b);
        }
    });
    if (s.only) {
        static_cast<Shot&>(s) = shoot(o, *s.only);
        return;
    }
    // Automatic framing keeps one camera only while every frame lists the same elements in the
    // same order.
    s.each = o.framing == Framing::each || (o.framing == Framing::automatic && !same_elements);
    s.centre = framer.centre();
    s.view = framer.view(s.centre);
}

int render_threads(const Options& o) {
    // hardware_concurrency may return 0 when the count is unknown; at least one thread is used.
    return o.threads > 0 ? o.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::string unbonded_note(std::size_t dropped) {
    return std::to_string(dropped) + " pairs of atoms within bonding distance left unbonded: an atom is bonded to " +
           "at most its " + std::to_string(molecule::kMostBondsPerAtom) + " nearest";
}

image::Shape picture_shape(const Options& o, const Shot& s, bool alpha) {
    image::Shape shape{s.width, s.height, alpha};
    if (o.dpi > 0) shape.pixels_per_metre = image::pixels_per_metre(o.dpi);
    return shape;
}

PreparedFrame prepare_frame(const Options& o, const Shot& survey, molecule::Molecule& m, bool alpha, int threads) {
    PreparedFrame f;
    f.scene = build_scene(m, survey.turn, o.scene, threads, survey.centre);
    m = molecule::Molecule{};  // the scene holds all that is drawn
    f.view = survey.view;
    move_eye_to_origin(f.scene, f.view);
    // The tree comes after the eye is moved, as that step works on the scene too and the tree must
    // fit the scene that is traced.
    f.bvh = build_bvh(f.scene, threads);

    PictureSettings& p = f.settings;
    p.aa = o.aa;
    p.background = o.background;
    p.transparent = alpha;  // without alpha (PPM) drawn on the background
    set_looks(o, survey, p);
    f.width = survey.width;
    f.height = survey.height;
    // Four bytes a pixel with alpha, else three: a width of 800 gives 3200 or 2400.
    f.row_bytes = static_cast<size_t>(survey.width) * (alpha ? 4 : 3);
    return f;
}

bool trace_frame(const PreparedFrame& f, int threads, image::RowWriter& writer, const ProgressFunction& progress,
                 uint8_t* keep) {
    return render_bands(
        f.height, f.row_bytes, threads,
        [&](int first, int last, uint8_t* rows) {
            render_rows(f.scene, f.bvh, f.view, f.settings, first, last, rows);
            // Each band goes to its own range, so the order in which bands finish does not matter.
            // With 2400 bytes a row, rows 16 to 31 start at byte 38400. `keep` must hold height *
            // row_bytes bytes.
            if (keep) std::memcpy(keep + first * f.row_bytes, rows, (last - first) * f.row_bytes);
        },
        writer, progress, draw_rows_for(f.settings));
}

}  // namespace vexil::render
