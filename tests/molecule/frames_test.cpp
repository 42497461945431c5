// Frames of a trajectory, an ensemble or an SD file: read one, skip others,
// and the error for a frame that is not there.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "molecule/read.h"

namespace vm = vexil::molecule;
using vm::Format;
using vm::InputError;

namespace {

// Three frames of two atoms each; frame k has its first atom at x = k.
std::string three_frames(Format format) {
    // The tests rely on one shape in the multi-frame formats: a carbon first and an oxygen second,
    // both at x = k with the oxygen 1.2 Å up y. The x tells the frames apart and the atomic number
    // tells the order of the atoms.
    std::string text;
    // snprintf cuts text that does not fit without failing the test here, so one frame of a newly
    // added format must stay below 512 bytes.
    char buf[512];
    for (int k = 0; k < 3; ++k) {
        switch (format) {
            case Format::xyz:
                // The last frame is followed by two blank lines, which must be taken as the end of
                // the file and not as the start of a fourth frame.
                std::snprintf(buf, sizeof buf, "2\nframe %d\nC %d.0 0 0\nO %d.0 1.2 0\n%s", k, k, k, k == 2 ? "\n\n" : "");
                break;
            case Format::pdb:
                // Model numbers start at 1 while the readers count frames from 0, so MODEL 3 is
                // frame 2.
                std::snprintf(buf, sizeof buf,
                              "MODEL     %4d\n"
                              "HETATM    1  C   LIG A   1    %8.3f   0.000   0.000  1.00  0.00           C\n"
                              "HETATM    2  O   LIG A   1    %8.3f   1.200   0.000  1.00  0.00           O\n"
                              "ENDMDL\n",
                              k + 1, double(k), double(k));
                break;
            case Format::mol:
                // One record is 12 lines long, from the title to $$$$. The line number expected in
                // ErrorInALaterFrameNamesIt depends on that, so adding a line here moves it.
                std::snprintf(buf, sizeof buf,
                              "frame %d\n\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
                              "%10.4f    0.0000    0.0000 C   0  0\n%10.4f    1.2000    0.0000 O   0  0\n"
                              "  1  2  2  0\nM  END\n> <k>\n%d\n\n$$$$\n",
                              k, double(k), double(k), k);
                break;
            // Returns at once, with no repeat for k. The carbon after the record of zeros is there
            // to be ignored: a reader that ran past the zero would give more than two atoms.
            case Format::coo: return "6 0 0 0\n8 0 1.2 0\n0 0 0 0\n6 1 0 0\n";  // one list
            case Format::pdbqt:
                std::snprintf(buf, sizeof buf,
                              "MODEL %d\nREMARK VINA RESULT\nROOT\n"
                              "ATOM      1  C1  LIG A   1    %8.3f   0.000   0.000  0.00  0.00    +0.100 C \n"
                              "ATOM      2  O1  LIG A   1    %8.3f   1.200   0.000  0.00  0.00    -0.100 OA\n"
                              "ENDROOT\nTORSDOF 0\nENDMDL\n",
                              k + 1, double(k), double(k));
                break;
            case Format::mmcif:
                // The loop header is written once, and the rows of all three frames follow in the
                // same loop. Only the last column, the model number k + 1, separates one frame
                // from the next.
                if (k == 0)
                    text += "data_three\nloop_\n_atom_site.group_PDB\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
                            "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.pdbx_PDB_model_num\n";
                std::snprintf(buf, sizeof buf, "HETATM C C1 %d.0 0 0 %d\nHETATM O O1 %d.0 1.2 0 %d\n", k, k + 1, k, k + 1);
                break;
            case Format::mol2:
                std::snprintf(buf, sizeof buf,
                              "@<TRIPOS>MOLECULE\nframe %d\n2 1\nSMALL\n\n@<TRIPOS>ATOM\n1 C1 %d.0 0 0 C.2\n"
                              "2 O1 %d.0 1.2 0 O.2\n@<TRIPOS>BOND\n1 1 2 2\n",
                              k, k, k);
                break;
            case Format::gro:
                // GRO coordinates are in nanometres, so k / 10.0 is written to come back as x = k
                // in ångströms: frame 2 is written as 0.200 and read as 2.0.
                std::snprintf(buf, sizeof buf,
                              "frame %d\n    2\n    1LIG     C1    1%8.3f   0.000   0.000\n"
                              "    1LIG     O1    2%8.3f   0.120   0.000\n   1.0 1.0 1.0\n",
                              k, k / 10.0, k / 10.0);
                break;
            case Format::vasp:
                // XDATCAR: the configurations of one cell.
                if (k == 0) text += "one cell\n1\n5 0 0\n0 5 0\n0 0 5\nC O\n1 1\n";
                // Only the coordinates repeat. The elements and their counts come from the header
                // written at k = 0, so the first position is the carbon and the second the oxygen.
                std::snprintf(buf, sizeof buf, "Cartesian configuration= %d\n%d.0 0 0\n%d.0 1.2 0\n", k + 1, k, k);
                break;
            case Format::lammps_dump:
                // The atoms are listed against their ids, oxygen (id 2) before carbon (id 1). The
                // check that atoms[1] is oxygen therefore holds only if the reader puts them in id
                // order.
                std::snprintf(buf, sizeof buf,
                              "ITEM: TIMESTEP\n%d\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS pp pp pp\n0 5\n0 5\n0 5\n"
                              "ITEM: ATOMS id element x y z\n2 O %d.0 1.2 0\n1 C %d.0 0 0\n",
                              k, k, k);
                break;
            case Format::cube:  // one frame, its grid after the atoms
                // The eight values after the atoms fill the 2 x 2 x 2 grid. They must not be
                // counted as another frame when a frame past the first is asked for.
                return "a\nb\n2 0 0 0\n-2 1 0 0\n2 0 1 0\n2 0 0 1\n6 0 0 0 0\n8 0 0 1.2 0\n1 2\n3 4\n5 6\n7 8\n";
            default: return "";  // formats of positions alone or of one frame
        }
        text += buf;
    }
    // The closing END follows the last ENDMDL and must not add a frame: the count in the
    // out-of-range message stays 3.
    return format == Format::pdb ? text + "END\n" : text;
}

}  // namespace

