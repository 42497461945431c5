/*
 * Runs the import command: it parses the arguments, reads the first frame of a molecule file, and
 * writes its atoms as coordinate text to a file or to standard output. parse fills an Args or
 * throws UsageError, and run_import turns that and the reader's exceptions into a message on err
 * and a status of 1. Notes and warnings also go to err, which keeps them out of coordinates
 * written to out. The text is built in full before any output is opened, so a reading error leaves
 * the output untouched.
 */
#include "import/cli.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

#include "base/output_file.h"
#include "classic/scene/elements.h"
#include "classic/scene/types.h"
#include "import/import.h"
#include "molecule/elements.h"
#include "molecule/input_file.h"
#include "molecule/read.h"
#include "molecule/text.h"

namespace vexil::import {

namespace {

using molecule::Format;
using molecule::InputError;

// The formats the importer reads: not its own coordinate file.
std::optional<Format> import_format(std::optional<Format> f) { return f == Format::coo ? std::nullopt : f; }

const char kUsage[] =
    "usage: vexil-import [options] FILE\n"
    "\n"
    "Writes a vexil coordinate file (\"atomic-number x y z\" per line) from an\n"
    "XYZ, PDB, PDBQT, mmCIF, MOL/SDF, MOL2 or GRO file, each also gzip-compressed.\n"
    "The format comes from -f, else the file's extension (.xyz, .pdb/.ent, .pdbqt,\n"
    ".cif/.mmcif, .mol/.mdl, .sdf/.sd, .mol2, .gro, under a .gz one), else the\n"
    "content.  FILE - reads standard input.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE   write to FILE instead of standard output\n"
    "  -f, --format NAME   read as xyz, pdb, pdbqt, cif, mol, sdf, mol2 or gro\n"
    "                      whatever the extension\n"
    "  -w, --no-water      leave out waters (PDB residues HOH, WAT, DOD, ...)\n"
    "      --no-hydrogens  leave out hydrogen atoms\n"
    "  -c, --center        move the molecule so the middle of its bounding box\n"
    "                      is the origin, the middle of vexil's picture\n"
    "  -h, --help          print this text\n"
    "\n"
    "Only the first frame of an XYZ or GRO file, the first model of a PDB or mmCIF\n"
    "file and the first molecule of an SD or MOL2 file are read; of alternate\n"
    "locations, each atom's first.  Exit status: 0 on success, 1 on any error.\n";

// The command line as parsed. An empty output means standard output, as "-" does, and an unset
// format leaves the choice to the input's name or content.
struct Args {
    std::string input;
    std::string output;
    std::optional<Format> format;
    molecule::ReadOptions read;
    bool center = false;
    bool help = false;
};

// A type of its own for command-line mistakes, so that run_import can add the hint about --help to
// these alone.
class UsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the arguments from left to right. A repeated option overwrites the earlier value, while a
// second input file is refused.
Args parse(int argc, char** argv) {
    Args a;
    bool have_input = false, options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Takes the value of the current option. In the separate form it advances the loop's own
        // i, so the value is not read again as an argument.
        auto value = [&](std::string_view opt) -> std::string {
            // "--format=pdb", or the next argument
            if (arg.size() > opt.size() && arg[opt.size()] == '=') return std::string(arg.substr(opt.size() + 1));
            if (i + 1 >= argc) throw UsageError(std::string(opt) + " needs a value");
            return argv[++i];
        };
        // The "=" form is for long options only: "--output=a" matches "--output", while
        // "--outputs" and "-o=a" do not.
        auto is = [&](std::string_view opt) {
            return arg == opt || (opt.starts_with("--") && arg.starts_with(opt) && arg.size() > opt.size() &&
                                  arg[opt.size()] == '=');
        };
        // A lone "-" is an input name, not an option, and after "--" everything is, so a file
        // called "-x.pdb" can still be given.
        if (options_done || arg == "-" || !arg.starts_with("-")) {
            if (have_input) throw UsageError("more than one input file (" + a.input + ", " + std::string(arg) + ")");
            a.input = arg;
            have_input = true;
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "-h" || arg == "--help") {
            a.help = true;
        } else if (is("-o") || is("--output")) {
            // value() looks for "=" right after the spelling it is given, so it must get the one
            // that was used: in "--output=a" the sign is at index 8, the length of "--output".
            a.output = value(arg.starts_with("--") ? "--output" : "-o");
            if (a.output.empty()) throw UsageError("the output file name is empty");
        } else if (is("-f") || is("--format")) {
            std::string word = value(arg.starts_with("--") ? "--format" : "-f");
            // The word for the program's own coordinate format becomes empty here, and so gets the
            // same error as a word nobody knows.
            a.format = import_format(molecule::format_from_word(word));
            if (!a.format)
                throw UsageError("unknown format '" + word + "': vexil-import reads " + molecule::format_words(false));
        } else if (arg == "-w" || arg == "--no-water") {
            a.read.no_water = true;
        } else if (arg == "--no-hydrogens") {
            a.read.no_hydrogens = true;
        } else if (arg == "-c" || arg == "--center") {
            a.center = true;
        } else {
            static const std::vector<std::string> kOptions = {"--output", "--format", "--no-water", "--no-hydrogens",
                                                              "--center", "--help"};
            // Any "=value" part is cut off before the search for a near name: "--formt=pdb" is
            // compared as "--formt".
            const std::string name(arg.substr(0, arg.find('=')));
            const auto near = molecule::nearest(name, kOptions);
            throw UsageError("unknown option " + std::string(arg) + (near ? ": did you mean " + *near + "?" : ""));
        }
    }
    // Help needs no input file, but a bad option beside it is still an error.
    if (!a.help && !have_input) throw UsageError("no input file");
    return a;
}

// Atoms of elements the classic command has no radius for are drawn as
// nothing; its element table and atom limit are what a coordinate file is for.
void note_invisible(const std::vector<Atom>& atoms, const std::string& name, std::FILE* err) {
    // The set lists each element once, in order of atomic number, however many atoms it has.
    std::set<int> others;
    for (const Atom& a : atoms) {
        if (!vexil::is_drawn_element(a.number)) others.insert(a.number);
    }
    if (others.empty()) return;
    std::string list;
    for (int z : others) list += (list.empty() ? "" : " ") + std::string(elements::symbol(z));
    std::fprintf(err,
                 "vexil-import: note: %s: vexil knows only H C N O P S and draws atoms of %s with no sphere\n",
                 name.c_str(), list.c_str());
}

}  // namespace

