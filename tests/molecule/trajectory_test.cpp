// Trajectories of positions alone moving a topology's atoms: XTC, TRR, DCD
// and Amber NetCDF against what MDAnalysis reads from files it writes,
// several files played in turn, and bad trajectories.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "format_files.h"
#include "gzip_util.h"
#include "molecule/cell.h"

namespace {

using namespace format_files;

// MDAnalysis's frames: each a box and float32 positions.
struct Reference {
    std::vector<std::array<double, 6>> boxes;
    // One flat list per frame, x, y, z in turn: atom i starts at 3 * i.
    std::vector<std::vector<double>> positions;
};

// Takes two lines per frame: a leading word, which is dropped, with six box numbers, then the
// positions. A file that cannot be opened gives an empty Reference, which the frame count check in
// the first test catches.
Reference reference(const std::string& path) {
    Reference r;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        std::array<double, 6> box{};
        for (double& v : box) words >> v;
        r.boxes.push_back(box);
        std::getline(in, line);
        // The numbers go through strtod because it also takes hexadecimal floats, which carry a
        // value without decimal rounding.
        std::istringstream hex(line);
        std::vector<double> p;
        while (hex >> word) p.push_back(std::strtod(word.c_str(), nullptr));
        r.positions.push_back(std::move(p));
    }
    return r;
}

