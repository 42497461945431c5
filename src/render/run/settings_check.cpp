/*
 * Judges a run's settings and turns a style word or a print width into scene and camera numbers.
 * Each check returns the first problem it meets as text, or nothing, and check_settings chains the
 * group checks in a fixed order, so one message comes back at a time. The ranges of single numbers
 * sit in a table reached through number_rule, which check_settings does not consult. apply_style
 * and apply_print_width write into the settings they are passed, and check_settings reads the
 * radii as they stand when it is called. Selection texts all go through selection_problem, which
 * turns the parser's exception into a message.
 */
#include "render/run/settings_check.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "image/print_size.h"
#include "molecule/select.h"
#include "render/scene/scene_limits.h"

namespace vexil::render {

namespace {

struct KeyedRule {
    std::string_view key;
    NumberRule rule;
};

// Each entry is a key, a kind, then lo and hi. The kinds above, at_least and whole_at_least never
// read hi, so its 0 there is a filler and not a limit.
constexpr KeyedRule kNumberRules[] = {
    {"aa", {NumberRule::whole_from, 1, 16}},
    {"fps", {NumberRule::whole_from, 1, 240}},
    {"interpolate", {NumberRule::whole_from, 0, 1000}},
    {"copies", {NumberRule::whole_from, 1, 1000000}},
    {"amplitude", {NumberRule::from, 0.0, 100.0}},
    {"quality", {NumberRule::whole_from, 0, 100}},
    {"fov", {NumberRule::from, 0.01, 179.0}},
    {"zoom", {NumberRule::from, kMinZoom, kMaxZoom}},
    {"atom-scale", {NumberRule::above, 0.0, 0.0}},
    {"bond-radius", {NumberRule::at_least, 0.0, 0.0}},
    {"bond-tolerance", {NumberRule::at_least, 0.0, 0.0}},
    {"threads", {NumberRule::whole_at_least, 1, 0}},
    {"soft-shadows", {NumberRule::whole_from, 0, 1024}},
    {"light-size", {NumberRule::above, 0.0, 0.0}},
    {"ao", {NumberRule::whole_from, 0, 1024}},
    {"ao-distance", {NumberRule::above, 0.0, 0.0}},
    {"outline", {NumberRule::whole_from, 0, 64}},
    {"fog", {NumberRule::from, 0.0, 1.0}},
    {"dpi", {NumberRule::whole_from, 1, static_cast<double>(image::kMaxDpi)}},
    {"width-cm", {NumberRule::above, 0.0, 0.0}},
    {"width-in", {NumberRule::above, 0.0, 0.0}},
    {"fade", {NumberRule::from, 0.0, 1.0}},
    {"opacity", {NumberRule::from, 0.0, 1.0}},
    {"cell-radius", {NumberRule::at_least, 0.0, 0.0}},
    {"label-size", {NumberRule::from, 1.0, 1000.0}},
    {"polyhedra-opacity", {NumberRule::from, 0.0, 1.0}},
    {"disorder-group", {NumberRule::whole_from, 1, 1000}},
    {"iso-opacity", {NumberRule::from, 0.0, 1.0}},
    {"volume-block", {NumberRule::whole_from, 1, 2}},
    {"orbital", {NumberRule::whole_at_least, 1, 0}},
    {"total-charge", {NumberRule::whole_from, -1000, 1000}},
    {"dash-radius", {NumberRule::above, 0.0, 0.0}},
    {"contacts", {NumberRule::from, 0.0, 20.0}},
    {"arrow-scale", {NumberRule::from, 1e-6, 1e6}},
    {"probe", {NumberRule::from, 0.0, 10.0}},
    {"surface-resolution", {NumberRule::from, 0.1, 5.0}},
    {"surface-opacity", {NumberRule::from, 0.0, 1.0}},
};

// Converts through long so that a bound prints as "16", where std::to_string on the double would
// give "16.000000". A fraction would be cut off, so it suits only the whole-number kinds.
std::string whole_text(double x) { return std::to_string(static_cast<long>(x)); }

// The word of a colour map, for a message.
std::string map_word(Colormap map) {
    // Finds the word by parsing each known name and comparing the result; a map whose name is not
    // in this list prints as "?".
    for (const char* name : {"viridis", "magma", "cividis", "coolwarm", "tab10"})
        if (colormap_named(name) == map) return name;
    return "?";
}

// Covers the colouring and also the highlight, only and hide picks with their fade. A caller's own
// values replace `by`, which is why several tests apply only while c.values is empty.
std::optional<std::string> colour_problems(const Settings& s, const Given& given, const Namer& name) {
    const ColorSettings& c = s.colors;
    if (c.by.empty() && c.values.empty())
        return name("color-by") + " wants element, chain, residue, index, bfactor, occupancy, charge or a property name";
    // Only the built-in numeric words are refused with a map for categories: tab10 with bfactor
    // fails, tab10 with chain passes. A property of the file passes too, as its name does not tell
    // here what it holds.
    if (c.map && qualitative(*c.map) && c.values.empty() &&
        (c.by == "residue" || c.by == "index" || c.by == "bfactor" || c.by == "occupancy" || c.by == "charge"))
        return name("colormap") + " " + map_word(*c.map) + " is for categories (" + name("color-by") + " chain), not " +
               name("color-by") + " " + c.by;
    // A bar needs a numeric scale. Values per atom or a colouring volume supply one, so `by` may
    // then stay at element.
    if (s.labels.colorbar && c.values.empty() && s.volume.color_volume.empty() && (c.by == "element" || c.by == "chain"))
        return name("colorbar") + " needs " + name("color-by") +
               " on a number: bfactor, occupancy, charge, index, residue or a property of the file";
    // The finiteness tests matter for infinities, since -inf,inf is in order and would pass the
    // comparison alone. Equal ends such as 5,5 are refused as well, as they leave no span to
    // spread colours over.
    if (c.range && !(std::isfinite(c.range->first) && std::isfinite(c.range->second) && c.range->first < c.range->second))
        return name("color-range") + " wants LO,HI, two numbers with LO below HI";
    for (const auto& rule : c.rules)
        if (auto bad = selection_problem(name("color"), rule.first)) return bad;
    const SelectionSettings& e = s.selections;
    for (const auto& [key, text] : {std::pair{"highlight", &e.highlight}, std::pair{"only", &e.only},
                                    std::pair{"hide", &e.hide}}) {
        // An empty text is the default for "no pick", so it is an error only where the caller gave
        // the key. A pick by indices has no words to parse.
        if (!given(key) || text->indices) continue;
        if (text->text.empty()) return name(key) + " wants a selection, such as 'chain A' or 'resname HEM'";
        if (auto bad = selection_problem(name(key), text->text)) return bad;
    }
    // Tested before the clash below, so fade and opacity given together without a highlight report
    // the missing highlight first.
    if ((given("fade") || given("opacity")) && !e.highlight.any())
        return name("fade") + " and " + name("opacity") + " need " + name("highlight");
    if (given("fade") && given("opacity"))
        return name("fade") + " and " + name("opacity") + " are two ways to set atoms back: give one";
    return std::nullopt;
}

std::optional<std::string> cell_problems(const Settings& s, const Namer& name) {
    if (s.camera.view_along && s.camera.orient)
        return name("view-along") + " and " + name("orient") + " each choose the turn: give one";
    // One direction repeated is enough: 2,1,1 counts as a supercell.
    const bool some = s.cell.supercell != std::array<int, 3>{1, 1, 1};
    // Only an explicit off conflicts. With automatic these settings pass, as whether a cell exists
    // is not known from the settings.
    if (s.cell.use == CellUse::off && (s.cell.wrap || s.cell.whole || some || s.camera.view_along))
        return name("wrap") + ", " + name("whole") + ", " + name("supercell") + " and " + name("view-along") +
               " need the cell: not with " + name("cell") + " off";
    if (!s.crystal.polyhedra.empty())
        if (auto bad = selection_problem(name("polyhedra"), s.crystal.polyhedra)) return bad;
    // Rules are taken in order and the style word is tested before its selection, so a rule wrong
    // in both reports the word.
    for (const auto& [selection, word] : s.style.by_selection) {
        if (word != "ball-and-stick" && word != "spacefill" && word != "sticks" && word != "wireframe")
            return name("style") + " " + selection + "=" + word +
                   ": the style is ball-and-stick, spacefill, sticks or wireframe";
        if (auto bad = selection_problem(name("style"), selection)) return bad;
    }
    return std::nullopt;
}

std::optional<std::string> label_problems(const Settings& s, const Given& given, const Namer& name) {
    const LabelSettings& l = s.labels;
    for (const label::LabelRule& rule : l.rules)
        if (auto bad = selection_problem(name("label"), rule.selection)) return bad;
    // A colour bar alone satisfies any(), since its text uses the size, colour and font too.
    // Drawing labels on top does not apply to a bar, hence the stricter test that follows.
    if (!l.any())
        for (const char* key : {"labels-on-top", "label-size", "label-color", "font"})
            if (given(key)) return name(key) + " needs " + name("label") + " or " + name("colorbar");
    if (l.on_top && l.rules.empty() && l.texts.empty()) return name("labels-on-top") + " needs " + name("label");
    const long dpi = s.output.dpi;
    // The limit is on samples, so size, dpi and aa count together: 12 points at 96 dpi are 16
    // pixels, or 48 samples with aa 3, while 300 points at 300 dpi are 1250 pixels, or 3750
    // samples, and refused. Exactly 1024 passes.
    if (label_em(l, dpi) * s.camera.aa > kMostEmSamples)
        return name("label-size") + " " + readable(l.size) + " at " + std::to_string(dpi > 0 ? dpi : kScreenDpi) +
               " dpi with " + name("aa") + " " + std::to_string(s.camera.aa) + " is more than " +
               readable(kMostEmSamples) + " samples to the em: give a smaller size or " + name("aa");
    return std::nullopt;
}

}  // namespace

std::string command_name(std::string_view key) { return "--" + std::string(key); }

// NaN fails every kind, because each comparison with it is false. The bounded kinds shut out
// infinity by hi; the open ones need isfinite, since infinity equals its own floor and exceeds any
// lo. `above` leaves out lo itself: 0 fails for atom-scale but fits bond-radius, which is
// at_least.
bool NumberRule::fits(double x) const {
    switch (kind) {
        case from: return x >= lo && x <= hi;
        case above: return std::isfinite(x) && x > lo;
        case at_least: return std::isfinite(x) && x >= lo;
        case whole_from: return x == std::floor(x) && x >= lo && x <= hi;
        case whole_at_least: return x == std::floor(x) && x >= lo && std::isfinite(x);
    }
    return false;
}

// The wording follows the same kinds as fits() and described(); a new Kind needs a case in all
// three, or its texts come out empty and no number fits.
std::string NumberRule::wanted() const {
    switch (kind) {
        case from: return "a number from " + readable(lo) + " to " + readable(hi);
        case above: return "a finite number above " + readable(lo);
        case at_least: return "a finite number of " + readable(lo) + " or more";
        case whole_from: return "a whole number from " + whole_text(lo) + " to " + whole_text(hi);
        case whole_at_least: return "a whole number of " + whole_text(lo) + " or more";
    }
    return {};
}

std::string NumberRule::described() const {
    switch (kind) {
        case from: return "FLOAT in [" + readable(lo) + ", " + readable(hi) + "]";
        case above: return "FLOAT > " + readable(lo);
        case at_least: return "FLOAT >= " + readable(lo);
        case whole_from: return "INT in [" + whole_text(lo) + ", " + whole_text(hi) + "]";
        case whole_at_least: return "INT >= " + whole_text(lo);
    }
    return {};
}

// The pointer leads into the constant table, so it stays valid for the whole run and is not the
// caller's to free.
const NumberRule* number_rule(std::string_view key) {
    for (const KeyedRule& r : kNumberRules)
        if (r.key == key) return &r.rule;
    return nullptr;
}

namespace {

// "all" is a keyword here and is kept from the selection parser. Both sides of each contact must
// parse.
std::optional<std::string> chemistry_problems(const ChemistrySettings& c, const Namer& name) {
    if (c.hbonds && *c.hbonds != "all")
        if (auto bad = selection_problem(name("hbonds"), *c.hbonds)) return bad;
    for (const ContactRule& r : c.contacts) {
        if (auto bad = selection_problem(name("contacts"), r.first)) return bad;
        if (auto bad = selection_problem(name("contacts"), r.second)) return bad;
    }
    return std::nullopt;
}

}  // namespace

// The levels of the grid's surfaces and what needs them.
std::optional<std::string> volume_problems(const VolumeSettings& v, const Given& given, const Namer& name) {
    if (v.iso.size() > kMostLevels)
        return name("iso") + " draws up to " + std::to_string(kMostLevels) + " levels, not " + std::to_string(v.iso.size());
    if (!v.iso.empty() && v.enclose)
        return name("iso") + " and " + name("iso-enclose") + " are two ways to choose the level: give one";
    // The share is held in percent, so 90 means 90 %, and 0.9 would pass as less than one percent.
    // The negated form refuses NaN along with 0 and 100 themselves.
    if (v.enclose && !(*v.enclose > 0.0 && *v.enclose < 100.0))
        return name("iso-enclose") + " wants a share above 0 and below 100 %, such as 90%";
    // With no level chosen these settings have nothing to act on; the first one given, in the
    // order listed, is named.
    if (!v.any()) {
        for (const char* key : {"volume", "color-volume", "iso-color", "iso-opacity", "iso-style", "orbital"})
            if (given(key)) return name(key) + " needs " + name("iso") + " or " + name("iso-enclose");
    }
    return std::nullopt;
}

namespace {

// The surface's selections, and what needs a surface.
std::optional<std::string> surface_problems(const SurfaceSettings& f, const Given& given, const Namer& name) {
    // Absent atoms mean no surface was asked for, while present but empty text asks for the
    // default atoms. Hence the empty text is accepted below without parsing, as is an empty clip.
    if (!f.atoms) {
        for (const char* key : {"surface-kind", "probe", "surface-resolution", "surface-opacity", "surface-color",
                                "surface-clip"})
            if (given(key)) return name(key) + " needs " + name("surface");
        return std::nullopt;
    }
    if (!f.atoms->empty())
        if (auto bad = selection_problem(name("surface"), *f.atoms)) return bad;
    if (!f.clip.empty())
        if (auto bad = selection_problem(name("surface-clip"), f.clip)) return bad;
    return std::nullopt;
}

}  // namespace

// The order decides which problem is reported when there are several. Settings that merely lack a
// partner are found through `given`, because a default value looks the same as one the caller
// typed.
std::optional<std::string> check_settings(const Settings& s, const Given& given, const Namer& name) {
    if (const auto bad = beyond_reach(s.style.scene)) return bad;
    if (auto bad = chemistry_problems(s.chemistry, name)) return bad;
    if (auto bad = colour_problems(s, given, name)) return bad;
    if (auto bad = cell_problems(s, name)) return bad;
    if (auto bad = volume_problems(s.volume, given, name)) return bad;
    if (auto bad = surface_problems(s.surface, given, name)) return bad;
    if (given("amplitude") && s.animation.mode.empty()) return name("amplitude") + " needs " + name("mode");
    // Zero stands for no turn, so values are compared here rather than asking what was given.
    if (s.animation.spin != 0.0 && s.animation.rock != 0.0)
        return name("spin") + " and " + name("rock") + " are two turns: give one";
    return label_problems(s, given, name);
}

// Expects the caller's own radius and scale to be in st already, since `given` only tells which to
// keep. Ball-and-stick changes nothing, and an unknown word returns its problem with the scene
// untouched.
std::optional<std::string> apply_style(const std::string& style, const Given& given, const Namer& name,
                                       StyleSettings& st) {
    SceneSettings& s = st.scene;
    if (style == "spacefill") {
        if (!given("atom-scale")) s.atom_scale = 1.0;
        s.bond_radius = 0.0;
    } else if (style == "sticks" || style == "wireframe") {
        // Atoms as round caps of the bonds' own radius.
        if (style == "wireframe" && !given("bond-radius")) s.bond_radius = kWireRadius;
        // The atoms take this radius next, so zero would leave nothing to draw; the negated test
        // also catches NaN. It follows the wireframe default, so a plain wireframe passes with
        // 0.04 for both bonds and caps, while a given 0 is refused.
        if (!(s.bond_radius > 0.0)) return name("style") + " " + style + " needs a " + name("bond-radius") + " above 0";
        s.atom_radius = s.bond_radius;
    } else if (style != "ball-and-stick") {
        return name("style") + " wants ball-and-stick, spacefill, sticks or wireframe, not '" + style + "'";
    }
    return std::nullopt;
}

std::optional<std::string> apply_print_width(const Given& given, const Namer& name, Settings& s) {
    OutputSettings& o = s.output;
    // Set ahead of the early returns, so it is recorded for runs without a print width too.
    s.camera.size_given = given("size");
    if (!o.print_width) return std::nullopt;
    if (o.dpi == 0) return name("width-cm") + " and " + name("width-in") + " need " + name("dpi");
    // print_pixels reports a bad length by throwing; its message becomes the returned problem,
    // like the others here.
    try {
        const long px = image::print_pixels(*o.print_width,
                                            o.print_inches ? image::LengthUnit::inch : image::LengthUnit::centimetre,
                                            o.dpi);
        // Compared while still a long, so the narrowing to int below cannot overflow. The height
        // is not touched here.
        if (px > kMaxSide) return std::string("the print width is more than 32767 pixels at this resolution");
        s.camera.width = static_cast<int>(px);
    } catch (const std::invalid_argument& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// Parses the text by building a Selection and dropping it. No molecule is involved, so a
// well-formed selection that matches no atom passes. Exceptions other than SelectionError go on to
// the caller.
std::optional<std::string> selection_problem(const std::string& option, const std::string& text) {
    try {
        molecule::Selection s(text);
        return std::nullopt;
    } catch (const molecule::SelectionError& e) {
        return option + ": " + e.what() + " in the selection\n" + molecule::point_at(text, e);
    }
}

std::string readable(double x) {
    // The shortest digits that read back as x, in fixed notation unless that
    // runs long (the largest double has 309 digits).
    char text[32];
    // to_chars writes no terminating zero, so the end pointer gives the length. 1000000 takes 7
    // characters and stays fixed; 1e-300 does not fit the buffer in fixed notation, which sets ec
    // and leads to the form below.
    auto fixed = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed);
    if (fixed.ec == std::errc() && fixed.ptr - text <= 12) return std::string(text, fixed.ptr);
    // Without a format the shorter notation is chosen, at most 24 characters for a double, so the
    // buffer always suffices and ec needs no test.
    auto general = std::to_chars(text, text + sizeof text, x);
    return std::string(text, general.ptr);
}

}  // namespace vexil::render
