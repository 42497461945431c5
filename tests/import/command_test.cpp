// vexil-import as a command: options, output files, messages, exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/formatted_input.h"
#include "gzip_util.h"
#include "import/cli.h"

namespace fs = std::filesystem;

namespace {

// Runs the importer inside the test process, handing it an argument list and two temporary
// streams, so that a test can compare exit status, coordinates and messages as plain strings. Each
// test works in a folder of its own, emptied before it starts and removed when it ends, so file
// names may repeat between tests. Several tests import a second time and take that output as the
// expected text, which ties formats and options to one another instead of to stored results. Two
// tests start the built executable through the shell, for what a call inside the process cannot
// show: pipes, redirections and links.
struct Result {
    int status;
    std::string out, err;
};

// Takes over the stream: it is closed here, which also deletes a tmpfile, so the caller must not
// touch it again. The rewind is needed because writing left the position at the end, where a read
// would find nothing.
std::string slurp(std::FILE* f) {
    std::rewind(f);
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

Result import(std::vector<std::string> args) {
    // The program name goes in before any pointer is taken, since inserting moves the strings and
    // would leave earlier pointers dangling. The list is a copy, so the importer gets writable
    // text that outlives the call.
    args.insert(args.begin(), "vexil-import");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    int status = vexil::import::run_import(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, slurp(out), slurp(err)};
}

// A file that cannot be opened gives an empty string, the same as an empty file, so compare the
// result with text that is not empty.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is flushed and closed at the end of the statement, so an import that
// follows sees the whole file. An existing file is replaced.
void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string data(const char* file) { return std::string(VEXIL_IMPORT_DATA) + "/" + file; }

class ImportCommand : public testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // folders. The id can come round again, hence the removal of whatever an earlier run left
        // there.
        dir_ = fs::path(testing::TempDir()) / ("vexil_import_" + std::to_string(::getpid()) + "_" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Names come in whatever order the directory yields; sort them before comparing more than one.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        return names;
    }
    fs::path dir_;
};

}  // namespace

TEST_F(ImportCommand, WritesTheCoordinateFileToStandardOutput) {
    Result r = import({data("caffeine.mol")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("6 -3.2488 -1.1325 0.0292\n7 -2.2654 -0.0796 0.008\n", 0), 0u) << r.out;
    // One line for each atom: C8H10N4O2 has 8 + 10 + 4 + 2 = 24.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 24);
}

TEST_F(ImportCommand, ReadsEveryFormatPlainAndCompressed) {
    // The same molecule in each format (tests/molecule/data/make_formats.py).
    auto fixture = [](const std::string& name) { return std::string(VEXIL_IMPORT_DATA) + "/../../molecule/data/" + name; };
    // The XYZ result is the yardstick for the other formats, so a failure here ends the test at
    // once.
    const Result xyz = import({fixture("alanine.xyz")});
    ASSERT_EQ(xyz.status, 0) << xyz.err;
    EXPECT_EQ(std::count(xyz.out.begin(), xyz.out.end(), '\n'), 16);
    for (const char* name : {"alanine.sdf", "alanine.mol2", "alanine.pdb", "alanine.pdbqt", "alanine.cif", "alanine.gro"}) {
        SCOPED_TRACE(name);
        const std::string bytes = read_file(fixture(name));
        write_file(dir_ / (std::string(name) + ".gz"), vexil_test::gzip(bytes));
        for (const std::string& path : {fixture(name), (dir_ / (std::string(name) + ".gz")).string()}) {
            const Result r = import({path});
            EXPECT_EQ(r.status, 0) << r.err;
            // GRO's nanometres scaled to angstroms may end in another last digit
            if (name != std::string("alanine.gro")) {
                EXPECT_EQ(r.out, xyz.out);
            }
            // For the GRO file this count is the one check made on the coordinates.
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 16);
        }
    }
}

TEST_F(ImportCommand, FormatOptionOverridesTheExtension) {
    fs::path copy = dir_ / "caffeine.txt";
    fs::copy_file(data("caffeine.pdb"), copy);
    // the extension says nothing: the content does
    Result guessed = import({copy.string()});
    EXPECT_EQ(guessed.status, 0) << guessed.err;
    EXPECT_EQ(guessed.out, import({data("caffeine.pdb")}).out);
    {
        std::ofstream(dir_ / "notes.txt") << "no molecule here\n";
    }
    Result unknown = import({(dir_ / "notes.txt").string()});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("notes.txt: cannot tell the format"), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("mol2"), std::string::npos) << unknown.err;  // names the formats it reads
    Result named = import({"--format=pdb", copy.string()});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, import({data("caffeine.pdb")}).out);
    // a PDB read as XYZ fails on its first line
    Result wrong = import({"-f", "xyz", data("caffeine.pdb")});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("caffeine.pdb:1: expected the number of atoms"), std::string::npos) << wrong.err;
}

