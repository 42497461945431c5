// Input made to hurt: every reader fails with the message it owes, from a
// file and from a pipe, on one thread and on several; memory follows the
// bytes there are, not a count or an index the file names; bonds stay
// bounded however densely atoms are packed.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <istream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "molecule/bonds.h"
#include "molecule/read.h"
#include "molecule/text.h"

namespace vm = vexil::molecule;
using vm::Format;
using vm::InputError;

namespace {

// A stream that cannot seek, as a pipe.
class PipeBuffer : public std::streambuf {
  public:
    // The whole text is the get area from the start. The base class does the rest: its underflow
    // reports the end of input and its seeks fail. The pointers lead into the member copy, so the
    // argument may be a temporary, but the buffer itself must stay where it is while a stream uses
    // it.
    explicit PipeBuffer(const std::string& text) : text_(text) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

  private:
    std::string text_;
};

enum class Source { file, pipe };

// The first frame of `text`; with `all`, the others are read too.
vm::Molecule read(const std::string& text, Format format, Source source, unsigned threads, bool all = false) {
    // Errors are not caught here: an InputError from the first frame, or with `all` from a later
    // one, goes to the caller.
    vm::ReadOptions options;
    options.threads = threads;
    std::istringstream file(text);
    PipeBuffer buffer(text);
    std::istream pipe(&buffer);
    // Both streams exist, but the reader is bound to just one of them by reference, so they must
    // outlive it.
    vm::FrameReader reader(source == Source::file ? static_cast<std::istream&>(file) : pipe, "in", format, options);
    vm::Molecule first, later;
    if (!reader.next(first)) ADD_FAILURE() << "no frame";
    // Later frames go into a molecule of their own, so that the first is still intact when it is
    // returned.
    while (all && reader.next(later)) {
    }
    return first;
}

// Gives atom lines only; the caller puts the count and the comment line in front. Atoms stand in
// rows of 100, so no two coincide: atom 250 is at x = 75, y = 2.
std::string xyz_lines(long atoms) {
    std::string text;
    for (long i = 0; i < atoms; ++i)
        text += "C " + std::to_string(1.5 * static_cast<double>(i % 100)) + " " + std::to_string(i / 100) + " 0\n";
    return text;
}

// The fields have fixed columns. The residue number has room for four digits, hence the remainder:
// serial 12345 gets residue 2345. A fifth digit would push the coordinates out of their columns.
std::string pdb_atom(int serial, double x) {
    char line[96];
    std::snprintf(line, sizeof line, "ATOM  %5d  C   GLY A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C\n", serial,
                  serial % 10000, x, 0.0, 0.0);
    return line;
}

// The first serial is the atom the record is about, the others its partners. Fields are five wide
// with nothing between them, so serials of five digits run together, as in CONECT4000080000.
std::string conect(std::initializer_list<int> serials) {
    std::string line = "CONECT";
    char field[8];
    for (int s : serials) {
        std::snprintf(field, sizeof field, "%5d", s);
        line += field;
    }
    return line + "\n";
}

const std::string kLong((1 << 20) - 64, 'x');  // a line of nearly a megabyte, within the bound on a line
const std::string kTooLong((1 << 20) + 1, 'x');  // a byte past it

// A first MOL2 molecule of three atoms, on lines 1 to 7.
const std::string kMol2Propane =
    "@<TRIPOS>MOLECULE\na\n3 0\n@<TRIPOS>ATOM\n1 C1 0 0 0 C.3\n2 C2 1.5 0 0 C.3\n3 C3 3 0 0 C.3\n";

}  // namespace

