// Readers that turn XYZ, PDB and MOL/SDF files into the atoms of a
// coordinate file, and the writer for that file.
#pragma once

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexil::import {

struct Atom {
    int number;  // atomic number, 1..118
    double x, y, z;  // ångströms
    long line = 0;   // where the input file gives the atom, for messages
};

enum class Format { xyz, pdb, mol };

// Bad input: the message names the file and, when it has one, the line.
class InputError : public std::runtime_error {
public:
    InputError(const std::string& file, long line, const std::string& what);
    const std::string& file() const { return file_; }
    long line() const { return line_; }  // 1-based; 0 when no line applies
    const std::string& reason() const { return reason_; }

private:
    std::string file_;
    long line_;
    std::string reason_;
};

struct PdbOptions {
    bool keep_water = true;
};

// Each reader takes the stream and the name to use in messages, returns
// the atoms in file order, and throws InputError on bad input.
std::vector<Atom> read_xyz(std::istream& in, const std::string& name);
std::vector<Atom> read_pdb(std::istream& in, const std::string& name, const PdbOptions& options = {});
std::vector<Atom> read_mol(std::istream& in, const std::string& name);
std::vector<Atom> read_atoms(std::istream& in, const std::string& name, Format format,
                             const PdbOptions& options = {});

// "xyz", "pdb"/"ent", "mol"/"mdl", "sdf"/"sd" in any letter case.
std::optional<Format> format_from_word(std::string_view word);
// The format named by a file's extension.
std::optional<Format> format_from_name(std::string_view path);

// Element of a PDB atom from its four-character name field (columns 13-16),
// for records whose element columns are blank; 0 when none can be found.
int element_from_pdb_name(std::string_view name);

// Moves the atoms so that the middle of their bounding box is the origin,
// where the renderer centres its picture.
void center(std::vector<Atom>& atoms);

// Drops the hydrogen atoms.
void drop_hydrogens(std::vector<Atom>& atoms);

// The coordinate file: one "atomic-number x y z" line per atom, each
// coordinate in the shortest decimal form that reads back to the same double.
std::string coordinate_text(const std::vector<Atom>& atoms);

// Throws InputError, naming the file and the atom's line, for a coordinate
// the coordinate file cannot hold: one the renderer would not read back as
// the same number (not finite, as centring far-apart atoms can make it).
void check_writable(const std::vector<Atom>& atoms, const std::string& name);

}  // namespace vexil::import