TEST(Frames, EachFrameOfEachFormat) {
    for (Format format : {Format::xyz, Format::pdb, Format::mol, Format::pdbqt, Format::mmcif, Format::mol2, Format::gro,
                          Format::vasp, Format::lammps_dump}) {
        SCOPED_TRACE(static_cast<int>(format));
        const std::string text = three_frames(format);
        for (long k = 0; k < 3; ++k) {
            // Reading uses up the stream, so each k gets a new one and is counted from the start
            // of the text.
            std::istringstream in(text);
            vm::Molecule m = vm::read_frame(in, "in", format, k);
            // An assertion that stops the test, because the lines below index both atoms.
            ASSERT_EQ(m.atoms.size(), 2u);
            EXPECT_EQ(m.atoms[0].x, double(k));
            EXPECT_EQ(m.atoms[1].number, 8);
        }
        // the stream: next and skip in any mix, then the end, which stays the end
        std::istringstream in(text);
        vm::FrameReader reader(in, "in", format);
        vm::Molecule m;
        // Passes over frame 0 without a molecule, so the next call to next() must deliver frame 1,
        // at x = 1.
        EXPECT_TRUE(reader.skip());
        ASSERT_TRUE(reader.next(m));
        EXPECT_EQ(m.atoms[0].x, 1.0);
        EXPECT_TRUE(reader.next(m));
        EXPECT_EQ(m.atoms[0].x, 2.0);
        EXPECT_EQ(m.atoms.size(), 2u);  // the frame replaces the last one
        EXPECT_FALSE(reader.next(m));
        EXPECT_FALSE(reader.skip());
    }
    // a trajectory that writes each frame as a file of its own, ended by END
    std::string text = three_frames(Format::pdb), model = "MODEL", endmdl = "ENDMDL\n";
    // Removes each MODEL line whole, up to and including its line end. The search can restart from
    // the beginning because the match just found is gone.
    for (auto p = text.find(model); p != std::string::npos; p = text.find(model)) text.erase(p, text.find('\n', p) + 1 - p);
    for (auto p = text.find(endmdl); p != std::string::npos; p = text.find(endmdl)) text.replace(p, endmdl.size(), "END\n");
    std::istringstream ended(text);
    EXPECT_EQ(vm::read_frame(ended, "in", Format::pdb, 2).atoms.at(0).x, 2.0);

    std::istringstream coo(three_frames(Format::coo));
    vm::Molecule m = vm::read_frame(coo, "in", Format::coo);
    EXPECT_EQ(m.atoms.size(), 2u);  // the list ends at atomic number 0
}

