/*
 * Reads the comment line of an XYZ frame and then uses its column layout to read the atom lines.
 * The constructor splits the line into pairs, interprets pbc, Lattice and Properties, and turns
 * Properties into a table giving each property's first word and width. atom() is const and applies
 * that table to one line at a time, sending the element and position to the FrameBuilder and the
 * remaining columns to the molecule's fields. Bad values are reported through the Place passed in.
 */
#include "molecule/extxyz.h"

#include "molecule/cell.h"

#include <array>
#include <cmath>

#include "molecule/text.h"

namespace vexil::molecule {

namespace {

// key=value, key="quoted value", or a bare key; blanks between.
std::vector<std::pair<std::string, std::string>> pairs_of(std::string_view line) {
    // A quote counts only at the start of a word, has no escapes, and runs to the end of the line
    // when it is not closed. A key stops at '=' but a value does not, so a=b=c gives the key a and
    // the value b=c. A bare key gets the value T.
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t i = 0;
    auto blank = [&](std::size_t k) { return line[k] == ' ' || line[k] == '\t'; };
    auto word = [&](bool stop_at_equals) {
        std::string w;
        if (i < line.size() && (line[i] == '"' || line[i] == '\'')) {
            const char quote = line[i++];
            while (i < line.size() && line[i] != quote) w += line[i++];
            if (i < line.size()) ++i;
            return w;
        }
        while (i < line.size() && !blank(i) && !(stop_at_equals && line[i] == '=')) w += line[i++];
        return w;
    };
    while (i < line.size()) {
        while (i < line.size() && blank(i)) ++i;
        if (i >= line.size()) break;
        std::string key = word(true), value;
        if (i < line.size() && line[i] == '=') {
            ++i;
            value = word(false);
        } else {
            value = "T";
        }
        out.push_back({std::move(key), std::move(value)});
    }
    return out;
}

bool is_key(const std::string& key, std::string_view name) { return lowercase(key) == lowercase(name); }

// The words of a list however it is written: "1 0 0 0 1 0 0 0 1",
// "1,0,0,0,1,0,0,0,1" or "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]".
void list_words(std::string& value, std::vector<std::string_view>& words) {
    // The text is changed in place because the resulting words are views; `value` must outlive
    // them.
    for (char& c : value)
        if (c == ',' || c == '[' || c == ']') c = ' ';
    split_words(value, words);
}

}  // namespace

XyzComment::XyzComment(const Place& at, std::string_view line) {
    const std::string_view text = trim(line);
    const std::string lower = lowercase(text);
    // Without either of these keys the line is free text, even if it holds other pairs such as
    // pbc="T T F". It is kept whole, and plain_ stays true.
    if (lower.find("properties=") == std::string::npos && lower.find("lattice=") == std::string::npos) {
        data_.push_back({"comment", std::string(text)});
        return;
    }
    data_ = pairs_of(text);
    std::optional<std::array<bool, 3>> pbc;
    for (const auto& [key, given] : data_) {
        // A copy, because list_words overwrites its argument and data_ has to keep the text as
        // given.
        std::string value = given;
        if (is_key(key, "pbc")) {
            std::vector<std::string_view> flags;
            list_words(value, flags);
            if (flags.size() != 3) at.fail("pbc: expected three of T and F, found " + quoted(value));
            pbc.emplace();
            for (int k = 0; k < 3; ++k) {
                const std::string flag = lowercase(flags[k]);
                if (flag == "t" || flag == "true" || flag == "1") (*pbc)[k] = true;
                else if (flag == "f" || flag == "false" || flag == "0") (*pbc)[k] = false;
                else at.fail("pbc: expected T or F, found " + quoted(flags[k]));
            }
        } else if (is_key(key, "Lattice")) {
            std::vector<std::string_view> numbers;
            list_words(value, numbers);
            Cell cell;
            if (numbers.size() != 9) at.fail("Lattice: expected 9 numbers, found " + std::to_string(numbers.size()));
            // Row by row: the sixth number, k = 5, goes to vectors[1][2], the z component of the
            // second vector.
            for (int k = 0; k < 9; ++k) cell.vectors[k / 3][k % 3] = coordinate(at, numbers[k], "Lattice");
            cell_ = cell;
        } else if (is_key(key, "Properties")) {
            std::vector<std::string> parts;
            std::size_t from = 0;
            for (std::size_t colon; (colon = value.find(':', from)) != std::string::npos; from = colon + 1)
                parts.push_back(value.substr(from, colon - from));
            parts.push_back(value.substr(from));
            if (parts.size() % 3 != 0) at.fail("Properties: expected name:type:count triples, found " + quoted(value));
            for (std::size_t k = 0; k < parts.size(); k += 3) {
                std::optional<long> count = to_long(parts[k + 2]);
                const std::string& type = parts[k + 1];
                if (type.size() != 1 || std::string_view("SIRL").find(type[0]) == std::string_view::npos || !count ||
                    *count < 1 || *count > 64)
                    at.fail("Properties: bad type or count for " + quoted(parts[k]));
                // words_ is the running total of the widths before this property. For
                // species:S:1:pos:R:3:forces:R:3 the first words are 0, 1 and 4, and words_ ends
                // at 7.
                properties_.push_back({parts[k], type[0], static_cast<int>(*count), words_});
                words_ += static_cast<int>(*count);
            }
        }
    }
    // Applied after the loop because pbc may stand before or after Lattice on the line. Without a
    // Lattice it has no effect on the cell.
    if (cell_ && pbc) cell_->periodic = *pbc;
    // An all-zero Lattice is how a molecule's frame says it has no cell.
    if (cell_ && cell_->vectors == std::array<std::array<double, 3>, 3>{}) cell_.reset();
    if (cell_)
        if (const auto problem = cell_problem(*cell_)) at.fail("Lattice: " + *problem);
    // With no Properties the column numbers stay -1 and plain_ stays true; atom() must not be
    // called on such a comment.
    if (properties_.empty()) return;
    for (const Property& p : properties_) {
        const std::string name = lowercase(p.name);
        if ((name == "species" || name == "element") && p.type == 'S' && p.count == 1) species_ = p.first;
        else if (name == "z" && p.type == 'I' && p.count == 1 && z_ < 0) z_ = p.first;
        else if ((name == "pos" || name == "positions") && p.type == 'R' && p.count == 3) pos_ = p.first;
    }
    if (species_ < 0 && z_ < 0) at.fail("Properties: no species:S:1 (or Z:I:1) column");
    if (pos_ < 0) at.fail("Properties: no pos:R:3 column");
    // An element in word 0, a position in words 1 to 3 and no third property: exactly the ordinary
    // XYZ layout.
    plain_ = species_ == 0 && pos_ == 1 && properties_.size() == 2;
}

void XyzComment::atom(const Place& at, std::string_view line, std::vector<std::string_view>& words, Molecule& m,
                      FrameBuilder& frame) const {
    split_words(line, words);
    // Only too few words are an error; words beyond the declared columns are ignored.
    if (static_cast<int>(words.size()) < words_)
        at.fail("expected " + std::to_string(words_) + " columns as Properties says, found " +
                std::to_string(words.size()));
    const int element_column = species_ >= 0 ? species_ : z_;
    const int number = symbol_or_number(at, words[static_cast<std::size_t>(element_column)]);
    const double x = coordinate(at, words[pos_], "x"), y = coordinate(at, words[pos_ + 1], "y"),
                 z = coordinate(at, words[pos_ + 2], "z");
    frame.atom(number, x, y, z);
    // The builder may drop the atom just passed, but its values are appended all the same. Columns
    // hold one row for each atom of the file until FrameBuilder::finish moves the kept rows into
    // place, so skipping a row here would shift the values of later atoms.
    for (const Property& p : properties_) {
        // When both a species and a Z column exist, the species gives the element and Z is stored
        // as an ordinary field.
        if (p.first == element_column || p.first == pos_) continue;
        for (int k = 0; k < p.count; ++k) {
            const std::string name = p.count == 1 ? p.name : p.name + "_" + std::to_string(k);
            const std::string_view w = words[static_cast<std::size_t>(p.first + k)];
            if (p.type == 'S') {
                m.fields.text_column(name).emplace_back(w);
                continue;
            }
            double v;
            if (p.type == 'L') {
                v = !w.empty() && (w[0] == 'T' || w[0] == 't') ? 1.0 : 0.0;
            } else {
                std::optional<double> d = to_double(w);
                // nan is a column's way of saying "no value" (grey when coloured by)
                if (!d && lowercase(trim(w)) != "nan") at.fail(p.name + ": " + quoted(w) + " is not a number");
                v = d ? *d : std::nan("");
            }
            m.fields.number_column(name).push_back(v);
        }
    }
}

}  // namespace vexil::molecule
