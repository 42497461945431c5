/*
 * Guesses a molecule file's format from its first bytes by a chain of tests in which the first
 * match wins. Byte signatures and fixed opening words are compared with the raw head. Only then is
 * the head cut into lines, which are views into the caller's buffer and live no longer than it
 * does. Those lines are searched for marker strings, and after that the small predicates judge
 * their shape. The order carries meaning, because later tests are looser and some formats contain
 * the records of others.
 */
#include "molecule/sniff.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "molecule/elements.h"
#include "molecule/text.h"

namespace vexil::molecule {

namespace {

// The head's lines without their line ends; the last, cut off, is dropped
// unless it is all there is.
std::vector<std::string_view> head_lines(std::string_view head) {
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);  // a byte order mark
    std::vector<std::string_view> lines;
    // A marker beyond the first 2000 lines is not seen.
    while (!head.empty() && lines.size() < 2000) {
        const std::size_t end = head.find('\n');
        std::string_view line = head.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (end == std::string_view::npos) {
            if (lines.empty()) lines.push_back(line);
            break;
        }
        lines.push_back(line);
        head.remove_prefix(end + 1);
    }
    return lines;
}

bool starts(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

// A PDB record name in columns 1-6.
bool pdb_record(std::string_view line) {
    static constexpr std::array<std::string_view, 16> kRecords = {
        "HEADER", "TITLE ", "COMPND", "REMARK", "ATOM  ", "HETATM", "MODEL ", "CRYST1",
        "SEQRES", "SOURCE", "KEYWDS", "EXPDTA", "AUTHOR", "HELIX ", "SHEET ", "CONECT"};
    // Padding lets a bare "TITLE" match "TITLE ", while "ATOMS" becomes "ATOMS " and matches
    // nothing.
    std::string padded(line.substr(0, 6));
    padded.resize(6, ' ');
    for (std::string_view r : kRecords)
        if (padded == r) return true;
    return false;
}

bool pdbqt_line(std::string_view line) {
    for (std::string_view r : {"ROOT", "ENDROOT", "BRANCH", "ENDBRANCH", "TORSDOF"})
        if (starts(line, r)) return true;
    if (!starts(line, "ATOM  ") && !starts(line, "HETATM")) return false;
    // "  +0.123 OA": a decimal charge, a blank, a type that starts with a letter.
    const std::string_view charge = columns(line, 71, 76), type = columns(line, 78, 79);
    // A plain PDB line with a one-letter element also has a blank in column 77 and a letter in 78,
    // so the decimal number in 71-76 is what tells the two apart.
    return to_double(charge) && charge.find('.') != std::string_view::npos && columns(line, 77, 77) == " " &&
           !type.empty() && std::isalpha(static_cast<unsigned char>(type[0]));
}

// An XYZ atom line: a symbol or atomic number, then x y z.
bool xyz_atom(std::string_view line) {
    std::vector<std::string_view> words;
    split_words(line, words);
    if (words.size() < 4) return false;
    const bool symbol = element_symbol(words[0]) != 0;
    const std::optional<long> z = to_long(words[0]);
    if (!symbol && !(z && *z >= 1 && *z <= elements::kCount)) return false;
    return to_double(words[1]) && to_double(words[2]) && to_double(words[3]);
}

bool count_line(std::string_view line) {
    // The whole trimmed line must be one integer: " 12 " passes, "12 atoms" does not.
    const std::optional<long> n = to_long(line);
    return n && *n >= 0;
}

bool gro_atom(std::string_view line) {
    return line.size() >= 44 && to_double(columns(line, 21, 28)) && to_double(columns(line, 29, 36)) &&
           to_double(columns(line, 37, 44));
}

// A coordinate file record: an atomic number and x y z.
bool coo_record(std::string_view line) {
    std::vector<std::string_view> words;
    split_words(line, words);
    // Exactly four words, where xyz_atom allows more; an atomic number of 0 passes here but not
    // there.
    if (words.size() != 4) return false;
    const std::optional<long> z = to_long(words[0]);
    return z && *z >= 0 && *z <= elements::kCount && to_double(words[1]) && to_double(words[2]) &&
           to_double(words[3]);
}

// How many numbers the line holds, all its words numbers; -1 otherwise.
int number_count(std::string_view line) {
    std::vector<std::string_view> words;
    split_words(line, words);
    for (std::string_view w : words)
        if (!to_double(w)) return -1;
    // A blank line gives 0, which callers asking for 1 or 3 numbers reject.
    return static_cast<int>(words.size());
}

bool counts_line(std::string_view line) {
    std::vector<std::string_view> words;
    split_words(line, words);
    for (std::string_view w : words) {
        const std::optional<long> n = to_long(w);
        if (!n || *n < 0) return false;
    }
    return !words.empty();
}

// A POSCAR's head: a comment, the scale (one number or three), three cell
// vectors, element names (which older files leave out), the counts, then
// perhaps "Selective dynamics" and the coordinate mode.
bool poscar_head(const std::vector<std::string_view>& lines) {
    // Comment, scale, three vectors, counts, mode and one coordinate line make eight, so lines[5]
    // and lines[6] can be read below without another check.
    if (lines.size() < 8) return false;
    const int scale = number_count(lines[1]);
    if (scale != 1 && scale != 3) return false;
    for (int k = 2; k < 5; ++k)
        if (number_count(lines[k]) != 3) return false;
    std::size_t next = 5;
    if (!counts_line(lines[next])) {
        std::vector<std::string_view> names;
        split_words(lines[next], names);
        for (std::string_view n : names)
            if (!element_symbol(n.substr(0, n.find_first_of("_/.")))) return false;
        // Steps from the names to the counts, which must follow directly.
        if (names.empty() || !counts_line(lines[++next])) return false;
    }
    if (++next >= lines.size()) return false;
    auto letter = [&](std::size_t k) {
        const std::string_view t = trim(lines[k]);
        return t.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(t[0])));
    };
    // A line starting with "s" moves the mode one line down, possibly past the end of the head.
    if (letter(next) == 's' && ++next >= lines.size()) return false;
    const char mode = letter(next);
    return mode == 'd' || mode == 'c' || mode == 'k';
}

}  // namespace

