/*
 * Registers the command-line options about the periodic cell and turns their words into settings.
 * Registration comes first: plain numbers and flags are bound straight to the settings, while
 * words needing more reading land in a CellWords. After the parse, the apply step reads those
 * words and stops at the first that does not read, returning its message. Both objects are held by
 * reference, so they must outlive the parse.
 */
#include "render/cli/cell_options.h"

#include <charconv>

#include "render/cli/option_checks.h"
#include "render/run/color_words.h"

namespace vexil::render {

namespace {

// "A,B,C", each a whole number 1..1000.
bool parse_supercell(const std::string& text, std::array<int, 3>& out) {
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < 3; ++i) {
        // No sign or blank is skipped: from_chars takes a minus, which the range test then
        // refuses, but not a plus or a leading space.
        auto [q, ec] = std::from_chars(p, end, out[i]);
        if (ec != std::errc() || out[i] < 1 || out[i] > 1000) return false;
        p = q;
        // The comma is consumed here, so "2,2" fails after its second number, where p has reached
        // the end.
        if (i < 2 && (p == end || *p++ != ',')) return false;
    }
    // Text left after the third number refuses the word, as in "2,2,2x".
    return p == end;
}

// "a", "b", "c" or "U,V,W" (not all zero).
bool parse_direction(const std::string& text, std::array<double, 3>& out) {
    if (text == "a" || text == "b" || text == "c") {
        out = {0, 0, 0};
        // The letter's distance from 'a' is the index: "b" gives {0, 1, 0}.
        out[text[0] - 'a'] = 1;
        return true;
    }
    return parse_list(text, out.data(), 3) && (out[0] != 0 || out[1] != 0 || out[2] != 0);
}

}  // namespace

void add_cell_options(CLI::App& app, Settings& o, CellWords& w) {
    app.add_option("--cell", w.cell,
                   "auto: use the file's cell where it repeats (extended XYZ pbc, POSCAR, crystal CIF): draw it, "
                   "bond across it; on: any cell the file has (PDB CRYST1, mmCIF _cell, a GRO box); off: none")
        ->check(CLI::IsMember({"auto", "on", "off"}))->capture_default_str();
    app.add_option("--cell-radius", o.style.scene.cell_radius, "radius of the cell's edges, angstroms (0: none drawn)")
        ->check(rule_check("cell-radius"))->capture_default_str();
    app.add_option("--cell-color", w.cell_color, "COLOR of the cell's edges (default: dark grey)")->type_name("COLOR");
    app.add_option("--supercell", w.supercell, "A,B,C: repeat the cell A, B and C times along its vectors")->type_name("A,B,C");
    app.add_flag("--wrap", o.cell.wrap, "first move every atom into the cell by cell vectors");
    app.add_flag("--whole", o.cell.whole, "move atoms by cell vectors so that every bonded molecule is in one piece");
    app.add_option("--view-along", w.view_along, "a, b, c or U,V,W: look down the lattice direction U a + V b + W c")->type_name("a|b|c|U,V,W");
}

std::optional<std::string> apply_cell_options(const CellWords& w, Settings& o) {
    o.cell.use = w.cell == "on" ? CellUse::on : w.cell == "off" ? CellUse::off : CellUse::automatic;
    if (!w.cell_color.empty()) {
        const auto c = parse_color(w.cell_color);
        if (!c) return color_problem("--cell-color", w.cell_color);
        o.style.scene.cell_color = *c;
    }
    // The counts are written directly into the settings, so after an error they may hold part of
    // the refused word.
    if (!w.supercell.empty() && !parse_supercell(w.supercell, o.cell.supercell))
        return "--supercell wants A,B,C, each a whole number from 1 to 1000, not '" + w.supercell + "'";
    if (!w.view_along.empty()) {
        std::array<double, 3> d;
        if (!parse_direction(w.view_along, d))
            return "--view-along wants a, b, c or U,V,W (not all 0), not '" + w.view_along + "'";
        o.camera.view_along = d;
    }
    return std::nullopt;
}

}  // namespace vexil::render