TEST(Hostile, EachReaderFailsWithTheMessageItOwes) {
    const std::string mol_v3000 = "m\n\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n";
    const std::string big = xyz_lines(20000);  // read in blocks on threads from a file
    const struct {
        const char* what;
        Format format;
        std::string text;
        long line;
        const char* message;  // the start of the reason
    } cases[] = {
        {"xyz count with no atoms", Format::xyz, "100000000\nclaims\n", 3,
         "frame 0 claims 100000000 atoms; the file ends after 0"},
        {"xyz count past memory", Format::xyz, "2000000000000000000\nclaims\n", 3,
         "frame 0 claims 2000000000000000000 atoms; the file ends after 0"},
        {"xyz count past memory, one atom", Format::xyz, "1000000000000000\nc\nC 0 0 0\n", 4,
         "frame 0 claims 1000000000000000 atoms; the file ends after 1"},
        {"xyz count past a long", Format::xyz, "99999999999999999999\nc\n", 1, "expected the number of atoms"},
        {"xyz count past a large frame", Format::xyz, "2000000000000000000\nc\n" + big, 20003,
         "frame 0 claims 2000000000000000000 atoms; the file ends after 20000"},
        {"xyz count in a later frame", Format::xyz, "1\na\nC 0 0 0\n100000000\nb\n", 6,
         "frame 1 claims 100000000 atoms; the file ends after 0"},
        {"xyz an atom more than the count", Format::xyz, "2\nc\nC 0 0 0\nO 1.2 0 0\n\nH 2 0 0\n", 6,
         "frame 0 lists 2 atoms but line 6 is another atom line"},
        {"xyz an atom more than a large count", Format::xyz, "19999\nc\n" + big, 20002,
         "frame 0 lists 19999 atoms but line 20002 is another atom line"},
        {"xyz neither count nor end", Format::xyz, "1\nc\nC 0 0 0\nthe end\n", 4,
         "frame 0 lists 1 atom but line 4 is neither the number of atoms of another frame nor the end of the file"},
        {"xyz blank line in a large frame", Format::xyz, "20000\nc\n" + xyz_lines(7690) + "\n" + xyz_lines(12310), 7693,
         "expected an element and x y z"},
        {"xyz long count line", Format::xyz, kLong + "\n", 1, "expected the number of atoms"},
        {"xyz long element", Format::xyz, "1\nc\n" + kLong + " 0 0 0\n", 3, "unknown element"},
        {"mol V3000 count with no atoms", Format::mol, mol_v3000 + "M  V30 COUNTS 100000000 0 0 0 0\nM  V30 BEGIN ATOM\n",
         8, "file ends before atom 1 of 100000000"},
        {"mol V3000 long atom index", Format::mol,
         mol_v3000 + "M  V30 COUNTS 1 0 0 0 0\nM  V30 BEGIN ATOM\nM  V30 " + kLong + " C 0 0 0 0\n", 8, "atom index"},
        {"coo long atomic number", Format::coo, "6 0 0 0\n" + kLong + " 1 1 1\n", 2, "record 2: expected an atomic number"},
        // A line past the bound, or bytes with no line end at all, in each
        // line-based format: an error of its line, read no further.
        {"xyz line too long", Format::xyz, "1\n" + kTooLong + "\nC 0 0 0\n", 2, "line 2 is longer than 1048576 bytes"},
        {"xyz atom line too long", Format::xyz, "1\nc\nC 0 0 0" + kTooLong + "\n", 3, "line 3 is longer than"},
        {"xyz atom line too long in a large frame", Format::xyz, "20000\nc\n" + xyz_lines(500) + kTooLong + "\n" + big,
         503, "line 503 is longer than"},
        {"pdb line too long", Format::pdb, pdb_atom(1, 0) + "REMARK" + kTooLong, 2, "line 2 is longer than"},
        {"mol line too long", Format::mol, "m\n" + kTooLong + "\r\n", 2, "line 2 is longer than"},
        {"mol2 NUL bytes", Format::mol2, std::string(3 << 20, '\0'), 1, "line 1 is longer than"},
        {"coo line too long", Format::coo, "6 0 0 0\n6 1.5 0 0" + kTooLong, 2, "line 2 is longer than"},
        {"gro line too long", Format::gro, kTooLong + "\n", 1, "line 1 is longer than"},
        {"mmcif NUL bytes", Format::mmcif, "data_x\n" + std::string(3 << 20, '\0'), 2, "line 2 is longer than"},
        // A molecule's atom ids are its own: a bond read before them, or
        // naming an id of the molecule before, is an error of its line.
        {"mol2 bonds before the atoms of a later molecule", Format::mol2,
         kMol2Propane + "@<TRIPOS>MOLECULE\nb\n1 1\n@<TRIPOS>BOND\n1 1 3 1\n@<TRIPOS>ATOM\n1 C1 0 0 0 C.3\n", 12,
         "a bond before the @<TRIPOS>ATOM section in frame 1"},
        {"mol2 bond to an atom of the molecule before", Format::mol2,
         kMol2Propane + "@<TRIPOS>MOLECULE\nb\n1 1\n@<TRIPOS>ATOM\n1 C1 0 0 0 C.3\n@<TRIPOS>BOND\n1 1 3 1\n", 14,
         "bond: no atom with id 3"},
        {"mol2 two atom sections", Format::mol2,
         kMol2Propane + "@<TRIPOS>MOLECULE\nb\n1 0\n@<TRIPOS>ATOM\n1 C1 0 0 0 C.3\n@<TRIPOS>ATOM\n1 C1 0 0 0 C.3\n",
         13, "a second @<TRIPOS>ATOM section in frame 1"},
    };
    for (const auto& c : cases)
        for (Source source : {Source::file, Source::pipe})
            for (unsigned threads : {1u, 4u}) {
                SCOPED_TRACE(std::string(c.what) + (source == Source::pipe ? ", pipe, " : ", file, ") +
                             std::to_string(threads) + " threads");
                try {
                    read(c.text, c.format, source, threads, true);
                    ADD_FAILURE() << "read without an error";
                } catch (const InputError& e) {
                    EXPECT_EQ(e.line(), c.line);
                    EXPECT_EQ(e.reason().rfind(c.message, 0), 0u) << e.reason();
                    EXPECT_LT(e.reason().size(), 300u) << "a message that quotes a whole line";
                }
            }
}