// Returns the exit status. Warnings and notes do not change it; only a failure to parse, read,
// check or write gives 1.
int run_import(int argc, char** argv, std::FILE* out, std::FILE* err) {
    Args args;
    try {
        args = parse(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(err, "vexil-import: %s\n(vexil-import --help prints the usage)\n", e.what());
        return 1;
    }
    if (args.help) {
        std::fputs(kUsage, out);
        return std::fflush(out) == 0 ? 0 : 1;
    }
    const bool from_stdin = args.input == "-";
    const std::string name = from_stdin ? "<stdin>" : args.input;
    std::vector<Atom> atoms;
    std::vector<std::string> notes;
    try {
        molecule::InputFile input(args.input, args.format, name);
        // A format found from the name or the content gets the same limit as one given with -f,
        // and ends in the "cannot tell the format" message below.
        if (!import_format(input.format())) throw molecule::UnknownFormat(name, 0, "the coordinate file");
        molecule::FrameReader reader(input.stream(), name, input.format(), args.read);
        molecule::Molecule m;
        // next() is called once, so later frames are not asked for; a file without a first frame
        // is an error, unlike a frame without atoms.
        if (!reader.next(m)) throw InputError(name, 0, "there is no frame 0: the file has 0 frames (counted from 0)");
        // The input and the reader end with this block, so the atoms and notes are carried out of
        // it.
        atoms = std::move(m.atoms);
        notes = reader.notes();
    } catch (const molecule::CannotOpen& e) {
        std::fprintf(err, "vexil-import: cannot open %s: %s\n", name.c_str(), e.reason().c_str());
        return 1;
    } catch (const molecule::UnknownFormat&) {
        std::fprintf(err, "vexil-import: %s: cannot tell the format from the %scontent; give -f: vexil-import reads %s\n",
                     name.c_str(), from_stdin ? "" : "name or the ", molecule::format_words(false).c_str());
        return 1;
    } catch (const InputError& e) {
        std::fprintf(err, "vexil-import: %s\n", e.what());
        return 1;
    }
    for (const std::string& note : notes) std::fprintf(err, "vexil-import: note: %s\n", note.c_str());
    // Centring comes before the check, so that the check sees the coordinates that will be
    // written.
    if (args.center) center(atoms);
    try {
        check_writable(atoms, name);
    } catch (const InputError& e) {
        std::fprintf(err, "vexil-import: %s\n", e.what());
        return 1;
    }
    // Only a warning: the output is still written and the status can be 0.
    if (atoms.empty()) std::fprintf(err, "vexil-import: warning: %s: no atoms to write\n", name.c_str());
    if (atoms.size() > static_cast<std::size_t>(kMaxAtoms))
        std::fprintf(err, "vexil-import: warning: %s: %zu atoms written; vexil draws only the first %d\n",
                     name.c_str(), atoms.size(), kMaxAtoms);
    note_invisible(atoms, name, err);

    const std::string text = coordinate_text(atoms);
    if (args.output.empty() || args.output == "-") {
        bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        // The flush is part of the test, because fwrite may only have filled the buffer and a full
        // disk can show up here first.
        if (std::fflush(out) != 0 || !ok) {
            std::fprintf(err, "vexil-import: cannot write standard output: %s\n", std::strerror(errno));
            return 1;
        }
        return 0;
    }
    OutputFile file;
    bool ok = file.create(args.output);
    if (ok) {
        ok = std::fwrite(text.data(), 1, text.size(), file.stream()) == text.size();
        // Success needs both the full write and the commit.
        ok = file.commit() && ok;
    }
    if (!ok) {
        std::fprintf(err, "vexil-import: cannot write %s: %s\n", args.output.c_str(), file.reason().c_str());
        return 1;
    }
    return 0;
}

}  // namespace vexil::import
