// The validation of a run's settings, once for both front ends: each check
// names the settings it is about through the caller's Namer, so the command
// says "--fade and --opacity need --highlight" and the module says
// "fade and opacity need highlight".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "render/run/settings.h"

namespace vexil::render {

// The caller's word for a setting, from its key (the command's long option
// name without dashes: "bond-radius").
using Namer = std::function<std::string(std::string_view key)>;
// Whether the caller gave a setting itself (not left to its default).
using Given = std::function<bool(std::string_view key)>;

// "--bond-radius", the command's words.
std::string command_name(std::string_view key);

// The range of a numeric setting: a number lo..hi, above lo, lo or more; a
// whole number lo..hi, or lo or more.
struct NumberRule {
    enum Kind { from, above, at_least, whole_from, whole_at_least } kind;
    double lo, hi;

    bool whole() const { return kind == whole_from || kind == whole_at_least; }
    bool fits(double x) const;
    // "a whole number from 1 to 16", as the messages say it.
    std::string wanted() const;
    // "INT in [1, 16]", as the help shows it.
    std::string described() const;
};

// The rule of a numeric setting by its key; null for a setting without one.
const NumberRule* number_rule(std::string_view key);

// The problem of the settings taken together, or nothing.  `given` says
// which settings the caller set itself (some need others: the label's
// size needs a label).
std::optional<std::string> check_settings(const Settings& s, const Given& given, const Namer& name);

// What the named style makes of the atom scale and bond radius (each left
// alone when given): spacefill, sticks, wireframe or ball-and-stick.
std::optional<std::string> apply_style(const std::string& style, const Given& given, const Namer& name,
                                       StyleSettings& s);

// With a print width and a dpi, the pixel width it gives; the problem when
// there is no dpi or the width is too many pixels.
std::optional<std::string> apply_print_width(const Given& given, const Namer& name, Settings& s);

// The problem of a selection's text, caret and all, or nothing.
std::optional<std::string> selection_problem(const std::string& option, const std::string& text);

// A bound as a person reads it: "0.01", "179", "1000000", "1e-300".
std::string readable(double x);

}  // namespace vexil::render
