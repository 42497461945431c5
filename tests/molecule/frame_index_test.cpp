// The frame index: a reader that goes straight to a frame by it reads what
// a reader passing over every frame before reads, for each format of
// frames; an index kept beside a file that has changed since is not used;
// a folder that takes no file leaves it in memory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "format_files.h"
#include "molecule/frame_index.h"

namespace {

using namespace format_files;

constexpr int kFrames = 9;

// Frame k's i-th coordinate: different in every frame and atom.
std::string at(int k, int i) { return std::to_string(1.25 * k + 0.5 * i) + "00"; }

struct Case {
    const char* name;
    const char* file;
    std::function<std::string(int k)> frame;  // the text of frame k
    std::string head = "", tail = "";
};

// Carriage returns and blank lines between some frames: the places are
// counted in the file's own bytes.
std::string xyz(int k) {
    const char* end = k % 3 == 1 ? "\r\n" : "\n";
    std::string t = "3" + std::string(end) + "frame " + std::to_string(k) + end;
    for (int i = 0; i < 3; ++i) t += std::string(i ? "H " : "O ") + at(k, i) + " " + at(k, i + 1) + " 0.5" + end;
    return t + (k % 4 == 2 ? "\n\n" : "");
}

std::string extxyz(int k) {
    std::string t = "2\nLattice=\"" + at(k, 9) + " 0 0 0 6 0 0 0 6\" Properties=species:S:1:pos:R:3:charge:R:1 step=" +
                    std::to_string(k) + "\n";
    for (int i = 0; i < 2; ++i) t += "C " + at(k, i) + " 1 2 " + std::to_string(k - i) + "\n";
    return t;
}

std::string pdb(int k) {
    char line[100];
    std::string t = "MODEL     " + std::to_string(k + 1) + "\n";
    for (int i = 0; i < 3; ++i) {
        std::snprintf(line, sizeof line, "ATOM  %5d  C   ALA A   1    %8.3f%8.3f%8.3f  1.00%6.2f           C\n", i + 1,
                      1.25 * k + 1.5 * i, 0.5 * i, 1.0, 10.0 + k);
        t += line;
    }
    return t + "ENDMDL\n";
}

std::string sdf(int k) {
    char line[100];
    std::string t = "mol " + std::to_string(k) + "\n  test\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n";
    for (int i = 0; i < 2; ++i) {
        std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n", 1.25 * k + 1.2 * i,
                      0.0, 0.0, i ? "O" : "C");
        t += line;
    }
    return t + "  1  2  2  0\nM  END\n> <step>\n" + std::to_string(k) + "\n\n$$$$\n";
}

std::string dump(int k) {
    std::string t = "ITEM: TIMESTEP\n" + std::to_string(100 * k) +
                    "\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS pp pp pp\n0 " + at(k, 10) +
                    "\n0 10\n0 10\nITEM: ATOMS id element x y z\n";
    for (int i = 0; i < 2; ++i) t += std::to_string(i + 1) + " N " + at(k, i) + " 2 3\n";
    return t;
}

std::string gro(int k) {
    char line[100];
    std::string t = "frame " + std::to_string(k) + "\n    2\n";
    for (int i = 0; i < 2; ++i) {
        std::snprintf(line, sizeof line, "%5d%-5s%5s%5d%8.3f%8.3f%8.3f\n", 1, "SOL", i ? "HW1" : "OW", i + 1,
                      0.125 * k + 0.1 * i, 0.2, 0.3);
        t += line;
    }
    return t + "   3.00000   3.00000   3.00000\n";
}

std::string xdatcar(int k) {
    return "Direct configuration=     " + std::to_string(k + 1) + "\n  0." + std::to_string(10 + k) +
           " 0.2 0.3\n  0.5 0.5 0." + std::to_string(10 + k) + "\n";
}

std::string mol2(int k) {
    return "@<TRIPOS>MOLECULE\nm" + std::to_string(k) + "\n 2 1 0 0 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n" +
           "      1 C1  " + at(k, 0) + " 0.0 0.0 C.3 1 LIG 0.0\n      2 O1  " + at(k, 1) +
           " 1.4 0.0 O.3 1 LIG 0.0\n@<TRIPOS>BOND\n     1     1     2    1\n";
}

const Case kCases[] = {
    {"xyz", "run.xyz", xyz},
    {"extended xyz", "run.extxyz.xyz", extxyz},
    {"multi-model pdb", "run.pdb", pdb, "CRYST1   20.000   20.000   20.000  90.00  90.00  90.00 P 1\n",
     "CONECT    1    2\nEND\n"},
    {"sdf", "run.sdf", sdf},
    {"lammps dump", "run.lammpstrj", dump},
    {"gro", "run.gro", gro},
    {"xdatcar", "XDATCAR", xdatcar, "Si\n1.0\n5 0 0\n0 5 0\n0 0 5\nSi\n2\n"},
    {"mol2", "run.mol2", mol2},
};

std::string whole(const Case& c) {
    std::string t = c.head;
    for (int k = 0; k < kFrames; ++k) t += c.frame(k);
    return t + c.tail;
}