TEST(Hostile, LongLinesAreQuotedCutShortAtACharacter) {
    // 79 bytes of x, then a two-byte character across the cut at 80
    const std::string line = std::string(79, 'x') + "\xC3\xA9" + std::string(200, 'y');
    try {
        read("1\nc\n" + line + " 0 0 0\n", Format::xyz, Source::file, 1);
        ADD_FAILURE() << "read without an error";
    } catch (const InputError& e) {
        // The two-byte character occupies bytes 80 and 81, so a cut after 80 would keep half of
        // it. The quote stops at 79 instead, and the size given is that of the whole word: 79 + 2
        // + 200 = 281.
        EXPECT_EQ(e.reason(), "unknown element '" + std::string(79, 'x') + "...' (281 bytes)");
    }
}

TEST(Hostile, TextReadWholeIsBounded) {
    // An mmCIF or CIF beyond its bound: an error before the text is
    // parsed, whatever the text is.
    std::string cif = "data_x\nloop_\n_atom_site.type_symbol\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
                      "_atom_site.Cartn_z\n";
    while (cif.size() < (3u << 20)) cif += "C 0 0 0\n";
    vm::ReadOptions options;
    options.most_whole_bytes = 2u << 20;
    std::istringstream in(cif);
    try {
        vm::read_frame(in, "big.cif", Format::mmcif, 0, options);
        ADD_FAILURE() << "read past the bound";
    } catch (const InputError& e) {
        EXPECT_EQ(e.reason(), "more than 2 MiB of text: an mmCIF or CIF file is read whole, and at most that much");
    }
    options.most_whole_bytes = 4u << 20;
    std::istringstream again(cif);
    EXPECT_EQ(vm::read_frame(again, "big.cif", Format::mmcif, 0, options).atoms.size(), (cif.size() - 93) / 8);
}

