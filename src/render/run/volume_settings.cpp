/*
 * Splits the command words for levels, shares and colours at their commas and converts each piece.
 * One piece that fails makes the whole text fail, so a caller never gets part of a list.
 */
#include "render/run/volume_settings.h"

#include "molecule/text.h"
#include "render/run/color_words.h"

namespace vexil::render {

std::optional<std::vector<double>> parse_levels(std::string_view text) {
    std::vector<double> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        std::string_view word = molecule::trim(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
        // Takes off one leading plus: "+0.02, -0.02" gives 0.02 and -0.02.
        if (!word.empty() && word.front() == '+') word.remove_prefix(1);
        const auto v = molecule::to_double(word);
        if (!v) return std::nullopt;
        out.push_back(*v);
        if (comma == std::string_view::npos) return out;
        from = comma + 1;
    }
}

std::optional<double> parse_share(std::string_view text) {
    // The result stays in percent, so "90%" and "90" both give 90; spaces before the sign are
    // trimmed too.
    std::string_view t = molecule::trim(text);
    if (!t.empty() && t.back() == '%') t.remove_suffix(1);
    return molecule::to_double(molecule::trim(t));
}

std::optional<std::vector<Color>> parse_colours(std::string_view text) {
    std::vector<Color> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        // An r,g,b colour holds commas itself: a word that is a number
        // starts one of three.
        std::size_t next = comma;
        std::string_view word = text.substr(from, comma == std::string_view::npos ? comma : comma - from);
        if (comma != std::string_view::npos && molecule::to_double(molecule::trim(word))) {
            const std::size_t second = text.find(',', comma + 1);
            // In "1,0,0,red" the number 1 makes the word run to the third comma, "1,0,0", and the
            // next starts at "red". With fewer commas the word is all the text left, and
            // parse_color judges it.
            next = second == std::string_view::npos ? second : text.find(',', second + 1);
            word = text.substr(from, next == std::string_view::npos ? next : next - from);
        }
        const auto c = parse_color(std::string(word));
        if (!c) return std::nullopt;
        out.push_back(*c);
        if (next == std::string_view::npos) return out;
        from = next + 1;
    }
}

}  // namespace vexil::render