void expect_same(const vm::Molecule& got, const vm::Molecule& want) {
    ASSERT_EQ(got.atoms.size(), want.atoms.size());
    for (std::size_t i = 0; i < got.atoms.size(); ++i) {
        EXPECT_EQ(got.atoms[i].number, want.atoms[i].number);
        EXPECT_EQ(got.atoms[i].x, want.atoms[i].x);
        EXPECT_EQ(got.atoms[i].y, want.atoms[i].y);
        EXPECT_EQ(got.atoms[i].z, want.atoms[i].z);
    }
    ASSERT_EQ(got.bonds.size(), want.bonds.size());
    for (std::size_t i = 0; i < got.bonds.size(); ++i) EXPECT_EQ(got.bonds[i].b, want.bonds[i].b);
    EXPECT_EQ(got.data, want.data);
    ASSERT_EQ(got.cell.has_value(), want.cell.has_value());
    if (got.cell) {  // bit for bit: a cell not yet worked out holds NaN
        EXPECT_EQ(std::memcmp(&got.cell->vectors, &want.cell->vectors, sizeof got.cell->vectors), 0);
    }
    ASSERT_EQ(got.fields.numeric.size(), want.fields.numeric.size());
    for (std::size_t j = 0; j < got.fields.numeric.size(); ++j) {  // NaN: no value
        const auto &a = got.fields.numeric[j].values, &b = want.fields.numeric[j].values;
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]), 0) << got.fields.numeric[j].name;
    }
}

TEST(FrameIndex, GoingStraightToAFrameReadsWhatReadingThroughReads) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        // The last frame cut short: the error after a seek names the line
        // that reading through names.
        std::string text = whole(c);
        const std::string cut = text.substr(0, text.size() - c.tail.size()) + c.frame(kFrames).substr(0, 12);
        const std::string path = scratch.write(c.file, cut);
        const Format format = *vm::format_from_name(path);
        auto index = std::make_shared<vm::FrameIndex>(path, format, 0);
        std::vector<vm::Molecule> all;
        std::string error_through;
        {
            std::ifstream in(path, std::ios::binary);
            vm::FrameReader reader(in, path, format, {}, index);
            error_through = reason([&] {
                vm::Molecule m;
                while (reader.next(m)) all.push_back(m);
            });
        }
        ASSERT_EQ(all.size(), static_cast<std::size_t>(kFrames));
        ASSERT_GE(index->known(), kFrames);
        for (const int target : {1, 3, kFrames - 1}) {
            SCOPED_TRACE(target);
            // The frames between the second and the target made unreadable
            // (the first is read, and where the second starts looked at):
            // a reader that passed over them would fail or miscount.
            std::string garbled = cut;
            for (auto b = index->at(2).byte; b < index->at(target).byte; ++b)
                if (garbled[b] != '\n') garbled[b] = '#';
            std::istringstream in(garbled);
            vm::FrameReader reader(in, path, format, {}, index);
            EXPECT_EQ(reader.seek(target), target);
            std::string error_after;
            error_after = reason([&] {
                vm::Molecule m;
                for (int k = target; reader.next(m); ++k) {
                    SCOPED_TRACE(k);
                    expect_same(m, all[k]);
                }
            });
            EXPECT_EQ(error_after, error_through);
        }
        // A whole file, its end known to the index (what follows the last
        // frame, such as a PDB's CONECT records, is looked for from there):
        // past its end the reader stops at its last frame.
        const std::string complete = scratch.write(std::string("whole.") + c.file, text);
        auto kept = std::make_shared<vm::FrameIndex>(complete, format, 0);
        std::vector<vm::Molecule> through;
        {
            std::ifstream in(complete, std::ios::binary);
            vm::FrameReader reader(in, complete, format, {}, kept);
            vm::Molecule m;
            while (reader.next(m)) through.push_back(m);
        }
        ASSERT_EQ(kept->frames(), kFrames);
        std::ifstream in(complete, std::ios::binary);
        vm::FrameReader reader(in, complete, format, {}, kept);
        EXPECT_EQ(reader.seek(5), 5);
        vm::Molecule m;
        ASSERT_TRUE(reader.next(m));
        expect_same(m, through[5]);
        EXPECT_EQ(reader.seek(kFrames + 5), kFrames);
    }
}

// An XTC of three atoms (few enough to be stored as plain floats), frame k
// at x = k, and a GRO topology for it.
std::string xtc(int frames) {
    std::string bytes;
    auto word = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xff);
    };
    auto real = [&](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        word(v);
    };
    for (int k = 0; k < frames; ++k) {
        word(1995);
        word(3);
        word(static_cast<uint32_t>(10 * k));
        real(0.5f * static_cast<float>(k));
        for (int i = 0; i < 9; ++i) real(i % 4 == 0 ? 3.0f : 0.0f);
        word(3);
        for (int i = 0; i < 9; ++i) real(0.125f * static_cast<float>(k) + 0.01f * static_cast<float>(i));
    }
    return bytes;
}