// Frames count from 0, so 3 is the first number past a file of three. The single-frame formats
// check the singular "1 frame", and a negative number gets a message without a count.
TEST(Frames, FrameOutOfRangeNamesTheCount) {
    const struct {
        Format format;
        long frame;
        const char* message;
    } cases[] = {
        {Format::xyz, 3, "there is no frame 3: the file has 3 frames"},
        {Format::pdb, 7, "there is no frame 7: the file has 3 frames"},
        {Format::mol, 3, "there is no frame 3: the file has 3 frames"},
        {Format::mmcif, 3, "there is no frame 3: the file has 3 frames"},
        {Format::mol2, 4, "there is no frame 4: the file has 3 frames"},
        {Format::gro, 3, "there is no frame 3: the file has 3 frames"},
        {Format::coo, 1, "there is no frame 1: the file has 1 frame"},
        {Format::cube, 1, "there is no frame 1: the file has 1 frame"},
        {Format::xyz, -1, "frame -1 does not exist"},
    };
    for (auto c : cases) {
        std::istringstream in(three_frames(c.format));
        try {
            vm::read_frame(in, "in", c.format, c.frame);
            ADD_FAILURE() << "frame " << c.frame << " read";
        } catch (const InputError& e) {
            EXPECT_EQ(e.line(), 0);
            EXPECT_NE(e.reason().find(c.message), std::string::npos) << e.reason();
        }
    }
}

TEST(Frames, ErrorInALaterFrameNamesIt) {
    const struct {
        Format format;
        std::string text;
        long line;
        const char* message;
    } cases[] = {
        {Format::xyz, "1\na\nC 0 0 0\n2\nb\nC 0 0 0\n", 7, "frame 1 claims 2 atoms; the file ends after 1"},
        {Format::mol, three_frames(Format::mol) + "cut\n\n\n  2  0  0  0  0  0  0  0  0  0999 V2000\n", 41,
         "file ends before atom 1 of 2 in frame 3"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        vm::FrameReader reader(in, "in", c.format);
        vm::Molecule m;
        try {
            // The complete frames before the cut one must read normally; the loop is meant to be
            // left by the exception, and a plain end of file is a failure.
            while (reader.next(m)) {
            }
            ADD_FAILURE() << c.message;
        } catch (const InputError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.reason(), c.message);
        }
    }
}