TEST(Hostile, TheLineBoundCountsTheLineWithoutItsEnd) {
    // Exactly the bound, with either line end or none, is read whole; a
    // byte more is an error of its line.
    const std::size_t most = vm::kMostLineBytes;
    for (const char* end : {"\n", "\r\n", ""}) {
        SCOPED_TRACE(std::string(end) == "\n" ? "LF" : *end ? "CRLF" : "none");
        std::istringstream in("a\n" + std::string(most, 'y') + end);
        vm::Lines lines(in, "in");
        std::string line;
        ASSERT_TRUE(lines.next(line));
        ASSERT_TRUE(lines.next(line));
        EXPECT_EQ(line.size(), most);
        EXPECT_FALSE(lines.next(line));
        std::istringstream over("a\n" + std::string(most + 1, 'y') + end + "b\n");
        vm::Lines more(over, "in");
        ASSERT_TRUE(more.next(line));
        try {
            more.next(line);
            ADD_FAILURE() << "read a line past the bound";
        } catch (const InputError& e) {
            EXPECT_EQ(e.line(), 2);
        }
    }
}

TEST(Hostile, ControlCharactersAreQuotedEscaped) {
    // What a terminal would take as a command (a title set, the screen
    // cleared, a C1 introducer) is written as bytes; characters stay.
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b]0;owned\x07", "'\\x1b]0;owned\\x07'"},
        {"\x1b[2J\x1b[H", "'\\x1b[2J\\x1b[H'"},
        {"a\tb\rc\n", "'a\\tb\\rc\\n'"},
        {std::string("nul\0", 4), "'nul\\x00'"},
        {"\x7f", "'\\x7f'"},
        {"\xc2\x9b" "31m", "'\\xc2\\x9b31m'"},  // U+009B, a C1 control
        {"\x9b" "31m", "'\\x9b31m'"},              // the same as a lone byte
        {"\xe2\x82", "'\\xe2\\x82'"},            // a character cut short
        {"Fe\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "'Fe\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80'"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(vm::quoted(text), shown);
    try {
        read("1\nc\n\x1b]0;owned\x07 0 0 0\n", Format::xyz, Source::file, 1);
        ADD_FAILURE() << "read without an error";
    } catch (const InputError& e) {
        EXPECT_EQ(e.reason(), "unknown element '\\x1b]0;owned\\x07'");
    }
}

TEST(Hostile, ByteOrderMarkBeforeAnyFormat) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        Format format;
        std::string text;
    } cases[] = {
        {Format::xyz, "2\nwater's heavy atoms\nO 0 0 0\nS 1.2 0 0\n"},
        {Format::pdb, pdb_atom(1, 0) + pdb_atom(2, 1.2)},  // the first line is an atom
        {Format::mol, "m\n\n\n  2  0  0  0  0  0  0  0  0  0999 V2000\n"
                      "    0.0000    0.0000    0.0000 O   0  0\n    1.2000    0.0000    0.0000 S   0  0\nM  END\n"},
        {Format::coo, "8 0 0 0\n16 1.2 0 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        const vm::Molecule plain = read(c.text, c.format, Source::file, 1);
        // The marked text comes through a pipe, where a reader cannot look for the mark and then
        // seek back to the start.
        const vm::Molecule marked = read(bom + c.text, c.format, Source::pipe, 1);
        ASSERT_EQ(marked.atoms.size(), 2u);
        EXPECT_EQ(marked.atoms.size(), plain.atoms.size());
        EXPECT_EQ(marked.atoms[1].x, plain.atoms[1].x);
    }
    // only at the start: a mark later on is what it is, and named visibly
    try {
        read("1\n" + bom + "c\n" + bom + "C 0 0 0\n", Format::xyz, Source::file, 1);
        ADD_FAILURE() << "read without an error";
    } catch (const InputError& e) {
        EXPECT_EQ(e.line(), 3);
    }
}