TEST_F(ImportCommand, OutputFileIsWrittenWhole) {
    fs::path out = dir_ / "caffeine.coo";
    Result r = import({"-o", out.string(), data("caffeine.xyz")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(out), import({data("caffeine.xyz")}).out);
    // The comparison covers the whole folder, so a stray file under any name fails it.
    EXPECT_EQ(leftovers(), std::vector<std::string>{"caffeine.coo"});  // no temporary file left
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // file must have mode 0644; a file made private, as mkstemp does with 0600, and then renamed
    // would fail.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ImportCommand, BadInputLeavesNoOutputFileAndKeepsAnOldOne) {
    // The error sits after good atoms: nothing of them may reach the file.
    fs::path bad = dir_ / "cut.xyz";
    write_file(bad, "3\ncut short\nC 0 0 0\nO 1.2 0 0\n");
    fs::path fresh = dir_ / "fresh.coo";
    // The input stands before -o here and after it in the second run below, so both orders are
    // covered.
    Result r = import({bad.string(), "-o", fresh.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vexil-import: " + bad.string() + ":5: frame 0 claims 3 atoms; the file ends after 2\n");
    EXPECT_FALSE(fs::exists(fresh));

    fs::path old = dir_ / "old.coo";
    write_file(old, "8 0 0 0\n");
    EXPECT_EQ(import({"-o", old.string(), bad.string()}).status, 1);
    EXPECT_EQ(read_file(old), "8 0 0 0\n");
    std::vector<std::string> names = leftovers();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cut.xyz", "old.coo"}));  // no temporary file either
}

TEST_F(ImportCommand, BadInputWritesNothingToStandardOutput) {
    fs::path bad = dir_ / "bad.xyz";
    write_file(bad, "2\n\nC 0 0 0\nUnobtainium 1 1 1\n");
    Result r = import({bad.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("bad.xyz:4: unknown element 'Unobtainium'"), std::string::npos) << r.err;
}

TEST_F(ImportCommand, LargeMoleculeIsWrittenWholeWithAWarning) {
    std::string text = "250\nlong chain\n";
    for (int i = 0; i < 250; ++i) text += "C " + std::to_string(1.5 * i) + " 0 0\n";
    fs::path in = dir_ / "chain.xyz";
    write_file(in, text);
    Result r = import({in.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 250);
    EXPECT_NE(r.err.find("250 atoms written; vexil draws only the first 200"), std::string::npos) << r.err;

    // 200 atoms, then a later frame of 50
    const std::size_t atom_201 = text.find("C " + std::to_string(1.5 * 200));
    // Replaces the three characters "250" with "200", keeps the title and 200 atoms, then puts a
    // new count and title before the other 50. No warning may follow: 200 is still within the
    // limit, and the later frame does not add to it.
    write_file(in, "200" + text.substr(3, atom_201 - 3) + "50\nthe rest\n" + text.substr(atom_201));
    Result exact = import({in.string()});
    EXPECT_EQ(exact.status, 0);
    EXPECT_EQ(exact.err, "");
}

TEST_F(ImportCommand, FilteringAndCentering) {
    fs::path in = dir_ / "w.pdb";
    write_file(in,
               "HETATM    1  O   HOH A   1      10.000   0.000   0.000  1.00  0.00           O\n"
               "HETATM    2  C1  LIG A   2       2.000   4.000   6.000  1.00  0.00           C\n"
               "HETATM    3  H1  LIG A   2       4.000   6.000   8.000  1.00  0.00           H\n"
               "HETATM    4 FE   LIG A   2       6.000   8.000  10.000  1.00  0.00          FE\n");
    Result r = import({"-w", "--no-hydrogens", "--center", in.string()});
    EXPECT_EQ(r.status, 0);
    // Centring must come after filtering. Carbon (2, 4, 6) and iron (6, 8, 10) have their middle
    // at (4, 6, 8), which gives -2 and 2 on each axis. With the water at (10, 0, 0) still counted
    // the middle would be (6, 4, 5).
    EXPECT_EQ(r.out, "6 -2 -2 -2\n26 2 2 2\n");
    // iron has no sphere in the renderer: the user is told
    EXPECT_NE(r.err.find("atoms of Fe with no sphere"), std::string::npos) << r.err;
}

TEST_F(ImportCommand, UsageErrorsAndHelp) {
    const std::vector<std::string> bad[] = {
        {}, {"-x", data("caffeine.mol")}, {"-o"}, {"-f", "cif", data("caffeine.mol")},
        {data("caffeine.mol"), data("caffeine.xyz")}, {"-"},  // standard input has no extension
        {(dir_ / "missing.xyz").string()},
    };
    for (const auto& args : bad) {
        Result r = import(args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        // The search is held to position 0, so the message must begin with the program's name, not
        // merely contain it.
        EXPECT_NE(r.err.rfind("vexil-import: ", 0), std::string::npos) << r.err;
    }
    Result help = import({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: vexil-import", 0), 0u);
    EXPECT_NE(help.out.find("--no-water"), std::string::npos);
}

TEST_F(ImportCommand, InstalledProgramReadsStandardInput) {
    // The real executable: main wiring, a pipe in and out, the exit status.
    std::string cmd = std::string(VEXIL_IMPORT_BINARY) + " -f sdf - < " + data("caffeine.sdf") + " > " +
                      (dir_ / "out.coo").string();
    int status = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code; WEXITSTATUS has a meaning only after a
    // normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(dir_ / "out.coo"), import({data("caffeine.mol")}).out);

    status = std::system((std::string(VEXIL_IMPORT_BINARY) + " --help > /dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    status = std::system((std::string(VEXIL_IMPORT_BINARY) + " 2> /dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Every coordinate is written so that the renderer's own reader gets the
// same double back, however large or small; a number centring makes infinite
// is an error naming the file, and nothing is written.
TEST_F(ImportCommand, CoordinatesReadBackExactlyOrAreRefused) {
    fs::path in = dir_ / "big.xyz";
    // Includes the largest finite double and the smallest positive one, 5e-324, where a writer
    // with too few digits or a reader with a narrow range would show.
    const double values[] = {1e64, -1e70, 1.7976931348623157e308, 5e-324, -2.5e-300, 0.1};
    write_file(in, "2\nfar\nC 1e64 -1e70 1.7976931348623157e308\nO 5e-324 -2.5e-300 0.1\n");
    Result r = import({in.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    vexil::FormattedInput written(r.out);
    for (int atom = 0; atom < 2; ++atom) {
        long number = 0;
        double x, y, z;
        ASSERT_EQ(written.scan("dfff", {&number, &x, &y, &z}), 4) << r.out;
        // Compared exactly: EXPECT_DOUBLE_EQ would let a difference of a few last places pass.
        EXPECT_EQ(x, values[3 * atom]);
        EXPECT_EQ(y, values[3 * atom + 1]);
        EXPECT_EQ(z, values[3 * atom + 2]);
    }

    // Each x is finite, but 1.6e308 + 1.7e308 is beyond the largest double, about 1.8e308.
    // Subtracting an infinite middle from a finite x gives the -inf in the message.
    write_file(in, "3\nfar apart\nC 1.6e308 0 0\nC 1.7e308 0 0\nO 1.7e308 1 0\n");
    fs::path old = dir_ / "old.coo";
    write_file(old, "8 0 0 0\n");
    r = import({"-c", in.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vexil-import: " + in.string() + ": centring makes the x coordinate -inf: the atoms lie too far apart\n");
    EXPECT_EQ(import({"-c", "-o", old.string(), in.string()}).status, 1);
    EXPECT_EQ(read_file(old), "8 0 0 0\n");
}

// -o follows the same rules as the renderer's picture: a link to standard
// output is written through, a dangling link makes its target, a loop is
// refused; the links stay links.
TEST_F(ImportCommand, OutputThroughLinks) {
    write_file(dir_ / "w.xyz", "1\nwater\nO 0 0 0\n");
    const std::string program = VEXIL_IMPORT_BINARY;
    struct LinkCase {
        const char* name;
        std::string command;  // run in the test's folder
        int status;
        const char* written;  // the file that holds the coordinates afterwards, if any
    };
    // In the first case /proc/self/fd/1 is the program's own standard output, which the shell has
    // sent to red.coo, so this needs Linux's /proc.
    const LinkCase cases[] = {
        {"standard output", "ln -s /proc/self/fd/1 out && " + program + " -o out w.xyz > red.coo", 0, "red.coo"},
        {"dangling", "ln -s made.coo out && " + program + " -o out w.xyz", 0, "made.coo"},
        {"loop", "ln -s lb out && ln -s out lb && " + program + " -o out w.xyz 2> err.txt", 1, ""},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cd happens in the shell's process, so relative names resolve in the test's folder
        // while the test itself stays where it was.
        int status = std::system(("cd '" + dir_.string() + "' && " + c.command).c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        // is_symlink looks at the link itself without following it, so it holds for the loop too,
        // and fails if the output replaced the link with a plain file.
        EXPECT_TRUE(fs::is_symlink(dir_ / "out"));
        if (*c.written) {
            EXPECT_EQ(read_file(dir_ / c.written), "8 0 0 0\n");
        }
        // Each case makes "out" afresh, and ln -s fails on a name already taken. Removing a link
        // leaves its target, which goes as an entry of its own. The input serves the next case,
        // and err.txt is read after the loop.
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename() != "w.xyz" && e.path().filename() != "err.txt") fs::remove(e.path());
    }
    EXPECT_NE(read_file(dir_ / "err.txt").find("Too many levels of symbolic links"), std::string::npos);
}
