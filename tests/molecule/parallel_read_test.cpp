// Large frames are taken apart on several threads, in pieces of the text:
// from a file, a pipe or gzip data, the frames and every error (its line and
// words) are those of the reading in turn on one thread, wherever a piece
// ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <streambuf>
#include <initializer_list>
#include <string>
#include <vector>

#include "gzip_util.h"
#include "molecule/gzip_stream.h"
#include "molecule/read.h"

namespace vm = vexil::molecule;
using vm::Format;

namespace {

// A stream that cannot seek, as a pipe.
class PipeBuffer : public std::streambuf {
  public:
    explicit PipeBuffer(std::string text) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

  private:
    std::string text_;
};

enum class Source { file, pipe, gzip };

// Every frame of `text`, or the error that ended the reading, as text
// that compares whole.
std::string read_all(const std::string& text, Format format, Source source, unsigned threads) {
    vm::ReadOptions options;
    options.threads = threads;
    std::istringstream file(source == Source::gzip ? vexil_test::gzip(text) : text);
    PipeBuffer pipe_buffer(text);
    vm::GzipBuffer gzip_buffer(file.rdbuf(), "in");
    std::istream pipe(&pipe_buffer), gzip(&gzip_buffer);
    std::istream& in = source == Source::file ? static_cast<std::istream&>(file) : source == Source::pipe ? pipe : gzip;
    std::ostringstream out;
    try {
        vm::FrameReader reader(in, "in", format, options);
        vm::Molecule m;
        for (long frame = 0; reader.next(m); ++frame) {
            out << "frame " << frame << ": " << m.atoms.size() << " atoms\n";
            for (const vm::Atom& a : m.atoms) out << a.number << ' ' << a.x << ' ' << a.y << ' ' << a.z << '\n';
            for (std::size_t i = 0; i < m.fields.names.size(); ++i) out << m.fields.names[i] << '\n';
            const vm::AtomFields& f = m.fields;
            for (const std::string& residue : f.residue_names) out << residue << '\n';
            for (const int residue : f.residue_numbers) out << residue << '\n';
            for (const std::string& chain : f.chains) out << chain << '\n';
            for (const char code : f.insertion_codes) out << code << '\n';
            for (const auto& column : m.fields.numeric) {
                out << column.name << ':';
                for (double v : column.values) out << ' ' << v;
                out << '\n';
            }
            for (const vm::Bond& b : m.bonds) out << "bond " << b.a << ' ' << b.b << '\n';
        }
        for (const std::string& note : reader.notes()) out << "note: " << note << '\n';
    } catch (const vm::InputError& e) {
        out << "error: " << e.what() << '\n';
    }
    return out.str();
}

struct Case {
    const char* what;
    std::string text;
};

// Each case read from a file, a pipe and gzip data on each of `threads`
// threads gives what the same source gives read on one thread (a pipe's
// frame is handed on before what follows it is read).
void expect_as_in_turn(const std::vector<Case>& cases, Format format, std::initializer_list<unsigned> threads) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (Source source : {Source::file, Source::pipe, Source::gzip})
            for (const std::string in_turn = read_all(c.text, format, source, 1); unsigned t : threads) {
                SCOPED_TRACE(std::to_string(static_cast<int>(source)) + " (file, pipe, gzip), " + std::to_string(t) +
                             " threads");
                const std::string read = read_all(c.text, format, source, t);
                // the first difference, rather than two copies of the frame
                const auto [a, b] = std::mismatch(in_turn.begin(), in_turn.end(), read.begin(), read.end());
                EXPECT_TRUE(a == in_turn.end() && b == read.end())
                    << "in turn: ..." << std::string(a, std::min(a + 200, in_turn.end())) << "\nthreads: ..."
                    << std::string(b, std::min(b + 200, read.end()));
            }
    }
}

// A column past x y z, which the reading passes over: lines of about 100
// bytes, so that a few megabytes are cut into pieces with fewer lines.
const std::string kPadding(80, 'p');

// Atom lines "C x y 0 ppp..." for atoms first .. first + count - 1.
std::string xyz_atoms(long first, long count, const char* end = "\n") {
    std::string text;
    for (long i = first; i < first + count; ++i)
        text += (i % 3 ? "C " : "O ") + std::to_string(0.25 * static_cast<double>(i % 997)) + " " +
                std::to_string(i / 997) + " 0 " + kPadding + end;
    return text;
}

// A frame of `count` atoms whose atom line `bad` (0-based) is `line`.
std::string xyz_frame_with(long count, long bad, const std::string& line) {
    return std::to_string(count) + "\nc\n" + xyz_atoms(0, bad) + line + "\n" + xyz_atoms(bad + 1, count - bad - 1);
}

}  // namespace

