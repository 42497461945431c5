// Compressed input read as it streams, one gzip member after another, and
// failing clearly; formats told from the content.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gzip_util.h"
#include "molecule/format_files.h"
#include "molecule/gzip_stream.h"
#include "molecule/input_file.h"
#include "molecule/read.h"
#include "molecule/sniff.h"

namespace vm = vexil::molecule;
using vexil_test::gzip;
using vm::Format;
using vm::InputError;
using namespace format_files;

namespace {

// Serves bytes through sgetn, counting what was taken (from any thread);
// it can seek to its start, or not, as a pipe.
class CountingSource : public std::streambuf {
  public:
    CountingSource(const std::string& bytes, bool seekable) : bytes_(bytes), seekable_(seekable) {}
    std::size_t taken() const { return taken_; }

  protected:
    // Only the bulk read is overridden. A single-character read would fall to the base class's
    // underflow, which reports the end at once, so whatever reads from this source has to go
    // through sgetn.
    std::streamsize xsgetn(char* out, std::streamsize n) override {
        // The position is also the count. With 10 bytes, 7 of them taken and 8 asked for, k is 3;
        // at the end k is 0, which the caller sees as the end of input.
        const std::size_t at = taken_, k = std::min<std::size_t>(static_cast<std::size_t>(n), bytes_.size() - at);
        bytes_.copy(out, k, at);
        taken_ = at + k;
        return static_cast<std::streamsize>(k);
    }
    // Answers just the question of where the source stands now, offset 0 from the current
    // position. A source that cannot seek gives -1 even to that, as a pipe does.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (!seekable_ || off != 0 || dir != std::ios_base::cur) return pos_type(off_type(-1));
        return pos_type(static_cast<off_type>(taken_));
    }
    // Going back to the start also sets the count to zero, so after a rewind taken() counts from
    // the start again.
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
        if (!seekable_ || pos != pos_type(0)) return pos_type(off_type(-1));
        taken_ = 0;
        return pos;
    }

  private:
    // Held by reference, not copied: the string must outlive the source.
    const std::string& bytes_;
    bool seekable_;
    // Atomic because a read-ahead thread may advance it while the test's thread calls taken().
    // xsgetn loads and stores it in two separate steps, so this suits one reading thread at a
    // time.
    std::atomic<std::size_t> taken_{0};
};

}  // namespace

TEST(Gzip, StreamsMembersAndFailsClearly) {
    Scratch scratch;
    const std::string xyz = slurp(data("alanine.xyz"));
    // two members one after the other are one stream: two frames
    const vm::Molecule second = read_file(scratch.write("two.xyz.gz", gzip(xyz) + gzip(xyz)), 1);
    // Frame 1 exists only if reading goes on past the end of the first gzip member.
    EXPECT_EQ(second.atoms.size(), 16u);
    const std::string packed = gzip(xyz);
    std::string corrupt = packed;
    // Two neighbouring bytes in the middle are changed; XOR with a nonzero value always alters a
    // byte. The start and the length stay as they were, so the data still looks like gzip and is
    // not short, which keeps this case apart from the other three.
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[corrupt.size() / 2 + 1] ^= 0x55;
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } bad[] = {
        {"cut.xyz.gz", packed.substr(0, packed.size() / 2), "the gzip data ends early: the file is cut short"},
        {"plain.xyz.gz", xyz, "not gzip data: the name ends in .gz but the file does not start with"},
        {"empty.xyz.gz", "", "not gzip data: the file is empty"},
        {"corrupt.xyz.gz", corrupt, "corrupt gzip data"},
    };
    for (const auto& c : bad) {
        const std::string path = scratch.write(c.name, c.bytes);
        const std::string what = reason([&] { read_file(path); });
        // Path and message are searched for as one string, so the message must come straight after
        // the file's name.
        EXPECT_NE(what.find(path + ": " + c.message), std::string::npos) << what;
    }
    // Inflated as it is read, from a file (ahead, on a thread) or a pipe:
    // after the first of many frames little of the compressed data has
    // been taken.
    std::string trajectory;
    // A fixed seed gives the same trajectory on every run. Random digits compress poorly, which
    // keeps the compressed data large enough for the bound below to mean something.
    unsigned long seed = 12345;
    char line[64];
    for (int frame = 0; frame < 300; ++frame) {
        trajectory += "1000\nframe\n";
        for (int i = 0; i < 1000; ++i) {
            // A linear congruential step; unsigned arithmetic wraps on overflow, as the generator
            // needs. The constants take a 64-bit unsigned long.
            seed = seed * 6364136223846793005ul + 1442695040888963407ul;
            // The three coordinates come from separate bits of the seed: the top 24 give at most
            // 1677.7215, the two groups of 20 below at most 104.8575. The longest line is thus 30
            // characters, well within the buffer.
            std::snprintf(line, sizeof line, "C %.4f %.4f %.4f\n", (seed >> 40) * 1e-4, (seed >> 20 & 0xfffff) * 1e-4,
                          (seed & 0xfffff) * 1e-4);
            trajectory += line;
        }
    }
    const std::string compressed = gzip(trajectory);
    // The most compressed data that may be gone after one frame. The check that the whole is over
    // three times as large makes a reader that swallows everything first fail.
    constexpr std::size_t kBound = 1000000;
    EXPECT_GT(compressed.size(), 3 * kBound);
    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "file" : "pipe");
        CountingSource raw(compressed, seekable);
        vm::GzipBuffer buffer(&raw, "t");
        std::istream in(&buffer);
        vm::FrameReader reader(in, "t", Format::xyz);
        vm::Molecule m;
        ASSERT_TRUE(reader.next(m));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let a thread read ahead as far as it will
        EXPECT_LT(raw.taken(), kBound);
        // Starts at 1 because next() has already taken the first frame; skip() has to find the
        // other 299.
        long frames = 1;
        while (reader.skip()) ++frames;
        EXPECT_EQ(frames, 300);
        // By the last frame the source must be drained to its final byte.
        EXPECT_EQ(raw.taken(), compressed.size());
        // back to the start, and the same first frame again
        in.clear();
        // The clear() before this is needed because seekg does nothing on a stream whose fail bit
        // is set, and reading to the end may have set it. The seek must succeed on the file and
        // fail on the pipe.
        ASSERT_EQ(in.seekg(0).good(), seekable);
        if (!seekable) continue;
        // A new reader, since the first one has already run to the end of the trajectory.
        vm::FrameReader again(in, "t", Format::xyz);
        vm::Molecule first;
        ASSERT_TRUE(again.next(first));
        // The last of the 1000 atoms shows that the whole frame was read again. Exact equality
        // holds because the same text is parsed twice.
        EXPECT_EQ(first.atoms.at(999).x, m.atoms.at(999).x);
    }
}

