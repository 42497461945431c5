/*
 * Lays the help out in two columns, with the words of an argument or option at the left and its
 * help text from kColumn on. help_text writes the usage line, the positionals and then the
 * options, whose left side comes from option_words.
 */
#include "render/cli/help.h"

namespace vexil::render {

namespace {

constexpr std::size_t kColumn = 30;  // where the help lines start

}  // namespace

std::string option_words(const OptionInfo& o) {
    std::string words = o.letter.empty() ? "" : "-" + o.letter + ", ";
    words += "--" + o.name;
    if (!o.negation.empty()) words += ", --" + o.negation;
    if (!o.value.empty()) words += " " + o.value;
    return words;
}

std::string help_text(std::string_view description, const std::vector<Positional>& positionals,
                      const std::vector<OptionInfo>& table) {
    std::string usage = "Usage: vexil render [OPTIONS]", list;
    for (const Positional& p : positionals) {
        const std::string word = p.name + (p.repeats ? "..." : "");
        usage += " " + (p.required ? word : "[" + word + "]");
        // The two leading spaces count too: INPUT gets 30 - 5 - 2 = 23 spaces. Sizes are unsigned,
        // so the comparison must guard the subtraction.
        list += "  " + word + std::string(kColumn > word.size() + 2 ? kColumn - word.size() - 2 : 1, ' ') + p.help + "\n";
    }
    std::string text = std::string(description) + "\n\n" + usage + " [-o OUTPUT]\n\n" + list;
    text += "  -h, --help" + std::string(kColumn - 12, ' ') + "print this help and exit\n";
    std::string group;
    for (const OptionInfo& o : table) {
        // A heading is written whenever the group changes, so the table must keep a group's
        // options together.
        if (o.group != group) {
            group = o.group;
            text += "\n" + (group.empty() ? std::string("Other") : group) + ":\n";
        }
        std::string line = "  " + option_words(o);
        // Up to 28 characters leave a gap of two; longer words push the help onto the next line.
        line += line.size() + 2 <= kColumn ? std::string(kColumn - line.size(), ' ') : "\n" + std::string(kColumn, ' ');
        line += o.help;
        if (!o.fallback.empty()) line += " (default: " + o.fallback + ")";
        text += line + "\n";
    }
    return text;
}

}  // namespace vexil::render