TEST(Frames, LargeXyzFramesReadOnThreadsLeaveTheStreamAtTheNextFrame) {
    // Carriage returns before the line ends, a blank line between the
    // frames and no line end after the last atom.
    const int atoms = 40000;
    std::string text;
    for (int frame = 0; frame < 2; ++frame) {
        text += std::to_string(atoms) + "\r\nframe " + std::to_string(frame) + "\r\n";
        // The half added in frame 1 makes its atoms differ from those of frame 0: atom 3 is at 3.0
        // and then at 3.5. Halves are exact in binary and in the six decimals of to_string, so x
        // can be compared for equality below.
        for (int i = 0; i < atoms; ++i)
            text += (i % 2 ? "H " : "C ") + std::to_string(i + frame * 0.5) + " 1 2" + (i + 1 < atoms || frame == 0 ? "\r\n" : "");
        if (frame == 0) text += "\n";
    }
    auto read = [&](unsigned threads) {
        std::istringstream in(text);
        vm::ReadOptions options;
        options.threads = threads;
        vm::FrameReader reader(in, "in", Format::xyz, options);
        std::vector<vm::Molecule> frames(1);
        while (reader.next(frames.back())) frames.emplace_back();
        // The loop adds an empty molecule after each frame it reads, so the one passed to the call
        // that found the end is left over and is dropped here.
        frames.pop_back();
        return frames;
    };
    const auto one = read(1), many = read(4);
    ASSERT_EQ(one.size(), 2u);
    ASSERT_EQ(many.size(), 2u);
    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(many[f].atoms.size(), std::size_t(atoms));
        ASSERT_EQ(one[f].atoms.size(), std::size_t(atoms));
        for (int i = 0; i < atoms; ++i) {
            ASSERT_EQ(many[f].atoms[i].number, i % 2 ? 1 : 6) << f << " " << i;
            ASSERT_EQ(many[f].atoms[i].x, i + f * 0.5) << f << " " << i;
            ASSERT_EQ(many[f].atoms[i].z, one[f].atoms[i].z) << f << " " << i;
        }
    }
}

TEST(Frames, LargeXyzFrameTheSameOnAnyNumberOfThreads) {
    // Enough atoms for several batches of lines taken apart on threads.
    const int atoms = 50000;
    std::string text = std::to_string(atoms) + "\nchain\n";
    // Every third atom is given by its atomic number, 8, and the others by symbol, so both
    // spellings go through the threaded path.
    for (int i = 0; i < atoms; ++i) text += (i % 3 ? "C " : "8 ") + std::to_string(i * 1.5) + " 0.25 -1\n";
    auto read = [](const std::string& t, unsigned threads) {
        std::istringstream in(t);
        vm::ReadOptions options;
        options.threads = threads;
        return vm::read_frame(in, "in", Format::xyz, 0, options);
    };
    const vm::Molecule one = read(text, 1);
    ASSERT_EQ(one.atoms.size(), std::size_t(atoms));
    // The thread count 0 is passed as well and must give the same atoms and the same errors as the
    // explicit counts.
    for (unsigned threads : {2u, 5u, 0u}) {
        const vm::Molecule many = read(text, threads);
        ASSERT_EQ(many.atoms.size(), one.atoms.size());
        for (std::size_t i = 0; i < one.atoms.size(); ++i) {
            ASSERT_EQ(many.atoms[i].number, one.atoms[i].number) << i;
            ASSERT_EQ(many.atoms[i].x, one.atoms[i].x) << i;
        }
        // the first bad line in the file is the one named, wherever the threads meet it
        std::string bad = text;
        auto line_start = [&](int line) {  // 1-based
            std::size_t p = 0;
            for (int l = 1; l < line; ++l) p = bad.find('\n', p) + 1;
            return p;
        };
        bad.replace(line_start(20003), 1, "Q");
        bad.replace(line_start(12003), 1, "X");
        try {
            read(bad, threads);
            ADD_FAILURE() << "bad atoms read";
        } catch (const InputError& e) {
            EXPECT_EQ(e.line(), 12003);
            EXPECT_EQ(e.reason(), "unknown element 'X'");
        }
        try {
            read(text.substr(0, line_start(30000)), threads);
            ADD_FAILURE() << "truncated frame read";
        } catch (const InputError& e) {
            EXPECT_EQ(e.line(), 30000);
            EXPECT_EQ(e.reason(), "frame 0 claims 50000 atoms; the file ends after 29997");
        }
    }
}