TEST(Hostile, ConectBeforeLaterAtomsNamesAnyAtomOfTheFrame) {
    // The first record comes after one atom; the others name atoms that
    // come after them, and the last atoms of a frame of 300.
    std::string text = pdb_atom(1, 0) + conect({1}) + conect({1, 2}) + conect({300, 299});
    for (int s = 2; s <= 300; ++s) text += pdb_atom(s, 1.5 * (s - 1));
    text += conect({150, 151, 149});
    const vm::Molecule m = read(text, Format::pdb, Source::file, 1);
    ASSERT_EQ(m.atoms.size(), 300u);
    // There is one flag for each atom of the frame, including those read after the first records.
    ASSERT_EQ(m.bonds_listed.size(), 300u);
    std::vector<std::pair<uint32_t, uint32_t>> bonds;
    for (const vm::Bond& b : m.bonds) bonds.push_back({b.a, b.b});
    // Serial s is index s - 1 here, so the record 150, 151, 149 gives {149, 150} and {148, 149}.
    // Bonds come out with the lower index first and in ascending order, whatever the order of the
    // records. The atoms are 1.5 apart, yet only listed bonds appear: reading adds none by
    // distance.
    EXPECT_EQ(bonds, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {148, 149}, {149, 150}, {298, 299}}));
    std::vector<uint32_t> listed;
    for (uint32_t i = 0; i < m.bonds_listed.size(); ++i)
        if (m.bonds_listed[i]) listed.push_back(i);
    // Both ends of a listed bond are flagged, not just the atom that the record is about.
    EXPECT_EQ(listed, (std::vector<uint32_t>{0, 1, 148, 149, 150, 298, 299}));
}

TEST(Hostile, ConectLookupIsLinear) {
    // Each atom followed by a record naming an atom that is not there: the
    // look-up is built once per frame, not once per record.
    for (int atoms : {1000, 40000}) {
        std::string model;
        // Serials run from 1 to `atoms` and partners from atoms + 1 to twice that, so no partner
        // is ever found and no bond made. The highest, 80000, still fits the five columns.
        for (int s = 1; s <= atoms; ++s) model += pdb_atom(s, 1.5 * (s % 100)) + conect({s, atoms + s});
        const std::string text = "MODEL        1\n" + model + "ENDMDL\nMODEL        2\n" + model + "ENDMDL\n";
        vm::ReadWork work;
        vm::ReadOptions options;
        // The reader counts its work through this pointer. Counts do not vary with the speed of
        // the machine, as times would.
        options.work = &work;
        std::istringstream in(text);
        vm::FrameReader reader(in, "in", Format::pdb, options);
        vm::Molecule m;
        long frames = 0;
        while (reader.next(m)) {
            ASSERT_EQ(m.atoms.size(), static_cast<std::size_t>(atoms));
            EXPECT_TRUE(m.bonds.empty());
            ++frames;
        }
        ASSERT_EQ(frames, 2);
        // Each atom is indexed once in each of the two frames: 80000 in all for 40000 atoms.
        // Building the index again for each record would make that grow with the square of the
        // atoms.
        EXPECT_EQ(work.serials_indexed, 2u * atoms);
        EXPECT_EQ(work.serial_lookups, 2u * 3 * atoms);  // the record's atom, its own and its partner's
    }
}

