#include "render/run/frame_plan.h"
#include "render/run/volume_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "base/threads.h"
#include "render/accel/bvh.h"
#include "render/run/animation.h"
#include "render/run/cell_frames.h"
#include "render/run/decorations.h"
#include "render/run/draw.h"
#include "render/run/failure.h"
#include "molecule/text.h"
#include "render/scene/scene.h"
#include "render/scene/view_choice.h"
#include "image/print_size.h"
#include "molecule/bonds.h"
#include "molecule/polyhedra.h"
#include "molecule/read.h"
#include "molecule/select.h"
#include "render/scene/faces.h"
#include "render/run/atom_styles.h"
#include "render/run/run_plan.h"
#include "render/run/surface_run.h"
#include "render/shade/effects.h"

namespace vexil::render {

namespace {

// Widens the box of `s` by a turned ball.
void widen(Shot& s, const Ball& b) {
    s.lo = {std::min(s.lo.x, b.x - b.r), std::min(s.lo.y, b.y - b.r), std::min(s.lo.z, b.z - b.r)};
    s.hi = {std::max(s.hi.x, b.x + b.r), std::max(s.hi.y, b.y + b.r), std::max(s.hi.z, b.z + b.r)};
    s.back_front_z = std::min(s.back_front_z, b.z + b.r);
}

// The box of turned balls, as a shot keeps it.
struct Extent {
    Vec lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    double back_front_z = INFINITY;