// The atom line of `text` (counted from 0 after two lines) that holds
// byte size * share, and the first character of that line's field `word`.
std::size_t field_at(const std::string& text, double share, int word) {
    std::size_t at = text.rfind('\n', static_cast<std::size_t>(static_cast<double>(text.size()) * share)) + 1;
    for (int w = 0; w < word; ++w) at = text.find(' ', at) + 1;
    return at;
}

// `text` with the byte at `at` replaced: its size, and so where its
// pieces end, stays the same.
std::string spoilt(std::string text, std::size_t at, char c) {
    text[at] = c;
    return text;
}

TEST(ParallelRead, XyzFramesAndErrorsAreThoseReadInTurn) {
    // Large enough to be cut into pieces of a megabyte on the threads: 2
    // pieces on 2 threads, 3 on 3, 4 on 8.
    const long n = 44000;
    const std::string frame = std::to_string(n) + "\ncomment\n" + xyz_atoms(0, n);
    const std::vector<Case> cases = {
        {"one frame", frame},
        {"two frames and a small one", frame + frame + "1\nlast\nH 0 0 1\n"},
        {"CRLF line ends", std::to_string(n) + "\r\nc\r\n" + xyz_atoms(0, n, "\r\n")},
        {"no line end after the last atom", frame.substr(0, frame.size() - 1)},
        {"a bad element where the first of two pieces ends", spoilt(frame, field_at(frame, 0.5, 0), 'Q')},
        {"a bad number where the first of three pieces ends", spoilt(frame, field_at(frame, 1 / 3.0, 1), 'x')},
        {"a line end where the first of four pieces ends", spoilt(frame, field_at(frame, 0.25, 2), '\n')},
        {"a bad element where the second of four pieces ends", spoilt(frame, field_at(frame, 0.5, 0), '#')},
        {"a bad number in the last atom", spoilt(frame, frame.size() - 2, 'z')},
        {"a blank line among the atoms", xyz_frame_with(n, 30000, "")},
        {"a line too long among the atoms", xyz_frame_with(n, 20000, std::string((1 << 20) + 1, 'x'))},
        {"a bad line, then a line too long", xyz_frame_with(n, 500, "C x 0 0") + std::string((1 << 20) + 1, 'x')},
        {"one atom short", std::to_string(n + 1) + "\nc\n" + xyz_atoms(0, n)},
        {"one atom too many", std::to_string(n - 1) + "\nc\n" + xyz_atoms(0, n)},
        {"a second frame cut short", frame + frame.substr(0, frame.size() / 2)},
    };
    expect_as_in_turn(cases, Format::xyz, {2u, 3u, 8u});
}

namespace {

// An ATOM record of a glycine's carbon at (x, 0, z), with the element
// columns given or left blank.
std::string pdb_atom(int serial, double x, double z, bool element = true, char location = ' ',
                     const char* residue = "GLY") {
    char line[96];
    std::snprintf(line, sizeof line, "ATOM  %5d  CA %c%-3s A%4d    %8.3f%8.3f%8.3f  1.00 %5.2f          %s\n",
                  serial % 100000, location, residue, serial / 10 % 10000, x, 0.0, z, 0.01 * (serial % 100),
                  element ? " C" : "  ");
    return line;
}

// Atoms first .. first + count - 1, a bond listed between each pair.
std::string pdb_atoms(int first, int count, bool element = true) {
    std::string text;
    for (int s = first; s < first + count; ++s) text += pdb_atom(s, 1.5 * (s % 50), 1.5 * (s / 50), element);
    return text;
}

std::string conect(int a, int b) {
    char line[32];
    std::snprintf(line, sizeof line, "CONECT%5d%5d\n", a, b);
    return line;
}

// `text` with line `k` (0-based) replaced by `line`.
std::string with_line(const std::string& text, std::size_t k, const std::string& line) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < k; ++i) begin = text.find('\n', begin) + 1;
    return text.substr(0, begin) + line + text.substr(text.find('\n', begin));
}

}  // namespace

