/*
 * Defines the options for trajectory files and for animations made of frames, and reads the ones
 * that need a parse of their own. The parser fills InputSettings, AnimationSettings and
 * TrajectoryWords; afterwards apply_trajectory_options turns --type-map into a table of elements,
 * and apply_animation_words turns --spin and --rock into degrees and an axis. Both return a
 * message at the first bad word.
 */
#include "render/cli/trajectory_options.h"

#include <charconv>
#include <stdexcept>

#include "molecule/text.h"
#include "render/cli/option_checks.h"
#include "render/run/animation.h"

namespace vexil::render {

namespace {

// The most LAMMPS atom types a map may name.
constexpr long kMostTypes = 100000;

}  // namespace

void add_trajectory_options(CLI::App& app, InputSettings& in, AnimationSettings& a, TrajectoryWords& w) {
    app.add_option("TRAJECTORY", in.trajectories,
                   "trajectory files moving INPUT's atoms, played in turn: xtc, trr, dcd, nc, lammpstrj, or any "
                   "multi-frame file above (INPUT is then the topology: gro, pdb, psf, cif, data, prmtop, ...)");
    app.add_option("--type-map", w.type_map, "LAMMPS atom types' elements: 1=C,2=O,...")->type_name("T=E,...");
    app.add_option("--interpolate", in.interpolate,
                   "put K frames between each two of the input, their atoms on straight lines (across a periodic "
                   "box by the nearest image)")
        ->check(rule_check("interpolate"))->type_name("K");
    app.add_option("--spin", w.spin,
                   "turn the pictures DEG degrees over the run, about the picture's x, y (the default) or z, the "
                   "cell's a, b or c, or its direction U,V,W; one camera sees every turn")
        ->type_name("DEG[:AXIS]");
    app.add_option("--rock", w.rock, "turn the pictures back and forth, DEG degrees each way, about AXIS as --spin")
        ->type_name("DEG[:AXIS]");
    app.add_option("--copies", a.copies,
                   "draw N pictures of the input's first frame (to turn with --spin, or to play a --mode)")
        ->check(rule_check("copies"))->type_name("N");
    app.add_option("--mode", a.mode,
                   "play a normal mode over the copies (--copies, else 24): its number in a Molden file, or the name "
                   "of a per-atom vector (an extended XYZ column)")
        ->type_name("N|NAME");
    app.add_option("--amplitude", a.amplitude, "how far --mode moves the atom that moves most, Å (0.5)")
        ->check(rule_check("amplitude"))->type_name("A");
}

std::optional<std::string> apply_animation_words(const TrajectoryWords& w, AnimationSettings& a) {
    // Pairs each word with the field it fills, so one loop serves both options. The members are
    // references, so writing turn.degrees writes into `a`.
    const struct {
        const std::string& text;
        double& degrees;
        const char* option;
    } turns[] = {{w.spin, a.spin, "--spin"}, {w.rock, a.rock, "--rock"}};
    for (const auto& turn : turns) {
        if (turn.text.empty()) continue;
        try {
            const TurnWords t = parse_turn(turn.text, turn.option);
            turn.degrees = t.degrees;
            a.axis = t.axis;
        } catch (const std::invalid_argument& e) {
            // The text is copied into the returned string before the exception is destroyed.
            return e.what();
        }
    }
    return std::nullopt;
}

std::optional<std::string> apply_trajectory_options(const TrajectoryWords& w, InputSettings& t) {
    if (w.type_map.empty()) return std::nullopt;
    const std::string bad = "--type-map wants TYPE=ELEMENT,... (types from 1), not '" + w.type_map + "'";
    std::string_view rest = w.type_map;
    // Takes one TYPE=ELEMENT pair a turn and shortens `rest` past its comma. An empty pair, as in
    // "1=C,,2=O", has no = and is refused.
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) return bad;
        long type = 0;
        const auto [end, ec] = std::from_chars(pair.data(), pair.data() + eq, type);
        // The number must fill everything before the =, so "1 =C" fails. The upper limit also
        // bounds the resize below, where the type decides how much memory is taken.
        if (ec != std::errc() || end != pair.data() + eq || type < 1 || type > kMostTypes) return bad;
        const int z = molecule::element_symbol(pair.substr(eq + 1));
        if (z == 0) return "--type-map: '" + std::string(pair.substr(eq + 1)) + "' is not an element";
        // Type N sits at index N - 1, and types not named hold 0: "1=C,3=O" gives three entries
        // with a 0 in the middle. A type named twice keeps its last element.
        if (t.type_map.size() < static_cast<std::size_t>(type)) t.type_map.resize(static_cast<std::size_t>(type), 0);
        t.type_map[static_cast<std::size_t>(type) - 1] = z;
        // A comma at the very end, as in "1=C,", leaves nothing to read, and the loop would
        // otherwise stop and accept it.
        if (comma != std::string_view::npos && rest.empty()) return bad;
    }
    return std::nullopt;
}

}  // namespace vexil::render