TEST(Sniffing, TheContentTellsTheFormat) {
    const struct {
        const char* what;
        std::string head;
        // No value means that the content matches none of the known formats.
        std::optional<Format> format;
    } cases[] = {
        {"SD with a number for a title", "2244\n  -OEChem-\n\n  2  1  0     0  0  0  0  0  0999 V2000\n", Format::mol},
        {"XYZ whose comment looks like PDB", "1\nATOM from somewhere\nC 0 0 0\n", Format::xyz},
        {"XYZ of atomic numbers", "1\n\n6 0 0 0\n", Format::xyz},
        {"mmCIF after a comment", "# written by hand\ndata_1ABC\nloop_\n", Format::mmcif},
        {"MOL2 after comments", "# docked\n\n@<TRIPOS>MOLECULE\n", Format::mol2},
        {"SD ended", "x\n$$$$\n", Format::mol},
        {"PDB", "REMARK nothing\nATOM      1  N   GLY A   1       0.000   0.000   0.000\n", Format::pdb},
        {"old-style PDB", "ATOM      1  N   GLY A   1       0.000   0.000   0.000  1.00  0.00      1ABC 123\n",
         Format::pdb},
        {"PDBQT ligand", "REMARK x\nROOT\n", Format::pdbqt},
        {"PDBQT receptor",
         "ATOM      1  N   GLY A   1       0.000   0.000   0.000  1.00  0.00    -0.350 N \n", Format::pdbqt},
        {"GRO", "title\n 1\n    1SOL     OW    1   0.126   1.624   1.679\n", Format::gro},
        {"coordinate file", "8 0.0 0.0 0.1173\n1 0.0 0.7572 -0.4692\n", Format::coo},
        {"POSCAR", "TiO2\n1.0\n4.59 0 0\n0 4.59 0\n0 0 2.96\nTi O\n2 4\nDirect\n0 0 0\n", Format::vasp},
        {"POSCAR without names, selective, three scales",
         "x\n1 1 1.5\n4 0 0\n0 4 0\n0 0 4\n1 1\nSelective dynamics\nCartesian\n", Format::vasp},
        {"POSCAR's names as POTCAR's", "x\n1\n4 0 0\n0 4 0\n0 0 4\nNa_pv Cl\n1 1\nd\n", Format::vasp},
        {"nine numbers that are no POSCAR", "x\n1\n4 0 0\n0 4 0\n0 0 4\nNa Cl\n1 1\nthen\n", std::nullopt},
        {"prose", "Dear colleague,\nthe file is attached.\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(vm::sniff_format(c.head), c.format) << c.what;

    // Standard input: gzip known by its magic bytes, the format by the content.
    for (const std::string& bytes : {slurp(data("alanine.cif")), gzip(slurp(data("alanine.mol2")))}) {
        std::istringstream fake(bytes);
        // rdbuf returns the buffer it replaces. That one must be put back before the end of this
        // pass, when fake is destroyed and std::cin would be left pointing at a dead buffer.
        std::streambuf* saved = std::cin.rdbuf(fake.rdbuf());
        std::optional<Format> format;
        std::size_t atoms = 0;
        // An InputError is caught here so that the restoring of std::cin below still runs; the
        // test then fails through ADD_FAILURE.
        try {
            vm::InputFile input("-", std::nullopt, "-");
            format = input.format();
            // Standard input must refuse to rewind, even though the string buffer standing in for
            // it here could seek.
            EXPECT_FALSE(input.rewind());
            atoms = vm::read_frame(input.stream(), "-", input.format()).atoms.size();
        } catch (const InputError& e) {
            ADD_FAILURE() << e.what();
        }
        std::cin.rdbuf(saved);
        // The loop does not say which input it is on, so either format passes. After an error
        // format is still empty and atoms still 0, and both checks fail.
        EXPECT_TRUE(format == Format::mmcif || format == Format::mol2);
        EXPECT_EQ(atoms, 16u);
    }
}