namespace {

// The peak resident memory, in KiB, of a child process that runs `body`.
long child_peak_kib(const std::function<void()>& body) {
    // A peak never goes down again within a process, so each measurement needs a process of its
    // own.
    const pid_t pid = fork();
    if (pid == 0) {
        // A body that hangs is killed by the signal after a minute. The child then has not exited
        // normally, and the result is -1.
        alarm(60);
        // The bodies measured may well end in an InputError. It is dropped here because only the
        // memory counts, and it must not unwind into the copy of the test runner that the child
        // holds.
        try {
            body();
        } catch (...) {
        }
        // Leaves without running exit handlers or flushing the output buffers copied from the
        // parent, which would otherwise be written twice.
        _exit(0);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 gives the usage of this one child, where getrusage would give the largest over all
    // children so far. The result is -1 if the fork or the wait failed or a signal ended the
    // child.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
    return usage.ru_maxrss;
}

// Kib above what a child that does nothing holds.
long child_growth_kib(const std::function<void()>& body) { return child_peak_kib(body) - child_peak_kib([] {}); }

#ifdef VEXIL_SANITIZE
constexpr bool kSanitized = true;  // the sanitizers reserve and touch memory of their own
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

TEST(Hostile, MemoryFollowsTheBytesNotTheCount) {
    if (kSanitized) GTEST_SKIP() << "memory is not measured under the sanitizers";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"1e8 atoms claimed", "100000000\nclaims\n"},
        {"2e18 atoms claimed", "2000000000000000000\nclaims\n"},
        {"1e15 atoms claimed, one there", "1000000000000000\nc\nC 0 0 0\n"},
    };
    for (const auto& c : cases)
        for (Source source : {Source::file, Source::pipe}) {
            SCOPED_TRACE(std::string(c.what) + (source == Source::pipe ? ", pipe" : ", file"));
            const long kib = child_growth_kib([&] { read(c.text, Format::xyz, source, 8); });
            // Small negative values are noise between two children; a failed child gives -1 less
            // several megabytes and falls below this bound.
            EXPECT_GE(kib, -1024);  // the child ran
            // The coordinates alone take 24 bytes an atom, so filling storage for the claimed 1e8
            // atoms would take 2.4 GB.
            EXPECT_LT(kib, 16 * 1024) << "KiB";
        }
}

TEST(Hostile, PipeBuffersDoNotGrowWithThreads) {
    if (kSanitized) GTEST_SKIP() << "memory is not measured under the sanitizers";
    const std::string text = "60000\nc\n" + xyz_lines(60000);
    const long two = child_growth_kib([&] { read(text, Format::xyz, Source::pipe, 2); });
    const long many = child_growth_kib([&] { read(text, Format::xyz, Source::pipe, 2000); });
    // A child that failed would give a negative number and make the comparison below meaningless.
    ASSERT_GT(two, 0);
    // The bound leaves about 4 KiB for each of the 1998 extra threads, too little for a block of
    // text per thread.
    EXPECT_LT(many - two, 8 * 1024) << "KiB more at 2000 threads than at 2 (" << two << " KiB)";
}

TEST(Hostile, BondsOfDenselyPackedAtomsStayLinear) {
    // 12 000 caesium atoms in a 10 Å cube: about 22 million pairs lie
    // within bonding distance; each atom keeps its 16 nearest, and the
    // count of pairs left out is of those the search saw, far fewer.
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0.0, 10.0);
    vm::Molecule packed;
    for (int i = 0; i < 12000; ++i) packed.atoms.push_back({55, u(rng), u(rng), u(rng)});
    auto bonded = [&](unsigned threads, std::size_t* dropped) {
        vm::Molecule m = packed;
        *dropped = vm::add_distance_bonds(m, vm::kDefaultBondTolerance, threads);
        return m.bonds;
    };
    std::size_t dropped = 0;
    const std::vector<vm::Bond> one = bonded(1, &dropped);
    EXPECT_GT(dropped, 12000u * 8);
    EXPECT_LT(dropped, 22000000u);
    std::vector<int> degree(packed.atoms.size());
    for (const vm::Bond& b : one) ++degree[b.a], ++degree[b.b];
    EXPECT_LE(*std::max_element(degree.begin(), degree.end()), 16);
    EXPECT_GT(one.size(), 12000u * 4);
    for (unsigned threads : {8u}) {
        std::size_t d = 0;
        const std::vector<vm::Bond> many = bonded(threads, &d);
        EXPECT_EQ(d, dropped);
        ASSERT_EQ(many.size(), one.size()) << threads << " threads";
        EXPECT_TRUE(std::equal(many.begin(), many.end(), one.begin(),
                               [](const vm::Bond& p, const vm::Bond& q) { return p.a == q.a && p.b == q.b; }));
    }
    if (kSanitized) return;
    const long kib = child_growth_kib([&] { bonded(8, &dropped); });
    EXPECT_LT(kib, 32 * 1024) << "KiB";
}
