/*
 * Turns the keyword arguments of a Python call into the Settings a picture is drawn with.
 * settings_from_keywords finds each keyword in the table kKeywords and runs its setter, which
 * checks the value through Reader's helpers and writes it to Reader's settings. Values that depend
 * on other keywords, such as the look, the style, no_shadows and the print width, are noted on the
 * way and settled in finish(), which also needs the set of keys that were given. Bad input is
 * raised as TypeError or ValueError, with the keyword named as Python spells it.
 */
#include "python/keywords.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>

#include "molecule/text.h"
#include "render/label/texts.h"
#include "render/run/animation.h"
#include "render/run/color_words.h"
#include "render/run/looks.h"
#include "render/run/settings_check.h"
#include "render/run/volume_settings.h"
#include "molecule/select.h"

namespace py = pybind11;

namespace vexil::python {

namespace {

using namespace render;

// "atom_scale" for the setting "atom-scale": how the module names settings.
std::string keyword_of(std::string_view key) {
    std::string k(key);
    std::replace(k.begin(), k.end(), '-', '_');
    return k;
}

// numpy's type `name`, which numpy itself keeps alive.
py::handle numpy_type(const char* name) { return py::object(py::module_::import("numpy").attr(name)); }

// numpy's bool_ is not a subclass of Python's bool, so it is asked for by itself.
bool is_bool(py::handle v) { return PyBool_Check(v.ptr()) || py::isinstance(v, numpy_type("bool_")); }
// Python's bool is a kind of int, so True would pass PyLong_Check; it is ruled out first, and
// frame=True is refused instead of being read as frame 1.
bool is_whole(py::handle v) {
    return !is_bool(v) && (PyLong_Check(v.ptr()) || py::isinstance(v, numpy_type("integer")));
}
// Whole numbers count as numbers. float32 is a case that needs numpy's own type: unlike float64 it
// does not derive from Python's float.
bool is_number(py::handle v) {
    return is_whole(v) || PyFloat_Check(v.ptr()) || py::isinstance(v, numpy_type("floating"));
}
bool is_text(py::handle v) { return PyUnicode_Check(v.ptr()); }
// A str is not a sequence here, though Python treats it as one: setters that take a word or a list
// can tell the two apart, and a word is not walked letter by letter.
bool is_sequence(py::handle v) {
    return PyTuple_Check(v.ptr()) || PyList_Check(v.ptr()) || py::isinstance<py::array>(v);
}

std::string shown(py::handle v) { return py::repr(v).cast<std::string>(); }

// A turn keyword as the command's words: DEG, or (DEG, AXIS) with AXIS a
// word or (u, v, w).
TurnWords turn_keyword(std::string_view k, py::handle v) {
    // Both spellings are brought to the command's text and read by the one parser: (90, (1, 1, 0))
    // becomes 90.0:1.0,1.0,0.0 and a bare 360 becomes 360.0.
    std::string text;
    // Goes through a Python float, whose repr reads back as the same value, so no digits are lost
    // on the way through text. `v` in the message is the whole keyword's value, not the one entry.
    auto number = [&](py::handle x) {
        if (!is_number(x)) throw py::type_error(keyword_of(k) + "= takes degrees or (degrees, axis), not " + shown(v));
        return shown(py::float_(x.cast<double>()));
    };
    if (is_text(v)) {
        text = v.cast<std::string>();
    } else if (is_sequence(v) && py::len(v) == 2) {
        py::sequence pair = py::reinterpret_borrow<py::sequence>(v);
        text = number(pair[0]) + ":";
        py::handle axis = pair[1];
        if (is_text(axis)) {
            text += axis.cast<std::string>();
        } else if (is_sequence(axis) && py::len(axis) == 3) {
            for (py::handle x : axis) text += number(x) + ",";
            text.pop_back();
        } else {
            throw py::value_error(keyword_of(k) + ": wants an axis x, y, z, a, b, c or (u, v, w), not " + shown(axis));
        }
    } else {
        text = number(v);
    }
    try {
        return parse_turn(text, keyword_of(k));
    } catch (const std::invalid_argument& e) {
        throw py::value_error(e.what());
    }
}

// The settings as the keywords are read, and what the reading needs beyond
// them: the words that set several settings at once, and what was given.
struct Reader {
    Settings s;
    // Spelt with dashes, as in the table, and added before the setter runs. finish() hands a test
    // of this set to the steps that fill in a look or a style, so that they can tell a value the
    // caller chose from a default. std::less<> allows a lookup by string_view.
    std::set<std::string, std::less<>> given;  // settings' keys
    // Held until finish(), because a look or a style touches settings that keywords read later may
    // also set.
    std::string look, style = "ball-and-stick";
    bool no_shadows = false;
    std::optional<double> width_cm, width_in;
    long frame = 0;

    // This and wrong_value() throw, and [[noreturn]] says so, which lets a helper such as choice()
    // end on the call without a return.
    [[noreturn]] static void wrong_type(std::string_view key, const std::string& wanted, py::handle v) {
        throw py::type_error(keyword_of(key) + "= " + wanted + ", not " + shown(v));
    }
    [[noreturn]] static void wrong_value(std::string_view key, const std::string& wanted, py::handle v) {
        throw py::value_error(keyword_of(key) + ": wants " + wanted + ", not " + shown(v));
    }