std::optional<Format> sniff_format(std::string_view head) {
    // Binary trajectories by their first bytes.
    using namespace std::string_view_literals;
    // The sv suffix keeps the NUL bytes. As a plain C string this prefix would end at its first
    // byte, and the empty prefix left over matches every head.
    if (starts(head, "\0\0\x07\xcb"sv)) return Format::xtc;
    if (starts(head, "\0\0\x07\xc9"sv)) return Format::trr;
    // The same four bytes in either order, so files of both byte orders are recognised.
    if (starts(head, "T\0\0\0CORD"sv) || starts(head, "\0\0\0TCORD"sv)) return Format::dcd;
    if (starts(head, "CDF\x01"sv) || starts(head, "CDF\x02"sv) || starts(head, "CDF\x05"sv) ||
        starts(head, "\x89HDF\r\n\x1a\n"sv))
        return Format::netcdf;
    if (starts(head, "ITEM: TIMESTEP")) return Format::lammps_dump;
    if (starts(head, "PSF")) return Format::psf;
    if (starts(head, "%VERSION") || starts(head, "%FLAG")) return Format::prmtop;
    const std::vector<std::string_view> lines = head_lines(head);
    // Guards the lines[0] reads below; an empty head, or one with only a byte order mark, ends
    // here.
    if (lines.empty()) return std::nullopt;
    for (std::string_view line : lines) {
        const std::string_view t = trim(line);
        if (t.empty() || t.front() == '#') continue;
        if (starts(t, "data_")) return Format::mmcif;
        if (lowercase(t.substr(0, 15)) == "[molden format]") return Format::molden;
        // Only the first line that is neither blank nor a "#" comment is judged.
        break;
    }
    for (std::string_view line : lines)
        if (starts(line, "@<TRIPOS>")) return Format::mol2;
    if (lines.size() >= 4 && (lines[3].find("V2000") != std::string_view::npos ||
                              lines[3].find("V3000") != std::string_view::npos))
        return Format::mol;
    for (std::string_view line : lines)
        if (starts(line, "$$$$")) return Format::mol;
    // Comes before GRO, whose count test would also accept a scale of "1" on the second line.
    if (poscar_head(lines)) return Format::vasp;
    // One or two lines are enough because head_lines drops an unfinished last line: "1", a blank
    // comment and "H 0 0 0" without a line end leave two.
    if (count_line(lines[0]) && (lines.size() == 1 || lines.size() == 2 || (lines.size() >= 3 && xyz_atom(lines[2]))))
        return Format::xyz;
    if (lines.size() >= 3 && count_line(lines[1]) && gro_atom(lines[2])) return Format::gro;
    bool pdb = false;
    for (std::string_view line : lines) {
        // PDBQT files hold PDB records too, so a PDB match is only remembered until every line has
        // been tried for PDBQT.
        if (pdbqt_line(line)) return Format::pdbqt;
        pdb = pdb || pdb_record(line);
    }
    if (pdb) return Format::pdb;
    // Rests on the first line alone, so it comes last.
    if (coo_record(lines[0])) return Format::coo;
    return std::nullopt;
}

}  // namespace vexil::molecule
