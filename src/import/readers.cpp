/*
 * Parses XYZ, PDB and MOL text into atoms. Each reader wraps its stream in a line counter, cuts
 * the lines into words (XYZ) or fixed columns (PDB and MOL), and passes the pieces through shared
 * number and element checks. Bad input leaves by an InputError, so a caller gets a complete list
 * or none. Reading stops after the first frame, model or molecule. The format that selects a
 * reader can come from a word or from a file name's extension.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <istream>
#include <map>
#include <string>
#include <tuple>

#include "import/elements.h"
#include "import/import.h"

namespace vexil::import {

// Builds "file:line: reason", or "file: reason" when line is 0, for faults that belong to no
// single line. The parts are also kept separately, so the reason is available without its
// location.
InputError::InputError(const std::string& file, long line, const std::string& what)
    : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what),
      file_(file),
      line_(line),
      reason_(what) {}

namespace {

// The result is a view into the caller's text and lives no longer than that text. Once a first
// non-blank is found a last one exists too, so the length cannot go wrong.
std::string_view trim(std::string_view s) {
    const char* blanks = " \t\r\n\v\f";
    std::string_view::size_type b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// Columns first..last (1-based, inclusive) of a line, cut short where the
// line is; empty when the line ends before them.
std::string_view columns(std::string_view line, std::size_t first, std::size_t last) {
    // Without this test substr would throw for a start beyond the end of the line. A line that
    // ends inside the field gives the part it has: columns 77 to 78 of a 77-character line yield
    // one character.
    if (line.size() < first) return {};
    return line.substr(first - 1, last - first + 1);
}

// The whole trimmed text must be one finite number: "1.5x", an empty field and a value out of
// range all give nullopt.
std::optional<double> to_double(std::string_view text) {
    text = trim(text);
    // std::from_chars refuses a leading plus sign, so one is removed here; a second one makes the
    // text invalid.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // std::from_chars accepts "inf" and "nan", hence the separate test for finite values.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Whole numbers only, by the same rules as to_double: "+12" gives 12, while "12a" and "1.0" give
// nullopt because characters are left over.
std::optional<long> to_long(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// The words are views into line, so they must be used before that string is changed or read into
// again. No word is empty, which xyz_element relies on.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t b = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > b) out.push_back(line.substr(b, i - b));
    }
    return out;
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// Reads a text stream line by line, counting lines, dropping a carriage
// return before the line end.
class Lines {
public:
    // Keeps references to the stream and the name, so both must outlive this object.
    Lines(std::istream& in, const std::string& name) : in_(in), name_(name) {}

    bool next(std::string& line) {
        if (!std::getline(in_, line)) return false;
        ++number_;
        // std::getline removes only the newline, so a file with CR LF line ends would otherwise
        // keep the carriage return as a last column.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

    // The next line, where the file must go on: its end is a truncation.
    std::string need(const std::string& what) {
        std::string line;
        if (!next(line)) fail_after("file ends before " + what);
        return line;
    }

    // The number of the line read last, counted from 1; 0 before the first read.
    long number() const { return number_; }
    [[noreturn]] void fail(const std::string& what) const { throw InputError(name_, number_, what); }
    // For a line that is missing: names the line that should have been there.
    [[noreturn]] void fail_after(const std::string& what) const { throw InputError(name_, number_ + 1, what); }

private:
    std::istream& in_;
    const std::string& name_;
    long number_ = 0;
};

// Tells a blank field from a malformed one in the message. fail does not return, so the value is
// present when it is dereferenced.
double coordinate(const Lines& lines, std::string_view text, const char* axis) {
    std::optional<double> v = to_double(text);
    if (!v) {
        std::string_view t = trim(text);
        lines.fail(std::string(axis) + " coordinate " + (t.empty() ? std::string("is missing") : quoted(t) + " is not a number"));
    }
    return *v;
}

int element(const Lines& lines, std::string_view text) {
    text = trim(text);
    if (text.empty()) lines.fail("element is missing");
    // The lookup's 0 stands for an unknown symbol and must not reach an atom.
    int z = elements::atomic_number(text);
    if (z == 0) lines.fail("unknown element " + quoted(text));
    return z;
}

// XYZ: symbol or atomic number in the first column.
int xyz_element(const Lines& lines, std::string_view text) {
    // A leading digit decides for the atomic number, so "6" and "C" both give carbon, and "6C" is
    // an error rather than a symbol. The text must not be empty, since its first character is
    // read.
    if (std::isdigit(static_cast<unsigned char>(text.front()))) {
        std::optional<long> z = to_long(text);
        if (!z || *z < 1 || *z > elements::kCount) lines.fail("unknown element " + quoted(text));
        return static_cast<int>(*z);
    }
    return element(lines, text);
}

// Compares exactly, in capitals and without blanks; the caller trims the residue field first.
bool is_water(std::string_view residue) {
    static constexpr std::array<std::string_view, 10> kWaters = {"HOH", "WAT", "H2O", "DOD", "D2O",
                                                                  "SOL", "TIP", "TIP3", "TIP4", "SPC"};
    return std::find(kWaters.begin(), kWaters.end(), residue) != kWaters.end();
}

}  // namespace

// The first line holds the count, the second is a comment, and atom i (from 0) stands on line i +
// 3. Words after the fourth are ignored. A count of 0 gives an empty list but still needs the
// comment line.
std::vector<Atom> read_xyz(std::istream& in, const std::string& name) {
    Lines lines(in, name);
    std::string line;
    if (!lines.next(line)) lines.fail_after("file is empty: expected the number of atoms");
    std::optional<long> count = to_long(line);
    if (!count || *count < 0) lines.fail("expected the number of atoms, found " + quoted(trim(line)));
    lines.need("the comment line");
    std::vector<Atom> atoms;
    // The list grows as lines are read, so a count larger than the file ends in a truncation
    // error, not in a large allocation beforehand.
    for (long i = 0; i < *count; ++i) {
        line = lines.need("atom " + std::to_string(i + 1) + " of " + std::to_string(*count));
        std::vector<std::string_view> w = words(line);
        if (w.size() < 4) lines.fail("expected an element and x y z, found " + quoted(trim(line)));
        Atom a{};
        a.number = xyz_element(lines, w[0]);
        a.x = coordinate(lines, w[1], "x");
        a.y = coordinate(lines, w[2], "y");
        a.z = coordinate(lines, w[3], "z");
        a.line = lines.number();
        atoms.push_back(a);
    }
    return atoms;  // later frames are not read
}

int element_from_pdb_name(std::string_view name) {
    // The name field aligns the element: a one-letter element stands in
    // column 14 behind a blank or a digit (" CA " is an alpha carbon,
    // "1HB " a hydrogen), a two-letter one starts in column 13 ("CA  " is
    // calcium, "FE  " iron).  Hydrogen names of four characters also start
    // in column 13 ("HG21", "HD11"): they are hydrogens, not mercury.
    if (name.empty()) return 0;
    auto letter = [&](std::size_t i) { return i < name.size() && std::isalpha(static_cast<unsigned char>(name[i])); };
    if (!letter(0)) {
        return letter(1) ? elements::atomic_number(name.substr(1, 1)) : 0;
    }
    bool four = name.size() >= 4 && !std::isspace(static_cast<unsigned char>(name[3]));
    // Must come before the two-letter lookup, which would take "HG21" for mercury. "HG  " has a
    // blank fourth character, goes on to that lookup and is mercury.
    if ((name[0] == 'H' || name[0] == 'h') && four) return 1;
    if (letter(1)) {
        // When the first two letters are no element, the first letter alone decides: "CB  " finds
        // no "CB" and becomes carbon.
        if (int z = elements::atomic_number(name.substr(0, 2))) return z;
    }
    return elements::atomic_number(name.substr(0, 1));
}

// Goes through the file by record name, skipping what is not an atom. Water is dropped before its
// location, coordinates or element are looked at, so errors there go unreported when water is not
// kept.
std::vector<Atom> read_pdb(std::istream& in, const std::string& name, const PdbOptions& options) {
    Lines lines(in, name);
    std::string line;
    std::vector<Atom> atoms;
    // The alternate location kept for each atom: the first one it has.
    std::map<std::tuple<std::string, std::string, std::string>, char> first_location;
    bool any_record = false;
    while (lines.next(line)) {
        std::string_view record = trim(columns(line, 1, 6));
        if (record == "ENDMDL" || record == "END") break;  // first model only
        if (record != "ATOM" && record != "HETATM") continue;
        // Set before water is skipped: a file holding only water gives an empty list, not the
        // error for a file without atom records.
        any_record = true;
        // Guarantees that the location character and all three coordinate fields exist below. The
        // element columns may still be missing.
        if (line.size() < 54) lines.fail(std::string(record) + " record ends before its coordinates (column 54)");
        std::string_view atom_name = columns(line, 13, 16);
        std::string_view residue = trim(columns(line, 18, 21));
        if (!options.keep_water && is_water(residue)) continue;
        char location = line[16];
        if (location != ' ') {
            // An atom is identified by chain, residue number with insertion code, and atom name.
            // The strings are copies because the next read overwrites line.
            auto key = std::make_tuple(std::string(columns(line, 22, 22)), std::string(columns(line, 23, 27)),
                                       std::string(atom_name));
            auto [it, inserted] = first_location.emplace(key, location);
            // If CA of residue 42 comes first as location A and then as B, A is stored and B is
            // dropped. Atoms with a blank location never get here and are kept.
            if (!inserted && it->second != location) continue;
        }
        Atom a{};
        a.x = coordinate(lines, columns(line, 31, 38), "x");
        a.y = coordinate(lines, columns(line, 39, 46), "y");
        a.z = coordinate(lines, columns(line, 47, 54), "z");
        // Empty when the line is shorter than 77 columns, which leads to the guess from the atom
        // name. That guess needs the untrimmed field, as its alignment tells CA the carbon from CA
        // the calcium.
        std::string_view symbol = trim(columns(line, 77, 78));
        if (!symbol.empty()) {
            a.number = element(lines, symbol);
        } else {
            a.number = element_from_pdb_name(atom_name);
            if (a.number == 0) lines.fail("no element in columns 77-78 and none in the atom name " + quoted(trim(atom_name)));
        }
        a.line = lines.number();
        atoms.push_back(a);
    }
    if (!any_record) throw InputError(name, 0, "no ATOM or HETATM records");
    return atoms;
}

// Three header lines and the counts line come first, so atom i (from 0) stands on line i + 5.
std::vector<Atom> read_mol(std::istream& in, const std::string& name) {
    Lines lines(in, name);
    std::string line;
    if (!lines.next(line)) lines.fail_after("file is empty: expected the molecule's header");
    lines.need("the second header line");
    lines.need("the third header line");
    line = lines.need("the counts line");
    // An empty version field is accepted and read as V2000.
    std::string_view version = trim(columns(line, 35, 39));
    if (version == "V3000") lines.fail("V3000 molecule files are not read; only V2000");
    if (!version.empty() && version != "V2000") lines.fail("unknown molecule file version " + quoted(version));
    // The counts are cut by column because they may touch: "100120" means 100 atoms and 120 bonds,
    // which splitting at blanks would read as one number.
    std::optional<long> atom_count = to_long(columns(line, 1, 3));
    std::optional<long> bond_count = to_long(columns(line, 4, 6));
    if (!atom_count || *atom_count < 0) lines.fail("counts line: expected the number of atoms in columns 1-3");
    if (!bond_count || *bond_count < 0) lines.fail("counts line: expected the number of bonds in columns 4-6");
    std::vector<Atom> atoms;
    for (long i = 0; i < *atom_count; ++i) {
        line = lines.need("atom " + std::to_string(i + 1) + " of " + std::to_string(*atom_count));
        // The element may be cut short but must begin: a line of exactly 32 characters can still
        // hold a one-letter symbol. A long line of blanks is refused here as well.
        if (trim(line).empty() || line.size() < 32) lines.fail("atom line ends before its element (columns 32-34)");
        Atom a{};
        a.x = coordinate(lines, columns(line, 1, 10), "x");
        a.y = coordinate(lines, columns(line, 11, 20), "y");
        a.z = coordinate(lines, columns(line, 21, 30), "z");
        a.number = element(lines, columns(line, 32, 34));
        a.line = lines.number();
        atoms.push_back(a);
    }
    // The bonds are not needed, but a file that stops inside them is cut off.
    for (long i = 0; i < *bond_count; ++i) lines.need("bond " + std::to_string(i + 1) + " of " + std::to_string(*bond_count));
    return atoms;  // later molecules of an SD file are not read
}

// The options matter only to the PDB reader. The empty list at the end is reached only by a value
// that is none of the three formats.
std::vector<Atom> read_atoms(std::istream& in, const std::string& name, Format format, const PdbOptions& options) {
    switch (format) {
        case Format::xyz: return read_xyz(in, name);
        case Format::pdb: return read_pdb(in, name, options);
        case Format::mol: return read_mol(in, name);
    }
    return {};
}

// Ignores case, and maps several words to one format: "SDF" and "mol" both select the MOL reader.
std::optional<Format> format_from_word(std::string_view word) {
    std::string w;
    for (char c : word) w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (w == "xyz") return Format::xyz;
    if (w == "pdb" || w == "ent") return Format::pdb;
    if (w == "mol" || w == "mdl" || w == "sdf" || w == "sd") return Format::mol;
    return std::nullopt;
}

// Looks for the dot only after the last slash, so "run.xyz/data" has no extension. A name that
// merely starts with a dot, such as ".xyz", has none either, while "a.b.PDB" gives pdb.
std::optional<Format> format_from_name(std::string_view path) {
    std::string_view base = path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
    std::string_view::size_type dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return format_from_word(base.substr(dot + 1));
}

}  // namespace vexil::import