    void add(const Ball& b) {
        lo = {std::min(lo.x, b.x - b.r), std::min(lo.y, b.y - b.r), std::min(lo.z, b.z - b.r)};
        hi = {std::max(hi.x, b.x + b.r), std::max(hi.y, b.y + b.r), std::max(hi.z, b.z + b.r)};
        back_front_z = std::min(back_front_z, b.z + b.r);
    }
    void add(const Extent& e) {
        lo = {std::min(lo.x, e.lo.x), std::min(lo.y, e.lo.y), std::min(lo.z, e.lo.z)};
        hi = {std::max(hi.x, e.hi.x), std::max(hi.y, e.hi.y), std::max(hi.z, e.hi.z)};
        back_front_z = std::min(back_front_z, e.back_front_z);
    }
};

// A print width without --size: the height follows the turned molecule's
// width to height.
int print_height(const Shot& s, int width) {
    const double w = s.hi.x - s.lo.x, h = s.hi.y - s.lo.y;
    if (!(w > 0.0) || !(h > 0.0)) return width;
    return static_cast<int>(std::clamp(std::round(width * h / w), 1.0, 32767.0));
}

// Shadows, occlusion, fog and outline, from the options and the shot's box
// as the rays see it (centred, and the eye at the origin in perspective):
// the same for every frame of a run with one camera.
void set_looks(const Settings& o, const Shot& survey, PictureSettings& p) {
    SurfaceEffects& e = p.effects;
    const Vec shift{survey.centre.x, survey.centre.y, survey.centre.z + (survey.view.ortho ? 0.0 : survey.view.eye_z)};
    const Vec lo = survey.lo - shift, hi = survey.hi - shift;
    e.scene_scale = shade::scene_scale(lo, hi);
    const Vec diagonal = hi - lo;
    const double size = std::sqrt(dot(diagonal, diagonal));
    e.shadows = o.looks.shadows;
    e.soft = o.looks.soft_shadows;
    e.light_distance = size > 0.0 ? size : 1.0;
    e.light_size = o.looks.light_size ? *o.looks.light_size : kLightShare * e.light_distance;
    e.occlusion = o.looks.ao;
    e.occlusion_distance = o.looks.ao_distance;
    if (o.looks.fog > 0.0)
        e.fog = shade::depth_cue(o.looks.fog, -hi.z, -(survey.back_front_z - shift.z), std::max(diagonal.x, diagonal.y));
    p.lighting = picture_lighting(o.looks.shadows || o.looks.ao > 0, o.looks.gloss);
    p.outline = o.looks.outline;
    p.outline_color = o.looks.outline_color;
}

// The atoms --only and --hide leave drawn; empty when neither is given (all
// are).  No atom left is bad input.
std::vector<bool> drawn(const Settings& o, const AtomLooks& looks, const molecule::Molecule& m,
                        const std::string& frame) {
    if (!o.selections.only.any() && !o.selections.hide.any()) return {};
    std::vector<bool> shown = looks.shown(m);
    if (!m.atoms.empty() && std::find(shown.begin(), shown.end(), true) == shown.end())
        throw molecule::InputError(o.input.path, 0, frame + "--only and --hide leave no atom to draw");
    return shown;
}

template <class F>
void each_drawn(const molecule::Molecule& m, const std::vector<bool>& shown, F&& f) {
    for (std::size_t i = 0; i < m.atoms.size(); ++i)
        if (shown.empty() || shown[i]) f(m.atoms[i]);
}

// The turned balls a frame is framed by beside its atoms: its cell's and
// the half sticks towards images, its arrows' tips, its surface's balls,
// then the corners of the run's grid points inside a level.
template <class F>
void each_ball_but_atoms(const Settings& o, const molecule::Molecule& m, const std::vector<bool>& shown,
                         const Rotation& turn, F&& use, const VolumeRun* volume) {
    if (m.cell) for_each_cell_ball(o, m, shown, turn, use);
    for_each_arrow_tip(o.chemistry, m, shown, turn, o.style.scene, use);
    for_each_surface_ball(o.surface, m, shown, turn, use);
    if (volume)
        for (const Vec& p : volume->frame_points) {
            const Vec q = turn.apply(p);
            use(Ball{q.x, q.y, q.z, 0.0});
        }
}

// The turned balls a frame is framed by: its drawn atoms', then the others.
template <class F>
void each_ball(const Settings& o, const molecule::Molecule& m, const std::vector<bool>& shown, const Rotation& turn,
               F&& use, const VolumeRun* volume) {
    const AtomStyles styles = atom_styles(o.style, m);
    for (std::size_t i = 0; i < m.atoms.size(); ++i)
        if (shown.empty() || shown[i]) use(styled_ball(styles, i, m.atoms[i], turn, o.style.scene));
    each_ball_but_atoms(o, m, shown, turn, use, volume);
}

// The balls each_ball gives, gathered into `into` (an Extent or a Framer):
// the atoms in blocks of a fixed size on the threads, the blocks merged in
// order, then the rest.  Minima and maxima: the same for any thread count.
template <class T>
void gather_balls(const Settings& o, const molecule::Molecule& m, const std::vector<bool>& shown,
                  const Rotation& turn, const VolumeRun* volume, int threads, T& into) {
    const AtomStyles styles = atom_styles(o.style, m);
    constexpr std::size_t kBlock = std::size_t(1) << 15;
    const std::size_t n = m.atoms.size(), blocks = (n + kBlock - 1) / kBlock;
    std::vector<T> parts(blocks, into);
    const int crew = static_cast<int>(std::min<std::size_t>(std::max(threads, 1), blocks));
    in_parts(crew, [&](int t) {
        for (std::size_t k = static_cast<std::size_t>(t); k < blocks; k += static_cast<std::size_t>(crew))
            for (std::size_t i = k * kBlock; i < std::min(n, (k + 1) * kBlock); ++i)
                if (shown.empty() || shown[i]) parts[k].add(styled_ball(styles, i, m.atoms[i], turn, o.style.scene));
    });
    for (const T& part : parts) into.add(part);
    auto use = [&](const Ball& b) { into.add(b); };
    each_ball_but_atoms(o, m, shown, turn, use, volume);
}

// With --colorbar, the bar of `range` beside the shot's pictures; the
// pixels its strip takes at the right, which the framing leaves out.
int add_bar(const Settings& o, const AtomLooks& looks, ValueRange range, Shot& s) {
    if (!o.labels.colorbar) return 0;
    if (s.volume && s.volume->params.coloring) {
        // The surfaces' colours are what the bar reads.
        const std::string& path = o.volume.color_volume;
        const std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
        const FieldColoring& k = *s.volume->params.coloring;
        s.bar = s.decorations->field_bar(k, name, o.looks.background, s.width, s.height, false);
        if (o.output.transparent) s.alpha_bar = s.decorations->field_bar(k, name, o.looks.background, s.width, s.height, true);
        return s.bar ? s.bar->strip() : 0;
    }
    s.bar = s.decorations->bar(o.colors, o.looks.background, looks, range, s.width, s.height, false);
    if (o.output.transparent) s.alpha_bar = s.decorations->bar(o.colors, o.looks.background, looks, range, s.width, s.height, true);
    return s.bar ? s.bar->strip() : 0;
}

// Colouring by a property no frame has a value of.
[[noreturn]] void no_such_property(const std::string& by, const std::vector<std::string>& has, const Namer& name) {
    std::string message = name("color-by") + " " + by + ": no such property";
    const auto near = molecule::nearest(by, has);
    message += near ? "; did you mean " + *near + "?" : ";";
    std::string listed;
    for (const std::string& p : has) listed += (listed.empty() ? "" : ", ") + p;
    fail(ErrorKind::usage, message + " the file has: " + listed);
}

}  // namespace

ShotView view_of(const Shot& s) { return {s.turn, s.centre, s.view, s.width, s.height, s.lo, s.hi, s.back_front_z}; }

namespace {

// The framing CameraSettings::fixed gives, over the one found.
void keep_view(const Settings& o, Shot& s) {
    if (!o.camera.fixed) return;
    const ShotView& f = *o.camera.fixed;
    s.turn = f.turn;
    s.centre = f.centre;
    s.view = f.view;
    s.width = f.width;
    s.height = f.height;
    s.lo = f.lo;
    s.hi = f.hi;
    s.back_front_z = f.back_front_z;
}

}  // namespace

void add_run_parts(const Settings& o, Shot& s) {
    if (o.labels.any() || o.crystal.axes) s.decorations = std::make_shared<const Decorations>(o.labels, o.output.dpi);
    if (auto tally = std::make_shared<SelectionTally>(o); tally->size() > 0) s.tally = std::move(tally);
}

int add_run_bar(const Settings& o, Shot& s) {
    if (!o.labels.colorbar) return 0;
    const AtomLooks looks(o.colors, o.selections, o.style.bond_tolerance);
    return add_bar(o, looks, o.colors.range ? ValueRange{} : s.color_range, s);
}

Shot shoot(const Settings& o, const molecule::Molecule& m, const Shot& run, const Rotation* spin) {
    Shot s;
    s.decorations = run.decorations;
    s.tally = run.tally;
    s.volume = run.volume;
    const AtomLooks looks(o.colors, o.selections, o.style.bond_tolerance);
    const std::vector<bool> shown = drawn(o, looks, m, "");
    std::optional<Rotation> axes;
    if (o.camera.orient) {
        AxisSums sums;
        std::vector<molecule::Atom> atoms;
        each_drawn(m, shown, [&](const molecule::Atom& a) {
            sums.add(a);
            atoms.push_back(a);
        });
        ViewChoice views(sums.axes(), o.style.scene);
        views.add(atoms);
        axes = views.best();
    }
    if (o.camera.view_along) axes = view_along_turn(o, m);
    s.turn = plan_turn(o, axes);
    if (spin) s.turn = then(s.turn, *spin);
    s.width = o.camera.width;
    s.height = o.camera.height;
    const int threads = render_threads(o);
    Extent extent;
    gather_balls(o, m, shown, s.turn, s.volume.get(), threads, extent);
    s.lo = extent.lo;
    s.hi = extent.hi;
    s.back_front_z = extent.back_front_z;
    if (o.output.print_width && !o.camera.size_given) s.height = print_height(s, s.width);
    looks.widen(m, shown, s.color_range);
    const int strip = add_bar(o, looks, s.color_range, s);
    Framer framer(s.width - strip, s.height, o.camera.fov, o.camera.ortho, o.camera.zoom);
    gather_balls(o, m, shown, s.turn, s.volume.get(), threads, framer);
    s.centre = framer.centre();
    s.view = framer.view(s.centre);
    keep_view(o, s);
    return s;
}

// Every selected frame read once for what the run shares: the counts, the
// colour range, the box and the balls that can set the camera's distance
// (FramingFront), since the picture's shape waits for the range (a colour
// bar's strip) and for the box (a print width).  --orient over several
// frames needs them all for its turn: a second read then frames them.
// Nothing kept but the sums, unless at most one frame can be selected.
void survey_frames(const Settings& o, bool one, const FramePass& raw, const FrameVisitor& check, Survey& s,
                   RunStats* stats, const Namer& name) {
    add_run_parts(o, s);
    const bool whole_run = !one && o.frames.framing != Framing::each;
    const bool orient = o.camera.orient && whole_run;
    const AtomLooks looks(o.colors, o.selections, o.style.bond_tolerance);
    auto frame_name = [](long frame) { return "frame " + std::to_string(frame) + ": "; };
    // Each frame made ready as it is read: its cell options applied, and its
    // bonds found where they reach across its cell.
    const int threads = render_threads(o);
    auto pass = [&](const FrameVisitor& use) {
        raw([&](long frame, molecule::Molecule& m) {
            const auto unbonded = ready_frame(o, m, frame, threads, false, stats);
            if (one) s.only_unbonded = unbonded;
            use(frame, m);
        });
    };
    // Turning pictures are framed as turned, about the first frame's centre:
    // their count first, unless they are copies of one frame.
    const bool turning = turns(o.animation) && !one;
    long pictures = 0;
    if (turning && copies_of(o.animation) > 0) {
        const long copies = copies_of(o.animation);
        const long stop = o.frames.slice.stop ? std::min(*o.frames.slice.stop, copies) : copies;
        const long start = o.frames.slice.start, step = o.frames.slice.step;
        pictures = stop > start ? (stop - start + step - 1) / step : 0;
    } else if (turning) {
        raw([&](long, molecule::Molecule&) { ++pictures; });
    }
    Vec pivot{};
    std::optional<molecule::Cell> first_cell;
    // The balls of a frame as its picture turns them, to `use`.
    auto turned_balls = [&](long frame, const molecule::Molecule& m, const std::vector<bool>& shown, auto&& use) {
        if (!turning) return each_ball(o, m, shown, s.turn, use, s.volume.get());
        if (!s.turntable) s.turntable = turntable_of(o, pivot, first_cell, s.turn, pictures);
        const Rotation spin = picture_turn(o.animation, s.turntable->axis, o.frames.slice.picture(frame), pictures);
        const Vec shift = turntable_shift(*s.turntable, spin);
        each_ball(
            o, m, shown, then(s.turn, spin),
            [&](Ball b) {
                b.x += shift.x;
                b.y += shift.y;
                b.z += shift.z;
                use(b);
            },
            s.volume.get());
    };
    FramingFront front;
    auto frame_balls = [&](long frame, const molecule::Molecule& m, const std::vector<bool>& shown) {
        turned_balls(frame, m, shown, [&](const Ball& b) {
            if (!front.full()) front.add(b);
            widen(s, b);
        });
    };
    s.turn = plan_turn(o, std::nullopt);
    AxisSums sums;
    std::vector<molecule::Atom> first;  // --orient's view is chosen on the first selected frame
    std::vector<int> first_elements;
    bool same_elements = true;
    const bool by_property = o.colors.values.empty();
    bool has_property_seen = false;
    std::vector<std::string> properties;  // the first frame's, for the message
    pass([&](long frame, molecule::Molecule& m) {
        check(frame, m);
        if (by_property && !has_property_seen) {
            has_property_seen = has_property(m, o.colors.by);
            if (properties.empty()) properties = properties_of(m);
        }
        const bool first_frame = s.selected++ == 0;
        if (first_frame) {
            if (!one)  // the elements of a run's first frame, to tell whether every frame has them
                for (const auto& a : m.atoms) first_elements.push_back(a.number);
        } else if (same_elements) {
            same_elements = m.atoms.size() == first_elements.size() &&
                            std::equal(first_elements.begin(), first_elements.end(), m.atoms.begin(),
                                       [](int z, const molecule::Atom& a) { return z == a.number; });
        }
        if (one) {
            s.only = std::move(m);
            m = molecule::Molecule{};
            return;
        }
        // The first frame's cell decides.
        if (first_frame && o.camera.view_along && whole_run && !orient) s.turn = plan_turn(o, view_along_turn(o, m));
        const std::vector<bool> shown = drawn(o, looks, m, frame_name(frame));
        if (first_frame && turning) {
            pivot = atoms_centre(m, shown);
            first_cell = m.cell;
        }
        if (orient) {
            each_drawn(m, shown, [&](const molecule::Atom& a) {
                sums.add(a);
                if (first_frame) first.push_back(a);
            });
        } else {
            frame_balls(frame, m, shown);
        }
        looks.widen(m, shown, s.color_range);
    });
    if (by_property && !has_property_seen && s.selected > 0) no_such_property(o.colors.by, properties, name);
    if (s.only) {
        static_cast<Shot&>(s) = shoot(o, *s.only, s);
        return;
    }
    if (orient) {
        ViewChoice views(sums.axes(), o.style.scene);
        views.add(first);
        s.turn = plan_turn(o, views.best());
        pass([&](long frame, molecule::Molecule& m) { frame_balls(frame, m, drawn(o, looks, m, frame_name(frame))); });
    }
    s.width = o.camera.width;
    s.height = o.camera.height;
    if (o.output.print_width && !o.camera.size_given && whole_run) s.height = print_height(s, s.width);
    // The colour bar's width follows the run's values, unless --color-range
    // fixes them.
    const int strip = add_run_bar(o, s);
    Framer framer(s.width - strip, s.height, o.camera.fov, o.camera.ortho, o.camera.zoom);
    if (front.full()) {  // too many balls to keep: framed on a read of their own
        pass([&](long frame, molecule::Molecule& m) {
            turned_balls(frame, m, drawn(o, looks, m, frame_name(frame)), [&](const Ball& b) { framer.add(b); });
        });
    } else {
        front.into(framer);
    }
    s.each = frames_each(o, same_elements);
    s.centre = framer.centre();
    s.view = framer.view(s.centre);
    keep_view(o, s);
}

std::string unbonded_note(std::size_t dropped) {
    return "at least " + counted(dropped, "pair") + " of atoms within bonding distance left unbonded: an atom is " +
           "bonded to at most its " + std::to_string(molecule::kMostBondsPerAtom) + " nearest";
}

image::Shape picture_shape(const Settings& o, const Shot& s, bool alpha) {
    image::Shape shape{s.width, s.height, alpha};
    if (o.output.dpi > 0) shape.pixels_per_metre = image::pixels_per_metre(o.output.dpi);
    return shape;
}

PreparedFrame prepare_frame(const Settings& o, const Shot& survey, molecule::Molecule& m, bool alpha, int threads,
                            RunStats* stats) {
    PhaseTimer scene(stats, Phase::scene);
    PreparedFrame f;
    std::vector<bool> labelled;  // whether each label rule picked an atom
    std::vector<label::AtomLabel> labels =
        survey.decorations ? survey.decorations->atom_labels(m, &labelled) : std::vector<label::AtomLabel>{};
    const FrameDashes dashes = frame_dashes(o.chemistry, m);
    FrameLooks looks = AtomLooks(o.colors, o.selections, o.style.bond_tolerance).apply(m, survey.color_range);
    f.shown = looks.shown;
    if (survey.tally) {
        survey.tally->mark(looks.picked);
        survey.tally->mark(labelled, survey.tally->labels_at());
    }
    if (!looks.shown.empty()) label::keep_labels(labels, looks.shown);
    f.atoms = m.atoms.size();
    f.bonds = m.bonds.size() + m.image_bonds.size();
    f.note = std::move(looks.note);
    f.scene = build_scene(m, survey.turn, o.style.scene, threads, survey.centre);
    apply_atom_styles(atom_styles(o.style, m), f.scene);
    if (const auto* shares = m.fields.find_text(molecule::kSiteShares); shares && o.input.disorder == molecule::DisorderMode::split) {
        f.scene.sectors.resize(m.atoms.size());
        for (std::size_t i = 0; i < shares->size(); ++i)
            for (const auto& [z, share] : molecule::site_shares((*shares)[i]))
                f.scene.sectors[i].push_back({element_color(z), share});
    }
    if (survey.volume) add_field(f.scene, survey.volume->params, survey.turn, survey.centre, threads);
    f.surface_area = add_frame_surface(f.scene, o.surface, m, looks.shown, survey.turn, survey.centre, threads);
    add_frame_dashes(f.scene, o.chemistry, m, dashes, looks.shown);
    add_frame_arrows(f.scene, o.chemistry, m, looks.shown, survey.turn);
    if (dashes.hydrogen_bonds >= 0)
        f.note += (f.note.empty() ? "" : "; ") + std::to_string(dashes.hydrogen_bonds) + " hydrogen bonds drawn";
    if (!o.crystal.polyhedra.empty()) {
        const auto centres = molecule::Selection(o.crystal.polyhedra).evaluate(m);
        add_faces(f.scene, m, molecule::coordination_faces(m, centres), survey.turn, o.crystal.polyhedra_opacity);
    }
    if (o.crystal.axes) {
        if (m.cell)
            f.axes = survey.decorations->axes(*m.cell, survey.turn, survey.view.width, survey.height);
        else
            f.note += std::string(f.note.empty() ? "" : "; ") + "no axes drawn: the file gives no cell";
    }
    m = molecule::Molecule{};  // the scene holds all that is drawn
    f.scene.colors = std::move(looks.colors);
    f.scene.set_back = std::move(looks.set_back);
    f.scene.fade = fade_of(o.selections);
    f.scene.opacity = o.selections.opacity.value_or(1.0);
    f.view = survey.view;
    move_eye_to_origin(f.scene, f.view, threads);
    scene.finish();
    PhaseTimer tree(stats, Phase::tree);
    f.bvh = build_bvh(f.scene, threads);
    tree.finish();

    PictureSettings& p = f.settings;
    p.aa = o.camera.aa;
    p.background = o.looks.background;
    p.transparent = alpha;  // without alpha (PPM) drawn on the background
    set_looks(o, survey, p);
    if (!labels.empty()) {
        f.labels = survey.decorations->layer(labels, f.scene.balls, f.view, p);
        p.labels = f.labels.get();
    }
    f.bar = alpha ? survey.alpha_bar.get() : survey.bar.get();
    f.width = survey.width;
    f.height = survey.height;
    f.row_bytes = static_cast<size_t>(survey.width) * (alpha ? 4 : 3);
    return f;
}

namespace {

// Rows first .. last - 1 of the molecule, the colour bar's strip beside
// them at the right.
void rows_beside_bar(const PreparedFrame& f, int first, int last, uint8_t* rows, SharedPhases& phases) {
    const size_t scene_bytes = static_cast<size_t>(f.view.width) * (f.settings.transparent ? 4 : 3);
    std::vector<uint8_t> scene(scene_bytes * static_cast<size_t>(last - first));
    render_rows(f.scene, f.bvh, f.view, f.settings, first, last, scene.data(), &phases);
    for (int y = first; y < last; ++y) {
        uint8_t* row = rows + static_cast<size_t>(y - first) * f.row_bytes;
        std::memcpy(row, scene.data() + static_cast<size_t>(y - first) * scene_bytes, scene_bytes);
        std::memcpy(row + scene_bytes, f.bar->row(y), f.row_bytes - scene_bytes);
    }
}

}  // namespace

bool trace_frame(const PreparedFrame& f, int threads, image::RowWriter& writer, const ProgressFunction& progress,
                 uint8_t* keep, RunStats* stats) {
    SharedPhases phases(stats);
    return render_bands(
        f.height, f.row_bytes, threads,
        [&](int first, int last, uint8_t* rows) {
            if (f.bar) {
                rows_beside_bar(f, first, last, rows, phases);
            } else {
                render_rows(f.scene, f.bvh, f.view, f.settings, first, last, rows, &phases);
            }
            if (f.axes)
                for (int y = first; y < last; ++y) f.axes->paint(y, rows + (y - first) * f.row_bytes, f.settings.transparent);
            if (keep) std::memcpy(keep + first * f.row_bytes, rows, (last - first) * f.row_bytes);
        },
        writer, progress, draw_rows_for(f.settings, f.view.width), &phases);
}

}  // namespace vexil::render