    // Takes a bool alone: 0, 1 or a word is refused, so no value is judged by its truthiness.
    static bool flag(std::string_view key, py::handle v) {
        if (!is_bool(v)) wrong_type(key, "is True or False", v);
        return v.cast<bool>();
    }
    // A key without a number rule is not limited here, so a setter with a limit of its own tests
    // it afterwards, as frame= does.
    static void in_range(std::string_view key, double x, py::handle v) {
        if (const NumberRule* rule = number_rule(key); rule && !rule->fits(x)) wrong_value(key, rule->wanted(), v);
    }
    // Refuses 3.0 as well as True: a float is not taken for a whole number even when it has no
    // fraction.
    static long whole(std::string_view key, py::handle v) {
        if (!is_whole(v)) wrong_type(key, "takes a whole number", v);
        const long n = v.cast<long>();
        in_range(key, static_cast<double>(n), v);
        return n;
    }
    static double number(std::string_view key, py::handle v) {
        if (!is_number(v)) wrong_type(key, "takes a number", v);
        const double x = v.cast<double>();
        in_range(key, x, v);
        return x;
    }
    static std::string text(std::string_view key, py::handle v) {
        if (!is_text(v)) wrong_type(key, "takes a str", v);
        return v.cast<std::string>();
    }
    // A file name: a str or an os.PathLike.
    static std::string path(std::string_view key, py::handle v) {
        if (!is_text(v) && !py::hasattr(v, "__fspath__")) wrong_type(key, "takes a file name", v);
        return py::module_::import("os").attr("fsdecode")(v).cast<std::string>();
    }
    template <class Names>
    static std::string choice(std::string_view key, py::handle v, const Names& names) {
        // The match is exact, capitals included. The names are gathered while searching, so by the
        // time none has matched the message can list them all.
        const std::string word = text(key, v);
        std::string listed;
        for (const auto& n : names) {
            if (word == n) return word;
            listed += (listed.empty() ? "" : ", ") + std::string(n);
        }
        wrong_value(key, "one of " + listed, v);
    }
    // `count` finite numbers: a tuple, a list or an array.
    static std::vector<double> numbers(std::string_view key, py::handle v, std::size_t count,
                                       const std::string& wanted) {
        // What is not a sequence is a TypeError; a wrong entry or a wrong number of entries is a
        // ValueError that shows the whole value. Rows of a two-dimensional array are not numbers,
        // so such an array is refused at its first entry.
        if (!is_sequence(v)) wrong_type(key, "takes " + wanted, v);
        std::vector<double> out;
        for (py::handle x : v) {
            if (!is_number(x)) wrong_value(key, wanted, v);
            out.push_back(x.cast<double>());
            if (!std::isfinite(out.back())) wrong_value(key, wanted + " (finite numbers)", v);
        }
        if (out.size() != count) wrong_value(key, wanted, v);
        return out;
    }
    static std::vector<long> wholes(std::string_view key, py::handle v, std::size_t count, const std::string& wanted,
                                    long lo, long hi) {
        // The limits go into the message, so size=(0, 600) is answered with the range 1 to
        // kMaxSide. Unlike in numbers(), a value that is not a sequence is a ValueError here too.
        const std::string full =
            wanted + ", each a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        if (!is_sequence(v)) wrong_value(key, full, v);
        std::vector<long> out;
        for (py::handle x : v) {
            if (!is_whole(x)) wrong_value(key, full, v);
            out.push_back(x.cast<long>());
            if (out.back() < lo || out.back() > hi) wrong_value(key, full, v);
        }
        if (out.size() != count) wrong_value(key, full, v);
        return out;
    }
    // A colour word, or (r, g, b) from 0 to 1.
    static Color colour(std::string_view key, py::handle v) {
        if (is_text(v)) {
            const std::string word = v.cast<std::string>();
            if (const auto c = parse_color(word)) return *c;
            throw py::value_error(color_problem(keyword_of(key), word));
        }
        const auto c = numbers(key, v, 3, "a colour: a name, #rrggbb or (r, g, b) from 0 to 1");
        // numbers() has already refused a wrong count and NaN, so the comparison with 0 and 1 is
        // enough.
        for (double x : c)
            if (x < 0.0 || x > 1.0) wrong_value(key, "a colour: (r, g, b) each from 0 to 1", v);
        return {c[0], c[1], c[2]};
    }
    // A selection's words, or atom indices from 0 as the package makes them
    // (sorted, each once).
    static AtomPick pick(std::string_view key, py::handle v) {
        AtomPick p;
        if (is_text(v)) {
            p.text = v.cast<std::string>();
            return p;
        }
        // ensure() gives an empty object instead of raising when the value cannot be made an array
        // of int64; a list, a tuple or an array of another integer type is converted to a new one.
        const auto picked = py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(v);
        if (!picked) wrong_type(key, "is a selection, or atom indices from 0", v);
        // Made even for an empty array, so that picking no atoms stays different from giving no
        // indices.
        p.indices.emplace();
        for (py::ssize_t i = 0; i < picked.size(); ++i) {
            const int64_t k = picked.data()[i];
            if (k < 0 || k > UINT32_MAX) wrong_value(key, "atom indices from 0", v);
            p.indices->push_back(static_cast<uint32_t>(k));
        }
        // unique() drops equal neighbours only, so the sort has to come first: 5, 2, 5 becomes 2,
        // 5.
        std::sort(p.indices->begin(), p.indices->end());
        p.indices->erase(std::unique(p.indices->begin(), p.indices->end()), p.indices->end());
        return p;
    }
    static label::LabelRule label_rule(std::string_view text) {
        try {
            return label::parse_label_rule(text);
        } catch (const std::invalid_argument& e) {
            // The rule's words are the command's; the keyword is label=.
            std::string message = e.what();
            // Cuts the two dashes from the start, so '--label' reads 'label'; a message that
            // starts otherwise is left alone.
            if (message.rfind("--label", 0) == 0) message.erase(0, 2);
            throw py::value_error(message);
        }
    }
};

using Setter = void (*)(Reader& r, std::string_view key, py::handle v);

// One row of the table. The setter is a plain function pointer, so its lambda can capture nothing:
// what it needs comes in through the Reader and the key, which it passes to the helpers for their
// messages.
struct Keyword {
    const char* key;  // the setting's key: the command's option without its dashes
    Setter set;
};

const std::vector<std::string_view> kStyles{"ball-and-stick", "spacefill", "sticks", "wireframe"};
// The words of cell= and of boundary= alike; a word added here would be let through for both, and
// their setters would take it for auto.
const std::vector<std::string_view> kCellUses{"auto", "on", "off"};

// Keys are spelt with dashes, the form that Reader::given and number_rule() are asked with;
// keyword_of() makes the Python spelling. keyword_names() gives the names in this table's order.
const Keyword kKeywords[] = {
    // The file read: for files only.
    {"format", [](Reader& r, std::string_view k, py::handle v) { r.s.input.format = Reader::text(k, v); }},
    {"frame",
     [](Reader& r, std::string_view k, py::handle v) {
         // whole() settles the type; the limit is tested here and so holds whatever number rule
         // the key has. finish() later adds 1 to the number for the end of the slice.
         r.frame = Reader::whole(k, v);
         if (r.frame < 0 || r.frame > kFrameLimit) Reader::wrong_value(k, "a frame counted from 0", v);
     }},
    {"type-map",
     [](Reader& r, std::string_view k, py::handle v) {
         // {TYPE: ELEMENT}: LAMMPS atom types (from 1) and their elements.
         if (!PyDict_Check(v.ptr())) Reader::wrong_type(k, "is a dict of types and elements, as {1: 'C', 2: 'O'}", v);
         auto& map = r.s.input.type_map;
         for (auto [type, element] : v.cast<py::dict>()) {
             if (!is_whole(type) || type.cast<long>() < 1 || type.cast<long>() > 100000)
                 Reader::wrong_value(k, "atom types from 1", type);
             const int z = molecule::element_symbol(Reader::text(k, element));
             if (z == 0) Reader::wrong_value(k, "an element for type " + shown(type), element);
             const auto t = static_cast<std::size_t>(type.cast<long>());
             if (map.size() < t) map.resize(t, 0);
             map[t - 1] = z;
         }
     }},
    {"no-hydrogens", [](Reader& r, std::string_view k, py::handle v) { r.s.input.no_hydrogens = Reader::flag(k, v); }},
    {"no-water", [](Reader& r, std::string_view k, py::handle v) { r.s.input.no_water = Reader::flag(k, v); }},
    // The picture and its camera.
    {"size",
     [](Reader& r, std::string_view k, py::handle v) {
         // (width, height), or the command's "WxH".
         if (is_text(v)) {
             // Reads the width up to an x or X and the height after it, which has to end the text:
             // '800x600' gives 800 and 600, while '800x600px' does not pass. Text that does not
             // fit is not refused here but falls through to wholes(), which takes no str and so
             // raises the error.
             const std::string text = v.cast<std::string>();
             int w = 0, h = 0;
             const char *p = text.data(), *end = p + text.size();
             auto [q, e1] = std::from_chars(p, end, w);
             if (e1 == std::errc() && q != end && (*q == 'x' || *q == 'X')) {
                 auto [t, e2] = std::from_chars(q + 1, end, h);
                 if (e2 == std::errc() && t == end && w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide) {
                     r.s.camera.width = w;
                     r.s.camera.height = h;
                     return;
                 }
             }
         }
         const auto wh = Reader::wholes(k, v, 2, "(width, height)", 1, kMaxSide);
         r.s.camera.width = static_cast<int>(wh[0]);
         r.s.camera.height = static_cast<int>(wh[1]);
     }},
    {"aa", [](Reader& r, std::string_view k, py::handle v) { r.s.camera.aa = static_cast<int>(Reader::whole(k, v)); }},
    {"rotate",
     [](Reader& r, std::string_view k, py::handle v) {
         const auto xyz = Reader::numbers(k, v, 3, "(x, y, z) in degrees");
         std::copy(xyz.begin(), xyz.end(), r.s.camera.rotate.begin());
     }},
    {"orient", [](Reader& r, std::string_view k, py::handle v) { r.s.camera.orient = Reader::flag(k, v); }},
    {"fov", [](Reader& r, std::string_view k, py::handle v) { r.s.camera.fov = Reader::number(k, v); }},
    {"ortho", [](Reader& r, std::string_view k, py::handle v) { r.s.camera.ortho = Reader::flag(k, v); }},
    {"zoom", [](Reader& r, std::string_view k, py::handle v) { r.s.camera.zoom = Reader::number(k, v); }},
    {"view-along",
     [](Reader& r, std::string_view k, py::handle v) {
         std::array<double, 3> d{0, 0, 0};
         if (is_text(v)) {
             const std::string axis = Reader::choice(k, v, std::vector<std::string_view>{"a", "b", "c"});
             // The letter gives the place in the direction: 'b' is 1, which makes (0, 1, 0).
             d[axis[0] - 'a'] = 1;
         } else {
             const auto uvw = Reader::numbers(k, v, 3, "'a', 'b', 'c' or (u, v, w)");
             std::copy(uvw.begin(), uvw.end(), d.begin());
             if (d == std::array<double, 3>{0, 0, 0}) Reader::wrong_value(k, "(u, v, w) not all 0", v);
         }
         r.s.camera.view_along = d;
     }},
    // An Image's camera: that picture's framing, kept for this one.
    {"camera",
     [](Reader& r, std::string_view k, py::handle v) {
         if (!py::isinstance<ShotView>(v)) Reader::wrong_type(k, "is an Image's camera (image.camera)", v);
         // Copied into the settings, so they do not depend on the Image it came from. finish()
         // lets it override size, orient and view_along.
         r.s.camera.fixed = v.cast<ShotView>();
     }},
    // Output.
    {"transparent", [](Reader& r, std::string_view k, py::handle v) { r.s.output.transparent = Reader::flag(k, v); }},
    {"dpi", [](Reader& r, std::string_view k, py::handle v) { r.s.output.dpi = Reader::whole(k, v); }},
    {"fps", [](Reader& r, std::string_view k, py::handle v) { r.s.output.fps = static_cast<int>(Reader::whole(k, v)); }},
    {"quality",
     [](Reader& r, std::string_view k, py::handle v) { r.s.output.quality = static_cast<int>(Reader::whole(k, v)); }},
    // render_frames(trajectory, topology=): the trajectory files.
    {"trajectories",
     [](Reader& r, std::string_view k, py::handle v) {
         // Files are added in the order given. A lone str is refused, since is_sequence() does not
         // count it.
         if (!is_sequence(v)) Reader::wrong_type(k, "is a list of trajectory files", v);
         for (py::handle t : v) r.s.input.trajectories.push_back(Reader::text(k, t));
     }},
    {"interpolate",
     [](Reader& r, std::string_view k, py::handle v) { r.s.input.interpolate = static_cast<int>(Reader::whole(k, v)); }},
    // Turntables and modes: spin=360, spin="360:z", spin=(90, "a"), spin=(90, (1, 1, 0)).
    {"spin",
     [](Reader& r, std::string_view k, py::handle v) {
         // spin= and rock= write the same axis, so there is one axis of motion and the keyword
         // read last sets it.
         const TurnWords t = turn_keyword(k, v);
         r.s.animation.spin = t.degrees;
         r.s.animation.axis = t.axis;
     }},
    {"rock",
     [](Reader& r, std::string_view k, py::handle v) {
         const TurnWords t = turn_keyword(k, v);
         r.s.animation.rock = t.degrees;
         r.s.animation.axis = t.axis;
     }},
    {"copies", [](Reader& r, std::string_view k, py::handle v) { r.s.animation.copies = Reader::whole(k, v); }},
    // mode=7 (a Molden file's mode) or mode="phonon" (a per-atom vector).
    {"mode",
     [](Reader& r, std::string_view k, py::handle v) {
         // The setting is text for both kinds: mode=7 is stored as '7', and a name is stored as it
         // is. A bool is neither and is refused by text().
         if (is_whole(v)) {
             const long n = v.cast<long>();
             if (n < 1) Reader::wrong_value(k, "a mode's number, from 1", v);
             r.s.animation.mode = std::to_string(n);
         } else {
             r.s.animation.mode = Reader::text(k, v);
         }
     }},
    {"amplitude", [](Reader& r, std::string_view k, py::handle v) { r.s.animation.amplitude = Reader::number(k, v); }},
    // LAMMPS types' elements: {1: "C", 2: "O"}.
    {"type-map",
     [](Reader& r, std::string_view k, py::handle v) {
         if (!py::isinstance<py::dict>(v)) Reader::wrong_type(k, "is a dict of LAMMPS types to elements, {1: \"C\"}", v);
         // The map is a list indexed by the type less 1 and grows as needed: {3: 'O'} alone gives
         // three entries, 0, 0 and oxygen's number, where 0 marks a type with no element named.
         // Types may come in any order.
         for (auto [type, element] : py::reinterpret_borrow<py::dict>(v)) {
             const long t = Reader::whole(k, type);
             const int z = molecule::element_symbol(Reader::text(k, element));
             if (t < 1 || t > 100000 || z == 0)
                 Reader::wrong_value(k, "maps types from 1 to element symbols", v);
             auto& map = r.s.input.type_map;
             if (map.size() < static_cast<std::size_t>(t)) map.resize(static_cast<std::size_t>(t), 0);
             map[static_cast<std::size_t>(t) - 1] = z;
         }
     }},
    {"width-cm", [](Reader& r, std::string_view k, py::handle v) { r.width_cm = Reader::number(k, v); }},
    {"width-in", [](Reader& r, std::string_view k, py::handle v) { r.width_in = Reader::number(k, v); }},
    {"threads", [](Reader& r, std::string_view k, py::handle v) { r.s.threads = static_cast<int>(Reader::whole(k, v)); }},
    {"strict", [](Reader& r, std::string_view k, py::handle v) { r.s.strict = Reader::flag(k, v); }},
    // Style.
    // A word for all atoms; "SEL=WORD", a list of them or a dict {SEL: WORD} for selections.
    {"style",
     [](Reader& r, std::string_view k, py::handle v) {
         // Splits at the place selection_end() finds: 'chain A=sticks' is kept as the selection
         // 'chain A' and the word 'sticks'. Text without such a place is a style for all atoms and
         // has to be one of kStyles; in a list, the last such word holds. The word of a selection
         // is stored without a test here.
         auto one = [&](const std::string& word) {
             const std::size_t equals = molecule::selection_end(word);
             if (equals == std::string::npos) r.style = Reader::choice(k, py::str(word), kStyles);
             else r.s.style.by_selection.push_back({word.substr(0, equals), word.substr(equals + 1)});
         };
         if (py::isinstance<py::dict>(v)) {
             for (auto [sel, word] : py::reinterpret_borrow<py::dict>(v))
                 r.s.style.by_selection.push_back({Reader::text(k, sel), Reader::text(k, word)});
         } else if (py::isinstance<py::list>(v) || py::isinstance<py::tuple>(v)) {
             for (py::handle item : v) one(Reader::text(k, item));
         } else {
             one(Reader::text(k, v));
         }
     }},
    {"atom-scale", [](Reader& r, std::string_view k, py::handle v) { r.s.style.scene.atom_scale = Reader::number(k, v); }},
    {"bond-radius",
     [](Reader& r, std::string_view k, py::handle v) { r.s.style.scene.bond_radius = Reader::number(k, v); }},
    {"bond-color", [](Reader& r, std::string_view k, py::handle v) { r.s.style.scene.bond_color = Reader::colour(k, v); }},
    {"bond-tolerance",
     [](Reader& r, std::string_view k, py::handle v) { r.s.style.bond_tolerance = Reader::number(k, v); }},
    // Looks.
    {"look", [](Reader& r, std::string_view k, py::handle v) { r.look = Reader::choice(k, v, look_names()); }},
    {"background", [](Reader& r, std::string_view k, py::handle v) { r.s.looks.background = Reader::colour(k, v); }},
    {"shadows",
     [](Reader& r, std::string_view k, py::handle v) {
         // shadows=False is no_shadows=True: soft ones off too, whatever the look.
         if (Reader::flag(k, v)) {
             r.s.looks.shadows = true;
         } else {
             // Noted and not yet applied: finish() clears both kinds of shadow after the look has
             // been filled in.
             r.no_shadows = true;
             // Makes shadows=False count as no_shadows=True for the code that asks what was given,
             // which would otherwise see just the key 'shadows'.
             r.given.insert("no-shadows");
         }
     }},
    {"no-shadows", [](Reader& r, std::string_view k, py::handle v) { r.no_shadows = Reader::flag(k, v); }},
    {"soft-shadows",
     [](Reader& r, std::string_view k, py::handle v) { r.s.looks.soft_shadows = static_cast<int>(Reader::whole(k, v)); }},
    {"light-size", [](Reader& r, std::string_view k, py::handle v) { r.s.looks.light_size = Reader::number(k, v); }},
    {"ao", [](Reader& r, std::string_view k, py::handle v) { r.s.looks.ao = static_cast<int>(Reader::whole(k, v)); }},
    {"ao-distance", [](Reader& r, std::string_view k, py::handle v) { r.s.looks.ao_distance = Reader::number(k, v); }},
    {"outline",
     [](Reader& r, std::string_view k, py::handle v) { r.s.looks.outline = static_cast<int>(Reader::whole(k, v)); }},
    {"outline-color", [](Reader& r, std::string_view k, py::handle v) { r.s.looks.outline_color = Reader::colour(k, v); }},
    {"fog", [](Reader& r, std::string_view k, py::handle v) { r.s.looks.fog = Reader::number(k, v); }},
    {"gloss", [](Reader& r, std::string_view k, py::handle v) { r.s.looks.gloss = Reader::flag(k, v); }},
    {"no-gloss",
     [](Reader& r, std::string_view k, py::handle v) {
         r.s.looks.gloss = !Reader::flag(k, v);
         // The loop recorded 'no-gloss', but the setting changed is gloss; without its key here,
         // code that asks about gloss would take it as not given.
         r.given.insert("gloss");
     }},
    // Colours.
    {"color-by",
     [](Reader& r, std::string_view k, py::handle v) {
         // Text is a property's name; anything else is read as numbers, one per atom. How many
         // atoms there are is not known yet, so an empty array is the one length refused here.
         if (is_text(v)) {
             r.s.colors.by = v.cast<std::string>();
             return;
         }
         const auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(v);
         if (!values) Reader::wrong_type(k, "is a property name or a value per atom", v);
         if (values.size() == 0) throw py::value_error("color_by= holds a value per atom, or a property name");
         r.s.colors.values.assign(values.data(), values.data() + values.size());
         // NaN is "no value" (grey); an infinity has no place on the map
         for (std::size_t i = 0; i < r.s.colors.values.size(); ++i)
             if (std::isinf(r.s.colors.values[i]))
                 throw py::value_error("color_by=: value " + std::to_string(i) + " is infinite: give a finite number, "
                                       "or nan for no value");
     }},
    {"colormap",
     [](Reader& r, std::string_view k, py::handle v) { r.s.colors.map = colormap_named(Reader::choice(k, v, colormap_names())); }},
    {"color-range",
     [](Reader& r, std::string_view k, py::handle v) {
         const auto lh = Reader::numbers(k, v, 2, "(lo, hi)");
         r.s.colors.range = std::pair{lh[0], lh[1]};
     }},
    {"color",
     [](Reader& r, std::string_view k, py::handle v) {
         // "SEL=COLOR", a list of them, or {SEL: COLOR} applied in order.
         auto add = [&](const std::string& sel, py::handle colour) {
             r.s.colors.rules.emplace_back(sel, Reader::colour(k, colour));
         };
         // 'chain A=red' becomes the selection 'chain A' and the colour 'red'. Unlike in style=,
         // text without a selection is refused, for this keyword has no colour for all atoms to
         // fall back on.
         auto add_word = [&](py::handle word) {
             const std::string text = Reader::text(k, word);
             const auto eq = molecule::selection_end(text);
             if (eq == std::string::npos) Reader::wrong_value(k, "SEL=COLOR, such as 'chain A=red'", word);
             // Wrapped as a Python str, so that the word goes through the same add() as a dict's
             // value, which may also be an (r, g, b).
             add(text.substr(0, eq), py::str(text.substr(eq + 1)));
         };
         if (PyDict_Check(v.ptr())) {
             for (auto [sel, colour] : v.cast<py::dict>()) add(Reader::text(k, sel), colour);
         } else if (is_text(v)) {
             add_word(v);
         } else if (is_sequence(v)) {
             for (py::handle word : v) add_word(word);
         } else {
             Reader::wrong_type(k, "is 'SEL=COLOR', a list of them or {SEL: COLOR}", v);
         }
     }},
    // Selections.
    {"highlight", [](Reader& r, std::string_view k, py::handle v) { r.s.selections.highlight = Reader::pick(k, v); }},
    {"only", [](Reader& r, std::string_view k, py::handle v) { r.s.selections.only = Reader::pick(k, v); }},
    {"hide", [](Reader& r, std::string_view k, py::handle v) { r.s.selections.hide = Reader::pick(k, v); }},
    {"fade", [](Reader& r, std::string_view k, py::handle v) { r.s.selections.fade = Reader::number(k, v); }},
    {"opacity", [](Reader& r, std::string_view k, py::handle v) { r.s.selections.opacity = Reader::number(k, v); }},
    // Cells and crystals.
    {"cell",
     [](Reader& r, std::string_view k, py::handle v) {
         const std::string use = Reader::choice(k, v, kCellUses);
         r.s.cell.use = use == "on" ? CellUse::on : use == "off" ? CellUse::off : CellUse::automatic;
     }},
    {"cell-radius",
     [](Reader& r, std::string_view k, py::handle v) { r.s.style.scene.cell_radius = Reader::number(k, v); }},
    {"cell-color", [](Reader& r, std::string_view k, py::handle v) { r.s.style.scene.cell_color = Reader::colour(k, v); }},
    {"supercell",
     [](Reader& r, std::string_view k, py::handle v) {
         const auto abc = Reader::wholes(k, v, 3, "(a, b, c)", 1, 1000);
         for (int i = 0; i < 3; ++i) r.s.cell.supercell[i] = static_cast<int>(abc[i]);
     }},
    {"wrap", [](Reader& r, std::string_view k, py::handle v) { r.s.cell.wrap = Reader::flag(k, v); }},
    {"whole", [](Reader& r, std::string_view k, py::handle v) { r.s.cell.whole = Reader::flag(k, v); }},
    {"bond-rule",
     [](Reader& r, std::string_view k, py::handle v) {
         const std::string rule = Reader::choice(k, v, std::vector<std::string_view>{"covalent", "ionic"});
         r.s.crystal.bond_rules.rule = rule == "ionic" ? molecule::BondRule::ionic : molecule::BondRule::covalent;
     }},
    {"bond-rules",
     [](Reader& r, std::string_view k, py::handle v) {
         // {"A-B": MAX, "A-B": (MIN, MAX), "A-B": None}, in order: None (or
         // False) keeps the pair from bonding.
         if (!PyDict_Check(v.ptr())) Reader::wrong_type(k, "is a dict of pairs, as {'Ti-O': 2.3}", v);
         // Each entry is written out as the text parse_bond_pair() reads: 'Ti-O' with 2.3 makes
         // 'Ti-O:2.3', with (1.8, 2.3) it makes 'Ti-O:1.8-2.3', and None leaves 'Ti-O' alone with
         // `bonded` false. The rules are kept in the dict's order.
         for (auto [pair, limits] : v.cast<py::dict>()) {
             std::string text = Reader::text(k, pair);
             // True is not a way to say that a pair bonds: it counts as a limit here and then
             // fails as a number below.
             const bool bonded = !(limits.is_none() || (is_bool(limits) && !limits.cast<bool>()));
             if (bonded) {
                 auto number = [&](py::handle x) {
                     if (!is_number(x)) Reader::wrong_value(k, "a distance or (min, max) for " + text, limits);
                     return readable(x.cast<double>());
                 };
                 const bool window = is_sequence(limits) && py::len(limits) == 2;
                 text += ":" + (window ? number(limits[py::int_(0)]) + "-" + number(limits[py::int_(1)])
                                       : number(limits));
             }
             molecule::BondPairRule rule;
             if (const auto bad = molecule::parse_bond_pair(text, bonded, rule))
                 throw py::value_error(keyword_of(k) + ": " + *bad);
             r.s.crystal.bond_rules.pairs.push_back(rule);
         }
     }},
    {"fit",
     [](Reader& r, std::string_view k, py::handle v) {
         const std::string fit = Reader::choice(k, v, std::vector<std::string_view>{"auto", "atoms", "cell"});
         r.s.crystal.fit = fit == "atoms" ? Fit::atoms : fit == "cell" ? Fit::cell : Fit::automatic;
     }},
    {"boundary",
     [](Reader& r, std::string_view k, py::handle v) {
         const std::string b = Reader::choice(k, v, kCellUses);
         r.s.crystal.boundary = b == "on" ? Boundary::on : b == "off" ? Boundary::off : Boundary::automatic;
     }},
    {"polyhedra", [](Reader& r, std::string_view k, py::handle v) { r.s.crystal.polyhedra = Reader::text(k, v); }},
    {"polyhedra-opacity",
     [](Reader& r, std::string_view k, py::handle v) { r.s.crystal.polyhedra_opacity = Reader::number(k, v); }},
    {"bond-stubs", [](Reader& r, std::string_view k, py::handle v) { r.s.crystal.bond_stubs = Reader::flag(k, v); }},
    {"axes", [](Reader& r, std::string_view k, py::handle v) { r.s.crystal.axes = Reader::flag(k, v); }},
    {"disorder",
     [](Reader& r, std::string_view k, py::handle v) {
         const std::string d = Reader::choice(k, v, std::vector<std::string_view>{"majority", "split", "all"});
         r.s.input.disorder = d == "all"     ? molecule::DisorderMode::all
                              : d == "split" ? molecule::DisorderMode::split
                                             : molecule::DisorderMode::majority;
     }},
    {"disorder-group",
     [](Reader& r, std::string_view k, py::handle v) { r.s.input.disorder_group = static_cast<int>(Reader::whole(k, v)); }},
    // Chemistry.
    {"bond-orders",
     [](Reader& r, std::string_view k, py::handle v) {
         r.s.chemistry.bond_orders = bond_order_source(Reader::choice(k, v, kBondOrderWords));
     }},
    {"total-charge",
     [](Reader& r, std::string_view k, py::handle v) {
         r.s.chemistry.total_charge = static_cast<int>(Reader::whole(k, v));
     }},
    {"hbonds",
     [](Reader& r, std::string_view k, py::handle v) {
         // True for every atom, or a selection.
         if (is_bool(v)) {
             // hbonds=False leaves the setting untouched, though the key is counted as given all
             // the same.
             if (v.cast<bool>()) r.s.chemistry.hbonds = "all";
             return;
         }
         if (!is_text(v)) Reader::wrong_type(k, "takes True or a selection", v);
         r.s.chemistry.hbonds = v.cast<std::string>();
     }},
    {"contacts",
     [](Reader& r, std::string_view k, py::handle v) {
         // (SEL1, SEL2, D) or a list of them.
         const std::string wanted = "(SEL1, SEL2, D) or a list of them";
         // One rule is two selections and a distance, such as ('chain A', 'chain B', 3.5). The
         // distance goes through number() and so meets the key's number rule.
         auto add = [&](py::handle rule) {
             if (!is_sequence(rule) || py::len(rule) != 3 || !is_text(rule[py::int_(0)]) || !is_text(rule[py::int_(1)]))
                 Reader::wrong_value(k, wanted, v);
             r.s.chemistry.contacts.push_back({rule[py::int_(0)].cast<std::string>(), rule[py::int_(1)].cast<std::string>(),
                                               Reader::number(k, rule[py::int_(2)])});
         };
         if (!is_sequence(v) || py::len(v) == 0) Reader::wrong_type(k, "takes " + wanted, v);
         // The first entry tells the two forms apart: a selection's text means that `v` is itself
         // one rule, anything else that it is a list of rules. The length was tested above, so
         // there is a first entry.
         if (is_text(v[py::int_(0)])) add(v);
         else
             for (py::handle rule : v) add(rule);
     }},
    {"dashes",
     [](Reader& r, std::string_view k, py::handle v) {
         // [(i, j), ...], atoms counted from 0.
         if (!is_sequence(v)) Reader::wrong_type(k, "takes pairs of atom indices, as [(0, 5)]", v);
         for (py::handle pair : v) {
             // The bounds let both casts below keep their value. Whether the atoms exist is not
             // tested here, as no molecule is at hand.
             const auto ij = Reader::wholes(k, pair, 2, "(i, j)", 0, UINT32_MAX - 1L);
             r.s.chemistry.dashes.push_back({static_cast<uint32_t>(ij[0]), static_cast<uint32_t>(ij[1])});
         }
     }},
    {"dash-color", [](Reader& r, std::string_view k, py::handle v) { r.s.chemistry.dash_color = Reader::colour(k, v); }},
    {"dash-radius", [](Reader& r, std::string_view k, py::handle v) { r.s.chemistry.dash_radius = Reader::number(k, v); }},
    {"coordination", [](Reader& r, std::string_view k, py::handle v) { r.s.chemistry.coordination = Reader::flag(k, v); }},
    {"arrows",
     [](Reader& r, std::string_view k, py::handle v) {
         // A per-atom vector of the file by name, or N x 3 values.
         if (is_text(v)) {
             r.s.chemistry.arrows = v.cast<std::string>();
             return;
         }
         const auto values = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(v);
         // Needs two dimensions with three columns: a flat array of 3N numbers is refused, even
         // though it holds as many values.
         if (!values || values.ndim() != 2 || values.shape(1) != 3)
             Reader::wrong_type(k, "is a vector's name or N x 3 values, one row per atom", v);
         // c_style makes the data run row by row, so atom i's vector is at 3i, 3i + 1 and 3i + 2.
         r.s.chemistry.arrow_values.assign(values.data(), values.data() + values.size());
         for (double x : r.s.chemistry.arrow_values)
             if (!std::isfinite(x)) Reader::wrong_value(k, "finite numbers", v);
     }},
    {"arrow-scale",
     [](Reader& r, std::string_view k, py::handle v) {
         // 'auto' leaves the setting at its default; another word goes on to number() and is
         // refused there.
         if (is_text(v) && v.cast<std::string>() == "auto") return;
         r.s.chemistry.arrow_scale = Reader::number(k, v);
     }},
    {"arrow-color", [](Reader& r, std::string_view k, py::handle v) { r.s.chemistry.arrow_color = Reader::colour(k, v); }},
    {"aromatic",
     [](Reader& r, std::string_view k, py::handle v) {
         r.s.style.scene.aromatic_dashed =
             Reader::choice(k, v, std::vector<std::string_view>{"kekule", "dashed"}) == "dashed";
     }},
    // Labels and the colour bar.
    {"label",
     [](Reader& r, std::string_view k, py::handle v) {
         // "SEL=WHAT", or a list of them.
         if (is_text(v)) {
             r.s.labels.rules.push_back(Reader::label_rule(v.cast<std::string>()));
         } else if (is_sequence(v)) {
             for (py::handle rule : v) r.s.labels.rules.push_back(Reader::label_rule(Reader::text(k, rule)));
         } else {
             Reader::wrong_type(k, "is 'SEL=WHAT' or a list of them", v);
         }
     }},
    {"labels",
     [](Reader& r, std::string_view k, py::handle v) {
         // What every atom is labelled by, or a text per atom (None or ""
         // for none).
         if (is_text(v)) {
             // labels='name' is the rule 'all=name', so one word for all atoms is read by the same
             // parser as label= and joins its rules.
             label::LabelRule rule = Reader::label_rule("all=" + v.cast<std::string>());
             r.s.labels.rules.push_back(std::move(rule));
             return;
         }
         if (!is_sequence(v)) Reader::wrong_type(k, "is a name every atom is labelled by, or a text per atom", v);
         // A text per atom, in atom order. str() is applied to the entries, so numbers are
         // welcome, and None holds its atom's place with an empty text; dropping it would shift
         // the texts after it.
         for (py::handle t : v) r.s.labels.texts.push_back(t.is_none() ? "" : py::str(t).cast<std::string>());
     }},
    {"labels-on-top", [](Reader& r, std::string_view k, py::handle v) { r.s.labels.on_top = Reader::flag(k, v); }},
    {"label-size", [](Reader& r, std::string_view k, py::handle v) { r.s.labels.size = Reader::number(k, v); }},
    {"label-color", [](Reader& r, std::string_view k, py::handle v) { r.s.labels.color = Reader::colour(k, v); }},
    {"font", [](Reader& r, std::string_view k, py::handle v) { r.s.labels.font = Reader::text(k, v); }},
    {"colorbar", [](Reader& r, std::string_view k, py::handle v) { r.s.labels.colorbar = Reader::flag(k, v); }},
    // Several frames.
    {"framing",
     [](Reader& r, std::string_view k, py::handle v) {
         const std::string f = Reader::choice(k, v, std::vector<std::string_view>{"run", "each"});
         r.s.frames.framing = f == "run" ? Framing::run : Framing::each;
     }},
    // Grids and their surfaces (an array given as volume= is the module's).
    {"volume", [](Reader& r, std::string_view k, py::handle v) { r.s.volume.volume = Reader::path(k, v); }},
    {"volume-format",
     [](Reader& r, std::string_view k, py::handle v) { r.s.volume.volume_format = Reader::text(k, v); }},
    {"orbital", [](Reader& r, std::string_view k, py::handle v) { r.s.volume.orbital = Reader::whole(k, v); }},
    {"volume-block",
     [](Reader& r, std::string_view k, py::handle v) { r.s.volume.block = static_cast<int>(Reader::whole(k, v)); }},
    {"iso",
     [](Reader& r, std::string_view k, py::handle v) {
         // A level, a sequence of them, or the command's "+V,-V".
         if (is_number(v)) {
             r.s.volume.iso = {Reader::number(k, v)};
         } else if (is_text(v)) {
             const auto levels = parse_levels(v.cast<std::string>());
             if (!levels) Reader::wrong_value(k, "a level, or levels such as (0.02, -0.02)", v);
             r.s.volume.iso = *levels;
         } else {
             if (!is_sequence(v)) Reader::wrong_type(k, "is a level or a sequence of them", v);
             // The count asked for is the value's own length, so what numbers() tests is that the
             // entries are finite numbers.
             r.s.volume.iso = Reader::numbers(k, v, py::len(v), "levels such as (0.02, -0.02)");
         }
     }},
    {"iso-enclose",
     [](Reader& r, std::string_view k, py::handle v) {
         // Text may carry a percent sign, which parse_share() deals with. A number is a percentage
         // as it stands, so ninety per cent is 90 and not 0.9.
         if (is_text(v)) {
             const auto p = parse_share(v.cast<std::string>());
             if (!p) Reader::wrong_value(k, "a share in %, such as 90 or '90%'", v);
             r.s.volume.enclose = *p;
         } else {
             r.s.volume.enclose = Reader::number(k, v);
         }
     }},
    {"iso-color",
     [](Reader& r, std::string_view k, py::handle v) {
         // A colour, or a sequence of them, one per level.
         if (is_text(v)) {
             const auto c = parse_colours(v.cast<std::string>());
             if (!c) Reader::wrong_value(k, "colours, one per level", v);
             r.s.volume.colors = *c;
         } else if (is_sequence(v) && py::len(v) > 0 && !is_number(v[py::int_(0)])) {
             // The first entry settles the form: ('red', 'blue') is two colours, while (0.2, 0.4,
             // 1.0) begins with a number and falls to the branch below as one colour. An entry may
             // itself be an (r, g, b).
             r.s.volume.colors.clear();
             for (py::handle c : v) r.s.volume.colors.push_back(Reader::colour(k, c));
         } else {
             r.s.volume.colors = {Reader::colour(k, v)};
         }
     }},
    {"iso-opacity", [](Reader& r, std::string_view k, py::handle v) { r.s.volume.opacity = Reader::number(k, v); }},
    {"iso-style",
     [](Reader& r, std::string_view k, py::handle v) {
         const std::string st = Reader::choice(k, v, std::vector<std::string_view>{"solid", "mesh"});
         r.s.volume.style = st == "mesh" ? IsoStyle::mesh : IsoStyle::solid;
     }},
    {"color-volume", [](Reader& r, std::string_view k, py::handle v) { r.s.volume.color_volume = Reader::path(k, v); }},
    // The molecular surface.
    {"surface",
     [](Reader& r, std::string_view k, py::handle v) {
         // True for the default atoms (the drawn protein, else the drawn atoms but water), or a selection.
         if (is_bool(v)) {
             if (v.cast<bool>()) r.s.surface.atoms = std::string();
             return;
         }
         if (!is_text(v)) Reader::wrong_type(k, "takes True or a selection", v);
         r.s.surface.atoms = v.cast<std::string>();
     }},
    {"surface-kind",
     [](Reader& r, std::string_view k, py::handle v) {
         const std::string kind = Reader::choice(k, v, std::vector<std::string_view>{"ses", "sas", "gaussian"});
         r.s.surface.shape.kind = kind == "sas" ? SurfaceKind::sas : kind == "gaussian" ? SurfaceKind::gaussian : SurfaceKind::ses;
     }},
    {"probe", [](Reader& r, std::string_view k, py::handle v) { r.s.surface.shape.probe = Reader::number(k, v); }},
    {"surface-resolution",
     [](Reader& r, std::string_view k, py::handle v) { r.s.surface.shape.resolution = Reader::number(k, v); }},
    {"surface-opacity", [](Reader& r, std::string_view k, py::handle v) { r.s.surface.opacity = Reader::number(k, v); }},
    {"surface-color", [](Reader& r, std::string_view k, py::handle v) { r.s.surface.color = Reader::colour(k, v); }},
    {"surface-clip", [](Reader& r, std::string_view k, py::handle v) { r.s.surface.clip = Reader::text(k, v); }},
};

// The keyword a misspelt one means: the nearest by letters, else the one
// it shares the longest start with, when that is most of both (rotation=
// for rotate=).
std::optional<std::string> meant(const std::string& word) {
    const std::vector<std::string> names = keyword_names();
    if (auto near = molecule::nearest(word, names)) return near;
    std::optional<std::string> best;
    std::size_t longest = 0;
    for (const std::string& n : names) {
        std::size_t common = 0;
        while (common < n.size() && common < word.size() && n[common] == word[common]) ++common;
        // At least 4 letters, and at least three fifths of the longer word: 'rotation' and
        // 'rotate' share 5, and 5 * 5 = 25 is not below 3 * 8 = 24, so the pair passes. The strict
        // comparison with `longest` leaves a tie to the name earlier in the table.
        if (common >= 4 && 5 * common >= 3 * std::max(n.size(), word.size()) && common > longest)
            best = n, longest = common;
    }
    return best;
}

// Options that kKeywords has no entry for, spelt with dashes. An option that gains a keyword has
// to leave this list.
const std::vector<std::string> kCommandOnly{"output", "output-format", "quiet",  "frames", "shard",
                                            "shard-mode", "skip-existing", "survey-out", "survey", "bonds", "stats"};

// Settings several keywords or a word make: the look, the style, the
// shadows, the print width; then the checks of them all.
void finish(Reader& r, bool file) {
    Settings& s = r.s;
    // Asks about keys as the table spells them, with dashes. It looks at r.given on each call and
    // so sees what the setters added.
    const Given given = [&](std::string_view key) { return r.given.count(key) > 0; };
    const Namer name = keyword_of;
    // First, so that what follows can override the look. The word came through choice() against
    // look_names(), which is why find_look()'s result is used without a test.
    if (!r.look.empty()) apply_look(*find_look(r.look), given, s.looks);
    // After the look, so that shadows=False holds whatever the look says. Clearing soft_shadows
    // too keeps the next step from turning shadows back on.
    if (r.no_shadows) {
        s.looks.shadows = false;
        s.looks.soft_shadows = 0;
    }
    // A count of soft shadows switches shadows on by itself: soft_shadows=16 needs no
    // shadows=True.
    if (s.looks.soft_shadows > 0) s.looks.shadows = true;
    // A complaint comes back as text, and `name` is passed along so that it can say atom_scale and
    // not atom-scale.
    if (const auto bad = apply_style(r.style, given, name, s.style)) throw py::value_error(*bad);
    if (r.width_cm && r.width_in) throw py::value_error("width_cm and width_in each give the print width: give one");
    if (r.width_cm || r.width_in) {
        // Exactly one of the two is set by now. The number is kept in its own unit, and
        // print_inches tells which.
        s.output.print_width = r.width_cm ? *r.width_cm : *r.width_in;
        s.output.print_inches = r.width_in.has_value();
    }
    // Needs the print width and unit stored just above. It runs before the camera block below,
    // whose width and height thus have the last word.
    if (const auto bad = apply_print_width(given, name, s)) throw py::value_error(*bad);
    // A slice of one frame: frame=4 gives 4 up to 5 in steps of 1, and without frame= it is 0 up
    // to 1. For a molecule given as an object the slice keeps its default.
    if (file) s.frames.slice = FrameSlice{r.frame, r.frame + 1, 1};
    if (const auto& fixed = s.camera.fixed) {  // it frames the picture, its size too: nothing to turn or fit
        // Writes over what size=, orient= and view_along= may have set. size_given is turned on as
        // well, so that the camera's size counts as one that was asked for.
        s.camera.width = fixed->width;
        s.camera.height = fixed->height;
        s.camera.size_given = true;
        s.camera.orient = false;
        s.camera.view_along.reset();
    }
    // Last, so that the checks see the settings as they will be used, with look, style and camera
    // worked in.
    if (const auto bad = check_settings(s, given, name)) throw py::value_error(*bad);
}

}  // namespace

// The way in for a Python call. `call` is the function's name for error messages; `path` is the
// file to read, or empty when the molecule is an object. Keywords are handled in the dict's order
// and the first bad one throws, so settings read halfway are not returned. Checks that span
// several keywords wait for finish() after the loop.
Settings settings_from_keywords(const py::dict& keywords, const std::string& call,
                                const std::optional<std::string>& path) {
    Reader r;
    for (auto [k, value] : keywords) {
        const std::string word = py::str(k).cast<std::string>();
        std::string key = word;
        std::replace(key.begin(), key.end(), '_', '-');
        const Keyword* found = nullptr;
        // A word with a dash can arrive through **{'atom-scale': 1} and would match the table
        // after the replacement; it is left unfound, so that just the underscore spelling works.
        if (word.find('-') == std::string::npos)
            for (const Keyword& kw : kKeywords)
                if (key == kw.key) found = &kw;
        if (!found) {
            std::string message = call + "() got an unexpected keyword argument '" + word + "'";
            if (const auto near = meant(word)) message += ": did you mean " + *near + "?";
            throw py::type_error(message);
        }
        // Stands before the test for None, so frame=None is refused too when there is no file.
        if (!path && (key == "format" || key == "frame"))
            throw py::type_error(call + "(): " + word + "= is for reading a file, not for a molecule given as an object");
        // None means not given: the default stays and the key is not recorded. A misspelt keyword
        // is refused even with None, as the lookup came first.
        if (value.is_none()) continue;
        r.given.insert(key);
        found->set(r, key, value);
    }
    if (path) r.s.input.path = *path;
    finish(r, path.has_value());
    return r.s;
}

std::string keyword_name(std::string_view key) { return keyword_of(key); }

std::vector<std::string> keyword_names() {
    std::vector<std::string> names;
    for (const Keyword& k : kKeywords) names.push_back(keyword_of(k.key));
    return names;
}

std::vector<std::string> command_only_options() { return kCommandOnly; }

}  // namespace vexil::python