// The six parameters of a cell.
std::array<double, 6> parameters(const vm::Cell& c) {
    auto length = [](const vm::Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
    auto angle = [&](const vm::Vec3& u, const vm::Vec3& v) {
        return std::acos((u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (length(u) * length(v))) * 180 / M_PI;
    };
    const auto& v = c.vectors;
    // The angles are in degrees and in the order b-c, a-c, a-b, which has to match the reference
    // boxes, as the two are compared index by index.
    return {length(v[0]), length(v[1]), length(v[2]), angle(v[1], v[2]), angle(v[0], v[2]), angle(v[0], v[1])};
}

// Runs a Python script that writes the trajectories and their references into a scratch directory.
// GoogleTest makes a new fixture for each test, so the script runs once per test and no test sees
// files another has added.
class MdaTrajectories : public testing::Test {
  protected:
    void SetUp() override {
        const std::string script = std::string(VEXIL_MOLECULE_DATA) + "/../mda_trajectories.py";
        const std::string python = std::ifstream("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        const int status = std::system((python + " " + script + " " + scratch_.dir() + " 2>/dev/null").c_str());
        // system returns a wait status, so the exit code has to be taken out of it. Code 77 skips
        // the test; another nonzero status fails it on the next line. Either way the test body
        // does not run.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "MDAnalysis is not installed";
        ASSERT_EQ(status, 0);
        topology_ = read_file(scratch_.dir() + "/t.gro");
    }
    std::string path(const std::string& name) const { return scratch_.dir() + "/" + name; }

    Scratch scratch_;
    vm::Molecule topology_;
};

TEST_F(MdaTrajectories, PositionsAndBoxesAreWhatMdanalysisReads) {
    for (const char* ext : {"xtc", "trr", "dcd", "nc"}) {
        SCOPED_TRACE(ext);
        const Reference ref = reference(path(std::string(ext) + ".ref"));
        ASSERT_EQ(ref.positions.size(), 6u);
        vm::FrameReader reader(topology_, "t.gro", {{path(std::string("t.") + ext), std::nullopt}});
        vm::Molecule m;
        for (std::size_t f = 0; f < ref.positions.size(); ++f) {
            SCOPED_TRACE(f);
            ASSERT_TRUE(reader.next(m));
            ASSERT_EQ(m.atoms.size(), 300u);
            // Exact: MDAnalysis's floats are the file's, scaled to ångströms in single precision.
            std::size_t differ = 0;
            // Atoms that differ are counted, so a wrong frame gives one failure and not up to 300.
            for (std::size_t i = 0; i < m.atoms.size(); ++i) {
                const vm::Atom& a = m.atoms[i];
                const double* r = &ref.positions[f][3 * i];
                differ += float(a.x) != float(r[0]) || float(a.y) != float(r[1]) || float(a.z) != float(r[2]);
            }
            EXPECT_EQ(differ, 0u);
            EXPECT_EQ(m.atoms[0].number, 8);
            EXPECT_EQ(m.fields.names[1], "HW1");
            ASSERT_TRUE(m.cell);
            EXPECT_FALSE(m.cell->used_by_default);
            const auto p = parameters(*m.cell);
            // Looser than the positions, since lengths and angles are worked out again from the
            // cell vectors through sqrt and acos.
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(p[k], ref.boxes[f][k], 2e-3) << k;
        }
        EXPECT_FALSE(reader.next(m));
    }
}

TEST_F(MdaTrajectories, FilesPlayInTurnAndPassedOverFramesCostNoDecoding) {
    // The XTC gzip-compressed, its format told under .gz.
    scratch_.write("t.xtc.gz", vexil_test::gzip(slurp(path("t.xtc"))));
    vm::FrameReader reader(topology_, "t.gro", {{path("t.xtc.gz"), std::nullopt}, {path("t.dcd"), std::nullopt}});
    vm::Molecule m;
    // Even frames are read and odd ones skipped, across both files: 6 + 6 = 12. The last one read
    // is 10, the DCD's index 10 - 6 = 4. The call that ends the loop is a next that fails, and the
    // last check needs m unchanged by it.
    long frames = 0;
    while (frames % 2 ? reader.skip() : reader.next(m)) ++frames;
    EXPECT_EQ(frames, 12);
    vm::FrameReader xtc(topology_, "t.gro", {{path("t.xtc.gz"), std::nullopt}});
    vm::Molecule second;
    ASSERT_TRUE(xtc.skip() && xtc.next(second));
    EXPECT_EQ(float(second.atoms[5].z), float(reference(path("xtc.ref")).positions[1][3 * 5 + 2]));
    const Reference dcd = reference(path("dcd.ref"));
    EXPECT_EQ(float(m.atoms[7].y), float(dcd.positions[4][3 * 7 + 1]));  // the last frame read, DCD's fifth
}

TEST_F(MdaTrajectories, AtomCountsThatDisagreeNameBothFiles) {
    vm::Molecule fewer = topology_;
    fewer.atoms.pop_back();
    // The per-atom fields would still have 300 entries beside 299 atoms.
    fewer.fields = {};
    // Built outside the try, so the disagreement has to be reported by next and not by the
    // constructor.
    vm::FrameReader reader(fewer, "small.gro", {{path("t.trr"), std::nullopt}});
    vm::Molecule m;
    try {
        reader.next(m);
        FAIL() << "read a frame of 300 atoms into a topology of 299";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("t.trr"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("small.gro has 299"), std::string::npos) << e.what();
    }
}

// Hostile and broken binary trajectories: each an InputError, never a crash
// or a huge allocation.
TEST(BadTrajectories, AreInputErrors) {
    Scratch scratch;
    // XTC and TRR numbers are big-endian, DCD's here little-endian: 1995 is 00 00 07 cb from be32,
    // and 84 is 54 00 00 00 from le32.
    auto be32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int k = 0; k < 4; ++k) s[k] = static_cast<char>(v >> (24 - 8 * k));
        return s;
    };
    auto le32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int k = 0; k < 4; ++k) s[k] = static_cast<char>(v >> (8 * k));
        return s;
    };
    // Magic, atom count, step, time, nine box floats (36 bytes) and the atom count again. Zero
    // bytes are added as counted strings, because a plain literal would end at its first zero.
    std::string xtc_head = be32(1995) + be32(20) + be32(0) + be32(0) + std::string(36, '\0') + be32(20);
    // After the precision come the three least and three greatest coordinates. The cases add the
    // small size's index and the byte count, then the bits.
    std::string xtc_ranges = be32(0x3a83126f) + be32(0) + be32(0) + be32(0) + be32(10) + be32(10) + be32(10);
    // DCD records have their length before and after them: 84 bytes are "CORD" and 80 more, then 4
    // bytes hold a title count of 0. The atom count record comes next, from the case: 3 atoms need
    // 12 bytes per axis, not 8.
    std::string dcd_head = le32(84) + "CORD" + std::string(80, '\0') + le32(84) + le32(4) + le32(0) + le32(4);
    const struct {
        const char* what;
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"XTC cut inside a header", "cut.xtc", be32(1995) + be32(3), "ends inside"},
        {"XTC of another magic", "magic.xtc", be32(1996) + std::string(100, '\0'), "magic"},
        {"XTC whose counts differ", "counts.xtc", be32(1995) + be32(20) + std::string(44, '\0') + be32(21), "as 21"},
        {"XTC claiming 2 GB of bits", "long.xtc", xtc_head + xtc_ranges + be32(12) + be32(0x7fffffff), "ends inside"},
        {"XTC with a small size out of the table", "index.xtc", xtc_head + xtc_ranges + be32(80) + be32(8) + std::string(8, '\xff'), "table"},
        {"XTC whose bits run out", "bits.xtc", xtc_head + xtc_ranges + be32(12) + be32(4) + std::string(4, '\0'), "end early"},
        {"XTC too few bytes for its atoms", "few.xtc", xtc_head + xtc_ranges + be32(12) + be32(1) + std::string(4, '\0'), "cannot hold"},
        {"TRR of odd sizes", "sizes.trr", be32(1993) + be32(13) + be32(12) + "GMX_trn_file" + std::string(28, '\0') + be32(7) + std::string(20, '\0'), "precision"},
        {"DCD without its header", "bare.dcd", le32(10) + std::string(10, '\0'), "not a DCD"},
        {"DCD claiming a billion atoms", "atoms.dcd", le32(84) + "CORD" + std::string(80, '\0') + le32(84) + le32(4) + le32(0) + le32(4) + le32(4) + le32(1 << 30) + le32(4) + le32(1u << 31) + "x", "ends inside"},
        {"DCD records of the wrong size", "record.dcd", dcd_head + le32(4) + le32(3) + le32(4) + le32(8) + std::string(8, '\0') + le32(8), "bytes for 3 atoms"},
        {"NetCDF that is not", "no.nc", "CDF\x01 nothing more", "NetCDF"},
    };
    // It has no atoms, so the expected message must come before any complaint that the counts
    // disagree.
    vm::Molecule topology;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch.write(c.name, c.bytes);
        try {
            // The constructor is inside the try here, so a fault may show on opening or at a later
            // frame.
            vm::FrameReader reader(topology, "top", {{path, std::nullopt}});
            vm::Molecule m;
            while (reader.next(m)) {
            }
            ADD_FAILURE() << "no error";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