TEST(ParallelRead, PdbFramesNotesAndErrorsAreThoseReadInTurn) {
    // More lines than are read ahead at a time (32 768), so that batches
    // end inside each frame.
    const int n = 40000;
    const std::string atoms = pdb_atoms(1, n);
    const std::size_t batch = 32768;  // the line where the second batch starts, counted from 0
    std::string model;
    for (int s = 1; s <= n; s += 997) model += conect(s, s + 1);
    const std::string models = "MODEL        1\n" + atoms + model + "ENDMDL\nMODEL        2\n" + atoms + "ENDMDL\n";
    std::string locations;  // every atom twice, at A and at B
    for (int s = 1; s <= n / 2; ++s)
        locations += pdb_atom(s, s % 50, s / 50, true, 'A') + pdb_atom(s, s % 50, s / 50 + 0.5, true, 'B');
    const std::vector<Case> cases = {
        {"one frame", atoms + "END\n"},
        {"elements from the names, with a note", pdb_atoms(1, n, false) + pdb_atom(n + 1, 0, 0, false, ' ', "HOH")},
        {"models with records of their own", models},
        {"an ensemble's records after the last model",
         "MODEL        1\n" + atoms + "ENDMDL\nMODEL        2\n" + atoms + "ENDMDL\n" + model + "END\n"},
        {"frames ended by END", atoms + "END\n" + atoms + "END\n"},
        {"alternate locations, the first kept", locations},
        {"CRLF line ends", [&] {
             std::string crlf;
             for (char c : atoms) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }()},
        {"a bad x where a batch starts", with_line(atoms, batch, pdb_atom(1, 0, 0).replace(30, 8, "    x.yz"))},
        {"a bad z where a batch ends", with_line(atoms, batch - 1, pdb_atom(1, 0, 0).replace(46, 8, "   1.2.3"))},
        {"an unknown element in a later batch", with_line(atoms, batch + 5, pdb_atom(1, 0, 0).replace(76, 2, "Qq"))},
        {"a short record in the second model", with_line(models, n + 8, "ATOM      1  CA  GLY A   1       1.000")},
        {"a bad location B is never read",
         with_line(locations, batch + 1, pdb_atom(16385, 0, 0, true, 'B').replace(30, 8, "     bad"))},
        {"a bad location A is", with_line(locations, batch, pdb_atom(16385, 0, 0, true, 'A').replace(30, 8, "     bad"))},
        {"a bad CONECT after the last model",
         "MODEL        1\n" + atoms + "ENDMDL\nMODEL        2\n" + atoms + "ENDMDL\nCONECT    1    x\n"},
        {"a line too long in a batch", with_line(atoms, batch + 100, std::string((1 << 20) + 1, 'x'))},
    };
    expect_as_in_turn(cases, Format::pdb, {2u, 8u});
}

namespace {

// A GRO frame of `count` atoms: water molecules (a virtual site MW in every
// tenth when `sites`), velocities when `moving`.
std::string gro_frame(int count, bool moving, bool sites = false) {
    std::string text = "waters t= 0.0\n" + std::to_string(count) + "\n";
    char line[96];
    const char* names[] = {"OW", "HW1", "HW2"};
    for (int i = 0; i < count; ++i) {
        const char* name = sites && i % 30 == 29 ? "MW" : names[i % 3];
        std::snprintf(line, sizeof line, "%5dSOL  %5s%5d%8.3f%8.3f%8.3f", i / 3 % 100000, name, i % 100000,
                      0.31 * (i / 3 % 40), 0.31 * (i / 120 % 40), 0.31 * (i / 4800) + 0.01 * (i % 3));
        text += line;
        if (moving) {
            std::snprintf(line, sizeof line, "%8.4f%8.4f%8.4f", 0.1 * (i % 7), -0.2, 0.05 * (i % 3));
            text += line;
        }
        text += "\n";
    }
    return text + "   1.00000   1.00000   1.00000\n";
}

}  // namespace

TEST(ParallelRead, GroFramesNotesAndErrorsAreThoseReadInTurn) {
    const int n = 40000;  // more lines than are read ahead at a time
    const std::string plain = gro_frame(n, false), moving = gro_frame(n, true);
    const std::size_t batch = 2 + 32768;  // the line where the second batch starts, counted from 0
    const std::vector<Case> cases = {
        {"one frame", plain},
        {"three frames, with velocities from the second", plain + moving + moving},
        {"virtual sites left out, with a note", gro_frame(n, true, true)},
        {"a bad y where a batch starts", with_line(plain, batch, "    1SOL     OW    1   0.000   x.yz0   0.000")},
        {"an unknown name where a batch ends", with_line(plain, batch - 1, "    1SOL     QQ    1   0.000   0.000   0.000")},
        {"a short line in the second frame", plain + with_line(moving, 100, "    1SOL     OW    1   0.000   0.000")},
        {"a frame cut short", plain + moving.substr(0, moving.size() / 2)},
        {"a line too long", with_line(plain, 20000, std::string((1 << 20) + 1, 'x'))},
    };
    expect_as_in_turn(cases, Format::gro, {2u, 8u});
}