TEST(FrameIndex, ATopologysTrajectoryGoesStraightToAFrameToo) {
    Scratch scratch;
    const std::string top = scratch.write("top.gro", "t\n    3\n    1SOL     OW    1   0.000   0.000   0.000\n"
                                                    "    1SOL    HW1    2   0.100   0.000   0.000\n"
                                                    "    1SOL    HW2    3   0.000   0.100   0.000\n   3.0 3.0 3.0\n");
    const std::string path = scratch.write("run.xtc", xtc(kFrames));
    const vm::Molecule topology = read_file(top);
    auto index = std::make_shared<vm::FrameIndex>(path, Format::xtc, 0);
    std::vector<vm::Molecule> all;
    {
        vm::FrameReader reader(topology, top, {{path, std::nullopt}}, {}, index);
        vm::Molecule m;
        while (reader.next(m)) all.push_back(m);
    }
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kFrames));
    ASSERT_EQ(index->frames(), kFrames);
    // Frames 2 .. 6 made unreadable in the file itself: going to frame 7
    // must not read them.
    std::string garbled = xtc(kFrames);
    for (auto b = index->at(2).byte; b < index->at(7).byte; ++b) garbled[b] = '#';
    scratch.write("run.xtc", garbled);
    vm::FrameReader reader(topology, top, {{path, std::nullopt}}, {}, index);
    EXPECT_EQ(reader.seek(7), 7);
    vm::Molecule m;
    for (int k = 7; k < kFrames; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(reader.next(m));
        expect_same(m, all[k]);
    }
    EXPECT_FALSE(reader.next(m));
}

struct Kept {
    Scratch scratch;
    std::string path;
    Kept() {
        path = scratch.write("run.xyz", whole(kCases[0]));
        auto index = std::make_shared<vm::FrameIndex>(path, Format::xyz, 0);
        std::ifstream in(path, std::ios::binary);
        vm::FrameReader reader(in, path, Format::xyz, {}, index);
        EXPECT_EQ(reader.seek(kFrames + 1), kFrames);
        EXPECT_TRUE(index->save());
    }
};

TEST(FrameIndex, KeptBesideTheFileWhileItIsUnchanged) {
    {
        Kept k;
        const vm::FrameIndex again(k.path, Format::xyz, 0);
        EXPECT_TRUE(again.loaded());
        EXPECT_EQ(again.known(), kFrames);
        EXPECT_EQ(again.frames(), kFrames);
        const vm::FrameIndex other(k.path, Format::pdb, 0);
        EXPECT_FALSE(other.loaded());
        // Below the size an index is kept from, none is written.
        std::filesystem::remove(vm::FrameIndex::kept_path(k.path));
        vm::FrameIndex small(k.path, Format::xyz);
        small.add(0, {0, 0});
        small.add(1, {10, 5});
        EXPECT_FALSE(small.save());
        EXPECT_FALSE(std::filesystem::exists(vm::FrameIndex::kept_path(k.path)));
    }
    struct Change {
        const char* name;
        std::function<void(const std::string&)> make;
    } changes[] = {
        {"a frame added", [](const std::string& p) { std::ofstream(p, std::ios::app) << xyz(kFrames); }},
        {"touched",
         [](const std::string& p) {
             std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) + std::chrono::seconds(5));
         }},
        {"first bytes rewritten, size and time kept",
         [](const std::string& p) {
             const auto when = std::filesystem::last_write_time(p);
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(8);
             f.put('9');
             f.close();
             std::filesystem::last_write_time(p, when);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        Kept k;
        c.make(k.path);
        const vm::FrameIndex stale(k.path, Format::xyz, 0);
        EXPECT_FALSE(stale.loaded());
        EXPECT_EQ(stale.known(), 0);
        EXPECT_FALSE(stale.frames());
    }
}

TEST(FrameIndex, AFolderThatTakesNoFileLeavesItInMemory) {
    // Root writes into any folder: the kept file's name taken by a folder
    // refuses it as a read-only folder would.
    Scratch scratch;
    const std::string path = scratch.write("run.xyz", whole(kCases[0]));
    std::filesystem::create_directory(vm::FrameIndex::kept_path(path));
    auto index = std::make_shared<vm::FrameIndex>(path, Format::xyz, 0);
    {
        std::ifstream in(path, std::ios::binary);
        vm::FrameReader reader(in, path, Format::xyz, {}, index);
        EXPECT_EQ(reader.seek(kFrames), kFrames);
    }
    EXPECT_FALSE(index->save());
    EXPECT_EQ(index->known(), kFrames);
    std::ifstream in(path, std::ios::binary);
    vm::FrameReader reader(in, path, Format::xyz, {}, index);
    EXPECT_EQ(reader.seek(6), 6);
    vm::Molecule m;
    ASSERT_TRUE(reader.next(m));
    EXPECT_EQ(m.atoms[0].x, 1.25 * 6);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(scratch.dir())) ++entries;
    EXPECT_EQ(entries, 2);  // the file and the folder: no temporary file left
}

}  // namespace
